#pragma once

#include "ScreenshotLike.h"

#include "Image/ImageAsset.h"

#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <fstream>
#include <string>

// A screenshot-like image written to a file in a folder of its own and
// loaded as the program loads what it opens.
struct ScreenshotFile {
    QTemporaryDir folder;
    QString path;
    ImageAsset asset;

    ScreenshotFile(int width, int height, const QString& name, const char* format, unsigned seed = 1)
        : path(folder.filePath(name)) {
        screenshotLike(width, height, seed).save(path, format, format == std::string("jpeg") ? 92 : -1);
        asset = ImageAsset::load(QUrl::fromLocalFile(path));
    }
};

// A field of /proc/self/status in kilobytes ("VmRSS", "VmHWM"); -1 when absent.
inline long statusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) {
            return std::stol(line.substr(prefix.size()));
        }
    }
    return -1;
}

#include "Receiving/SystemScreenshotDestination.h"

#include "Platform/PreferenceStore.h"
#include "Receiving/DesktopCaptureFolders.h"
#include "Platform/ResolvedPath.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

QString expandedTilde(const QString& path) {
    if (path == u"~"_s) {
        return QDir::homePath();
    }
    if (path.startsWith(u"~/"_s)) {
        return QDir::homePath() + path.mid(1);
    }
    return path;
}

}  // namespace

QString SystemScreenshotDestination::desktopFolder() {
    return resolvedPath(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
}

QString SystemScreenshotDestination::defaultFolder() {
    if (const std::optional<QString> configured = DesktopCaptureFolders::configuredScreenshotFolder()) {
        // Named by the tool itself: used even before the tool has made it.
        return resolvedPath(*configured);
    }
    const QString pictures = DesktopCaptureFolders::picturesFolder();
    if (!pictures.isEmpty()) {
        for (const QString& folder : {pictures + u"/Screenshots"_s, pictures}) {
            if (QFileInfo(folder).isDir()) {
                return resolvedPath(folder);
            }
        }
    }
    return desktopFolder();
}

SystemScreenshotDestination SystemScreenshotDestination::read() {
    return read(PreferenceStore(QString::fromLatin1(domain)));
}

SystemScreenshotDestination SystemScreenshotDestination::read(const PreferenceStore& preferences) {
    const std::optional<QString> location = preferences.stringValue(u"location"_s);
    const QString target = preferences.stringValue(u"target"_s).value_or(QString()).toLower();
    if (target.isEmpty() || target == u"file"_s) {
        if (location && !location->isEmpty()) {
            // Standardised as written: its links are kept.
            const QString absolute = QFileInfo(expandedTilde(*location)).absoluteFilePath();
            return inFolder(QUrl::fromLocalFile(QDir::cleanPath(absolute)));
        }
        return inFolder(QUrl::fromLocalFile(defaultFolder()));
    }
    if (target == u"clipboard"_s) {
        return toClipboard();
    }
    return toApplication(target);
}

/*
 * Rewrites local file paths as text, so the file need not exist.
 */
#include "App/StandardizedURL.h"

#include <QDir>
#include <QFileInfo>

QUrl standardizedFileURL(const QUrl& url) {
    if (!url.isLocalFile()) {
        return url;
    }
    return QUrl::fromLocalFile(QDir::cleanPath(QFileInfo(url.toLocalFile()).absoluteFilePath()));
}

/*
 * Normalises a path by asking the file system first, with purely textual cleaning as the fallback.
 */
#include "Platform/ResolvedPath.h"

#include <QDir>
#include <QFileInfo>

QString resolvedPath(const QString& path) {
    if (path.isEmpty())
        return path;
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}

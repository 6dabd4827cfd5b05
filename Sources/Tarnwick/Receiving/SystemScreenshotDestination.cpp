#include "Receiving/SystemScreenshotDestination.h"

#include "Platform/PreferenceStore.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

// The path with its links resolved when it exists, else as given.
QString resolved(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

QString expandedTilde(const QString& path) {
    if (path == u"~"_s) {
        return QDir::homePath();
    }
    if (path.startsWith(u"~/"_s)) {
        return QDir::homePath() + path.mid(1);
    }
    return path;
}

QString picturesFolder() {
    // Sessions that export the user folders name it directly; otherwise the
    // user-dirs file (or ~/Pictures) does.
    const QString exported = qEnvironmentVariable("XDG_PICTURES_DIR");
    if (QDir::isAbsolutePath(exported)) {
        return exported;
    }
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

}  // namespace

QString SystemScreenshotDestination::desktopFolder() {
    return resolved(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
}

QString SystemScreenshotDestination::defaultFolder() {
    const QString pictures = picturesFolder();
    if (!pictures.isEmpty()) {
        const QString screenshots = pictures + u"/Screenshots"_s;
        if (QFileInfo(screenshots).isDir()) {
            return resolved(screenshots);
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

/*
 * Decides where the system screenshot tool saves, from its "target" and "location" preferences.
 * The shorter read() overloads fill in the preference domain and the data folder, then hand over
 * to the last one, which makes the choice. For a folder target the candidates run from the set
 * location through the desktop tool's configured folder and the pictures folders to the Desktop. A
 * refusal met on the way travels along in the result, so a caller can tell a chosen folder from a
 * fallback.
 */
#include "Receiving/SystemScreenshotDestination.h"

#include "Platform/AppPaths.h"
#include "Platform/PreferenceStore.h"
#include "Platform/ResolvedPath.h"
#include "Receiving/DesktopCaptureFolders.h"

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
        // mid(1) drops the tilde but keeps the slash: with the home folder /home/ana, "~/Shots"
        // gives /home/ana/Shots. A form such as "~ben/Shots" matches neither test and comes back
        // unchanged.
        return QDir::homePath() + path.mid(1);
    }
    return path;
}

}  // namespace

QString SystemScreenshotDestination::desktopFolder() {
    return resolvedPath(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
}

QString SystemScreenshotDestination::defaultFolder(const QString& dataFolder,
                                                   std::optional<RefusedScreenshotFolder>* refused) {
    if (const auto configured = DesktopCaptureFolders::configuredScreenshotFolder()) {
        const auto refusal = RefusedScreenshotFolder::check(configured->path, configured->validUTF8, dataFolder);
        if (!refusal) {
            return resolvedPath(configured->path);
        }
        // The first refusal wins: when read() has already recorded a refused location, the
        // configured folder's refusal does not replace it.
        if (refused && !*refused) {
            *refused = refusal;
        }
    }
    const QString pictures = DesktopCaptureFolders::picturesFolder();
    if (!pictures.isEmpty()) {
        // Screenshots must come before its parent, because the parent exists whenever Screenshots
        // does and would always be taken first.
        for (const QString& folder : {pictures + u"/Screenshots"_s, pictures}) {
            if (QFileInfo(folder).isDir() && !RefusedScreenshotFolder::insideDataFolder(folder, dataFolder)) {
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
    return read(preferences, AppPaths::dataDirectory());
}

SystemScreenshotDestination SystemScreenshotDestination::read(const PreferenceStore& preferences,
                                                              const QString& dataFolder) {
    const std::optional<QString> location = preferences.stringValue(u"location"_s);
    const QString target = preferences.stringValue(u"target"_s).value_or(QString()).toLower();
    // The target is already in lower case, so "File" counts as "file", and an unset target is
    // treated like an empty one.
    if (target.isEmpty() || target == u"file"_s) {
        SystemScreenshotDestination destination;
        if (location && !location->isEmpty()) {
            // Standardised as written: its links are kept.
            const QString path = QDir::cleanPath(QFileInfo(expandedTilde(*location)).absoluteFilePath());
            // Existence is not asked here, so a location naming a missing folder is still
            // returned.
            if (!RefusedScreenshotFolder::insideDataFolder(path, dataFolder)) {
                return inFolder(QUrl::fromLocalFile(path));
            }
            destination.refused = RefusedScreenshotFolder {path, RefusedScreenshotFolder::Reason::insideDataFolder, {}};
        }
        destination.folder = QUrl::fromLocalFile(defaultFolder(dataFolder, &destination.refused));
        return destination;
    }
    if (target == u"clipboard"_s) {
        return toClipboard();
    }
    return toApplication(target);
}

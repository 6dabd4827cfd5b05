#pragma once

#include "Receiving/RefusedScreenshotFolder.h"

#include <QString>
#include <QUrl>

#include <optional>

class PreferenceStore;

// Where the system screenshot tool puts its captures, as its preferences
// ("location", "target" of its preference domain) say.
struct SystemScreenshotDestination {
    enum class Kind { folder, application, clipboard };

    Kind kind = Kind::folder;
    QUrl folder;          // for folder
    QString application;  // for application: the target, lower case
    // For folder: the folder a setting named that was passed over for this one.
    std::optional<RefusedScreenshotFolder> refused;

    static SystemScreenshotDestination inFolder(const QUrl& url) { return {Kind::folder, url, {}, {}}; }
    static SystemScreenshotDestination toApplication(const QString& target) { return {Kind::application, {}, target, {}}; }
    static SystemScreenshotDestination toClipboard() { return {Kind::clipboard, {}, {}, {}}; }

    bool operator==(const SystemScreenshotDestination&) const = default;

    // The tool's preference domain.
    static constexpr const char* domain = "com.apple.screencapture";

    // No target, "file" or an empty one (in any case) is a folder: the
    // location when one is set, with a leading tilde expanded; else
    // defaultFolder().
    // "clipboard" is the clipboard; any other target an application.
    // A folder inside `dataFolder` (the application's data folder when not
    // given) is never a screenshot folder: the next one is taken and the
    // refused one named.
    static SystemScreenshotDestination read();
    static SystemScreenshotDestination read(const PreferenceStore& preferences);
    static SystemScreenshotDestination read(const PreferenceStore& preferences, const QString& dataFolder);

    // The folder the desktop's own tool saves to when no location is set:
    // the one its configuration names (DesktopCaptureFolders) when that can
    // be used, else the first existing of the pictures folder's Screenshots
    // and the pictures folder, else the Desktop; links resolved. A configured
    // folder that cannot be used is reported in `refused` when that is given
    // and still empty.
    static QString defaultFolder(const QString& dataFolder,
                                 std::optional<RefusedScreenshotFolder>* refused = nullptr);
    // The user's Desktop folder, links resolved when it exists.
    static QString desktopFolder();
};

#pragma once

#include <QString>
#include <QUrl>

class PreferenceStore;

// Where the system screenshot tool puts its captures, as its preferences
// ("location", "target" of its preference domain) say.
struct SystemScreenshotDestination {
    enum class Kind { folder, application, clipboard };

    Kind kind = Kind::folder;
    QUrl folder;          // for folder
    QString application;  // for application: the target, lower case

    static SystemScreenshotDestination inFolder(const QUrl& url) { return {Kind::folder, url, {}}; }
    static SystemScreenshotDestination toApplication(const QString& target) { return {Kind::application, {}, target}; }
    static SystemScreenshotDestination toClipboard() { return {Kind::clipboard, {}, {}}; }

    bool operator==(const SystemScreenshotDestination&) const = default;

    // The tool's preference domain.
    static constexpr const char* domain = "com.apple.screencapture";

    // No target, "file" or an empty one (in any case) is a folder: the
    // location when one is set, with a leading tilde expanded; else
    // defaultFolder().
    // "clipboard" is the clipboard; any other target an application.
    static SystemScreenshotDestination read();
    static SystemScreenshotDestination read(const PreferenceStore& preferences);

    // The folder the desktop's own tool saves to when no location is set:
    // the one its configuration names (DesktopCaptureFolders), else the first
    // existing of the pictures folder's Screenshots and the pictures folder,
    // else the Desktop; links resolved.
    static QString defaultFolder();
    // The user's Desktop folder, links resolved when it exists.
    static QString desktopFolder();
};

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
    // location when one is set, with a leading tilde expanded; else the
    // desktop's own screenshot folder when it exists; else the Desktop.
    // "clipboard" is the clipboard; any other target an application.
    static SystemScreenshotDestination read();
    static SystemScreenshotDestination read(const PreferenceStore& preferences);

    // The folder the tool saves to when no location is set: Screenshots in
    // the user's pictures folder when it exists, else the Desktop; links resolved.
    static QString defaultFolder();
    // The user's Desktop folder, links resolved when it exists.
    static QString desktopFolder();
};

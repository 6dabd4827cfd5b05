#pragma once

#include <QString>

#include <functional>

class DesktopNotifications;

// Tells the user of a capture that cannot be opened where the user looks:
// the desktop's notifications, which show whether or not a window of the
// program is in front, else the tray's message, else the main window, whose
// error row says it too. The home view's list keeps it as well.
class SkippedCaptureNotice {
public:
    // Whether the tray showed the message.
    using TrayMessage = std::function<bool(const QString& title, const QString& body)>;
    using ShowWindow = std::function<void()>;

    // Either may be empty: a desktop may have neither a tray nor a window yet.
    SkippedCaptureNotice(DesktopNotifications& notifications, TrayMessage trayMessage, ShowWindow showWindow = {});

    void tell(const QString& name, const QString& reason);
    // Any other text the user must hear, the same way.
    void say(const QString& title, const QString& body);

    // "1 capture could not be received", "2 captures could not be received".
    static QString countText(int count);
    // The file's name and the reason, with the language's own colon.
    static QString line(const QString& name, const QString& reason);
    // What the main window's error row says of one capture.
    static QString errorText(const QString& name, const QString& reason);

private:
    DesktopNotifications& notifications_;
    TrayMessage trayMessage_;
    ShowWindow showWindow_;
};

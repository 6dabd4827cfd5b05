#pragma once

#include <QString>

#include <functional>

class DesktopNotifications;

// Tells the user of a capture that cannot be opened where the user looks:
// the desktop's notifications, which show whether or not a window of the
// program is in front, else the tray's message. The home view's list keeps it
// as well.
class SkippedCaptureNotice {
public:
    using TrayMessage = std::function<void(const QString& title, const QString& body)>;

    // `trayMessage` may be empty: where there is no tray either, the list is all.
    SkippedCaptureNotice(DesktopNotifications& notifications, TrayMessage trayMessage);

    void tell(const QString& name, const QString& reason);
    // Any other text the user must hear, the same way.
    void say(const QString& title, const QString& body);

    // "1 capture could not be received", "2 captures could not be received".
    static QString countText(int count);
    // The file's name and the reason, with the language's own colon.
    static QString line(const QString& name, const QString& reason);

private:
    DesktopNotifications& notifications_;
    TrayMessage trayMessage_;
};

/*
 * Brings news of a failed capture to the user through a chain of fallbacks and builds the texts
 * for it. A single capture goes through tell, which words it and hands it to say, the one place
 * that notifies.
 */
#include "Receiving/SkippedCaptureNotice.h"

#include "Localization/VorLocalization.h"
#include "Platform/DesktopNotifications.h"

using namespace Qt::StringLiterals;

SkippedCaptureNotice::SkippedCaptureNotice(DesktopNotifications& notifications, TrayMessage trayMessage,
                                           ShowWindow showWindow)
    : notifications_(notifications), trayMessage_(std::move(trayMessage)), showWindow_(std::move(showWindow)) {}

void SkippedCaptureNotice::tell(const QString& name, const QString& reason) {
    say(countText(1), line(name, reason));
}

void SkippedCaptureNotice::say(const QString& title, const QString& body) {
    // The fallback holds copies of both callbacks and both texts, so it can run later without
    // touching this object.
    notifications_.notify(title, body, [tray = trayMessage_, window = showWindow_, title, body] {
        // An empty tray callback and one that returns false lead alike to the window.
        if (tray && tray(title, body)) {
            return;
        }
        // Nothing on the desktop answers: the window, whose error row holds the same words.
        if (window) {
            window();
        }
    });
}

QString SkippedCaptureNotice::countText(int count) {
    // English counts one capture in the singular.
    if (count == 1) {
        return VorLocalization::text(u"1 个截图或录屏未能接收"_s);
    }
    return VorLocalization::text(u"%1$@ 个截图或录屏未能接收"_s, {count});
}

QString SkippedCaptureNotice::line(const QString& name, const QString& reason) {
    return VorLocalization::text(u"%1$@：%2$@"_s, {name, reason});
}

QString SkippedCaptureNotice::errorText(const QString& name, const QString& reason) {
    return VorLocalization::text(u"%1$@ 未能接收：%2$@"_s, {name, reason});
}

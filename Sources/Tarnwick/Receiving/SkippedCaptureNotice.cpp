#include "Receiving/SkippedCaptureNotice.h"

#include "Localization/VorLocalization.h"
#include "Platform/DesktopNotifications.h"

using namespace Qt::StringLiterals;

SkippedCaptureNotice::SkippedCaptureNotice(DesktopNotifications& notifications, TrayMessage trayMessage)
    : notifications_(notifications), trayMessage_(std::move(trayMessage)) {}

void SkippedCaptureNotice::tell(const QString& name, const QString& reason) {
    say(countText(1), line(name, reason));
}

void SkippedCaptureNotice::say(const QString& title, const QString& body) {
    notifications_.notify(title, body, [tray = trayMessage_, title, body] {
        if (tray) {
            tray(title, body);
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

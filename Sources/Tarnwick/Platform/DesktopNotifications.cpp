/*
 * Sends notifications to the desktop service over D-Bus and reports failure through a callback.
 * With no bus connection, failed runs before notify returns; otherwise the reply arrives through
 * the event loop, and failed runs from there on an error.
 */
#include "Platform/DesktopNotifications.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

using namespace Qt::StringLiterals;

FreedesktopNotifications::FreedesktopNotifications(QDBusConnection bus) : bus_(std::move(bus)) {}

void FreedesktopNotifications::notify(const QString& summary, const QString& body, std::function<void()> failed) {
    if (!bus_.isConnected()) {
        if (failed) {
            failed();
        }
        return;
    }
    // The arguments must follow Notify's signature in order and type, hence the explicit uint and
    // int. The 0 replaces no earlier notification, and -1 leaves the display time to the service.
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.Notifications"_s,
                                                       u"/org/freedesktop/Notifications"_s,
                                                       u"org.freedesktop.Notifications"_s, u"Notify"_s);
    // The service reads the body as simple markup: a file name is text, not tags.
    call << u"Vorlane"_s << uint(0) << QString() << summary << body.toHtmlEscaped() << QStringList()
         << QVariantMap {{u"desktop-entry"_s, u"local.dovrik.tarnwick"_s}} << int(-1);
    // Never waits: a slow or missing service must not hold the event loop.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), QCoreApplication::instance());
    // The callback is moved into the lambda, so it lives as long as the watcher and does not
    // depend on the caller.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [failed = std::move(failed)](QDBusPendingCallWatcher* finished) {
                         const QDBusPendingReply<uint> reply = *finished;
                         // Each finished watcher frees itself here; otherwise they would pile up
                         // under the application object until exit.
                         finished->deleteLater();
                         if (reply.isError() && failed) {
                             failed();
                         }
                     });
}

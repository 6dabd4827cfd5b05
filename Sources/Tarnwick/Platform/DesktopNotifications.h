#pragma once

#include <QDBusConnection>
#include <QString>

#include <functional>

// The desktop's notification service (org.freedesktop.Notifications over
// D-Bus): what the user must learn while no window of the program is in front.
class DesktopNotifications {
public:
    virtual ~DesktopNotifications() = default;
    // Shows a notification without waiting for the service; `failed` runs on
    // this thread when no service took it (none on the bus, or an error).
    virtual void notify(const QString& summary, const QString& body, std::function<void()> failed) = 0;
};

// The service on a session bus (the user's own unless another is given).
class FreedesktopNotifications final : public DesktopNotifications {
public:
    explicit FreedesktopNotifications(QDBusConnection bus = QDBusConnection::sessionBus());
    void notify(const QString& summary, const QString& body, std::function<void()> failed) override;

private:
    QDBusConnection bus_;
};

#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A message bus of one test's own, so tests can play a desktop service
// without a session bus; stopped, with every connection made through it,
// when the object goes away.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when dbus-daemon is missing or did not start.
    QString address() const { return address_; }
    // A named connection to this bus.
    QDBusConnection connect(const QString& name);

private:
    QTemporaryDir directory_;
    QProcess process_;
    QString address_;
    QStringList connections_;
};

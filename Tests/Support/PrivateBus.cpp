/*
 * Runs a dbus-daemon on a socket in a temporary folder and hands out named connections to it. The
 * constructor starts the daemon and reads its address; connect() records each name, so that the
 * destructor can close the connections before it kills the daemon.
 */
#include "PrivateBus.h"

#include "TestSupport.h"

#include <QFile>
#include <QStandardPaths>

#include <csignal>

#include <sys/prctl.h>

using namespace Qt::StringLiterals;

PrivateBus::PrivateBus() {
    const QString daemon = QStandardPaths::findExecutable(u"dbus-daemon"_s);
    if (daemon.isEmpty() || !directory_.isValid()) {
        return;
    }
    const QString config = directory_.path() + u"/bus.conf"_s;
    writeFile(config, "<busconfig><type>session</type><listen>unix:path=" + QFile::encodeName(directory_.path())
                          + "/bus</listen><auth>EXTERNAL</auth>"
                            "<policy context=\"default\"><allow send_destination=\"*\"/>"
                            "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>");
    // The bus ends with the test process, however that ends.
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // With --nofork the daemon stays the direct child, which kill() and the death signal reach. It
    // prints its address on standard output; without that line address_ stays empty.
    process_.start(daemon, {u"--config-file="_s + config, u"--nofork"_s, u"--print-address=1"_s});
    if (process_.waitForStarted(20000) && process_.waitForReadyRead(20000)) {
        address_ = QString::fromUtf8(process_.readLine()).trimmed();
    }
}

PrivateBus::~PrivateBus() {
    for (const QString& name : connections_) {
        QDBusConnection::disconnectFromBus(name);
    }
    process_.kill();
    process_.waitForFinished(5000);
}

QDBusConnection PrivateBus::connect(const QString& name) {
    connections_.append(name);
    return QDBusConnection::connectToBus(address_, name);
}

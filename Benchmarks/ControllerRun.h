#pragma once

// What the benchmarks that run the application's controller in this process
// share: a dialog stand-in and waiting in the event loop.

#include "Ports/DialogPort.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStringList>
#include <QTimer>

#include <functional>

// Remembers alerts and cancels every panel; nothing on a measured road should ask.
class SilentDialogs final : public DialogPort {
public:
    int alert(const Alert& alert) override {
        alerts.push_back(alert.informativeText);
        return 0;
    }
    std::optional<QUrl> savePanel(const SavePanel&) override { return std::nullopt; }
    std::optional<QStringList> openPanel(const OpenPanel&) override { return std::nullopt; }
    QStringList alerts;
};

// Sleeps in the event loop until `done` holds: a loop that polled would take
// a core from the controller's own threads while they work.
inline bool waitUntil(const std::function<bool()>& done, int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    QTimer wake;
    wake.start(100);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return done();
}

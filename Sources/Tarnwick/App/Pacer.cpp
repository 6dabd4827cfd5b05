/*
 * Requests either run the action directly or share one pending timer, tracked by scheduled_.
 */
#include "App/Pacer.h"

#include <QTimer>

#include <algorithm>
#include <utility>

Pacer::Pacer(QObject* context, std::chrono::milliseconds spacing, std::function<void()> action)
    : context_(context), spacing_(spacing), action_(std::move(action)) {}

void Pacer::request(bool atOnce) {
    // With 250 ms spacing and 100 ms elapsed, wait is 150.
    const qint64 wait = !atOnce && sinceRun_.isValid()
        ? std::max<qint64>(0, spacing_.count() - sinceRun_.elapsed())
        : 0;
    if (wait == 0) {
        runNow();
        return;
    }
    if (std::exchange(scheduled_, true)) {
        return;
    }
    QTimer::singleShot(int(wait), context_, [this] {
        // A run made meanwhile covered what this one was for.
        if (std::exchange(scheduled_, false)) {
            runNow();
        }
    });
}

void Pacer::runNow() {
    // Cleared before the action, so that a request made inside it can schedule another run.
    scheduled_ = false;
    sinceRun_.start();
    action_();
}

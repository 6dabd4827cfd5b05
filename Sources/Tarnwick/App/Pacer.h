#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <chrono>
#include <functional>

// Runs an action at most once per spacing, for every request made
// meanwhile: at once when it last ran at least that long ago, else once at
// the end of the spacing. Whatever grows with a burst (every card, every
// delivered capture) is then done a few times a second, however often the
// burst asks. Main thread only; the timer goes with `context`.
class Pacer {
public:
    Pacer(QObject* context, std::chrono::milliseconds spacing, std::function<void()> action);
    Pacer(const Pacer&) = delete;
    Pacer& operator=(const Pacer&) = delete;

    // With `atOnce` (the last of a burst, a lone change) it runs now whatever the spacing.
    void request(bool atOnce = false);
    // Runs the action now, as a paced run.
    void runNow();
    bool pending() const { return scheduled_; }

private:
    QObject* context_;
    std::chrono::milliseconds spacing_;
    std::function<void()> action_;
    QElapsedTimer sinceRun_;
    bool scheduled_ = false;
};

#pragma once

#include <QObject>

#include <cmath>
#include <cstdint>
#include <functional>

// The time and the delayed work of an object that lives on one thread. Tests
// give their own clock so that long waits (retries, sweeps, give-ups) pass
// without sleeping.
class Clock {
public:
    using Token = uint64_t;

    virtual ~Clock() = default;

    // Wall time in seconds since 2001-01-01 00:00:00 UTC.
    virtual double now() const = 0;

    // Runs `action` once, `seconds` from now, on the thread of `context`,
    // unless the work is cancelled or `context` is destroyed first.
    virtual Token schedule(double seconds, QObject* context, std::function<void()> action) = 0;

    // Cancels scheduled work; a token that already ran or is unknown is ignored.
    virtual void cancel(Token token) = 0;

    // The real clock: precise single-shot timers on the context's event loop.
    static Clock& system();

    // Seconds from `now` to the next whole multiple of `period`: work repeated
    // every `period` by several watchers then wakes the program once, not once
    // each. Never less than half a period, so a late timer does not run twice.
    static double untilAligned(double now, double period) {
        const double left = period - std::fmod(now, period);
        return left < period / 2 ? left + period : left;
    }
};

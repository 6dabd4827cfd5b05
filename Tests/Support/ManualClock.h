#pragma once

#include "Platform/Clock.h"

#include <QPointer>

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

// A clock whose time moves only when a test says so. Scheduled work runs in
// time order (work due at the same moment in the order it was scheduled),
// with the clock standing at the work's due time while it runs.
class ManualClock final : public Clock {
public:
    // A whole number of 30 s sweeps after the reference date, as the
    // watchers' sweeps keep to: the first comes a whole interval after a start.
    explicit ManualClock(double start = 800000010.0) : now_(start) {}

    double now() const override { return now_.load(); }
    void setNow(double seconds) { now_.store(seconds); }

    Token schedule(double seconds, QObject* context, std::function<void()> action) override
    {
        const double delay = seconds > 0 ? seconds : 0.0;
        work_.push_back(Work{now() + delay, ++last_, QPointer<QObject>(context), std::move(action)});
        return last_;
    }

    void cancel(Token token) override
    {
        work_.erase(std::remove_if(work_.begin(), work_.end(), [token](const Work& w) { return w.token == token; }),
                    work_.end());
    }

    // Moves time forward by `seconds`, running the work that falls due, and
    // calls `afterEach` after every piece of work (to let results come in).
    void advance(double seconds, const std::function<void()>& afterEach = {})
    {
        const double target = now() + seconds;
        while (runNext(target)) {
            if (afterEach)
                afterEach();
        }
        setNow(std::max(now(), target));
    }

    // Runs the earliest work due at or before `limit`; false when there is none.
    bool runNext(double limit = std::numeric_limits<double>::infinity())
    {
        auto next = std::min_element(work_.begin(), work_.end(), [](const Work& l, const Work& r) {
            return l.due != r.due ? l.due < r.due : l.token < r.token;
        });
        if (next == work_.end() || next->due > limit)
            return false;
        Work work = std::move(*next);
        work_.erase(next);
        setNow(std::max(now(), work.due));
        if (work.context)
            work.action();
        return true;
    }

    std::optional<double> nextDue() const
    {
        std::optional<double> due;
        for (const Work& w : work_)
            due = due ? std::min(*due, w.due) : w.due;
        return due;
    }

private:
    struct Work {
        double due;
        Token token;
        QPointer<QObject> context;
        std::function<void()> action;
    };

    std::atomic<double> now_;
    Token last_ = 0;
    std::vector<Work> work_;
};

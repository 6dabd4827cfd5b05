/*
 * Implements the real clock with one QTimer per scheduled action. A mutex-guarded table maps each
 * token to its timer, and the entry goes away when the timer fires, is cancelled, or is destroyed
 * along with its context.
 */
#include "Platform/Clock.h"

#include "Codec/JsonCodec.h"

#include <QMutex>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

class SystemClock final : public Clock {
public:
    double now() const override { return JsonCodec::currentSecondsSinceReferenceDate(); }

    Token schedule(double seconds, QObject* context, std::function<void()> action) override
    {
        // Zero, negative and NaN delays all become 0, and longer waits are capped at one day, so
        // the milliseconds (at most 86,400,000) fit an int.
        const double bounded = seconds > 0 ? std::min(seconds, 86400.0) : 0.0;
        const int milliseconds = int(std::lround(bounded * 1000.0));
        auto* timer = new QTimer(context);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QMutexLocker lock(&mutex_);
        // Tokens start at 1 and count up, so 0 is never handed out.
        const Token token = ++last_;
        timers_.emplace(token, timer);
        QObject::connect(timer, &QTimer::timeout, timer, [this, token, timer, action = std::move(action)] {
            // The entry and the timer are dealt with before the action runs, because the action
            // may schedule more work or destroy the context.
            forget(token);
            timer->deleteLater();
            action();
        });
        // Covers a context that dies before the timeout. After a normal run or a cancel the entry
        // is already gone and erasing it again does nothing.
        QObject::connect(timer, &QObject::destroyed, [this, token] { forget(token); });
        timer->start(milliseconds);
        return token;
    }

    void cancel(Token token) override
    {
        // Taken out of the table under the lock but stopped after it is released, since forget
        // locks the same non-recursive mutex.
        QPointer<QTimer> timer;
        {
            QMutexLocker lock(&mutex_);
            const auto found = timers_.find(token);
            if (found == timers_.end())
                return;
            timer = found->second;
            timers_.erase(found);
        }
        // Cancelling happens on the context's thread, where the timer lives.
        if (timer) {
            timer->stop();
            timer->deleteLater();
        }
    }

private:
    void forget(Token token)
    {
        QMutexLocker lock(&mutex_);
        timers_.erase(token);
    }

    QMutex mutex_;
    Token last_ = 0;
    std::unordered_map<Token, QPointer<QTimer>> timers_;
};

}  // namespace

Clock& Clock::system()
{
    static SystemClock clock;
    return clock;
}

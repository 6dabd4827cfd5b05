#pragma once

#include <QDateTime>

#include <optional>

// The reconnection state of one receiving source: when it was last checked,
// when it may try again, how often it failed in a row and since when it has
// been disconnected. The outage start is where the watcher picks up again,
// so captures made while the folder was away are still received.
struct ReceivingRetry {
    std::optional<QDateTime> lastCheck;
    std::optional<QDateTime> nextRetry;
    int failureCount = 0;
    std::optional<QDateTime> outageStarted;

    // The wait after the n-th failure in a row: 5 s doubling up to 160 s,
    // then 300 s from the seventh failure on.
    static int delaySeconds(int failureCount);

    // No retry is planned, or the planned one has come.
    bool due(const QDateTime& now) const { return !nextRetry || now >= *nextRetry; }

    // One more failure: plans the next attempt, and marks the outage as
    // started at `outageFallback` unless it already began.
    void fail(const QDateTime& now, const QDateTime& outageFallback);
    // Connected: nothing to retry and nothing missed.
    void connected();

    bool operator==(const ReceivingRetry&) const = default;
};

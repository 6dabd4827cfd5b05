/*
 * Counts failures in a row and spaces the retries by that count until a connection clears it.
 */
#include "Receiving/ReceivingRetry.h"

#include <algorithm>

int ReceivingRetry::delaySeconds(int failureCount) {
    // The clamp bounds the shift: six failures give 5 << 5 = 160, seven give 320, cut to 300.
    const int step = std::clamp(failureCount, 1, 7) - 1;
    return std::min(5 << step, 300);
}

void ReceivingRetry::fail(const QDateTime& now, const QDateTime& outageFallback) {
    failureCount += 1;
    nextRetry = now.addSecs(delaySeconds(failureCount));
    if (!outageStarted) {
        outageStarted = outageFallback;
    }
}

void ReceivingRetry::connected() {
    failureCount = 0;
    nextRetry.reset();
    outageStarted.reset();
}

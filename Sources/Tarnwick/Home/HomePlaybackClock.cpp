/*
 * Derives local time on demand from a start moment, an offset and a speed, so nothing has to
 * advance it.
 */
#include "Home/HomePlaybackClock.h"

#include <chrono>

HomePlaybackClock::TimeSource HomePlaybackClock::steadyTime() {
    return [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
}

HomePlaybackClock::HomePlaybackClock(TimeSource time) : time_(std::move(time)), begin_(time_()) {}

double HomePlaybackClock::localTime() const {
    return offset_ + (time_() - begin_) * speed_;
}

void HomePlaybackClock::setSpeed(double speed) {
    if (speed == speed_) {
        return;
    }
    const double now = time_();
    // Banks the time run at the old speed before begin_ and speed_ change: 10 s at speed 1, then 3
    // s at 2, gives 10 + 3 * 2 = 16.
    offset_ = offset_ + (now - begin_) * speed_;
    begin_ = now;
    speed_ = speed;
}

#pragma once

#include <functional>

// The time of one animated element of the home view. Its local time runs at
// a speed: 0 stops it where it is, 1 is real time, anything else runs it
// faster or slower; changing the speed never makes the local time jump.
class HomePlaybackClock {
public:
    // Seconds on a monotonic clock; tests give their own.
    using TimeSource = std::function<double()>;
    static TimeSource steadyTime();

    // A clock standing at local time 0.
    explicit HomePlaybackClock(TimeSource time = steadyTime());

    double speed() const { return speed_; }
    // Seconds of local time at this moment.
    double localTime() const;
    // From now on local time runs at `speed`; the same speed changes nothing.
    void setSpeed(double speed);

    // The moment (on the time source) and local time from which the current speed counts.
    double beginTime() const { return begin_; }
    double timeOffset() const { return offset_; }

private:
    TimeSource time_;
    double speed_ = 0;
    double begin_ = 0;
    double offset_ = 0;
};

#pragma once

#include <functional>

// Seconds on a clock that only moves forward and keeps counting while the
// computer sleeps, so a card's countdown charges sleep like any other time.
// Only differences between two readings mean anything.
using ContinuousClockFunction = std::function<double()>;

namespace ContinuousClock {

// The current reading of CLOCK_BOOTTIME in seconds.
double now();

}  // namespace ContinuousClock

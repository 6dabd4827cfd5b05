#pragma once

#include <vector>

// Key-frame tracks that repeat forever, read at a moment of their own time.
namespace MotionCurve {

// The ease-in-ease-out timing curve, the cubic Bézier with control points
// (0.42, 0) and (0.58, 1): progress in [0, 1] to eased progress.
double easeInOut(double progress);

// Where `seconds` falls in a loop of `duration`, from 0 up to (not including) 1.
double phase(double seconds, double duration);

// Values at evenly spaced key times, joined by straight lines.
double linear(const std::vector<double>& values, double phase);

// Values at the given key times (from 0 to 1), each interval eased in and out.
double eased(const std::vector<double>& values, const std::vector<double>& keyTimes, double phase);

}  // namespace MotionCurve

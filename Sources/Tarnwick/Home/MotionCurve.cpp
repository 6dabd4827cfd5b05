/*
 * Reads looping key-frame tracks with pure functions: phase() turns a time into a position within
 * the loop, and linear() or eased() turns that position into a value.
 */
#include "Home/MotionCurve.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace MotionCurve {

namespace {

// One coordinate of the Bézier from (0, 0) over c1 and c2 to (1, 1).
double bezier(double s, double c1, double c2) {
    const double r = 1 - s;
    return 3 * r * r * s * c1 + 3 * r * s * s * c2 + s * s * s;
}

}  // namespace

double easeInOut(double progress) {
    const double x = std::clamp(progress, 0.0, 1.0);
    // x(s) rises monotonically, so halving the interval always converges.
    double low = 0;
    double high = 1;
    // Finds the s whose x matches, then returns the curve's y there; 48 halvings narrow s to 2⁻⁴⁸.
    // For progress 0.25, s is about 0.225 and the result about 0.129.
    for (int i = 0; i < 48; ++i) {
        const double middle = (low + high) / 2;
        (bezier(middle, 0.42, 0.58) < x ? low : high) = middle;
    }
    return bezier((low + high) / 2, 0, 1);
}

double phase(double seconds, double duration) {
    // Written as a negation so that NaN is refused too.
    if (!(duration > 0)) {
        throw std::invalid_argument("a looping track needs a positive duration");
    }
    const double turns = seconds / duration;
    const double fraction = turns - std::floor(turns);
    // Rounding down wraps negative times: -0.5 s in a 2 s loop gives 0.75. A tiny negative time
    // can round to exactly 1, which becomes 0.
    return fraction < 1 ? fraction : 0;
}

double linear(const std::vector<double>& values, double phase) {
    if (values.empty()) {
        throw std::invalid_argument("a track needs at least one value");
    }
    if (values.size() == 1) {
        return values.front();
    }
    const double position = std::clamp(phase, 0.0, 1.0) * double(values.size() - 1);
    // At phase 1 the position is the last value's index; the cap keeps index + 1 in range and t
    // becomes 1.
    const std::size_t index = std::min(std::size_t(position), values.size() - 2);
    const double t = position - double(index);
    return values[index] + (values[index + 1] - values[index]) * t;
}

double eased(const std::vector<double>& values, const std::vector<double>& keyTimes, double phase) {
    if (values.empty() || values.size() != keyTimes.size()) {
        throw std::invalid_argument("a track needs one key time per value");
    }
    const double p = std::clamp(phase, 0.0, 1.0);
    for (std::size_t i = 0; i + 1 < values.size(); ++i) {
        if (p <= keyTimes[i + 1] || i + 2 == values.size()) {
            const double span = keyTimes[i + 1] - keyTimes[i];
            // An interval of no length gives its later value instead of dividing by zero.
            const double t = span > 0 ? std::clamp((p - keyTimes[i]) / span, 0.0, 1.0) : 1.0;
            return values[i] + (values[i + 1] - values[i]) * easeInOut(t);
        }
    }
    // Reached only with a single value, when the loop has no interval to visit.
    return values.front();
}

}  // namespace MotionCurve

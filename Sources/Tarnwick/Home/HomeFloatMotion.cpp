#include "Home/HomeFloatMotion.h"

#include "Home/MotionCurve.h"

#include <array>
#include <stdexcept>

namespace {

struct Drift {
    double x;         // horizontal amplitude; the swing starts at −x
    double y;         // vertical amplitude; the swing starts at −y
    double period;
    double offset;    // seconds into the loop at which the horizontal swing starts
};

constexpr std::array<Drift, 4> drifts {{
    {8, 5, 11.0, 1.2},
    {-7, 6, 12.8, 5.1},
    {7, -6, 10.4, 3.3},
    {-8, -5, 13.6, 8.0},
}};

const std::vector<double> swingTimes {0, 0.5, 1};

double swing(double from, double to, double seconds, double period) {
    return MotionCurve::eased({from, to, from}, swingTimes, MotionCurve::phase(seconds, period));
}

}  // namespace

HomeFloatMotion HomeFloatMotion::pill(int index) {
    if (index < 0 || index >= int(drifts.size())) {
        throw std::out_of_range("the home view has four pills");
    }
    return HomeFloatMotion(index);
}

HomeFloatMotion HomeFloatMotion::logo() {
    return HomeFloatMotion(-1);
}

QPointF HomeFloatMotion::offsetAt(double seconds) const {
    if (isLogo()) {
        return {0, swing(2, -3, seconds, 6)};
    }
    const Drift& drift = drifts[std::size_t(pill_)];
    // The vertical swing runs a quarter period behind the horizontal one.
    return {swing(-drift.x, drift.x, seconds + drift.offset, drift.period),
            swing(-drift.y, drift.y, seconds + drift.offset + drift.period * 0.25, drift.period)};
}

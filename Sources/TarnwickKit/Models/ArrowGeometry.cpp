/*
 * Works out the strokes of an arrow from two points and a line width, and tests whether a point
 * lies near them. make() turns away input too short or not finite before it divides by the length,
 * so the stored points follow from a usable direction. hitTest() treats each stroke as a bare
 * segment, so the tolerance has to cover the drawn line width too.
 */
#include "Models/ArrowGeometry.h"

#include "Models/ExactGeometry.h"

#include <algorithm>
#include <cmath>

namespace {

double dot(const QPointF& a, const QPointF& b) {
    return a.x() * b.x() + a.y() * b.y();
}

double length(const QPointF& vector) {
    return std::hypot(vector.x(), vector.y());
}

double distanceToSegment(const QPointF& point, const QPointF& a, const QPointF& b) {
    const QPointF d = b - a;
    const double squared = dot(d, d);
    // A segment of no length has no direction to project on, so it counts as the single point a;
    // the negated test also catches NaN.
    if (!(squared > 0) || !std::isfinite(squared)) {
        return length(point - a);
    }
    double s = dot(point - a, d) / squared;
    if (std::isnan(s)) {
        s = 0;
    }
    // Past either end the nearest point is that end: from (0,0) to (10,0), the point (13,4) gives
    // 1.3, held at 1, so the distance is 5.
    s = std::clamp(s, 0.0, 1.0);
    return length(point - (a + s * d));
}

}  // namespace

std::optional<ArrowGeometry> ArrowGeometry::make(const QPointF& start, const QPointF& end, double lineWidth) {
    const QPointF delta = end - start;
    const double arrowLength = length(delta);
    if (!std::isfinite(arrowLength) || arrowLength < 2) {
        return std::nullopt;
    }
    // Short arrows get a head of 45% of their length; the head is never wider than 80% of its length.
    const double headLength = std::min(0.45 * arrowLength, std::max(10.0, 3.5 * lineWidth));
    // With length 100 and line width 4 the head is min(45, 14) = 14 long, and each side stands
    // min(11.2, 5.2) = 5.2 off the shaft.
    const double halfWidth = std::min(0.8 * headLength, std::max(4.0, 1.3 * lineWidth));
    const QPointF direction = delta / arrowLength;
    const QPointF normal(-direction.y(), direction.x());
    const QPointF base = end - direction * headLength;
    return ArrowGeometry(start, end, base + normal * halfWidth, base - normal * halfWidth);
}

bool ArrowGeometry::hitTest(const QPointF& point, double tolerance) const {
    return distanceToSegment(point, start_, end_) <= tolerance
        || distanceToSegment(point, end_, leftHead_) <= tolerance
        || distanceToSegment(point, end_, rightHead_) <= tolerance;
}

bool operator==(const ArrowGeometry& a, const ArrowGeometry& b) {
    return ExactGeometry::same(a.start_, b.start_) && ExactGeometry::same(a.end_, b.end_)
        && ExactGeometry::same(a.leftHead_, b.leftHead_) && ExactGeometry::same(a.rightHead_, b.rightHead_);
}

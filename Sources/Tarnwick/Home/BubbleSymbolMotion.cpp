/*
 * Morphs an ellipse into a stroked corner mark by mixing two point lists of equal length, index by
 * index. The marks go through contour once, which flattens, orients and resamples their stroke
 * outline, and are then kept; the ellipse is computed afresh from angles in points. Both stay in
 * unit coordinates until points multiplies the mix by the caller's size. The mix only works while
 * both lists start at the top and turn the same way. Callers get the progress value from
 * morphProgressAt and hand it to points or path.
 */
#include "Home/BubbleSymbolMotion.h"

#include "Home/MotionCurve.h"

#include <QPainterPathStroker>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace BubbleSymbolMotion {

namespace {

struct Shape {
    QPainterPath mark;    // the corner mark's skeleton in unit coordinates
    QRectF eye;
};

Shape shape(int index) {
    QPainterPath mark;
    if (index == 0) {
        mark.moveTo(0.463, 0.34);
        mark.lineTo(0.402, 0.34);
        // A near quarter circle of radius 0.075: each control point lies about 0.5523 radii,
        // 0.0414, along its tangent.
        mark.cubicTo(0.360578643765, 0.34, 0.327, 0.373578643765, 0.327, 0.415);
        mark.lineTo(0.327, 0.476);
        return {mark, QRectF(0.368, 0.391, 0.09, 0.153)};
    }
    // The first mark turned by half a circle: matching points of the two add up to (0.979, 0.94),
    // so a change to one needs its counterpart here.
    mark.moveTo(0.652, 0.464);
    mark.lineTo(0.652, 0.525);
    mark.cubicTo(0.652, 0.566421356235, 0.618421356235, 0.6, 0.577, 0.6);
    mark.lineTo(0.516, 0.6);
    return {mark, QRectF(0.554, 0.422, 0.073, 0.127)};
}

// The mark's stroke outline in unit coordinates, worked out at 1000 times
// the size so that the stroker's flattening is fine enough.
std::vector<QPointF> markContour(int index) {
    QPainterPathStroker stroker;
    // Becomes 0.058 of the artwork once the points are divided by 1000 again.
    stroker.setWidth(58);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setMiterLimit(1);
    std::vector<QPointF> ring = contour(stroker.createStroke(QTransform::fromScale(1000, 1000).map(shape(index).mark)));
    for (QPointF& point : ring) {
        point /= 1000;
    }
    return ring;
}

const std::vector<QPointF>& cachedMark(int index) {
    // Both marks are stroked on the first call and kept, so later frames only read them.
    static const std::array<std::vector<QPointF>, 2> marks {markContour(0), markContour(1)};
    return marks[index == 0 ? 0 : 1];
}

// Each value belongs to the time below it, a fraction of cycleSeconds: 0.55 × 8 is 4.4 s. First
// and last value are equal, so the loop restarts without a jump.
const std::vector<double> morphValues {0, 0, 1, 1, 0, 0};
const std::vector<double> morphTimes {0, 0.375, 0.55, 0.75, 0.925, 1};

}  // namespace

std::vector<QPointF> contour(const QPainterPath& outline) {
    // Flattened: curves in 24 steps each.
    std::vector<QPointF> flat;
    QPointF current;
    for (int i = 0; i < outline.elementCount(); ++i) {
        const QPainterPath::Element element = outline.elementAt(i);
        if (element.isMoveTo() || element.isLineTo()) {
            current = element;
            flat.push_back(current);
        } else if (element.isCurveTo() && i + 2 < outline.elementCount()) {
            // A cubic takes three consecutive elements: two control points, then its end. Step k
            // starts at 1 because the curve's start is already in the list.
            const QPointF c1 = element;
            const QPointF c2 = outline.elementAt(i + 1);
            const QPointF end = outline.elementAt(i + 2);
            for (int k = 1; k <= 24; ++k) {
                const double t = k / 24.0;
                const double r = 1 - t;
                flat.push_back(r * r * r * current + 3 * t * r * r * c1 + 3 * t * t * r * c2 + t * t * t * end);
            }
            current = end;
            i += 2;
        }
    }
    const std::size_t n = flat.size();
    if (n == 0) {
        return {};
    }
    // The same turning sense as the eyes' ellipses.
    double area = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const QPointF& a = flat[k];
        const QPointF& b = flat[(k + 1) % n];
        // Sums twice the signed area. With y pointing down, (0, 0), (1, 0), (1, 1) gives +1 and
        // runs clockwise on screen, as increasing angles do.
        area += a.x() * b.y() - b.x() * a.y();
    }
    if (n > 1 && area < 0) {
        std::reverse(flat.begin(), flat.end());
    }
    std::size_t top = 0;
    for (std::size_t k = 1; k < n; ++k) {
        if (flat[k].y() < flat[top].y()) {
            top = k;
        }
    }
    std::rotate(flat.begin(), flat.begin() + std::ptrdiff_t(top), flat.end());
    // The repeated start turns the closing edge into an ordinary segment, so lengths[n] is the
    // full perimeter.
    flat.push_back(flat.front());

    std::vector<double> lengths(n + 1, 0);
    for (std::size_t k = 0; k < n; ++k) {
        lengths[k + 1] = lengths[k] + std::hypot(flat[k + 1].x() - flat[k].x(), flat[k + 1].y() - flat[k].y());
    }
    std::vector<QPointF> samples;
    samples.reserve(contourPoints);
    std::size_t s = 1;
    for (int k = 0; k < contourPoints; ++k) {
        const double goal = lengths[n] * k / contourPoints;
        // Goals only grow, so s never has to go back; the bound keeps flat[s] valid.
        while (s < n && lengths[s] < goal) {
            ++s;
        }
        // The floor avoids dividing by zero on repeated points. A single-point outline yields that
        // point 192 times.
        const double t = (goal - lengths[s - 1]) / std::max(lengths[s] - lengths[s - 1], 0.000001);
        samples.push_back(flat[s - 1] + (flat[s] - flat[s - 1]) * t);
    }
    return samples;
}

std::vector<QPointF> points(int index, double progress, const QSizeF& size) {
    // Testing for >= 0 sends NaN to 0 as well.
    const double p = progress >= 0 ? std::min(progress, 1.0) : 0.0;
    const QRectF eye = shape(index).eye;
    const std::vector<QPointF>& mark = cachedMark(index);
    std::vector<QPointF> result;
    result.reserve(contourPoints);
    for (int j = 0; j < contourPoints; ++j) {
        // Starts at the top, where contour starts too: j = 0 gives −90°, j = 48 gives 0°, the
        // rightmost point.
        const double angle = 2 * std::numbers::pi * j / contourPoints - std::numbers::pi / 2;
        const QPointF onEllipse(eye.center().x() + eye.width() / 2 * std::cos(angle),
                                eye.center().y() + eye.height() / 2 * std::sin(angle));
        const QPointF target = j < int(mark.size()) ? mark[std::size_t(j)] : onEllipse;
        const QPointF blended = onEllipse + p * (target - onEllipse);
        result.emplace_back(size.width() * blended.x(), size.height() * blended.y());
    }
    return result;
}

QPainterPath blend(const std::vector<QPointF>& from, const std::vector<QPointF>& to, double progress) {
    QPainterPath polygon;
    const std::size_t count = std::min(from.size(), to.size());
    for (std::size_t j = 0; j < count; ++j) {
        const QPointF point = from[j] + progress * (to[j] - from[j]);
        if (j == 0) {
            polygon.moveTo(point);
        } else {
            polygon.lineTo(point);
        }
    }
    if (count > 0) {
        polygon.closeSubpath();
    }
    return polygon;
}

QPainterPath path(int index, double progress, const QSizeF& size) {
    const std::vector<QPointF> polygon = points(index, progress, size);
    // Blending a list with itself changes nothing; this only borrows the polygon building.
    return blend(polygon, polygon, 0);
}

double morphProgressAt(double seconds) {
    return MotionCurve::eased(morphValues, morphTimes, MotionCurve::phase(seconds, cycleSeconds));
}

QRectF patchRect(double width) {
    // Height and top also scale with the width, so the artwork counts as square. The patch spans
    // 0.335 to 0.66 across and 0.355 to 0.58 down, around both eyes' 0.368 to 0.627 and 0.391 to
    // 0.549.
    return {0.335 * width, 0.355 * width, 0.325 * width, 0.225 * width};
}

double patchCornerRadius(double width) {
    return 0.035 * width;
}

double patchSoftness(double width) {
    return 0.012 * width;
}

}  // namespace BubbleSymbolMotion

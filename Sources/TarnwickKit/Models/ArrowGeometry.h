#pragma once

#include <QPointF>

#include <optional>
#include <utility>

// The three strokes of an arrow mark: the shaft from `start` to `end`, and the
// two head strokes from `leftHead` and `rightHead` to `end`. Made only by
// make() and mapped(), so the canvas and the renderer draw the same head.
class ArrowGeometry {
public:
    // No arrow when the two points are less than 2 apart or not finite.
    static std::optional<ArrowGeometry> make(const QPointF& start, const QPointF& end, double lineWidth);

    // The same arrow with every point carried through `transform` (source space to view, say).
    template <typename Transform>
    ArrowGeometry mapped(Transform&& transform) const {
        return ArrowGeometry(transform(start_), transform(end_), transform(leftHead_), transform(rightHead_));
    }

    // True when the point is within `tolerance` of any of the three strokes.
    bool hitTest(const QPointF& point, double tolerance) const;

    QPointF start() const { return start_; }
    QPointF end() const { return end_; }
    QPointF leftHead() const { return leftHead_; }
    QPointF rightHead() const { return rightHead_; }

    // All eight coordinates exactly equal.
    friend bool operator==(const ArrowGeometry& a, const ArrowGeometry& b);

private:
    ArrowGeometry(QPointF start, QPointF end, QPointF leftHead, QPointF rightHead)
        : start_(start), end_(end), leftHead_(leftHead), rightHead_(rightHead) {}

    QPointF start_;
    QPointF end_;
    QPointF leftHead_;
    QPointF rightHead_;
};

#pragma once

#include <QPointF>
#include <QRectF>

// QPointF and QRectF compare with a tolerance; values whose equality decides
// "unsaved changes" or "same output" need the coordinates compared exactly.
namespace ExactGeometry {

inline bool same(const QPointF& a, const QPointF& b) {
    return a.x() == b.x() && a.y() == b.y();
}

inline bool same(const QRectF& a, const QRectF& b) {
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

}  // namespace ExactGeometry

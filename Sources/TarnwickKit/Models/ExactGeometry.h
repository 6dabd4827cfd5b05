#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>

#include <algorithm>
#include <optional>

// QPointF and QRectF compare with a tolerance; values whose equality decides
// "unsaved changes" or "same output" need the coordinates compared exactly.
namespace ExactGeometry {

inline bool same(const QPointF& a, const QPointF& b) {
    return a.x() == b.x() && a.y() == b.y();
}

inline bool same(const QRectF& a, const QRectF& b) {
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

// The same points in the same order.
inline bool same(const QList<QPointF>& a, const QList<QPointF>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const QPointF& p, const QPointF& q) { return same(p, q); });
}

// Absent equals only absent.
template <typename Value>
bool same(const std::optional<Value>& a, const std::optional<Value>& b) {
    return a.has_value() == b.has_value() && (!a || same(*a, *b));
}

}  // namespace ExactGeometry

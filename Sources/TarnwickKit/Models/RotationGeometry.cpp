/*
 * Carries points and rectangles between source space and oriented space, where the picture has
 * been turned clockwise by quarters and then mirrored. The way back undoes the mirrors first and
 * the turn second. In both directions width and height are those of the unturned source.
 * Rectangles go through the point functions corner by corner, so they follow the same rules.
 */
#include "Models/RotationGeometry.h"

#include <algorithm>
#include <functional>

namespace {

int quarterTurns(int rotation) {
    // The two lowest bits also bring negative turns into 0 to 3, so -1 is 3.
    return rotation & 3;
}

// Standardises the rectangle, maps its corners and takes their bounds again, because a turn or a
// mirror changes which corner is the smallest. The result is exact only for maps that keep sides
// parallel to the axes, as those here do.
QRectF boundingBoxOfMappedCorners(const QRectF& rect, const std::function<QPointF(const QPointF&)>& map) {
    const double minX = std::min(rect.left(), rect.left() + rect.width());
    const double maxX = std::max(rect.left(), rect.left() + rect.width());
    const double minY = std::min(rect.top(), rect.top() + rect.height());
    const double maxY = std::max(rect.top(), rect.top() + rect.height());
    const QPointF corners[] = { map({ minX, minY }), map({ maxX, minY }), map({ minX, maxY }), map({ maxX, maxY }) };
    double left = corners[0].x(), right = left, top = corners[0].y(), bottom = top;
    for (const QPointF& corner : corners) {
        left = std::min(left, corner.x());
        right = std::max(right, corner.x());
        top = std::min(top, corner.y());
        bottom = std::max(bottom, corner.y());
    }
    return QRectF(left, top, right - left, bottom - top);
}

}  // namespace

namespace RotationGeometry {

CompositionSize orientedSize(int width, int height, int rotation) {
    return (rotation & 1) ? CompositionSize { height, width } : CompositionSize { width, height };
}

QPointF sourceToOriented(const QPointF& point, double width, double height, int rotation,
                         bool mirroredHorizontally, bool mirroredVertically) {
    const double x = point.x();
    const double y = point.y();
    const int turns = quarterTurns(rotation);
    QPointF turned;
    switch (turns) {
    case 0: turned = { x, y }; break;
    // In a 400 x 300 source, (100,50) goes to (250,100). Coordinates are positions along the
    // edges, not pixel indices, so y 0 lands on 300, not 299.
    case 1: turned = { height - y, x }; break;
    case 2: turned = { width - x, height - y }; break;
    default: turned = { y, width - x }; break;
    }
    // The mirrors act on the turned picture, so they need its sides, which odd turns swap.
    // Mirrored left to right, the (250,100) above becomes (300 - 250, 100) = (50,100).
    const double orientedWidth = (turns & 1) ? height : width;
    const double orientedHeight = (turns & 1) ? width : height;
    if (mirroredHorizontally) {
        turned.setX(orientedWidth - turned.x());
    }
    if (mirroredVertically) {
        turned.setY(orientedHeight - turned.y());
    }
    return turned;
}

QPointF orientedToSource(const QPointF& point, double width, double height, int rotation,
                         bool mirroredHorizontally, bool mirroredVertically) {
    const int turns = quarterTurns(rotation);
    const double orientedWidth = (turns & 1) ? height : width;
    const double orientedHeight = (turns & 1) ? width : height;
    // Undoing the mirror before the turn retraces the example: (50,100) becomes (250,100), and one
    // turn back gives (100, 300 - 250) = (100,50).
    const double x = mirroredHorizontally ? orientedWidth - point.x() : point.x();
    const double y = mirroredVertically ? orientedHeight - point.y() : point.y();
    switch (turns) {
    case 0: return { x, y };
    case 1: return { y, height - x };
    case 2: return { width - x, height - y };
    default: return { width - y, x };
    }
}

QRectF sourceRectToOriented(const QRectF& rect, double width, double height, int rotation,
                            bool mirroredHorizontally, bool mirroredVertically) {
    // One turn of a 400 x 300 source takes the box at (100,50) of 40 x 20 to the box at (230,100)
    // of 20 x 40.
    return boundingBoxOfMappedCorners(rect, [&](const QPointF& corner) {
        return sourceToOriented(corner, width, height, rotation, mirroredHorizontally, mirroredVertically);
    });
}

QRectF orientedRectToSource(const QRectF& rect, double width, double height, int rotation,
                            bool mirroredHorizontally, bool mirroredVertically) {
    return boundingBoxOfMappedCorners(rect, [&](const QPointF& corner) {
        return orientedToSource(corner, width, height, rotation, mirroredHorizontally, mirroredVertically);
    });
}

}  // namespace RotationGeometry

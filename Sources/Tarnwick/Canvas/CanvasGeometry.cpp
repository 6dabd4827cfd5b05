/*
 * Converts points and rectangles between source, oriented and view space. The constructor takes
 * what it needs from the edit state, so a geometry is a snapshot: after a change of the edit or
 * the layout a new one has to be built. Going to the view, a point is turned and mirrored by
 * RotationGeometry, shifted by the crop's corner, scaled and placed in the image rectangle; the
 * way back runs the same steps in reverse, with clamping. Each mapping checks valid_ itself or
 * goes through one that does.
 */
#include "Canvas/CanvasGeometry.h"

#include "Models/EditState.h"
#include "Models/RotationGeometry.h"

#include <algorithm>
#include <cmath>

CanvasGeometry::CanvasGeometry(int sourceWidth, int sourceHeight, const EditState& state, const QRectF& imageRect)
    : valid_(true),
      width_(sourceWidth),
      height_(sourceHeight),
      rotation_(state.rotation),
      mirroredHorizontally_(state.mirroredHorizontally),
      mirroredVertically_(state.mirroredVertically),
      imageRect_(imageRect)
{
    // The crop is kept in oriented space because from there only a shift and a scale lead to the
    // view.
    crop_ = RotationGeometry::sourceRectToOriented(state.resolvedCrop(sourceWidth, sourceHeight), width_, height_,
                                                   rotation_, mirroredHorizontally_, mirroredVertically_);
    const CompositionSize size = state.orientedSourceSize(sourceWidth, sourceHeight);
    orientedWidth_ = size.width;
    orientedHeight_ = size.height;
}

double CanvasGeometry::scale() const
{
    if (!valid_ || orientedWidth_ <= 0)
        return 0;
    const double value = imageRect_.width() / orientedWidth_;
    return std::isfinite(value) ? value : 0;
}

QRectF CanvasGeometry::viewRect(const QRectF& source) const
{
    if (!valid_)
        return QRectF();
    const double s = scale();
    const QRectF o = RotationGeometry::sourceRectToOriented(source, width_, height_, rotation_,
                                                            mirroredHorizontally_, mirroredVertically_);
    // Nothing is clamped on the way to the view: a mark outside the crop lands outside the image
    // rectangle, and clipping it is left to whoever paints.
    return QRectF(imageRect_.x() + s * (o.x() - crop_.x()), imageRect_.y() + s * (o.y() - crop_.y()),
                  s * o.width(), s * o.height());
}

QPointF CanvasGeometry::viewPoint(const QPointF& source) const
{
    if (!valid_)
        return QPointF();
    const double s = scale();
    const QPointF q = RotationGeometry::sourceToOriented(source, width_, height_, rotation_, mirroredHorizontally_,
                                                         mirroredVertically_);
    return QPointF(imageRect_.x() + s * (q.x() - crop_.x()), imageRect_.y() + s * (q.y() - crop_.y()));
}

QPointF CanvasGeometry::orientedPoint(const QPointF& view) const
{
    if (!valid_)
        return QPointF();
    const double s = scale();
    // Before the first layout nothing is shown: every point is the crop's corner.
    if (s <= 0)
        return crop_.topLeft();
    // The offset is clamped before the crop's corner is added. With the image at x = 24, scale 0.5
    // and a crop 400 wide from x = 100, view x 74 gives 200, while view x 300 gives 552, held to
    // 400, and so 500.
    const double x = std::min(std::max((view.x() - imageRect_.x()) / s, 0.0), orientedWidth_);
    const double y = std::min(std::max((view.y() - imageRect_.y()) / s, 0.0), orientedHeight_);
    return QPointF(crop_.x() + x, crop_.y() + y);
}

QPointF CanvasGeometry::sourcePoint(const QPointF& view) const
{
    if (!valid_)
        return QPointF();
    const QPointF p = RotationGeometry::orientedToSource(orientedPoint(view), width_, height_, rotation_,
                                                         mirroredHorizontally_, mirroredVertically_);
    // The first clamp works on the oriented crop; this one holds the result to the source image
    // itself after turning back.
    return QPointF(std::min(std::max(p.x(), 0.0), width_), std::min(std::max(p.y(), 0.0), height_));
}

QSizeF CanvasGeometry::orientedImageSize() const
{
    if (!valid_)
        return QSizeF();
    // An odd number of quarter turns swaps the sides: 4000 x 3000 with rotation 1 becomes 3000 x
    // 4000.
    return (rotation_ & 1) ? QSizeF(height_, width_) : QSizeF(width_, height_);
}

QRectF CanvasGeometry::sourceRect(const QRectF& oriented) const
{
    if (!valid_)
        return QRectF();
    return RotationGeometry::orientedRectToSource(oriented, width_, height_, rotation_, mirroredHorizontally_,
                                                  mirroredVertically_);
}

// The mapping is affine, so three mapped points define it: the origin gives the translation and
// the steps of one pixel along x and y give the matrix rows. At scale 2 without turns, an origin
// shown at (44, 44) yields the rows (2, 0) and (0, 2) and the translation (44, 44).
QTransform CanvasGeometry::sourceToView(const QPointF& origin) const
{
    const QPointF e = viewPoint(origin);
    const QPointF x = viewPoint(origin + QPointF(1, 0));
    const QPointF y = viewPoint(origin + QPointF(0, 1));
    return QTransform(x.x() - e.x(), x.y() - e.y(), y.x() - e.x(), y.y() - e.y(), e.x(), e.y());
}

std::array<QPointF, 8> CanvasGeometry::cropHandles(const QRectF& rect)
{
    // Normalized first, so a rectangle drawn backwards still has its top-left handle at index 0.
    const QRectF r = rect.normalized();
    const double midX = r.x() + r.width() / 2;
    const double midY = r.y() + r.height() / 2;
    return {QPointF(r.left(), r.top()),   QPointF(midX, r.top()),     QPointF(r.right(), r.top()),
            QPointF(r.right(), midY),     QPointF(r.right(), r.bottom()), QPointF(r.left(), r.bottom()),
            QPointF(midX, r.bottom()),    QPointF(r.left(), midY)};
}

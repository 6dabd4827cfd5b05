#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include <array>

struct EditState;

// The canvas's mapping between source pixels, the oriented image (after the
// edit's quarter turns and mirrors) and view points, for one edit, one source
// size and one image rectangle. The image rectangle shows exactly the
// oriented crop, at one scale for both axes. A default value stands for a
// canvas without a document: every mapping gives zero.
class CanvasGeometry {
public:
    CanvasGeometry() = default;
    CanvasGeometry(int sourceWidth, int sourceHeight, const EditState& state, const QRectF& imageRect);

    bool isEmpty() const { return !valid_; }
    // The resolved crop carried into oriented space.
    const QRectF& orientedCrop() const { return crop_; }
    // The oriented crop's size in whole pixels.
    double orientedWidth() const { return orientedWidth_; }
    double orientedHeight() const { return orientedHeight_; }
    const QRectF& imageRect() const { return imageRect_; }
    // View points per source pixel; 0 before the first layout.
    double scale() const;

    QRectF viewRect(const QRectF& source) const;
    QPointF viewPoint(const QPointF& source) const;
    // Held inside the oriented crop: a point outside the image lands on the
    // nearest edge of what is shown.
    QPointF orientedPoint(const QPointF& view) const;
    // Held inside the source image.
    QPointF sourcePoint(const QPointF& view) const;
    // The whole turned image, before any crop.
    QSizeF orientedImageSize() const;
    // A rectangle of oriented space carried back into source space.
    QRectF sourceRect(const QRectF& oriented) const;
    // The affine source-to-view map, turns and mirrors included, for
    // coordinates relative to `origin` in source space.
    QTransform sourceToView(const QPointF& origin) const;

    // The eight handles of a rectangle: top-left, top, top-right, right,
    // bottom-right, bottom-left, bottom, left.
    static std::array<QPointF, 8> cropHandles(const QRectF& rect);

private:
    bool valid_ = false;
    double width_ = 0;
    double height_ = 0;
    int rotation_ = 0;
    bool mirroredHorizontally_ = false;
    bool mirroredVertically_ = false;
    QRectF crop_;
    double orientedWidth_ = 0;
    double orientedHeight_ = 0;
    QRectF imageRect_;
};

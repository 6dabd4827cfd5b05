/*
 * Turns a brush mark into a blocky patch in two separate steps: pixelated() shrinks the image to
 * one pixel per block, and mask() turns the mark's points into a filled outline. draw() joins them
 * by clipping the painter to the outline and stretching the small image back over the full area,
 * so it expects the result of a pixelated() call made with the same width and height. No state is
 * kept between calls, and a mark without an outline leaves the painter untouched.
 */
#include "Image/MosaicRenderer.h"

#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

namespace MosaicRenderer {

std::optional<QImage> pixelated(const QImage& image, int width, int height) {
    if (image.isNull()) {
        return std::nullopt;
    }
    // Rounds up so that a partial block still gets a pixel: a side of 100 gives (100 + 15) / 16 =
    // 7. A side of zero or less gives 1, so scaled() is never asked for an empty size.
    auto blocks = [](int side) { return side <= 0 ? 1 : (side + blockSize - 1) / blockSize; };
    // Smooth scaling down averages each block's area.
    QImage small = image.scaled(blocks(width), blocks(height), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (small.isNull()) {
        return std::nullopt;
    }
    if (small.format() != QImage::Format_ARGB32_Premultiplied) {
        small.convertTo(QImage::Format_ARGB32_Premultiplied);
        if (small.isNull()) {
            return std::nullopt;
        }
    }
    return small;
}

std::optional<QPainterPath> mask(const Mark& mark) {
    if (!mark.points || mark.points->empty()) {
        return std::nullopt;
    }
    const double width = mark.lineWidth;
    if (!std::isfinite(width) || width <= 0) {
        return std::nullopt;
    }
    const auto& points = *mark.points;
    const bool finite = std::all_of(points.begin(), points.end(), [](const QPointF& point) {
        return std::isfinite(point.x()) && std::isfinite(point.y());
    });
    if (!finite) {
        return std::nullopt;
    }
    const QPointF first = points.front();
    QPainterPath dot;
    // A circle of the brush's width centred on the first point: width 10 at (20, 20) gives the
    // square from (15, 15) to (25, 25).
    dot.addEllipse(QRectF(first.x() - width / 2, first.y() - width / 2, width, width));
    dot.setFillRule(Qt::WindingFill);
    if (points.size() == 1) {
        return dot;
    }
    QPainterPath line(first);
    for (auto point = std::next(points.begin()); point != points.end(); ++point) {
        line.lineTo(*point);
    }
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setMiterLimit(1);
    QPainterPath outline = stroker.createStroke(line);
    // A brush that never moved leaves a path of zero length, which the
    // stroker turns into nothing; the user still pressed a dot.
    if (outline.isEmpty() || outline.boundingRect().isEmpty()) {
        return dot;
    }
    outline.setFillRule(Qt::WindingFill);
    return outline;
}

void draw(const Mark& mark, const QImage& pixels, int width, int height, QPainter& context,
          const QTransform& transform, bool opaqueBackground) {
    const auto outline = mask(mark);
    if (!outline) {
        return;
    }
    context.save();
    context.setTransform(transform, true);
    // Set after the transform, so the outline is read in source coordinates. Intersecting keeps a
    // clip the caller already had.
    context.setClipPath(*outline, context.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    // Without smoothing the enlarged pixels keep hard edges; with it the blocks would blur into
    // each other.
    context.setRenderHint(QPainter::SmoothPixmapTransform, false);
    context.setCompositionMode(QPainter::CompositionMode_Source);
    const QRectF area(0, 0, width, height);
    if (opaqueBackground) {
        context.fillRect(area, Qt::white);
        // Source mode would write the blocks' alpha over the white again; SourceOver blends them
        // onto it, so the result stays opaque.
        context.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    // Qt draws images with their first row at the top in a y-down space, so
    // the blocks appear upright without a flip.
    context.drawImage(area, pixels);
    context.restore();
}

}  // namespace MosaicRenderer

/*
 * Computes where the image sits in the scroll view and how large it appears. layout() takes the
 * scale from the view mode, sizes the canvas around the scaled image, centres the image in it and,
 * if the image changed size, works out the scroll origin that keeps the anchor still. That origin
 * is unclamped and the canvas size fractional; constrained() and wholeSize() are the separate
 * steps that finish them.
 */
#include "Canvas/CanvasLayout.h"

#include <algorithm>
#include <cmath>

namespace CanvasLayout {

double scale(const Mode& mode, const QSizeF& viewport, const QSizeF& imageSize)
{
    // An image has at least one pixel each way; a narrower viewport still
    // leaves one point to fit into.
    const double imageWidth = std::max(imageSize.width(), 1.0);
    const double imageHeight = std::max(imageSize.height(), 1.0);
    // A viewport of 848 x 648 leaves 800 x 600 inside the margins, so a 1600 x 900 image fits at
    // min(0.5, 0.667) = 0.5.
    const double fitWidth = std::max(viewport.width() - 2 * margin, 1.0) / imageWidth;
    const double fit = std::min(fitWidth, std::max(viewport.height() - 2 * margin, 1.0) / imageHeight);
    if (!mode.hasSettings)
        return std::min(fit, 1.0);
    // The order of these tests is the priority: a custom scale wins over actual size, which wins
    // over fitting the width. A custom scale is returned without any limit.
    if (mode.customScale)
        return *mode.customScale;
    if (mode.actualSize)
        return 1;
    if (mode.fitWidth)
        return std::min(fitWidth, 1.0);
    return std::min(fit, 1.0);
}

int percent(double scale)
{
    // 0.125 gives 12.5 and so 13; 0.001 rounds to 0 and is raised to 1.
    const double value = std::round(scale * 100);
    if (!std::isfinite(value))
        return 1;
    return int(std::max(value, 1.0));
}

QSize wholeSize(const QSizeF& canvasSize)
{
    constexpr double noise = 1e-6;
    // 800.0000001 stays 800, while 800.2 becomes 801.
    return {int(std::ceil(canvasSize.width() - noise)), int(std::ceil(canvasSize.height() - noise))};
}

QPointF constrained(const QPointF& origin, const QSizeF& canvasSize, const QSizeF& viewport)
{
    // A canvas smaller than the viewport leaves no room to scroll, so the limit is 0 rather than
    // negative, which std::clamp would not accept.
    const double maxX = std::max(canvasSize.width() - viewport.width(), 0.0);
    const double maxY = std::max(canvasSize.height() - viewport.height(), 0.0);
    return QPointF(std::clamp(origin.x(), 0.0, maxX), std::clamp(origin.y(), 0.0, maxY));
}

Result layout(const Input& input)
{
    const double w = input.viewport.width();
    const double h = input.viewport.height();
    const QPointF v = input.scrollOrigin;
    const QRectF& old = input.oldImageRect;

    const QPointF a = input.anchor.value_or(QPointF(v.x() + w / 2, v.y() + h / 2));
    double fx = 0;
    double fy = 0;
    // The anchor is remembered as a fraction of the old image, which stays meaningful at any new
    // size.
    if (!old.isEmpty()) {
        fx = (a.x() - old.x()) / old.width();
        fy = (a.y() - old.y()) / old.height();
    }

    Result result;
    result.scale = scale(input.mode, input.viewport, input.imageSize);
    result.percent = percent(result.scale);
    const double d = result.scale * input.imageSize.width();
    const double e = result.scale * input.imageSize.height();
    result.canvasSize = QSizeF(std::max(w, d + 2 * margin), std::max(h, e + 2 * margin));
    result.imageRect =
        QRectF((result.canvasSize.width() - d) / 2, (result.canvasSize.height() - e) / 2, d, e);
    // The anchor's new canvas position minus its distance from the viewport's corner. Example in
    // x: an old image 1000 wide at 24, scrolled to 100 with the anchor at 500, has the fraction
    // 0.476; at 2000 wide the origin becomes 24 + 952 - 400 = 576.
    if (!old.isEmpty() && old.size() != QSizeF(d, e)) {
        result.scrollOrigin = QPointF(result.imageRect.x() + fx * d - (a.x() - v.x()),
                                      result.imageRect.y() + fy * e - (a.y() - v.y()));
    }
    return result;
}

}  // namespace CanvasLayout

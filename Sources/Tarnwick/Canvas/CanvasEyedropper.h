#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

// Reads the colour of the image (without its marks) under a view point from
// the pixels the canvas already holds for the shown crop, turns and mirrors:
// nothing is decoded, so a pick never keeps the user waiting and no copy of
// the image outlives it.
namespace CanvasEyedropper {

// "#RRGGBB" of the pixel of `shown` under `view` when `shown` fills
// `imageRect`, as it looks over white; nothing without pixels or room.
std::optional<QString> pick(const QImage& shown, const QRectF& imageRect, const QPointF& view);

// The colour of one pixel over opaque white, as "#RRGGBB".
QString hexOverWhite(const QColor& pixel);

}  // namespace CanvasEyedropper

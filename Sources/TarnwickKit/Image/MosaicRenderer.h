#pragma once

#include "Models/Mark.h"

#include <QImage>
#include <QPainterPath>
#include <QTransform>

#include <optional>

class QPainter;

// The mosaic brush: a stroke that reveals a coarse block version of the image
// underneath. The canvas and the exporter both draw through here, so the
// blocks on screen and in the file are the same.
namespace MosaicRenderer {

// Side of one block, in source pixels.
inline constexpr int blockSize = 16;

// The block image of a width × height space: one pixel for each block,
// averaged from the image. Nothing when no bitmap can be made.
std::optional<QImage> pixelated(const QImage& image, int width, int height);

// The brush outline of a mosaic mark as a filled path in source space (round
// caps and joins, non-zero winding); nothing for a mark without a usable path.
std::optional<QPainterPath> mask(const Mark& mark);

// Draws the stroke: inside its outline the pixels, alpha included, are
// replaced by the blocks stretched over the width × height source; over
// white first when the output has no transparency.
void draw(const Mark& mark, const QImage& pixels, int width, int height, QPainter& context,
          const QTransform& transform, bool opaqueBackground);

}  // namespace MosaicRenderer

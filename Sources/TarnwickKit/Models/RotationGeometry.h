#pragma once

#include "Models/CompositionSize.h"

#include <QPointF>
#include <QRectF>

// Maps between source space (the decoded image, y down) and oriented space
// (after quarter turns, clockwise on screen, then mirrors). The canvas and the
// renderer both use these, so what is edited is what is exported. Only the two
// lowest bits of `rotation` count: 5 and -3 turn like 1.
namespace RotationGeometry {

CompositionSize orientedSize(int width, int height, int rotation);

QPointF sourceToOriented(const QPointF& point, double width, double height, int rotation,
                         bool mirroredHorizontally, bool mirroredVertically);
QPointF orientedToSource(const QPointF& point, double width, double height, int rotation,
                         bool mirroredHorizontally, bool mirroredVertically);

// The bounding box of the four mapped corners; always standardised, same area.
QRectF sourceRectToOriented(const QRectF& rect, double width, double height, int rotation,
                            bool mirroredHorizontally, bool mirroredVertically);
QRectF orientedRectToSource(const QRectF& rect, double width, double height, int rotation,
                            bool mirroredHorizontally, bool mirroredVertically);

}  // namespace RotationGeometry

#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>

class QPainter;

// Soft shadows for the home view's artwork: the silhouette of an image in
// one colour, blurred about as far as a radius in pixels.
namespace SoftShadow {

// `silhouette` is drawn at device pixels over `target` (in the painter's
// coordinates); the shadow spreads around it and is moved by `offset`.
void paint(QPainter& painter, const QImage& silhouette, const QRectF& target, const QColor& color, qreal radius,
           const QPointF& offset);

// The alpha channel blurred in place; three box passes come close to a
// Gaussian. An alpha image stays one; any other becomes ARGB32.
void blur(QImage& image, int radius);

}  // namespace SoftShadow

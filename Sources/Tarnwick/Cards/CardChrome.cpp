/*
 * Draws the parts of a card's look that do not depend on its content, and builds the clipping
 * region and status font. The paint functions save and restore the painter, so callers keep their
 * own pen, brush and hints. Their measurements are in the card's coordinates, with the origin at
 * its top left.
 */
#include "Cards/CardChrome.h"

#include "Cards/CardPanel.h"
#include "Theme/VorTheme.h"

#include <QPainter>
#include <QPainterPath>

namespace CardChrome {

void paintFrame(QPainter& painter, const QRectF& bounds, const QPalette& palette, bool reduceTransparency) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const qreal radius = CardPanel::cornerRadius;
    if (reduceTransparency) {
        painter.setBrush(VorTheme::panel.resolved(palette));
        painter.drawRoundedRect(bounds, radius, radius);
    } else {
        painter.setBrush(VorTheme::surface.resolved(palette));
        painter.drawRoundedRect(bounds, radius, radius);
        // Painted over the surface just drawn: with two opaque colours the result is 72 % panel
        // and 28 % surface.
        painter.setBrush(VorTheme::panel.withOpacity(0.72).resolved(palette));
        painter.drawRoundedRect(bounds, radius, radius);
    }
    // Stroked inside the edge, so the mask cannot cut it.
    const QRectF inner = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
    // A pen of width 1 reaches 0.5 to either side of its path, so the inset of 0.5 puts the outer
    // side of the stroke on the bounds. The radius shrinks by the same 0.5, from 20 to 19.5, to
    // keep the corners concentric.
    painter.setPen(QPen(VorTheme::line.withOpacity(0.85).resolved(palette), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(inner, radius - 0.5, radius - 0.5);
    painter.restore();
}

void paintThumbnailWell(QPainter& painter, const QPalette& palette) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(VorTheme::surface.resolved(palette));
    painter.drawRoundedRect(QRectF(thumbnailFrame), thumbnailRadius, thumbnailRadius);
    painter.restore();
}

QRegion roundedRegion(const QRect& rect, qreal radius) {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect), radius, radius);
    // The curves become a polygon with whole-number points, so the region's edge is hard and not
    // antialiased.
    return QRegion(shape.toFillPolygon().toPolygon());
}

QFont statusFont(bool pinned) {
    QFont font;
    font.setPixelSize(11);
    font.setWeight(pinned ? QFont::DemiBold : QFont::Normal);
    return font;
}

}  // namespace CardChrome

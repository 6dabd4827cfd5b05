/*
 * Computes the rectangles of the home view's upper area from its size and the current face.
 * Everything but the hint hangs off one centre point, so moving that shifts the whole group.
 */
#include "Home/HomeLayout.h"

namespace {

QRectF centredAt(const QPointF& centre, const QSizeF& size) {
    return {centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height()};
}

}  // namespace

HomeLayout HomeLayout::make(const QSizeF& upperArea, const HomeFace& face) {
    HomeLayout layout;
    layout.centre = QPointF(upperArea.width() * 0.5, upperArea.height() * 0.5 - 4);
    layout.glow = centredAt(layout.centre, glowSize);
    for (std::size_t i = 0; i < face.pills.size(); ++i) {
        layout.pills[i] = centredAt(layout.centre + face.pills[i].offset, {face.pills[i].width, pillHeight});
    }
    layout.bubble = centredAt(layout.centre, bubbleFrame);
    const qreal side = bubbleArtwork * face.bubbleScale;
    // The lift is subtracted because y grows downwards; only the artwork moves, not the button's
    // frame.
    layout.bubbleArt = centredAt(layout.centre - QPointF(0, face.bubbleLift), {side, side});
    layout.import = centredAt(layout.centre + importOffset, importFrame);
    layout.hintCentre = QPointF(upperArea.width() * 0.5, upperArea.height() - hintFromBottom);
    return layout;
}

// Leaves 12 px at each side and 7 above and below: a 100 × 16 text gets 124 × 30.
QRectF HomeLayout::hintCapsule(const QPointF& centre, const QSizeF& textSize) {
    return centredAt(centre, {textSize.width() + 24, textSize.height() + 14});
}

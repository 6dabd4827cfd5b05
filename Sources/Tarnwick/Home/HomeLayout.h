#pragma once

#include "Home/HomeFace.h"

#include <QRectF>
#include <QSizeF>

#include <array>

// Where the parts of the home view's upper area sit, in pixels from its
// top left corner, for an area of the given size. The centre of the area
// sits 4 px above its middle.
struct HomeLayout {
    static constexpr qreal footerHeight = 46;
    static constexpr qreal hairlineInset = 20;
    static constexpr qreal footerInset = 20;
    static constexpr QSizeF glowSize {190, 150};
    static constexpr QSizeF bubbleFrame {142, 142};
    static constexpr qreal bubbleArtwork = 134;
    static constexpr QSizeF importFrame {54, 54};
    static constexpr qreal importGlass = 52;
    static constexpr QPointF importOffset {61, 57};
    static constexpr qreal pillHeight = 30;
    static constexpr qreal hintFromBottom = 18;
    static constexpr qreal highlightInset = 5;

    QPointF centre;
    QRectF glow;
    std::array<QRectF, 4> pills;
    QRectF bubble;          // the button's frame; the artwork lifts and grows inside it
    QRectF bubbleArt;       // the artwork as drawn now
    QRectF import;
    QPointF hintCentre;

    static HomeLayout make(const QSizeF& upperArea, const HomeFace& face);
    // The hint capsule around a text of the given size, centred on the hint's place.
    static QRectF hintCapsule(const QPointF& centre, const QSizeF& textSize);
};

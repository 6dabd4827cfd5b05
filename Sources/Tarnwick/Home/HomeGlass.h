#pragma once

#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

#include <array>

class QPainter;
class QPalette;

// The "＋" button's glass at rest: a smooth blob with a soft body,
// a bright rim, an inner light, a drop shadow and the "＋" glyph on top.
namespace HomeGlass {

// Eight corner radii in percent: four of the width, then four of the height.
using Radii = std::array<qreal, 8>;
// The blob at rest.
inline constexpr Radii restingRadii {46, 54, 60, 40, 44, 42, 58, 56};

// The closed outline of a blob of the given radii at a size, from (0, 0).
QPainterPath outline(const Radii& radii, const QSizeF& size);

struct Look {
    bool dark = false;
    bool highlighted = false;
    bool pressed = false;
    bool reducedMotion = false;
    bool reducedTransparency = false;
};

// The glyph grows while highlighted and shrinks while pressed, unless motion is reduced.
qreal glyphScale(const Look& look);

// The glass filling `frame` (52 × 52 in the home view).
void paint(QPainter& painter, const QRectF& frame, const Look& look);

}  // namespace HomeGlass

#pragma once

#include <QFont>
#include <QImage>
#include <QMarginsF>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include <array>
#include <map>
#include <optional>
#include <span>

class QPainter;
class QPalette;

// The "＋" button's glass: a smooth blob with a soft body, a bright rim, an
// inner light, a drop shadow and the "＋" glyph on top.
namespace HomeGlass {

// Eight corner radii in percent: four of the width, then four of the height.
using Radii = std::array<qreal, 8>;
// The blob at rest.
inline constexpr Radii restingRadii {46, 54, 60, 40, 44, 42, 58, 56};

// The glass at one moment of its wobble; at rest by default.
struct Pose {
    Radii radii = restingRadii;
    double rotation = 0;          // radians, clockwise on screen
    QPointF scale {1, 1};
    QPointF translation;

    friend bool operator==(const Pose&, const Pose&) = default;
};

// The closed outline of a blob of the given radii at a size, from (0, 0).
QPainterPath outline(const Radii& radii, const QSizeF& size);

struct Look {
    bool dark = false;
    bool highlighted = false;
    bool pressed = false;
    bool reducedMotion = false;
    bool reducedTransparency = false;
};

// Turns, stretches and shifts the glass about `centre` as the pose says:
// scaled first, then turned, then shifted.
QTransform wobble(const Pose& pose, const QPointF& centre);

// The glyph grows while highlighted and shrinks while pressed, unless motion is reduced.
qreal glyphScale(const Look& look);

// `image` turned, stretched and shifted by `transform` (from its pixels to
// device pixels), resampled bilinearly on the calling thread into the whole
// device pixels it covers. The painter would hand an image this small to a
// pool of threads, which costs more wake-ups than the work itself.
// Only the pixels inside `within` are read (all of them when it is empty):
// those outside count as clear.
struct Placed {
    QImage image;
    QPoint topLeft;
};
Placed resample(const QImage& image, const QTransform& transform, const QRect& within = QRect());

// The glass drawn into `frame` (52 × 52 in the home view) in `pose`, with
// the glyph at `glyphScale` (by default the one the look asks for). The glass
// itself is drawn upright once per look and outline into an image and kept,
// so a loop of the motion draws each outline once; each paint then turns,
// stretches and shifts the kept image.
class Sprite {
public:
    // When this paint has to draw the pose's outline, the outlines in `ahead`
    // (those the motion reaches next) are drawn with it.
    void paint(QPainter& painter, const QRectF& frame, const Look& look, const Pose& pose = {},
               std::optional<qreal> glyphScale = std::nullopt, std::span<const Radii> ahead = {});
    // Where a paint in `frame` with this pose and glyph scale may change
    // pixels, in the painter's coordinates when it only translates.
    static QRectF reach(const QRectF& frame, const Pose& pose, qreal glyphScale);
    // How often the glass was drawn into an image.
    int renders() const { return renders_; }
    // How often the glyph was drawn into an image.
    int glyphRenders() const { return glyphRenders_; }
    // How many outlines are kept drawn.
    std::size_t kept() const { return images_.size(); }
    // Lets the drawings go, while nothing shows them.
    void release() {
        images_.clear();
        glyph_ = QImage();
        placed_ = {};
    }

    // Room around the glass that its shadow never leaves.
    static constexpr qreal shadowRoom = 20;
    // Where within that room a kept drawing is not clear: the rim and its
    // smoothing just outside the outline, the shadow's blur at the sides and
    // its fall below. A frame repaints no more than that.
    static constexpr QMarginsF contentRoom {2, 2, 2, 6};

private:
    // Room around the glass in the kept drawings, enough for all that is not
    // clear; eight keeps the glass on whole device pixels at every ratio in quarters.
    static constexpr qreal margin = 8;
    static_assert(contentRoom.left() <= margin && contentRoom.top() <= margin && contentRoom.right() <= margin &&
                  contentRoom.bottom() <= margin);

    struct Key {
        QSizeF size;
        qreal ratio = 0;
        bool dark = false;
        bool highlighted = false;
        bool reducedTransparency = false;

        friend bool operator==(const Key&, const Key&) = default;
    };

    // The glyph drawn once per look, scale and place within a device pixel.
    struct GlyphKey {
        QSizeF size;
        qreal ratio = 0;
        bool dark = false;
        qreal scale = 0;
        QPointF fraction;
        QFont font;

        friend bool operator==(const GlyphKey&, const GlyphKey&) = default;
    };
    void paintGlyph(QPainter& painter, const QSizeF& size, const Look& look, qreal scale);

    Key key_;
    // One drawing per outline, for the look in `key_`, with the part of it that is not clear.
    struct Drawing {
        QImage image;
        QRect content;
    };
    std::map<Radii, Drawing> images_;
    // The outline's drawing for the look in `key_`, drawn now if it is not kept.
    const Drawing& drawn(const Radii& radii, const QSizeF& size, const Look& look);
    int renders_ = 0;
    // The last turned drawing: a frame painted in several rectangles turns it once.
    qint64 placedSource_ = 0;
    QTransform placedTransform_;
    Placed placed_;
    GlyphKey glyphKey_;
    QImage glyph_;
    int glyphRenders_ = 0;
};

}  // namespace HomeGlass

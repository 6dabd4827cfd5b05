/*
 * Draws the bubble from SVG artwork and keeps it, together with its shadows, as one cached image.
 * Each paint fits a square into the frame and builds a key from the pixel size, the ratio and the
 * resolved shadow values. Only a key that differs from the last one leads to a new rendering;
 * otherwise the cached image is drawn as it stands. The size of the border and the reach describe
 * the image last made, so they mean something only after a paint.
 */
#include "Home/VorBubble.h"

#include "Home/BubbleSymbolMotion.h"
#include "Home/SoftShadow.h"
#include "Platform/AppPaths.h"

#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Both drawings are loaded on the first call and kept for the life of the process. One that failed
// to load gives null, which artwork() turns into a transparent image.
QSvgRenderer* renderer(bool blank) {
    static QSvgRenderer face(AppPaths::resourcesDirectory() + u"/Icons/BrandBubble.svg"_s);
    static QSvgRenderer plain(AppPaths::resourcesDirectory() + u"/Icons/BrandBubbleBlank.svg"_s);
    QSvgRenderer* chosen = blank ? &plain : &face;
    return chosen->isValid() ? chosen : nullptr;
}

// The blank bubble inside a rounded rectangle with soft edges, over the eyes printed on the artwork.
void coverEyes(QImage& art) {
    const qreal side = art.width();
    QImage patch = VorBubble::artwork(art.size(), true);
    QImage mask(art.size(), QImage::Format_ARGB32);
    mask.fill(Qt::transparent);
    QPainterPath rounded;
    const qreal radius = BubbleSymbolMotion::patchCornerRadius(side);
    rounded.addRoundedRect(BubbleSymbolMotion::patchRect(side), radius, radius);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(rounded, Qt::white);
    }
    // The soft edge is the shape's own blurred shadow around it.
    QImage soft = mask;
    SoftShadow::blur(soft, int(std::lround(BubbleSymbolMotion::patchSoftness(side) * 2)));
    {
        QPainter painter(&soft);
        // The blur also fades the shape inwards from its edge. Drawing the sharp mask on top makes
        // the inside opaque again, so that only the outside fades.
        painter.drawImage(0, 0, mask);
    }
    {
        QPainter painter(&patch);
        // Keeps the patch only as far as the mask is opaque, so its edge blends into the artwork
        // beneath.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.drawImage(0, 0, soft);
    }
    QPainter painter(&art);
    painter.drawImage(0, 0, patch);
}

}  // namespace

VorBubble::VorBubble(QWidget* parent) : QWidget(parent) {
    setObjectName(u"vorBubble"_s);
    setAccessibleName(QString());
}

QRectF VorBubble::square(const QRectF& frame) {
    // The artwork is square: keep its aspect inside the frame.
    const qreal side = std::max(std::min(frame.width(), frame.height()), 0.0);
    // A frame of 200 by 120 at the origin gives a square of 120 at (40, 0).
    return {frame.center().x() - side / 2, frame.center().y() - side / 2, side, side};
}

QImage VorBubble::artwork(const QSize& pixels, bool blank) {
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (QSvgRenderer* drawing = renderer(blank); drawing && !pixels.isEmpty()) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        drawing->render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    }
    return image;
}

void VorBubble::Sprite::paint(QPainter& painter, const QRectF& frame, const std::vector<VorTheme::Shadow>& shadows,
                              const QPalette& palette) {
    const QRectF art = square(frame);
    if (art.isEmpty()) {
        return;
    }
    Key key;
    key.ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Rounded up to whole pixels: a side of 33 at ratio 1.25 is 41.25, so 42 pixels are rendered.
    key.pixels = int(std::ceil(art.width() * key.ratio));
    for (const VorTheme::Shadow& shadow : shadows) {
        // The resolved colour goes into the key, so a palette change that alters a shadow renders
        // again.
        key.colours.push_back(shadow.color.resolved(palette).rgba());
        key.shapes.insert(key.shapes.end(), {shadow.blurRadius, shadow.offset.x(), shadow.offset.y()});
    }
    if (image_.isNull() || !(key == key_)) {
        const QImage sticker = [&] {
            QImage image = artwork(QSize(key.pixels, key.pixels));
            if (coverEyes_) {
                coverEyes(image);
            }
            return image;
        }();
        // Room for the widest shadow and its offset on every side.
        qreal reach = 0;
        for (const VorTheme::Shadow& shadow : shadows) {
            // A blur of 10 with an offset of (0, 4) needs 24; at ratio 1.5 that is a border of 36
            // pixels.
            reach = std::max({reach, shadow.blurRadius * 2 + std::abs(shadow.offset.x()),
                              shadow.blurRadius * 2 + std::abs(shadow.offset.y())});
        }
        margin_ = std::ceil(reach);
        const int border = int(std::ceil(margin_ * key.ratio));
        QImage image(key.pixels + 2 * border, key.pixels + 2 * border, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter sprite(&image);
        sprite.setRenderHint(QPainter::SmoothPixmapTransform);
        sprite.scale(key.ratio, key.ratio);
        // The painter is scaled by the ratio, so dividing by it puts the artwork on whole device
        // pixels, one to one.
        const QRectF place(border / key.ratio, border / key.ratio, key.pixels / key.ratio, key.pixels / key.ratio);
        for (std::size_t i = 0; i < shadows.size(); ++i) {
            SoftShadow::paint(sprite, sticker, place, QColor::fromRgba(key.colours[i]), shadows[i].blurRadius,
                              shadows[i].offset);
        }
        sprite.drawImage(place, sticker);
        // The painter has to let go of the image before it is moved into the cache.
        sprite.end();
        image.setDevicePixelRatio(key.ratio);
        image_ = PhasedImage(std::move(image));
        key_ = std::move(key);
        ++renders_;
    }
    // The same rounding as in the rendering, so that the artwork, not its border, starts at the
    // square's corner.
    const qreal border = std::ceil(margin_ * key_.ratio) / key_.ratio;
    image_.draw(painter, art.topLeft() - QPointF(border, border));
}

QRectF VorBubble::Sprite::reach() const {
    if (image_.isNull()) {
        return {};
    }
    // The image lies `border` device pixels outside the artwork and lands up to a pixel further right and down.
    const qreal border = std::ceil(margin_ * key_.ratio);
    const QRect content = image_.content().adjusted(0, 0, 1, 1);
    return {(QPointF(content.topLeft()) - QPointF(border, border)) / key_.ratio, QSizeF(content.size()) / key_.ratio};
}

void VorBubble::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    sprite_.paint(painter, QRectF(rect()), {VorTheme::bubbleShadow}, palette());
}

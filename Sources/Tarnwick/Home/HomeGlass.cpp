#include "Home/HomeGlass.h"

#include "Home/SoftShadow.h"
#include "Theme/VorTheme.h"

#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace HomeGlass {

namespace {

// One minus the usual cubic quarter-circle constant.
constexpr qreal k = 0.4477152502;

QColor white(qreal alpha) {
    QColor color(Qt::white);
    color.setAlphaF(std::clamp(alpha, 0.0, 1.0));
    return color;
}

}  // namespace

QPainterPath outline(const Radii& r, const QSizeF& size) {
    const qreal w = size.width();
    const qreal h = size.height();
    const qreal a0 = r[0] * w / 100, a1 = r[1] * w / 100, a2 = r[2] * w / 100, a3 = r[3] * w / 100;
    const qreal b4 = r[4] * h / 100, b5 = r[5] * h / 100, b6 = r[6] * h / 100, b7 = r[7] * h / 100;
    QPainterPath path;
    path.moveTo(a0, 0);
    path.lineTo(w - a1, 0);
    path.cubicTo(w - k * a1, 0, w, k * b5, w, b5);
    path.lineTo(w, h - b6);
    path.cubicTo(w, h - k * b6, w - k * a2, h, w - a2, h);
    path.lineTo(a3, h);
    path.cubicTo(k * a3, h, 0, h - k * b7, 0, h - b7);
    path.lineTo(0, b4);
    path.cubicTo(0, k * b4, k * a0, 0, a0, 0);
    path.closeSubpath();
    return path;
}

QTransform wobble(const Pose& pose, const QPointF& centre) {
    QTransform matrix;
    matrix.translate(centre.x() + pose.translation.x(), centre.y() + pose.translation.y());
    matrix.rotateRadians(pose.rotation);
    matrix.scale(pose.scale.x(), pose.scale.y());
    matrix.translate(-centre.x(), -centre.y());
    return matrix;
}

qreal glyphScale(const Look& look) {
    if (look.reducedMotion) {
        return 1;
    }
    if (look.pressed) {
        return 0.88;
    }
    return look.highlighted ? 1.12 : 1;
}

namespace {

// Draws into `image` a few device rows at a time. The painter hands a fill of
// many spans to a pool of threads, whose wake-ups cost more than drawing a
// path this small again for each band.
template <typename Draw>
void inBands(QImage& image, const Draw& draw, std::optional<QRectF> within = std::nullopt) {
    constexpr int rows = 6;
    const qreal ratio = image.devicePixelRatio();
    // Only the rows the drawing reaches.
    const int first = within ? std::max(0, int(std::floor(within->top() * ratio))) : 0;
    const int last = within ? std::min(image.height(), int(std::ceil(within->bottom() * ratio))) : image.height();
    for (int top = first; top < last; top += rows) {
        QPainter painter(&image);
        // The clip is in device rows, before any transform the drawing sets.
        painter.setClipRect(QRectF(0, top / ratio, image.width() / ratio, rows / ratio));
        draw(painter);
    }
}

// The glass's drop shadow at (0, 0): a slightly smaller blob under the glass.
void paintShadow(QPainter& painter, const QSizeF& size, const Look& look, const Radii& radii) {
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QImage silhouette((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    silhouette.fill(Qt::transparent);
    const QPainterPath smaller = outline(radii, {std::max(size.width() - 10, 0.0), std::max(size.height() - 10, 0.0)});
    inBands(silhouette, [&](QPainter& inner) {
        inner.setRenderHint(QPainter::Antialiasing);
        inner.scale(ratio, ratio);
        inner.translate(5, 5);
        inner.fillPath(smaller, Qt::black);
    });
    const QColor shadow = look.dark ? QColor::fromRgbF(0, 0, 0, 0.27) : QColor::fromRgbF(0.216, 0.271, 0.337, 0.208);
    SoftShadow::paint(painter, silhouette, QRectF(QPointF(0, 0), size), shadow, look.dark ? 7 : 6, QPointF(0, 5));
}

// The glass without its shadow and glyph at (0, 0), upright.
void paintGlass(QPainter& painter, const QSizeF& size, const Look& look, const Radii& radii) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath blob = outline(radii, size);

    // There is no blur of what lies behind a window here: the frosted
    // backdrop is a faint veil of the raised surface.
    if (!look.reducedTransparency) {
        QColor veil = VorTheme::fromRGB(look.dark ? 0x323630 : 0xFFFFFF);
        veil.setAlphaF(look.dark ? 0.16 : 0.2);
        painter.fillPath(blob, veil);
    }

    QLinearGradient body(QPointF(0.0472 * size.width(), -0.0396 * size.height()),
                         QPointF(0.9528 * size.width(), 1.0396 * size.height()));
    if (look.reducedTransparency) {
        const QColor opaque = VorTheme::fromRGB(look.dark ? 0x323630 : 0xFFFFFF);
        body.setStops({{0, opaque}, {0.46, opaque}, {1, opaque}});
    } else {
        const qreal boost = look.highlighted ? 1.06 : 1;
        const std::array<qreal, 3> alphas = look.dark ? std::array<qreal, 3> {0.125, 0.012, 0.043}
                                                      : std::array<qreal, 3> {0.22, 0.024, 0.094};
        body.setStops({{0, white(alphas[0] * boost)}, {0.46, white(alphas[1] * boost)}, {1, white(alphas[2] * boost)}});
    }
    painter.fillPath(blob, body);

    // The inner light along the upper left and the shade along the lower right.
    painter.save();
    painter.setClipPath(blob, Qt::IntersectClip);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(white(look.dark ? 0.44 : 0.7), 1.5));
    painter.drawPath(blob.translated(1, 1));
    const QColor shade = look.dark ? white(0.051) : QColor(120, 141, 164, int(std::lround(0.149 * 255)));
    painter.setPen(QPen(shade, 1.5));
    painter.drawPath(blob.translated(-1, -1));
    painter.restore();

    painter.setPen(QPen(white(look.dark ? 0.25 : 0.565), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(blob);

    painter.restore();
}

}  // namespace

Placed resample(const QImage& source, const QTransform& transform) {
    const QImage image = source.format() == QImage::Format_ARGB32_Premultiplied
                             ? source
                             : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    bool invertible = false;
    const QTransform back = transform.inverted(&invertible);
    if (image.isNull() || !invertible) {
        return {};
    }
    const QRect box = transform.mapRect(QRectF(image.rect())).toAlignedRect();
    Placed placed {QImage(box.size(), QImage::Format_ARGB32_Premultiplied), box.topLeft()};
    const int width = image.width();
    const int height = image.height();
    const auto* pixels = reinterpret_cast<const QRgb*>(image.constBits());
    const qsizetype stride = image.bytesPerLine() / qsizetype(sizeof(QRgb));
    const auto at = [&](int x, int y) -> QRgb {
        return x < 0 || y < 0 || x >= width || y >= height ? 0 : pixels[y * stride + x];
    };
    // Along a row the source point moves by the inverse's first column.
    const QPointF step(back.m11(), back.m12());
    for (int row = 0; row < box.height(); ++row) {
        auto* out = reinterpret_cast<QRgb*>(placed.image.scanLine(row));
        // Pixel centres map to pixel centres, as the painter's smooth transform does.
        QPointF p = back.map(QPointF(box.left() + 0.5, box.top() + row + 0.5)) - QPointF(0.5, 0.5);
        for (int column = 0; column < box.width(); ++column, p += step) {
            const int x = int(std::floor(p.x()));
            const int y = int(std::floor(p.y()));
            if (x < -1 || y < -1 || x >= width || y >= height) {
                out[column] = 0;
                continue;
            }
            const QRgb a = at(x, y), b = at(x + 1, y), c = at(x, y + 1), d = at(x + 1, y + 1);
            if ((a | b | c | d) == 0) {
                out[column] = 0;
                continue;
            }
            const uint fx = uint((p.x() - x) * 256);
            const uint fy = uint((p.y() - y) * 256);
            // Two channels at once: red and blue, then alpha and green.
            const auto mix = [&](QRgb top1, QRgb top2, QRgb bottom1, QRgb bottom2, uint mask) {
                const uint top = ((top1 & mask) * (256 - fx) + (top2 & mask) * fx) >> 8 & mask;
                const uint bottom = ((bottom1 & mask) * (256 - fx) + (bottom2 & mask) * fx) >> 8 & mask;
                return (top * (256 - fy) + bottom * fy) >> 8 & mask;
            };
            const uint redBlue = mix(a, b, c, d, 0x00FF00FFu);
            const uint alphaGreen = mix(a >> 8, b >> 8, c >> 8, d >> 8, 0x00FF00FFu) << 8;
            out[column] = redBlue | alphaGreen;
        }
    }
    return placed;
}

void Sprite::paint(QPainter& painter, const QRectF& frame, const Look& look, const Pose& pose,
                   std::optional<qreal> glyph) {
    const QSizeF size = frame.size();
    if (size.isEmpty()) {
        return;
    }
    Key key;
    key.ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    key.size = size;
    key.dark = look.dark;
    key.highlighted = look.highlighted;
    key.reducedTransparency = look.reducedTransparency;
    if (!(key == key_)) {
        images_.clear();
        key_ = key;
    }
    QImage& image = images_[pose.radii];
    if (image.isNull()) {
        const QSizeF room = size + QSizeF(2 * margin, 2 * margin);
        image = QImage((room * key.ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        image.setDevicePixelRatio(key.ratio);
        {
            QPainter shadow(&image);
            shadow.translate(margin, margin);
            paintShadow(shadow, size, look, pose.radii);
        }
        // The strokes reach a pixel and a half beyond the outline.
        const QRectF reach = QRectF(QPointF(margin, margin), size).adjusted(-3, -3, 3, 3);
        inBands(
            image,
            [&](QPainter& glass) {
                glass.translate(margin, margin);
                paintGlass(glass, size, look, pose.radii);
            },
            reach);
        ++renders_;
    }
    painter.save();
    painter.translate(frame.topLeft());
    const QTransform upright = painter.transform();
    const QTransform wobbled = wobble(pose, QPointF(size.width() / 2, size.height() / 2)) * upright;
    if (upright.type() <= QTransform::TxTranslate) {
        // From the image's pixels to the device's: its pixels are 1 / ratio wide and begin `margin` outside the frame.
        const QTransform toDevice = QTransform::fromScale(1 / key.ratio, 1 / key.ratio) *
                                    QTransform::fromTranslate(-margin, -margin) * wobbled *
                                    QTransform::fromScale(key.ratio, key.ratio);
        Placed placed = resample(image, toDevice);
        placed.image.setDevicePixelRatio(key.ratio);
        // Untransformed at whole device pixels, it is copied row by row.
        painter.resetTransform();
        painter.drawImage(QPointF(placed.topLeft) / key.ratio, placed.image);
    } else {
        painter.setTransform(wobbled);
        // The image's border is clear, so its edges need no smoothing; only its pixels are resampled.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(QPointF(-margin, -margin), size + QSizeF(2 * margin, 2 * margin)), image);
    }
    // The glyph sits above the glass and never wobbles with it.
    painter.setTransform(upright);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = VorTheme::LabelFont {29, QFont::Light}.font();
    painter.setFont(font);
    painter.setPen(VorTheme::fromRGB(look.dark ? 0xE1E7EA : 0x425064));
    const QPointF centre(size.width() / 2, size.height() / 2);
    const qreal scale = glyph.value_or(glyphScale(look));
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
    painter.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter, QStringLiteral("＋"));
    painter.restore();
}

}  // namespace HomeGlass

#include "Home/HomeGlass.h"

#include "Home/PhasedImage.h"
#include "Home/SoftShadow.h"
#include "Theme/VorTheme.h"

#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <vector>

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

// Rows of device pixels from `top` to `bottom`.
struct Rows {
    qreal top = 0;
    qreal bottom = 0;

    Rows shifted(qreal by) const { return {top + by, bottom + by}; }
};

// Draws into `image` a few device rows at a time, untransformed. The painter
// hands a fill of many spans to a pool of threads, whose wake-ups cost more
// than filling a polygon this small in several bands.
template <typename Draw>
void inBands(QImage& image, const Draw& draw, const QRect& within) {
    constexpr int rows = 6;
    const QRect reach = within & image.rect();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int top = reach.top(); top <= reach.bottom(); top += rows) {
        painter.setClipRect(QRect(0, top, image.width(), rows));
        draw(painter, Rows {qreal(top), qreal(top + rows)});
    }
}

// `polygon` cut to the rows between `top` and `bottom`. Within them every
// point keeps its winding, so a band fills exactly what the whole would.
QPolygonF cut(const QPolygonF& polygon, const Rows& rows) {
    const auto cutAt = [](const QPolygonF& points, qreal y, bool keepAbove) {
        const auto inside = [&](const QPointF& point) { return keepAbove ? point.y() <= y : point.y() >= y; };
        QPolygonF kept;
        kept.reserve(points.size() + 2);
        for (qsizetype i = 0; i < points.size(); ++i) {
            const QPointF& from = points[i == 0 ? points.size() - 1 : i - 1];
            const QPointF& to = points[i];
            if (inside(to) != inside(from)) {
                const qreal t = (y - from.y()) / (to.y() - from.y());
                kept.append(QPointF(from.x() + (to.x() - from.x()) * t, y));
            }
            if (inside(to)) {
                kept.append(to);
            }
        }
        return kept;
    };
    return cutAt(cutAt(polygon, rows.top, false), rows.bottom, true);
}

// A shape as polygons in device pixels: a band fills only the part of them in
// its rows, without flattening curves, stroking or going over the rest again.
struct Flat {
    QList<QPolygonF> polygons;
    QList<QRectF> bounds;
    Qt::FillRule rule = Qt::OddEvenFill;

    Flat() = default;
    Flat(QList<QPolygonF> shape, Qt::FillRule fillRule) : polygons(std::move(shape)), rule(fillRule) {
        for (const QPolygonF& polygon : polygons) {
            bounds.append(polygon.boundingRect());
        }
    }
    Flat(const QPainterPath& path, const QTransform& toDevice)
        : Flat(path.toSubpathPolygons(toDevice), path.fillRule()) {}

    QPainterPath within(const Rows& rows) const {
        QPainterPath part;
        part.setFillRule(rule);
        for (qsizetype i = 0; i < polygons.size(); ++i) {
            if (bounds[i].bottom() <= rows.top || bounds[i].top() >= rows.bottom) {
                continue;
            }
            part.addPolygon(bounds[i].top() >= rows.top && bounds[i].bottom() <= rows.bottom
                                ? polygons[i]
                                : cut(polygons[i], rows));
            part.closeSubpath();
        }
        return part;
    }
};

void fill(QPainter& painter, const Flat& shape, const Rows& rows, const QBrush& brush) {
    const QPainterPath part = shape.within(rows);
    if (!part.isEmpty()) {
        painter.fillPath(part, brush);
    }
}

// The shapes of one outline in device pixels, from the glass's top left corner.
struct Shapes {
    Flat blob;
    Flat rim;     // a pixel wide along the outline
    Flat light;   // along the upper left inside the blob
    Flat shade;   // along the lower right inside the blob
    Flat shadow;  // the smaller blob under the glass
};

// Whether `polygon` turns one way all round, and which: 1 or -1, else 0.
int convexTurn(const QPolygonF& polygon) {
    int turn = 0;
    const qsizetype count = polygon.size();
    for (qsizetype i = 0; i < count; ++i) {
        const QPointF a = polygon[i];
        const QPointF b = polygon[(i + 1) % count];
        const QPointF c = polygon[(i + 2) % count];
        const qreal cross = (b.x() - a.x()) * (c.y() - b.y()) - (b.y() - a.y()) * (c.x() - b.x());
        // Repeated points and straight runs say nothing.
        if (std::abs(cross) < 1e-9) {
            continue;
        }
        const int sign = cross > 0 ? 1 : -1;
        if (turn != 0 && sign != turn) {
            return 0;
        }
        turn = sign;
    }
    return turn;
}

// `polygons` cut to the inside of `convex`, which turns the way `turn` says,
// one edge at a time. Inside it every point keeps its winding, so they fill
// what they and `convex` have in common, as a path intersection would, at a
// fraction of the cost.
QList<QPolygonF> insideConvex(const QList<QPolygonF>& polygons, const QPolygonF& convex, int turn) {
    QList<QPolygonF> result;
    // Two buffers take turns as what is kept so far and what the next edge keeps of it.
    std::vector<QPointF> kept;
    std::vector<QPointF> next;
    std::vector<qreal> sides;
    const qsizetype count = convex.size();
    for (const QPolygonF& polygon : polygons) {
        kept.assign(polygon.begin(), polygon.end());
        for (qsizetype e = 0; e < count && !kept.empty(); ++e) {
            const QPointF a = convex[e];
            const QPointF b = convex[(e + 1) % count];
            if (a == b) {
                continue;
            }
            const QPointF along = b - a;
            sides.resize(kept.size());
            bool inside = true;
            for (std::size_t i = 0; i < kept.size(); ++i) {
                sides[i] = turn * (along.x() * (kept[i].y() - a.y()) - along.y() * (kept[i].x() - a.x()));
                inside = inside && sides[i] >= 0;
            }
            // An edge that the whole polygon lies inside of keeps it as it is.
            if (inside) {
                continue;
            }
            next.clear();
            for (std::size_t i = 0; i < kept.size(); ++i) {
                const std::size_t previous = i == 0 ? kept.size() - 1 : i - 1;
                const QPointF& from = kept[previous];
                const QPointF& to = kept[i];
                const qreal sideFrom = sides[previous];
                const qreal sideTo = sides[i];
                if ((sideTo >= 0) != (sideFrom >= 0)) {
                    next.push_back(from + (to - from) * (sideFrom / (sideFrom - sideTo)));
                }
                if (sideTo >= 0) {
                    next.push_back(to);
                }
            }
            std::swap(kept, next);
        }
        if (kept.size() >= 3) {
            result.append(QPolygonF(QList<QPointF>(kept.begin(), kept.end())));
        }
    }
    return result;
}

// A path as polygons in device pixels.
QPainterPath flattened(const QPainterPath& path, const QTransform& toDevice) {
    QPainterPath flat;
    flat.setFillRule(path.fillRule());
    for (const QPolygonF& polygon : path.toSubpathPolygons(toDevice)) {
        flat.addPolygon(polygon);
        flat.closeSubpath();
    }
    return flat;
}

Shapes shapes(const QSizeF& size, const Radii& radii, const QTransform& toDevice) {
    const QPainterPath blob = outline(radii, size);
    QPainterPathStroker rim;
    rim.setWidth(1);
    QPainterPathStroker inner;
    inner.setWidth(1.5);
    Shapes result;
    result.blob = Flat(blob, toDevice);
    result.rim = Flat(rim.createStroke(blob), toDevice);
    // The inner lights are cut to the blob once here, not in every band. The
    // blob turns one way all round; should it not, the paths are intersected.
    const QPolygonF& edge = result.blob.polygons.value(0);
    const int turn = result.blob.polygons.size() == 1 ? convexTurn(edge) : 0;
    const auto cutToBlob = [&](const QPainterPath& stroke) {
        if (turn == 0) {
            return Flat(flattened(stroke, toDevice).intersected(flattened(blob, toDevice)), {});
        }
        return Flat(insideConvex(stroke.toSubpathPolygons(toDevice), edge, turn), stroke.fillRule());
    };
    result.light = cutToBlob(inner.createStroke(blob.translated(1, 1)));
    result.shade = cutToBlob(inner.createStroke(blob.translated(-1, -1)));
    result.shadow = Flat(
        outline(radii, {std::max(size.width() - 10, 0.0), std::max(size.height() - 10, 0.0)}).translated(5, 5), toDevice);
    return result;
}

// The glass's drop shadow, drawn into the clear `image` under the glass at
// `at`; the image's pixels are device pixels. Only the silhouette's coverage
// is blurred, and the shadow's colour is written straight in, as laying it
// over nothing would leave it.
void paintShadow(QImage& image, const QPoint& at, const QSizeF& size, qreal ratio, const Look& look,
                 const Shapes& shapes) {
    const qreal radius = (look.dark ? 7 : 6) * ratio;
    // Room for the blur around the silhouette, which lies five pixels inside the glass: the
    // blur reaches no further than its radius, so the image's edges stay clear.
    const int spread = int(std::ceil(radius)) + 1;
    const QSize inner = (size * ratio).toSize();
    QImage coverage(inner + QSize(2 * spread, 2 * spread), QImage::Format_Alpha8);
    coverage.fill(0);
    inBands(
        coverage,
        [&](QPainter& silhouette, const Rows& rows) {
            silhouette.save();
            silhouette.translate(spread, spread);
            fill(silhouette, shapes.shadow, rows.shifted(-spread), Qt::black);
            silhouette.restore();
        },
        QRect(QPoint(spread, spread), inner));
    SoftShadow::blur(coverage, int(std::lround(radius)));

    const QColor colour = look.dark ? QColor::fromRgbF(0, 0, 0, 0.27) : QColor::fromRgbF(0.216, 0.271, 0.337, 0.208);
    const uint strength = uint(std::lround(colour.alphaF() * 255));
    const QRgb opaque = colour.rgb() | 0xFF000000u;
    const QPoint corner = at - QPoint(spread, spread) + QPoint(0, int(std::lround(5 * ratio)));
    const QRect into = QRect(corner, coverage.size()) & image.rect();
    for (int y = into.top(); y <= into.bottom(); ++y) {
        const uchar* alpha = coverage.constScanLine(y - corner.y()) + (into.left() - corner.x());
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y)) + into.left();
        for (int x = 0; x < into.width(); ++x) {
            if (alpha[x] != 0) {
                const int weight = int((alpha[x] * strength + 127) / 255);
                out[x] = qPremultiply(qRgba(qRed(opaque), qGreen(opaque), qBlue(opaque), weight));
            }
        }
    }
}

// `top` laid over `bottom`, both translucent, as one colour.
QColor overVeil(const QColor& top, const QColor& bottom) {
    const qreal alpha = top.alphaF() + (1 - top.alphaF()) * bottom.alphaF();
    if (alpha <= 0) {
        return Qt::transparent;
    }
    const auto channel = [&](qreal upper, qreal lower) {
        return (upper * top.alphaF() + lower * bottom.alphaF() * (1 - top.alphaF())) / alpha;
    };
    return QColor::fromRgbF(float(channel(top.redF(), bottom.redF())), float(channel(top.greenF(), bottom.greenF())),
                            float(channel(top.blueF(), bottom.blueF())), float(alpha));
}

// The glass without its shadow and glyph, upright, in device pixels with its
// top left corner at the painter's origin.
void paintGlass(QPainter& painter, const QSizeF& size, const qreal ratio, const Look& look, const Shapes& shapes,
                const Rows& rows) {
    QLinearGradient body(QPointF(0.0472 * size.width(), -0.0396 * size.height()) * ratio,
                         QPointF(0.9528 * size.width(), 1.0396 * size.height()) * ratio);
    if (look.reducedTransparency) {
        const QColor opaque = VorTheme::fromRGB(look.dark ? 0x323630 : 0xFFFFFF);
        body.setStops({{0, opaque}, {0.46, opaque}, {1, opaque}});
    } else {
        // There is no blur of what lies behind a window here: the frosted
        // backdrop is a faint veil of the raised surface, under the body.
        // Each stop is the body's colour over the veil, so one fill draws both.
        QColor veil = VorTheme::fromRGB(look.dark ? 0x323630 : 0xFFFFFF);
        veil.setAlphaF(look.dark ? 0.16 : 0.2);
        const qreal boost = look.highlighted ? 1.06 : 1;
        const std::array<qreal, 3> alphas = look.dark ? std::array<qreal, 3> {0.125, 0.012, 0.043}
                                                      : std::array<qreal, 3> {0.22, 0.024, 0.094};
        const auto over = [&](qreal alpha) { return overVeil(white(alpha * boost), veil); };
        body.setStops({{0, over(alphas[0])}, {0.46, over(alphas[1])}, {1, over(alphas[2])}});
    }
    fill(painter, shapes.blob, rows, body);

    // The inner light along the upper left and the shade along the lower right.
    fill(painter, shapes.light, rows, white(look.dark ? 0.44 : 0.7));
    fill(painter, shapes.shade, rows,
         look.dark ? white(0.051) : QColor(120, 141, 164, int(std::lround(0.149 * 255))));
    fill(painter, shapes.rim, rows, white(look.dark ? 0.25 : 0.565));
}

}  // namespace

Placed resample(const QImage& source, const QTransform& transform, const QRect& within) {
    const QImage image = source.format() == QImage::Format_ARGB32_Premultiplied
                             ? source
                             : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    bool invertible = false;
    const QTransform back = transform.inverted(&invertible);
    const QRect read = within.isEmpty() ? image.rect() : within & image.rect();
    if (image.isNull() || !invertible || read.isEmpty()) {
        return {};
    }
    // The source is read from `read`'s corner: what lies around it is clear.
    const QTransform fromRead = QTransform::fromTranslate(read.left(), read.top()) * transform;
    const QTransform backToRead = back * QTransform::fromTranslate(-read.left(), -read.top());
    const QRect box = fromRead.mapRect(QRectF(QPointF(0, 0), QSizeF(read.size()))).toAlignedRect();
    Placed placed {QImage(box.size(), QImage::Format_ARGB32_Premultiplied), box.topLeft()};
    const int width = read.width();
    const int height = read.height();
    const qsizetype stride = image.bytesPerLine() / qsizetype(sizeof(QRgb));
    const auto* pixels = reinterpret_cast<const QRgb*>(image.constBits()) + read.top() * stride + read.left();
    const auto at = [&](int x, int y) -> QRgb {
        return x < 0 || y < 0 || x >= width || y >= height ? 0 : pixels[y * stride + x];
    };
    // Source points in 16.16 fixed point: a row of a hundred pixels drifts by
    // well under a 256th of a pixel, the finest step the weights below take.
    constexpr qreal unit = 65536;
    const auto fixed = [](qreal value) { return qint64(std::llround(value * unit)); };
    // Along a row the source point moves by the inverse's first column.
    const qint64 stepX = fixed(backToRead.m11());
    const qint64 stepY = fixed(backToRead.m12());
    for (int row = 0; row < box.height(); ++row) {
        auto* out = reinterpret_cast<QRgb*>(placed.image.scanLine(row));
        // Pixel centres map to pixel centres, as the painter's smooth transform does.
        const QPointF first = backToRead.map(QPointF(box.left() + 0.5, box.top() + row + 0.5)) - QPointF(0.5, 0.5);
        qint64 px = fixed(first.x());
        qint64 py = fixed(first.y());
        // Only the columns whose source point may fall on the image are read, and a column more on each
        // side; the rest of the row is clear.
        double begin = 0;
        double end = box.width();
        const auto narrow = [&](qint64 start, qint64 step, int limit) {
            const double low = double(-qint64(unit) - start);
            const double high = double(qint64(limit) * qint64(unit) - start);
            if (step == 0) {
                if (low > 0 || high <= 0) {
                    end = begin;
                }
                return;
            }
            const double a = std::min(low / double(step), high / double(step));
            const double b = std::max(low / double(step), high / double(step));
            begin = std::max(begin, std::floor(a) - 1);
            end = std::min(end, std::ceil(b) + 1);
        };
        narrow(px, stepX, width);
        narrow(py, stepY, height);
        const int from = int(std::clamp(begin, 0.0, double(box.width())));
        const int to = std::max(from, int(std::clamp(end, 0.0, double(box.width()))));
        std::fill(out, out + from, 0u);
        std::fill(out + to, out + box.width(), 0u);
        px += from * stepX;
        py += from * stepY;
        for (int column = from; column < to; ++column, px += stepX, py += stepY) {
            // An arithmetic shift rounds down also left of and above the image.
            const int x = int(px >> 16);
            const int y = int(py >> 16);
            if (x < -1 || y < -1 || x >= width || y >= height) {
                out[column] = 0;
                continue;
            }
            QRgb a, b, c, d;
            if (x >= 0 && y >= 0 && x + 1 < width && y + 1 < height) {
                const QRgb* top = pixels + y * stride + x;
                a = top[0];
                b = top[1];
                c = top[stride];
                d = top[stride + 1];
            } else {
                a = at(x, y);
                b = at(x + 1, y);
                c = at(x, y + 1);
                d = at(x + 1, y + 1);
            }
            if ((a | b | c | d) == 0) {
                out[column] = 0;
                continue;
            }
            const uint fx = uint(px >> 8) & 0xFFu;
            const uint fy = uint(py >> 8) & 0xFFu;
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

QRectF Sprite::reach(const QRectF& frame, const Pose& pose, qreal glyphScale) {
    const QSizeF size = frame.size();
    const QPointF centre(size.width() / 2, size.height() / 2);
    // What the kept drawing shows, turned, and the glyph, which never turns.
    QRectF area = wobble(pose, centre).mapRect(QRectF(QPointF(0, 0), size).marginsAdded(contentRoom));
    const qreal grown = std::max(glyphScale, 1.0);
    area |= QRectF(centre - QPointF(size.width(), size.height()) * grown / 2, size * grown);
    // A pixel more for resampling and antialiasing at the edges.
    return area.translated(frame.topLeft()).adjusted(-1, -1, 1, 1);
}

void Sprite::paintGlyph(QPainter& painter, const QSizeF& size, const Look& look, qreal scale) {
    const QFont font = VorTheme::LabelFont {29, QFont::Light}.font();
    const auto draw = [&](QPainter& on) {
        on.setRenderHint(QPainter::Antialiasing);
        on.setFont(font);
        on.setPen(VorTheme::fromRGB(look.dark ? 0xE1E7EA : 0x425064));
        const QPointF centre(size.width() / 2, size.height() / 2);
        on.translate(centre);
        on.scale(scale, scale);
        on.translate(-centre);
        on.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter, QStringLiteral("＋"));
    };
    if (painter.transform().type() > QTransform::TxTranslate) {
        painter.save();
        draw(painter);
        painter.restore();
        return;
    }
    // Laying out and drawing text is the dearest part of a frame: the glyph
    // is drawn once into an image and then copied at whole device pixels.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPointF device = painter.transform().map(QPointF(0, 0)) * ratio;
    const QPoint whole(int(std::floor(device.x())), int(std::floor(device.y())));
    GlyphKey key {size, ratio, look.dark, scale, device - QPointF(whole), font};
    if (glyph_.isNull() || !(key == glyphKey_)) {
        glyph_ = QImage((size * ratio).toSize() + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
        glyph_.fill(Qt::transparent);
        QPainter on(&glyph_);
        on.translate(key.fraction);
        on.scale(ratio, ratio);
        draw(on);
        on.end();
        glyph_.setDevicePixelRatio(ratio);
        glyphKey_ = std::move(key);
        ++glyphRenders_;
    }
    painter.save();
    painter.resetTransform();
    painter.drawImage(QPointF(whole) / ratio, glyph_);
    painter.restore();
}

const Sprite::Drawing& Sprite::drawn(const Radii& radii, const QSizeF& size, const Look& look) {
    Drawing& drawing = images_[radii];
    QImage& image = drawing.image;
    if (!image.isNull()) {
        return drawing;
    }
    const qreal ratio = key_.ratio;
    const QSizeF room = size + QSizeF(2 * margin, 2 * margin);
    // Drawn in device pixels, then told its ratio.
    image = QImage((room * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // The glass's top left corner in the image's pixels; every shape is made once for this outline.
    const QPoint at(int(std::lround(margin * ratio)), int(std::lround(margin * ratio)));
    const Shapes made = shapes(size, radii, QTransform::fromScale(ratio, ratio));
    paintShadow(image, at, size, ratio, look, made);
    // The rim reaches a pixel beyond the outline.
    const QRect reach = QRect(at, (size * ratio).toSize()).adjusted(-2, -2, 2, 2);
    inBands(
        image,
        [&](QPainter& glass, const Rows& rows) {
            glass.save();
            glass.translate(at);
            paintGlass(glass, size, ratio, look, made, rows.shifted(-at.y()));
            glass.restore();
        },
        reach);
    image.setDevicePixelRatio(ratio);
    drawing.content = PhasedImage::opaqueBounds(image);
    ++renders_;
    return drawing;
}

void Sprite::paint(QPainter& painter, const QRectF& frame, const Look& look, const Pose& pose,
                   std::optional<qreal> glyph, std::span<const Radii> ahead) {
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
    const int before = renders_;
    const Drawing& drawing = drawn(pose.radii, size, look);
    if (renders_ != before) {
        // Drawn one after another, the outlines ahead cost less than one at a time between frames.
        for (const Radii& next : ahead) {
            drawn(next, size, look);
        }
    }
    const QImage& image = drawing.image;
    painter.save();
    painter.translate(frame.topLeft());
    const QTransform upright = painter.transform();
    const QTransform wobbled = wobble(pose, QPointF(size.width() / 2, size.height() / 2)) * upright;
    if (upright.type() <= QTransform::TxTranslate) {
        // From the image's pixels to the device's: its pixels are 1 / ratio wide and begin `margin` outside the frame.
        const QTransform toDevice = QTransform::fromScale(1 / key.ratio, 1 / key.ratio) *
                                    QTransform::fromTranslate(-margin, -margin) * wobbled *
                                    QTransform::fromScale(key.ratio, key.ratio);
        if (placed_.image.isNull() || placedSource_ != image.cacheKey() || placedTransform_ != toDevice) {
            placed_ = resample(image, toDevice, drawing.content);
            placed_.image.setDevicePixelRatio(key.ratio);
            placedSource_ = image.cacheKey();
            placedTransform_ = toDevice;
        }
        // Untransformed at whole device pixels, it is copied row by row.
        painter.resetTransform();
        painter.drawImage(QPointF(placed_.topLeft) / key.ratio, placed_.image);
    } else {
        painter.setTransform(wobbled);
        // The image's border is clear, so its edges need no smoothing; only its pixels are resampled.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(QPointF(-margin, -margin), size + QSizeF(2 * margin, 2 * margin)), image);
    }
    // The glyph sits above the glass and never wobbles with it.
    painter.setTransform(upright);
    paintGlyph(painter, size, look, glyph.value_or(glyphScale(look)));
    painter.restore();
}

}  // namespace HomeGlass

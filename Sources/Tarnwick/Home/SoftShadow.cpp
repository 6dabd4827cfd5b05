#include "Home/SoftShadow.h"

#include <QPainter>
#include <QPaintDevice>

#include <algorithm>
#include <cmath>
#include <vector>

namespace SoftShadow {

namespace {

// One horizontal then one vertical running-sum pass over alpha values `step`
// bytes apart along a row and `stride` bytes apart from row to row.
void boxPass(uchar* alpha, int width, int height, qsizetype step, qsizetype stride, int radius) {
    std::vector<int> line(std::max(width, height));
    auto pass = [&](int count, int length, qsizetype along, qsizetype across) {
        for (int i = 0; i < count; ++i) {
            uchar* const start = alpha + i * across;
            for (int j = 0; j < length; ++j) {
                line[j] = start[j * along];
            }
            int sum = 0;
            for (int j = -radius; j <= radius; ++j) {
                sum += line[std::clamp(j, 0, length - 1)];
            }
            for (int j = 0; j < length; ++j) {
                start[j * along] = uchar(sum / (2 * radius + 1));
                sum += line[std::clamp(j + radius + 1, 0, length - 1)] - line[std::clamp(j - radius, 0, length - 1)];
            }
        }
    };
    pass(height, width, step, stride);
    pass(width, height, stride, step);
}

}  // namespace

void blur(QImage& image, int radius) {
    if (radius <= 0 || image.isNull()) {
        return;
    }
    if (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_Alpha8) {
        image.convertTo(QImage::Format_ARGB32);
    }
    // Only the alpha bytes: all of an alpha image's, the most significant byte of each ARGB32 pixel.
    const bool plane = image.format() == QImage::Format_Alpha8;
    const qsizetype step = plane ? 1 : qsizetype(sizeof(QRgb));
    // Rows are reached through one pointer: bits() and scanLine() check for sharing at every call.
    uchar* const alpha = image.bits() + (plane || QSysInfo::ByteOrder == QSysInfo::BigEndian ? 0 : 3);
    for (int i = 0; i < 3; ++i) {
        boxPass(alpha, image.width(), image.height(), step, image.bytesPerLine(), std::max(1, radius / 3));
    }
}

void paint(QPainter& painter, const QImage& silhouette, const QRectF& target, const QColor& color, qreal radius,
           const QPointF& offset) {
    if (silhouette.isNull() || target.isEmpty() || color.alpha() == 0) {
        return;
    }
    const qreal ratio = silhouette.width() / target.width();
    const int margin = int(std::ceil(radius * 2 * ratio));
    // Unpremultiplied, so that the alpha pass leaves the colour channels alone.
    QImage shadow(silhouette.width() + 2 * margin, silhouette.height() + 2 * margin, QImage::Format_ARGB32);
    shadow.fill(Qt::transparent);
    {
        QPainter inner(&shadow);
        inner.drawImage(margin, margin, silhouette);
        inner.setCompositionMode(QPainter::CompositionMode_SourceIn);
        inner.fillRect(shadow.rect(), QColor(color.red(), color.green(), color.blue()));
    }
    blur(shadow, int(std::lround(radius * ratio)));
    const qreal spread = margin / ratio;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(painter.opacity() * color.alphaF());
    painter.drawImage(target.adjusted(-spread, -spread, spread, spread).translated(offset), shadow);
    painter.restore();
}

}  // namespace SoftShadow

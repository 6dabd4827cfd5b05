#include "Home/SoftShadow.h"

#include <QPainter>
#include <QPaintDevice>

#include <algorithm>
#include <cmath>
#include <vector>

namespace SoftShadow {

namespace {

// One horizontal then one vertical running-sum pass over alpha values `step`
// bytes apart along a row and `stride` bytes apart from row to row. Beyond
// its ends a line repeats its end values.
void boxPass(uchar* alpha, int width, int height, qsizetype step, qsizetype stride, int radius,
             std::vector<int>& line) {
    const int span = 2 * radius + 1;
    // A sum over the box divided by its length as a multiply and a shift: exact
    // for every sum of `span` bytes while 255 × span² stays below 2³².
    const quint64 inverse = ((quint64(1) << 32) + quint64(span) - 1) / quint64(span);
    const int pad = radius + 1;
    line.resize(std::size_t(std::max(width, height) + 2 * pad));
    auto pass = [&](int count, int length, qsizetype along, qsizetype across) {
        int* const values = line.data() + pad;
        for (int i = 0; i < count; ++i) {
            uchar* const start = alpha + i * across;
            for (int j = 0; j < length; ++j) {
                values[j] = start[j * along];
            }
            std::fill(values - pad, values, values[0]);
            std::fill(values + length, values + length + pad, values[length - 1]);
            int sum = 0;
            for (int j = -radius; j <= radius; ++j) {
                sum += values[j];
            }
            for (int j = 0; j < length; ++j) {
                start[j * along] = uchar((quint64(sum) * inverse) >> 32);
                sum += values[j + radius + 1] - values[j - radius];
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
    std::vector<int> line;
    for (int i = 0; i < 3; ++i) {
        boxPass(alpha, image.width(), image.height(), step, image.bytesPerLine(), std::max(1, radius / 3), line);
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

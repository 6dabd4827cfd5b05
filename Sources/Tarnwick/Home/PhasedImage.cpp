/*
 * Draws an image at quarter-pixel positions from lazily made copies. draw() rounds the position to
 * quarters, splits it into whole pixels and a remainder, and uses the remainder to pick the copy.
 * Under scaling or rotation it bypasses the copies and resamples the original.
 */
#include "Home/PhasedImage.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

// The content is measured on image_, which is declared first and so already holds the moved image.
PhasedImage::PhasedImage(QImage image) : image_(std::move(image)), content_(opaqueBounds(image_)) {}

QRect PhasedImage::opaqueBounds(const QImage& image) {
    if (image.depth() != 32) {
        return image.rect();
    }
    const int width = image.width();
    const int height = image.height();
    const qsizetype stride = image.bytesPerLine() / qsizetype(sizeof(QRgb));
    const auto* pixels = reinterpret_cast<const QRgb*>(image.constBits());
    int top = height;
    int bottom = -1;
    int left = width;
    int right = -1;
    for (int y = 0; y < height; ++y) {
        const QRgb* row = pixels + y * stride;
        int first = 0;
        while (first < width && row[first] == 0) {
            ++first;
        }
        if (first == width) {
            continue;
        }
        int last = width - 1;
        // Needs no bounds check, since the scan from the left has found a pixel that is not zero.
        while (row[last] == 0) {
            --last;
        }
        top = std::min(top, y);
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    return bottom < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

QPoint PhasedImage::quarters(const QPointF& device) {
    const auto along = [](qreal value) {
        const qreal whole = std::floor(value);
        // A fraction may round up to 4 quarters and carry over: 2.9 gives 8 + 4 = 12, which is
        // pixel 3. Likewise -0.3 gives -4 + 3 = -1.
        return int(whole) * 4 + int(std::lround((value - whole) * 4));
    };
    return {along(device.x()), along(device.y())};
}

void PhasedImage::draw(QPainter& painter, const QPointF& topLeft) {
    if (image_.isNull()) {
        return;
    }
    const qreal ratio = image_.devicePixelRatio();
    painter.save();
    if (painter.transform().type() > QTransform::TxTranslate) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(topLeft, image_);
        painter.restore();
        return;
    }
    const QPoint place = quarters(painter.transform().map(topLeft) * ratio);
    // Whole pixels and the quarter left over; the shift rounds down also left of the origin.
    const QPoint whole(place.x() >> 2, place.y() >> 2);
    // For place -1 the shift gives pixel -1 and the mask gives 3 quarters, which add up to -1
    // again.
    const QPoint part(place.x() & 3, place.y() & 3);
    QImage& shifted = phases_[std::size_t(part.x() * 4 + part.y())];
    if (shifted.isNull()) {
        QImage source = image_;
        source.setDevicePixelRatio(1);
        // One extra column and row hold the edge pixels that the shift pushes right and down.
        shifted = QImage(source.width() + 1, source.height() + 1, QImage::Format_ARGB32_Premultiplied);
        shifted.fill(Qt::transparent);
        QPainter phase(&shifted);
        phase.setRenderHint(QPainter::SmoothPixmapTransform);
        phase.drawImage(QPointF(part.x() / 4.0, part.y() / 4.0), source);
        phase.end();
        // Set only after drawing, so that the offsets above count in image pixels.
        shifted.setDevicePixelRatio(ratio);
    }
    // Drawn untransformed at a whole device pixel, the image is copied row by row.
    painter.resetTransform();
    painter.drawImage(QPointF(whole.x() / ratio, whole.y() / ratio), shifted);
    painter.restore();
}

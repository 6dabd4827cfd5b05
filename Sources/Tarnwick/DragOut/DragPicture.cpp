/*
 * Works out where an image sits in a view and draws it, both on screen and into the pixmap that
 * follows the pointer. Images and file icons take their place from the same fitting calculation,
 * so the dragged picture matches the size and position of the one in the view. The drag picture
 * reuses the view's painting for each layer and returns the offset of the front layer, which the
 * caller adds to the press point to place the hot spot.
 */
#include "DragOut/DragPicture.h"

#include "Theme/VorTheme.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPalette>

#include <algorithm>

namespace DragPicture {

namespace {

constexpr qreal imageInset = 2;
constexpr qreal boxInset = 1;
constexpr qreal boxRadius = 13;
constexpr qreal boxLineWidth = 0.5;
constexpr int labelPixelSize = 13;
constexpr int layerStep = 3;

void paintFileIcon(QPainter& painter, const QRectF& bounds, const QUrl& file) {
    // A square as large as the image would be.
    const QRect square = imageRect(bounds, QSizeF(1, 1)).toAlignedRect();
    if (square.isEmpty()) {
        return;
    }
    const QIcon icon = QFileIconProvider().icon(QFileInfo(file.toLocalFile()));
    icon.paint(&painter, square);
}

}  // namespace

QRectF imageRect(const QRectF& bounds, const QSizeF& imageSize) {
    // Held at 0 because bounds narrower than 4 would otherwise give a negative scale instead of an
    // empty rectangle.
    const qreal targetWidth = std::max<qreal>(bounds.width() - 2 * imageInset, 0);
    const qreal targetHeight = std::max<qreal>(bounds.height() - 2 * imageInset, 0);
    // The smaller ratio wins, and the floor of 1 avoids dividing by zero. A 200 x 100 image in 100
    // x 60 bounds has 96 x 56 to fill: min(0.48, 0.56) gives 96 x 48, placed 2 from the left and 6
    // from the top.
    const qreal scale = std::min(targetWidth / std::max<qreal>(imageSize.width(), 1),
                                 targetHeight / std::max<qreal>(imageSize.height(), 1));
    const QSizeF drawn = imageSize * scale;
    return QRectF(bounds.x() + (bounds.width() - drawn.width()) / 2,
                  bounds.y() + (bounds.height() - drawn.height()) / 2, drawn.width(), drawn.height());
}

void paint(QPainter& painter, const QRectF& bounds, const QImage& image, const std::optional<QString>& label,
           bool hasFile, const QPalette& palette) {
    // forDrag() calls this repeatedly with one painter, so pen, font and hints must not leak out.
    painter.save();
    if (!image.isNull()) {
        const QRectF target = imageRect(bounds, image.size());
        if (!target.isEmpty()) {
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            painter.setOpacity(1);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, image);
        }
    } else if (label) {
        const QRectF box = bounds.adjusted(boxInset, boxInset, -boxInset, -boxInset);
        // Bounds of 2 or less in either direction leave no box; the label is drawn all the same.
        if (box.isValid()) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(VorTheme::line.resolved(palette), boxLineWidth));
            painter.setBrush(VorTheme::surface.resolved(palette));
            painter.drawRoundedRect(box, boxRadius, boxRadius);
        }
        painter.setFont(VorTheme::LabelFont {labelPixelSize, QFont::Normal}.font());
        painter.setPen(palette.color(hasFile ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        painter.drawText(bounds, Qt::AlignCenter, *label);
    }
    painter.restore();
}

Picture forDrag(const QSize& size, qreal devicePixelRatio, const QImage& image, const QList<QUrl>& files) {
    if (size.isEmpty() || files.isEmpty()) {
        return {};
    }
    const int layers = std::min<int>(files.size(), maxLayers);
    // Seven files give 5 layers and a spread of 12, so a 100 x 80 view needs a 112 x 92 picture.
    const int spread = layerStep * (layers - 1);
    const QSize total = size + QSize(spread, spread);

    // Allocated in device pixels; with the ratio set before the painter opens, all drawing below
    // stays in the view's own units.
    QPixmap pixmap(total * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // The last layer first, so the first file's picture ends on top.
    for (int i = layers - 1; i >= 0; --i) {
        // With a spread of 12, layer 0 lies at (0, 12), the viewOrigin returned, and layer 4 at
        // (12, 0).
        const QRectF frame(QPointF(layerStep * i, spread - layerStep * i), QSizeF(size));
        if (!image.isNull()) {
            paint(painter, frame, image, std::nullopt, true, QPalette());
        } else {
            paintFileIcon(painter, frame, files.at(i));
        }
    }
    // The painter must let go of the pixmap before it is copied into the result.
    painter.end();
    return {pixmap, QPoint(0, spread)};
}

}  // namespace DragPicture

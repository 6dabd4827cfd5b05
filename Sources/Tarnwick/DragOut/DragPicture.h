#pragma once

#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <optional>

class QImage;
class QPainter;
class QPalette;

// What a draggable file view draws, on screen and under the pointer.
namespace DragPicture {

// The rectangle an image of `imageSize` takes in `bounds`: scaled to fit the
// bounds inset by 2 on every side (small images grow too) and centred in the
// bounds. Empty when the bounds leave no room.
QRectF imageRect(const QRectF& bounds, const QSizeF& imageSize);

// The image when there is one, else the label in a rounded box (its text in
// the normal colour when there is a file to drag, else the disabled one),
// else nothing.
void paint(QPainter& painter, const QRectF& bounds, const QImage& image, const std::optional<QString>& label,
           bool hasFile, const QPalette& palette);

// The most files whose pictures are stacked under the pointer.
inline constexpr int maxLayers = 5;

struct Picture {
    QPixmap pixmap;   // null when the view has no size
    QPoint viewOrigin; // where the view's own frame lies in the pixmap
};

// The picture of a drag of `files` out of a view of `size`: one layer per
// file (the image, else the file's icon), each 3 further right and 3 higher
// than the one before, the first on top.
Picture forDrag(const QSize& size, qreal devicePixelRatio, const QImage& image, const QList<QUrl>& files);

}  // namespace DragPicture

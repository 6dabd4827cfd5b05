#include "Home/PhasedImage.h"

#include <QPainter>

#include <cmath>

PhasedImage::PhasedImage(QImage image) : image_(std::move(image)) {}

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
    const QPointF device = painter.transform().map(topLeft) * ratio;
    QPoint whole(int(std::floor(device.x())), int(std::floor(device.y())));
    QPoint quarters(int(std::lround((device.x() - whole.x()) * 4)), int(std::lround((device.y() - whole.y()) * 4)));
    if (quarters.x() == 4) {
        whole.rx() += 1;
        quarters.rx() = 0;
    }
    if (quarters.y() == 4) {
        whole.ry() += 1;
        quarters.ry() = 0;
    }
    QImage& shifted = phases_[std::size_t(quarters.x() * 4 + quarters.y())];
    if (shifted.isNull()) {
        QImage source = image_;
        source.setDevicePixelRatio(1);
        shifted = QImage(source.width() + 1, source.height() + 1, QImage::Format_ARGB32_Premultiplied);
        shifted.fill(Qt::transparent);
        QPainter phase(&shifted);
        phase.setRenderHint(QPainter::SmoothPixmapTransform);
        phase.drawImage(QPointF(quarters.x() / 4.0, quarters.y() / 4.0), source);
        phase.end();
        shifted.setDevicePixelRatio(ratio);
    }
    // Drawn untransformed at a whole device pixel, the image is copied row by row.
    painter.resetTransform();
    painter.drawImage(QPointF(whole.x() / ratio, whole.y() / ratio), shifted);
    painter.restore();
}

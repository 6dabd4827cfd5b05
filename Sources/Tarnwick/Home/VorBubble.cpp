#include "Home/VorBubble.h"

#include "Home/SoftShadow.h"
#include "Platform/AppPaths.h"

#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

QSvgRenderer* renderer(bool blank) {
    static QSvgRenderer face(AppPaths::resourcesDirectory() + u"/Icons/BrandBubble.svg"_s);
    static QSvgRenderer plain(AppPaths::resourcesDirectory() + u"/Icons/BrandBubbleBlank.svg"_s);
    QSvgRenderer* chosen = blank ? &plain : &face;
    return chosen->isValid() ? chosen : nullptr;
}

}  // namespace

VorBubble::VorBubble(QWidget* parent) : QWidget(parent) {
    setObjectName(u"vorBubble"_s);
    setAccessibleName(QString());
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

void VorBubble::paint(QPainter& painter, const QRectF& frame, const std::vector<VorTheme::Shadow>& shadows,
                      const QPalette& palette) {
    // The artwork is square: keep its aspect inside the frame.
    const qreal side = std::min(frame.width(), frame.height());
    if (side <= 0) {
        return;
    }
    const QRectF square(frame.center().x() - side / 2, frame.center().y() - side / 2, side, side);
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int pixels = int(std::ceil(side * ratio));
    const QImage art = artwork(QSize(pixels, pixels));
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const VorTheme::Shadow& shadow : shadows) {
        SoftShadow::paint(painter, art, square, shadow.color.resolved(palette), shadow.blurRadius, shadow.offset);
    }
    painter.drawImage(square, art);
    painter.restore();
}

void VorBubble::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QRectF(rect()), {VorTheme::bubbleShadow}, palette());
}

/*
 * Finds the pixel under a view point from the point's fraction of the image rectangle, then blends
 * that pixel over white and formats it as hex.
 */
#include "Canvas/CanvasEyedropper.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace CanvasEyedropper {

std::optional<QString> pick(const QImage& shown, const QRectF& imageRect, const QPointF& view)
{
    if (shown.isNull() || imageRect.width() <= 0 || imageRect.height() <= 0)
        return std::nullopt;
    const int width = shown.width();
    const int height = shown.height();
    // An image 200 pixels wide shown 100 wide from x = 24 gives pixel 100 for x = 74; the clamp
    // turns the right edge, 200, into pixel 199.
    const int x = std::clamp(int(std::trunc((view.x() - imageRect.left()) / imageRect.width() * width)), 0, width - 1);
    const int y =
        std::clamp(int(std::trunc((view.y() - imageRect.top()) / imageRect.height() * height)), 0, height - 1);
    return hexOverWhite(shown.pixelColor(x, y));
}

QString hexOverWhite(const QColor& pixel)
{
    QImage bitmap(1, 1, QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(Qt::white);
    {
        // The inner scope ends the painter before the pixel is read back. A fully transparent
        // pixel leaves #FFFFFF.
        QPainter painter(&bitmap);
        painter.fillRect(0, 0, 1, 1, pixel.toRgb());
    }
    const QColor seen = bitmap.pixelColor(0, 0);
    return QString::asprintf("#%02X%02X%02X", seen.red(), seen.green(), seen.blue());
}

}  // namespace CanvasEyedropper

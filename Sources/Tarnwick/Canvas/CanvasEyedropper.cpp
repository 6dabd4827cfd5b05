#include "Canvas/CanvasEyedropper.h"

#include "Canvas/ZoomRender.h"

#include <QColor>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <exception>

std::optional<QString> CanvasEyedropper::pick(const ImageAsset& asset, const EditState& state, const QRectF& imageRect,
                                              const QPointF& view, const SourcePixelsCache& shared)
{
    if (imageRect.width() <= 0 || imageRect.height() <= 0)
        return std::nullopt;
    const Key key {asset.url, state.resolvedCrop(asset.width, asset.height), EditState::normalizedRotation(state.rotation),
                   state.mirroredHorizontally, state.mirroredVertically};
    if (!key_ || *key_ != key || oriented_.isNull()) {
        if (source_.pixelsFor(asset).isNull() && !shared.pixelsFor(asset).isNull())
            source_ = shared;
        const bool decoding = source_.pixelsFor(asset).isNull();
        try {
            oriented_ = ZoomRender::fullResolutionSource(asset, state, source_);
        } catch (const std::exception&) {
            oriented_ = QImage();
            key_.reset();
            return std::nullopt;
        }
        if (decoding)
            ++decodeCount_;
        key_ = key;
    }
    if (oriented_.isNull())
        return std::nullopt;
    const int width = oriented_.width();
    const int height = oriented_.height();
    const int x = std::clamp(int(std::trunc((view.x() - imageRect.left()) / imageRect.width() * width)), 0, width - 1);
    const int y =
        std::clamp(int(std::trunc((view.y() - imageRect.top()) / imageRect.height() * height)), 0, height - 1);
    return hexOverWhite(oriented_.pixelColor(x, y));
}

QString CanvasEyedropper::hexOverWhite(const QColor& pixel)
{
    QImage bitmap(1, 1, QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(Qt::white);
    {
        QPainter painter(&bitmap);
        painter.fillRect(0, 0, 1, 1, pixel.toRgb());
    }
    const QColor seen = bitmap.pixelColor(0, 0);
    return QString::asprintf("#%02X%02X%02X", seen.red(), seen.green(), seen.blue());
}

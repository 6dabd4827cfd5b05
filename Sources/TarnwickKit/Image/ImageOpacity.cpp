#include "Image/ImageOpacity.h"

#include <QImage>

bool isOpaque(const QImage& image) {
    if (!image.hasAlphaChannel()) {
        return true;
    }
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_ARGB32) {
        return false;
    }
    // A whole row is combined without a branch per pixel, which the compiler
    // turns into wide instructions: a 4K capture is tested on every export.
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        QRgb all = 0xffffffffu;
        for (int x = 0; x < width; ++x) {
            all &= line[x];
        }
        if (qAlpha(all) != 255) {
            return false;
        }
    }
    return true;
}

void flattenOntoWhite(QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            const int cover = 255 - qAlpha(pixel);
            if (cover != 0) {
                line[x] = qRgba(qRed(pixel) + cover, qGreen(pixel) + cover, qBlue(pixel) + cover, 255);
            }
        }
    }
}

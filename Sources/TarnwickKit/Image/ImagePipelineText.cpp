/*
 * Draws the text of a mark into a transparent image of the mark's box, one image pixel per source
 * pixel, which drawMark then scales onto the canvas. Font, wrapping and paragraphs come from
 * MarkTextLayout, whose height function measures with the same settings. An unusable box or font
 * size gives no image, while empty text gives a transparent one.
 */
#include "Image/ImagePipeline.h"

#include "Image/MarkTextLayout.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int largestTextSide = 16'000;
constexpr qint64 largestTextPixels = 80'000'000;

int textSide(double length) {
    return int(std::clamp(std::ceil(length), 1.0, double(largestTextSide)));
}

}  // namespace

std::optional<QImage> ImagePipeline::textImage(const Mark& mark) {
    const QRectF box = mark.rect.normalized();
    if (!std::isfinite(box.width()) || !std::isfinite(box.height()) || !std::isfinite(box.x()) ||
        !std::isfinite(box.y())) {
        return std::nullopt;
    }
    const int width = textSide(box.width());
    const int height = textSide(box.height());
    // Both sides may pass their own limit and still be too much together: 16000 × 5000 is just
    // allowed, 16000 × 5001 is not. The product is taken in 64 bits.
    if (qint64(width) * height > largestTextPixels) {
        return std::nullopt;
    }
    const double size = mark.fontSize.value_or(Mark::defaultFontSize);
    if (!std::isfinite(size) || size <= 0) {
        return std::nullopt;
    }

    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        return std::nullopt;
    }
    // Has to happen before the layouts are made, since they measure the font at the image's
    // resolution.
    MarkTextLayout::useTextResolution(image);
    image.fill(Qt::transparent);

    const QString text = mark.text.value_or(QString());
    if (text.isEmpty()) {
        return image;
    }
    const QFont font = MarkTextLayout::font(size);
    const QTextOption option = MarkTextLayout::option();

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(markColor(mark));

    // Paragraph by paragraph from the top-left corner; the first line that
    // would reach below the box ends the text.
    double top = 0;
    for (const QString& paragraph : MarkTextLayout::paragraphs(text)) {
        QTextLayout layout(paragraph, font, &image);
        layout.setTextOption(option);
        layout.beginLayout();
        int fitting = 0;
        bool full = false;
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) {
                break;
            }
            line.setLineWidth(width);
            // In a box 50 high with lines of 20, the lines at 0 and 20 fit; a third would end at
            // 60, so it ends the text.
            if (top + line.height() > height) {
                full = true;
                break;
            }
            line.setPosition(QPointF(0, top));
            top += line.height();
            ++fitting;
        }
        layout.endLayout();
        // The line that did not fit is still part of the layout, so drawing stops at the counted
        // ones.
        for (int index = 0; index < fitting; ++index) {
            layout.lineAt(index).draw(&painter, QPointF(0, 0));
        }
        if (full) {
            break;
        }
    }
    painter.end();
    return image;
}

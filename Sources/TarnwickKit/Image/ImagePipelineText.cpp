#include "Image/ImagePipeline.h"

#include <QFont>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <cmath>
#include <vector>

namespace {

constexpr int largestTextSide = 16'000;
constexpr qint64 largestTextPixels = 80'000'000;
// 72 dots per inch, so that one point of the font is one pixel of the box.
constexpr int dotsPerMeterAt72 = 2835;

int textSide(double length) {
    return int(std::clamp(std::ceil(length), 1.0, double(largestTextSide)));
}

// A face that has the Chinese, Japanese and Korean glyphs the interface
// texts and users' notes need; fontconfig falls back for anything else.
QFont textFont(double size) {
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK"),
                      QStringLiteral("Noto Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(size);
    return font;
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
    image.setDotsPerMeterX(dotsPerMeterAt72);
    image.setDotsPerMeterY(dotsPerMeterAt72);
    image.fill(Qt::transparent);

    const QString text = mark.text.value_or(QString());
    if (text.isEmpty()) {
        return image;
    }
    const QFont font = textFont(size);

    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(markColor(mark));

    // Paragraph by paragraph from the top-left corner; the first line that
    // would reach below the box ends the text.
    double top = 0;
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString& paragraph : normalized.split(QLatin1Char('\n'))) {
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
            if (top + line.height() > height) {
                full = true;
                break;
            }
            line.setPosition(QPointF(0, top));
            top += line.height();
            ++fitting;
        }
        layout.endLayout();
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

/*
 * Supplies the font, wrapping, paragraph splitting and resolution for the text of marks, and
 * measures how high a text becomes with them. Measuring repeats the line breaking of the drawing
 * code without painting, so a change to the layout on one side has to be made on the other too.
 */
#include "Image/MarkTextLayout.h"

#include <QImage>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// 72 dots per inch, so that one point of the font is one pixel of the box.
constexpr int dotsPerMeterAt72 = 2835;
// Must equal the side limit used when the text is drawn, or very wide boxes would wrap differently
// there.
constexpr double largestSide = 16'000;

// A face that has the Chinese, Japanese and Korean glyphs the interface
// texts and users' notes need; fontconfig falls back for anything else.
QFont face() {
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK"),
                      QStringLiteral("Noto Sans")});
    font.setStyleHint(QFont::SansSerif);
    return font;
}

}  // namespace

namespace MarkTextLayout {

QFont font(double pointSize) {
    QFont font = face();
    font.setPointSizeF(pointSize);
    return font;
}

QFont fontInPixels(double pixels) {
    QFont font = face();
    // QFont takes only pixel sizes above zero, so 0.4 becomes 1.
    font.setPixelSize(std::max(1, int(std::lround(pixels))));
    return font;
}

QTextOption option() {
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

QStringList paragraphs(const QString& text) {
    QString normalized = text;
    // The pair has to be replaced first: otherwise the \r of "a\r\nb" would become a second break
    // and add an empty paragraph.
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return normalized.split(QLatin1Char('\n'));
}

void useTextResolution(QImage& image) {
    image.setDotsPerMeterX(dotsPerMeterAt72);
    image.setDotsPerMeterY(dotsPerMeterAt72);
}

double height(const QString& text, double pointSize, double width) {
    if (text.isEmpty() || !std::isfinite(pointSize) || pointSize <= 0 || !std::isfinite(width)) {
        return 0;
    }
    // Nothing is painted on this single pixel; it only lends the layout its resolution.
    QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
    useTextResolution(device);
    const QFont face = font(pointSize);
    // Rounded up and clamped just like the width of the drawn image, so that lines break at the
    // same places.
    const double lineWidth = std::clamp(std::ceil(width), 1.0, largestSide);
    double total = 0;
    for (const QString& paragraph : paragraphs(text)) {
        QTextLayout layout(paragraph, face, &device);
        layout.setTextOption(option());
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(lineWidth);
            total += line.height();
        }
        layout.endLayout();
    }
    return total;
}

}  // namespace MarkTextLayout

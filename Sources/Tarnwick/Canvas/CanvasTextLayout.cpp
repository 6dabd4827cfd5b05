/*
 * Measures how tall a text becomes once wrapped, by laying out each paragraph with Qt at 72 dots
 * per inch and adding up the line heights. font() and height() share one family list but size it
 * differently, in whole pixels for the screen and in points for measuring.
 */
#include "Canvas/CanvasTextLayout.h"

#include <QImage>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace {

// As the exporter's text bitmap: 72 dots per inch, so one point is one pixel.
constexpr int dotsPerMeterAt72 = 2835;
constexpr double largestSide = 16'000;

// A pixel size must be a positive whole number, so 0.4 becomes 1; the point size keeps its
// fraction.
QFont faceAt(double size, bool inPixels)
{
    QFont face;
    face.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK"), QStringLiteral("Noto Sans")});
    face.setStyleHint(QFont::SansSerif);
    if (inPixels)
        face.setPixelSize(std::max(1, int(std::lround(size))));
    else
        face.setPointSizeF(size);
    return face;
}

}  // namespace

namespace CanvasTextLayout {

QFont font(double pixels)
{
    return faceAt(pixels, true);
}

double height(const QString& text, double fontSize, double width)
{
    if (text.isEmpty() || !std::isfinite(fontSize) || fontSize <= 0 || !std::isfinite(width))
        return 0;
    // Never drawn on; it only gives the layout its resolution, so the result does not depend on
    // the screen.
    QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
    device.setDotsPerMeterX(dotsPerMeterAt72);
    device.setDotsPerMeterY(dotsPerMeterAt72);
    const QFont face = faceAt(fontSize, false);
    // Rounded up and bounded: 99.2 becomes 100, and zero or a negative width becomes 1.
    const double lineWidth = std::clamp(std::ceil(width), 1.0, largestSide);

    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QString normalized = text;
    // The pair goes first, or each "\r\n" would turn into two breaks and add an empty paragraph.
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    double total = 0;
    for (const QString& paragraph : normalized.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, face, &device);
        layout.setTextOption(option);
        layout.beginLayout();
        // An empty paragraph still yields one line, so blank lines count towards the height.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(lineWidth);
            total += line.height();
        }
        layout.endLayout();
    }
    return total;
}

}  // namespace CanvasTextLayout

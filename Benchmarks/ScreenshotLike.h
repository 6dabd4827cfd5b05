/*
 * Draws a synthetic desktop picture whose layout scales with the width, using one seeded generator
 * for text, icons and then photo grain, so adding or removing a draw changes every random value
 * after it.
 */
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <random>

// Something like a desktop screenshot: flat panels, lines of text, icons and
// one photo-like area that does not compress well.
inline QImage screenshotLike(int width, int height, unsigned seed) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(246, 246, 248));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Measures below are in pixels of a 3840-wide page: at width 1920 the unit is 0.5 and the
    // 56-pixel top bar becomes 28. Height does not scale them; a taller image gets more text rows.
    const double unit = width / 3840.0;
    painter.fillRect(QRectF(0, 0, width, 56 * unit), QColor(222, 224, 230));
    painter.fillRect(QRectF(0, 56 * unit, 520 * unit, height), QColor(236, 238, 242));
    QFont font;
    // At width 1280, 22 units come to 7 after truncation, so the floor of 8 applies.
    font.setPixelSize(std::max(8, int(22 * unit)));
    painter.setFont(font);
    std::mt19937 random(seed);
    for (double y = 120 * unit; y < height - 40 * unit; y += 38 * unit) {
        painter.setPen(QColor(40 + int(random() % 60), 40, 50));
        painter.drawText(QPointF(40 * unit, y), QStringLiteral("Sidebar item %1").arg(int(y)));
        painter.drawText(QPointF(600 * unit, y),
                         QStringLiteral("The quick brown fox jumps over the lazy dog, line %1, 中文内容 %2")
                             .arg(int(y))
                             .arg(random() % 1000));
    }
    for (int i = 0; i < 40; ++i) {
        painter.setBrush(QColor::fromHsv(int(random() % 360), 160, 220));
        painter.setPen(Qt::NoPen);
        // Ten icons a row: i = 23 falls in column 3, row 2, at (184, 166) units.
        painter.drawRoundedRect(QRectF((40 + (i % 10) * 48) * unit, (70 + (i / 10) * 48) * unit, 36 * unit, 36 * unit),
                                8 * unit, 8 * unit);
    }
    // The photo: a gradient with grain.
    const QRect photo(int(2300 * unit), int(300 * unit), int(1300 * unit), int(900 * unit));
    QLinearGradient gradient(photo.topLeft(), photo.bottomRight());
    gradient.setColorAt(0, QColor(30, 90, 160));
    gradient.setColorAt(1, QColor(230, 170, 60));
    painter.fillRect(photo, gradient);
    // Painting ends before the scan lines are written directly.
    painter.end();
    for (int y = photo.top(); y <= photo.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = photo.left(); x <= photo.right(); ++x) {
            // One offset from -6 to 6 shared by all three channels, so the grain varies
            // brightness.
            const int grain = int(random() % 13) - 6;
            const QRgb p = line[x];
            // qRgb sets alpha to 255, where premultiplied and plain colours are equal, so the
            // value suits the image's format.
            line[x] = qRgb(std::clamp(qRed(p) + grain, 0, 255), std::clamp(qGreen(p) + grain, 0, 255),
                           std::clamp(qBlue(p) + grain, 0, 255));
        }
    }
    return image;
}

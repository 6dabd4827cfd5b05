/*
 * Draws the name as centred text in the theme's ink colour, in a frame six times as wide as high.
 */
#include "Home/VorWordmark.h"

#include "Theme/VorTheme.h"

#include <QPainter>

using namespace Qt::StringLiterals;

VorWordmark::VorWordmark(int width, QWidget* parent) : QWidget(parent) {
    setObjectName(u"vorWordmark"_s);
    setAccessibleName(u"Vorlane"_s);
    setFixedSize(width, width / 6);
}

void VorWordmark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QString name = u"Vorlane"_s;
    QFont font = VorTheme::LabelFont {height(), QFont::Bold}.font();
    // The largest type whose name fills four fifths of the frame, as the artwork does.
    while (font.pixelSize() > 8 && QFontMetricsF(font).horizontalAdvance(name) > width() * 0.8) {
        // Starts from the frame's height and shrinks by one pixel at a time; at 8 it stops, even
        // if the name is still too wide. A width of 240 leaves 192 for the name.
        font.setPixelSize(font.pixelSize() - 1);
    }
    painter.setFont(font);
    painter.setPen(VorTheme::ink.resolved(palette()));
    painter.drawText(rect(), Qt::AlignCenter, name);
}

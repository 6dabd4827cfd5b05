#include "Home/VorWordmark.h"

#include "Theme/VorTheme.h"

#include <QPainter>

using namespace Qt::StringLiterals;

VorWordmark::VorWordmark(int width, QWidget* parent) : QWidget(parent) {
    setObjectName(u"vorWordmark"_s);
    setAccessibleName(u"Vorlane"_s);
    setFixedSize(width, width / 4);
}

void VorWordmark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QString name = u"Vorlane"_s;
    QFont font = VorTheme::LabelFont {height(), QFont::Bold}.font();
    font.setLetterSpacing(QFont::PercentageSpacing, 96);
    // The largest type whose name fits the frame.
    while (font.pixelSize() > 8 && QFontMetricsF(font).horizontalAdvance(name) > width()) {
        font.setPixelSize(font.pixelSize() - 1);
    }
    painter.setFont(font);
    painter.setPen(VorTheme::ink.resolved(palette()));
    painter.drawText(rect(), Qt::AlignCenter, name);
}

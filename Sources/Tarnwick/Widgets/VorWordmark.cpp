#include "Widgets/VorWordmark.h"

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
    // The largest type whose name fills four fifths of the frame's width
    // and whose letters stay within its height, as the artwork does.
    QFont font = VorTheme::LabelFont {height() * 2, QFont::Bold}.font();
    const auto fits = [&](const QFontMetricsF& metrics) {
        return metrics.horizontalAdvance(name) <= width() * 0.8 && metrics.tightBoundingRect(name).height() <= height();
    };
    while (font.pixelSize() > 8 && !fits(QFontMetricsF(font))) {
        font.setPixelSize(font.pixelSize() - 1);
    }
    painter.setFont(font);
    painter.setPen(VorTheme::ink.resolved(palette()));
    painter.drawText(rect(), Qt::AlignCenter, name);
}

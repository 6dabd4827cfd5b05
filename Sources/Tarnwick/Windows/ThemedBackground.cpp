/*
 * Covers the whole widget with the colour its palette calls for at that moment.
 */
#include "Windows/ThemedBackground.h"

#include <QPainter>

ThemedBackground::ThemedBackground(const VorTheme::AdaptiveColor& color, QWidget* parent)
    : QWidget(parent), color_(color) {}

void ThemedBackground::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), color_.resolved(palette()));
}

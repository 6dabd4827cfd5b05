/*
 * Fetches the pixmap at each paint for the current palette and pixel ratio, so it follows a change
 * of appearance or screen.
 */
#include "Windows/SymbolView.h"

#include "Widgets/SymbolIcon.h"

#include <QPainter>

SymbolView::SymbolView(const QString& symbol, const VorTheme::AdaptiveColor& color, int side, QWidget* parent)
    : QWidget(parent), symbol_(symbol), color_(color) {
    setFixedSize(side, side);
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(rect(), SymbolIcon::pixmap(symbol_, width(), color_.resolved(palette()), devicePixelRatioF()));
}

/*
 * Draws a warning triangle in a square widget and gives the same reason text to the tooltip and
 * the accessible name.
 */
#include "Cards/WarningMark.h"

#include "Widgets/SymbolIcon.h"

#include <QPainter>

namespace {

const QColor systemOrange(0xFF, 0x95, 0x00);

}  // namespace

WarningMark::WarningMark(int side, QWidget* parent)
    : QWidget(parent) {
    setFixedSize(side, side);
}

void WarningMark::setReason(const QString& reason) {
    setToolTip(reason);
    setAccessibleName(reason);
}

void WarningMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Fetched at the screen's pixel ratio, so it is sharp on scaled displays.
    painter.drawPixmap(0, 0,
                       SymbolIcon::pixmap(QStringLiteral("exclamationmark.triangle.fill"), width(), systemOrange,
                                          devicePixelRatioF()));
}

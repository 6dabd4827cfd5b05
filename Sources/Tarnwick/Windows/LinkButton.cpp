/*
 * Sizes a button to its text and paints just that text, so the area that takes clicks is no larger
 * than the words. The size hint and the painting must use the same font, or the text would be cut
 * off.
 */
#include "Windows/LinkButton.h"

#include <QPainter>

LinkButton::LinkButton(const QString& text, int pixelSize, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setFont(VorTheme::LabelFont {pixelSize, QFont::Normal}.font());
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize LinkButton::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()), metrics.height()};
}

void LinkButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor color = (isEnabled() ? VorTheme::accent : VorTheme::secondary).resolved(palette());
    if (isDown()) {
        // A factor of 130 darkens the colour while the button is pressed.
        color = color.darker(130);
    }
    painter.setPen(color);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

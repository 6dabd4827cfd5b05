#include "Widgets/FlatButton.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

FlatButton::FlatButton(const QString& text, const VorTheme::FlatButtonStyle& style, QWidget* parent)
    : QAbstractButton(parent)
    , style_(style) {
    setText(text);
    setFocusPolicy(Qt::NoFocus);
    setFont(look().font.font());
    setFixedHeight(int(std::ceil(style_.height)));
}

VorTheme::ButtonLook FlatButton::look() const {
    return style_.look({isEnabled(), isDown(), hovered_ && isEnabled()});
}

QSize FlatButton::sizeHint() const {
    const VorTheme::ButtonLook current = look();
    const qreal width = current.width.value_or(QFontMetricsF(current.font.font()).horizontalAdvance(text())
                                               + current.padding.left() + current.padding.right());
    return {int(std::ceil(width)), int(std::ceil(current.height.value_or(style_.height)))};
}

bool FlatButton::hitButton(const QPoint& position) const {
    const qreal radius = height() / 2.0;
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(rect()), radius, radius);
    return capsule.contains(QPointF(position) + QPointF(0.5, 0.5));
}

void FlatButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void FlatButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void FlatButton::paintEvent(QPaintEvent*) {
    const VorTheme::ButtonLook current = look();
    const QPalette& colours = palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(current.opacity);
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = capsule.height() / 2;
    painter.setPen(current.rimWidth > 0 ? QPen(current.rim.resolved(colours), current.rimWidth) : QPen(Qt::NoPen));
    painter.setBrush(current.fill.resolved(colours));
    painter.drawRoundedRect(capsule, radius, radius);
    painter.setPen(current.foreground.resolved(colours));
    painter.setFont(current.font.font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

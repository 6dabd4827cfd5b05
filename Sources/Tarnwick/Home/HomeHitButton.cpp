/*
 * Gives a button its clicks, hover and focus without any drawing, and reports each change of state
 * by signal so that another object can paint it. Press and release share one signal without a
 * value, so a listener has to ask the button for its state.
 */
#include "Home/HomeHitButton.h"

#include <QEnterEvent>

#include <algorithm>

HomeHitButton::HomeHitButton(bool round, QWidget* parent) : QAbstractButton(parent), round_(round) {
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_NoSystemBackground);
    connect(this, &QAbstractButton::pressed, this, &HomeHitButton::pressedChanged);
    connect(this, &QAbstractButton::released, this, &HomeHitButton::pressedChanged);
}

void HomeHitButton::paintEvent(QPaintEvent*) {}

// Measures from the middle of the pixel, hence the half. In a 52 × 52 round button, (0, 26) is
// inside the radius of 26 and (0, 0) is not.
bool HomeHitButton::hitButton(const QPoint& position) const {
    if (!round_) {
        return rect().contains(position);
    }
    const QPointF offset = QPointF(position) + QPointF(0.5, 0.5) - QRectF(rect()).center();
    const qreal radius = std::min(width(), height()) / 2.0;
    return offset.x() * offset.x() + offset.y() * offset.y() <= radius * radius;
}

void HomeHitButton::enterEvent(QEnterEvent* event) {
    setHovered(true);
    QAbstractButton::enterEvent(event);
}

void HomeHitButton::leaveEvent(QEvent* event) {
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

void HomeHitButton::focusInEvent(QFocusEvent* event) {
    QAbstractButton::focusInEvent(event);
    emit focusChanged(true);
}

void HomeHitButton::focusOutEvent(QFocusEvent* event) {
    QAbstractButton::focusOutEvent(event);
    emit focusChanged(false);
}

// Stored before the signal goes out, so a slot calling hovered() sees the new value; repeats stay
// silent.
void HomeHitButton::setHovered(bool value) {
    if (hovered_ != value) {
        hovered_ = value;
        emit hoverChanged(value);
    }
}

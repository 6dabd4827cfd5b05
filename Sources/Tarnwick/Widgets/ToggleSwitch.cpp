/*
 * Draws the switch from the button's checked state and turns a click into a request.
 * QAbstractButton calls nextCheckState on a click; the override emits the opposite value and
 * leaves the state alone, so the picture moves only when setChecked is called.
 */
#include "Widgets/ToggleSwitch.h"

#include "Theme/VorTheme.h"
#include "Widgets/KeyboardFocusRing.h"

#include <QPainter>

ToggleSwitch::ToggleSwitch(const QString& accessibleName, QWidget* parent)
    : QAbstractButton(parent),
      focusRing_(new KeyboardFocusRing(this)) {
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(accessibleName);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const {
    return {32, 18};
}

void ToggleSwitch::nextCheckState() {
    // The owner answers with setChecked once the change it asked for is made.
    emit flipped(!isChecked());
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        painter.setOpacity(0.45);
    }
    const QPalette& colours = palette();
    // The inset of 1 leaves room for the focus ring: half of its 1.5 wide pen falls outside the
    // track.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;
    painter.setPen(focusRing_->shows() ? QPen(VorTheme::accent.withOpacity(0.6).resolved(colours), 1.5) : QPen(Qt::NoPen));
    painter.setBrush(isChecked() ? VorTheme::accent.resolved(colours) : VorTheme::ink.withOpacity(0.16).resolved(colours));
    painter.drawRoundedRect(track, radius, radius);
    const qreal knob = track.height() - 4;
    // At 32 by 18 the track runs from 1 to 31 and the knob is 12 wide, so x is 3 when off and 17
    // when on.
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(VorTheme::white.resolved(colours));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

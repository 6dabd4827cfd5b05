/*
 * A button painted by hand: look() turns the style and the enabled, pressed and hover state into
 * font, colours and sizes, and both sizeHint() and paintEvent() draw on it. The enter and leave
 * events keep hovered_ current, while a helper object watches the focus and says when its ring
 * shows. Clicks are tested against the same capsule shape that is painted.
 */
#include "Widgets/FlatButton.h"

#include "Widgets/KeyboardFocusRing.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

FlatButton::FlatButton(const QString& text, const VorTheme::FlatButtonStyle& style, QWidget* parent)
    : QAbstractButton(parent)
    , style_(style)
    , focusRing_(new KeyboardFocusRing(this)) {
    setText(text);
    // A click leaves the focus where it was and Tab passes the button by, unless its owner sets
    // another policy.
    setFocusPolicy(Qt::NoFocus);
    setFont(look().font.font());
    setFixedHeight(int(std::ceil(style_.height)));
}

void FlatButton::setFlatStyle(const VorTheme::FlatButtonStyle& style) {
    // Fields are compared one by one, so a field added to the style must be added here, or a
    // change in it alone is dropped.
    if (style.selected == style_.selected && style.prominent == style_.prominent && style.icon == style_.icon &&
        style.height == style_.height && style.outlinedSelection == style_.outlinedSelection &&
        style.fillsWidth == style_.fillsWidth) {
        return;
    }
    style_ = style;
    setFixedHeight(int(std::ceil(style_.height)));
    updateGeometry();
    update();
}

VorTheme::ButtonLook FlatButton::look() const {
    // hovered_ follows the pointer alone; the mask keeps a disabled button from looking hovered.
    return style_.look({isEnabled(), isDown(), hovered_ && isEnabled()});
}

bool FlatButton::showsFocusRing() const {
    return focusRing_->shows();
}

QSize FlatButton::sizeHint() const {
    const VorTheme::ButtonLook current = look();
    // A width given by the look wins over the measured text plus padding.
    const qreal width = current.width.value_or(QFontMetricsF(current.font.font()).horizontalAdvance(text())
                                               + current.padding.left() + current.padding.right());
    return {int(std::ceil(width)), int(std::ceil(current.height.value_or(style_.height)))};
}

bool FlatButton::hitButton(const QPoint& position) const {
    const qreal radius = height() / 2.0;
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(rect()), radius, radius);
    // The half pixel tests the centre of the pixel. In a button 28 high, pixel (0, 0) lies about
    // 19 from the centre of the end's arc, whose radius is 14, so it misses.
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
    // Half a pixel inwards leaves room for a rim 1 wide, which would otherwise be clipped at the
    // widget's edge.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = capsule.height() / 2;
    painter.setPen(current.rimWidth > 0 ? QPen(current.rim.resolved(colours), current.rimWidth) : QPen(Qt::NoPen));
    painter.setBrush(current.fill.resolved(colours));
    painter.drawRoundedRect(capsule, radius, radius);
    if (showsFocusRing()) {
        // Only buttons that take the keyboard focus ever show where it is.
        painter.setPen(QPen(VorTheme::accent.withOpacity(0.6).resolved(colours), 1.5));
        painter.setBrush(Qt::NoBrush);
        // The inset is half the pen's width of 1.5, so the ring's outer edge meets the capsule's
        // outline; the radius shrinks with it to keep the curves parallel.
        painter.drawRoundedRect(capsule.adjusted(0.75, 0.75, -0.75, -0.75), radius - 0.75, radius - 0.75);
    }
    painter.setPen(current.foreground.resolved(colours));
    painter.setFont(current.font.font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

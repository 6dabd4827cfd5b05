/*
 * A round button painted by hand: style, button state and the transparency setting give a look,
 * from which paintEvent() draws the disc, a rim if there is one, and the symbol on top. The
 * setters store their value and ask for a repaint; setStyle() also fixes the widget's size, which
 * the constructor leaves open.
 */
#include "Widgets/IconButton.h"

#include "Widgets/SymbolIcon.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

IconButton::IconButton(QWidget* parent)
    : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
}

void IconButton::setSymbol(const QString& symbol) {
    if (symbol != symbol_) {
        symbol_ = symbol;
        update();
    }
}

void IconButton::setStyle(const VorTheme::IconStyle& style) {
    style_ = style;
    setFixedSize(sizeHint());
    update();
}

void IconButton::setReduceTransparency(bool value) {
    reduceTransparency_ = value;
    update();
}

QSize IconButton::sizeHint() const {
    // Rounded up so that a fractional size is not clipped: 27.5 gives 28.
    const int side = int(std::ceil(style_.size));
    return {side, side};
}

bool IconButton::hitButton(const QPoint& position) const {
    const QPointF centre = QRectF(rect()).center();
    const qreal radius = std::min(width(), height()) / 2.0;
    const QPointF offset = QPointF(position) + QPointF(0.5, 0.5) - centre;
    // Squares are compared, so no root is needed. In a button of 28 the limit is 196: pixel (0,
    // 14) is off by (-13.5, 0.5), which gives 182.5 and hits, while the corner (0, 0) gives 364.5
    // and misses.
    return offset.x() * offset.x() + offset.y() * offset.y() <= radius * radius;
}

void IconButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void IconButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void IconButton::paintEvent(QPaintEvent*) {
    const VorTheme::ButtonLook look =
        style_.look({isEnabled(), isDown(), hovered_ && isEnabled()}, reduceTransparency_);
    const QPalette& colours = palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(look.opacity);

    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(VorTheme::brightened(look.fill.resolved(colours), look.brightness));
    painter.drawEllipse(circle);
    if (look.rimWidth > 0) {
        // A pen straddles its path, so moving in by half its width keeps the whole rim within the
        // disc.
        const qreal inset = look.rimWidth / 2;
        painter.setPen(QPen(look.rim.resolved(colours), look.rimWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle.adjusted(inset, inset, -inset, -inset));
    }

    // The look's font sets the symbol's size too: a pixel size of 13 gives a side of 14.
    const int side = look.font.pixelSize + 1;
    const QPixmap icon = SymbolIcon::pixmap(symbol_, side, VorTheme::brightened(look.foreground.resolved(colours), look.brightness),
                                            devicePixelRatioF());
    if (!icon.isNull()) {
        // Centred by the side asked for, in logical pixels, rather than by the pixmap's own width,
        // which may count device pixels.
        const QPointF origin = QRectF(rect()).center() - QPointF(side / 2.0, side / 2.0);
        painter.drawPixmap(origin, icon);
    }
}

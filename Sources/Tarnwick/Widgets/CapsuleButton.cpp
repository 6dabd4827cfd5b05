/*
 * Measures, paints and hit-tests a capsule button whose appearance comes from a subclass's look().
 * Size hint and painting both go through currentLook(), so they follow the same enabled, pressed
 * and hovered state. They also compute the content width by the same rule, symbol, gap, then text,
 * and must be changed together or the content no longer fits the hinted size. Subclasses can
 * replace the symbol through showsSymbol(), symbolSide() and paintSymbol().
 */
#include "Widgets/CapsuleButton.h"

#include "Widgets/SymbolIcon.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Applied only when a symbol and a text are both present.
constexpr qreal symbolSpacing = 6;

}  // namespace

QPainterPath CapsuleButton::capsule(const QRectF& rect) {
    QPainterPath path;
    const qreal radius = std::min(rect.width(), rect.height()) / 2;
    // A 60 by 24 rectangle gets radius 12; a square one becomes a circle.
    path.addRoundedRect(rect, radius, radius);
    return path;
}

CapsuleButton::CapsuleButton(QWidget* parent)
    : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// A symbol can add to or take from the ideal width, so the layout is told as well as the painting;
// setting the same symbol again costs nothing.
void CapsuleButton::setSymbol(const QString& symbol) {
    if (symbol != symbol_) {
        symbol_ = symbol;
        updateGeometry();
        update();
    }
}

qreal CapsuleButton::symbolSide(const VorTheme::ButtonLook& look) const {
    return look.font.pixelSize + 1;
}

// Hovering is masked here while the button is disabled, so look() never sees a button both
// disabled and hovered.
VorTheme::ButtonLook CapsuleButton::currentLook() const {
    return look({isEnabled(), isDown(), hovered_ && isEnabled()});
}

// A fixed width or height in the look replaces content and padding together. Otherwise, with a 13
// pixel font, a text 40 wide and padding of 14 a side, the default symbol takes 14 and the width
// is 14 + 14 + 6 + 40 + 14 = 88. Fractions round up so nothing is cut.
QSize CapsuleButton::sizeHint() const {
    const VorTheme::ButtonLook look = currentLook();
    const QFontMetricsF metrics(look.font.font());
    const qreal side = showsSymbol() ? symbolSide(look) : 0;
    const qreal textWidth = text().isEmpty() ? 0 : metrics.horizontalAdvance(text());
    const qreal contentWidth = side + (side > 0 && textWidth > 0 ? symbolSpacing : 0) + textWidth;
    const qreal contentHeight = std::max(side, metrics.height());
    const qreal width = look.width.value_or(look.padding.left() + contentWidth + look.padding.right());
    const qreal height = look.height.value_or(look.padding.top() + contentHeight + look.padding.bottom());
    return {int(std::ceil(width)), int(std::ceil(height))};
}

// The half pixel moves the test to the pixel's centre, so all four rounded ends are treated alike.
bool CapsuleButton::hitButton(const QPoint& position) const {
    return capsule(QRectF(rect())).contains(QPointF(position) + QPointF(0.5, 0.5));
}

void CapsuleButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CapsuleButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CapsuleButton::changeEvent(QEvent* event) {
    // A new text or font changes the ideal size.
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
    }
    QAbstractButton::changeEvent(event);
}

void CapsuleButton::paintSymbol(QPainter& painter, const QRectF& square, const QColor& color) {
    const QPixmap icon = SymbolIcon::pixmap(symbol_, int(square.width()), color, devicePixelRatioF());
    if (!icon.isNull()) {
        // With no pixmap nothing is drawn, but the square keeps its place, since showsSymbol() has
        // already reserved it.
        painter.drawPixmap(square.topLeft(), icon);
    }
}

void CapsuleButton::paintEvent(QPaintEvent*) {
    const VorTheme::ButtonLook look = currentLook();
    const QPalette& colours = palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(look.opacity);

    // Half a pixel is left on each side for the smoothed edge of the curve.
    const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(VorTheme::brightened(look.fill.resolved(colours), look.brightness));
    painter.drawPath(capsule(face));
    if (look.rimWidth > 0) {
        // A pen is centred on its path, so moving the path in by half the rim's width puts the
        // stroke's outer edge on the face's edge.
        const qreal inset = look.rimWidth / 2;
        painter.setPen(QPen(look.rim.resolved(colours), look.rimWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(capsule(face.adjusted(inset, inset, -inset, -inset)));
    }

    // The same brightness shift as the fill, so symbol and text change with the face when it is
    // pressed or hovered.
    const QColor foreground = VorTheme::brightened(look.foreground.resolved(colours), look.brightness);
    const QFont font = look.font.font();
    const qreal textWidth = text().isEmpty() ? 0 : QFontMetricsF(font).horizontalAdvance(text());
    const int side = showsSymbol() ? int(symbolSide(look)) : 0;
    const qreal contentWidth = side + (side > 0 && textWidth > 0 ? symbolSpacing : 0) + textWidth;
    // Centres symbol and text as one block; if a fixed width is narrower than the content, x goes
    // negative and the excess is shared by both sides.
    qreal x = (width() - contentWidth) / 2;
    if (side > 0) {
        paintSymbol(painter, QRectF(x, (height() - side) / 2.0, side, side), foreground);
        x += side + (textWidth > 0 ? symbolSpacing : 0);
    }
    if (textWidth > 0) {
        painter.setFont(font);
        painter.setPen(foreground);
        // The extra pixel of width keeps rounding of the measured advance from clipping the last
        // letter.
        painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
}

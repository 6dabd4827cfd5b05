/*
 * A text button with two modes, chosen by wrapping_: one line of fixed size, or text that wraps
 * and has its height worked out from its width. textFlags() serves both measuring and painting, so
 * the height asked for fits the lines drawn.
 */
#include "Widgets/LinkButton.h"

#include "Theme/VorTheme.h"
#include "Widgets/KeyboardFocusRing.h"

#include <QPainter>

#include <algorithm>

LinkButton::LinkButton(const QString& text, int pixelSize, QWidget* parent)
    : QAbstractButton(parent),
      focusRing_(new KeyboardFocusRing(this)) {
    setText(text);
    setAccessibleName(text);
    setFont(VorTheme::LabelFont {pixelSize, QFont::Normal}.font());
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the link, but a click does not take the focus.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void LinkButton::setWrapping(bool wrapping) {
    wrapping_ = wrapping;
    QSizePolicy policy = wrapping ? QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred)
                                  : QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Without this flag a layout would not ask heightForWidth(), and wrapped lines could be cut
    // off.
    policy.setHeightForWidth(wrapping);
    setSizePolicy(policy);
    updateGeometry();
}

int LinkButton::textFlags() const {
    return wrapping_ ? int(Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap) : int(Qt::AlignCenter);
}

QSize LinkButton::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 1, metrics.height()};
}

QSize LinkButton::minimumSizeHint() const {
    // Zero width lets a layout make a wrapping link narrower than its single line.
    return wrapping_ ? QSize(0, QFontMetrics(font()).height()) : sizeHint();
}

int LinkButton::heightForWidth(int width) const {
    if (!wrapping_) {
        return sizeHint().height();
    }
    // The great height leaves the width as the only limit on the text; a width of zero or less is
    // measured as 1.
    return QFontMetrics(font()).boundingRect(QRect(0, 0, std::max(width, 1), 100000), textFlags(), text()).height();
}

void LinkButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor color = (isEnabled() ? VorTheme::accent : VorTheme::secondary).resolved(palette());
    if (isDown()) {
        color = color.darker(130);
    }
    painter.setPen(color);
    painter.setFont(font());
    QRect bounds;
    painter.drawText(rect(), textFlags(), text(), &bounds);
    if (focusRing_->shows()) {
        painter.setPen(QPen(VorTheme::accent.withOpacity(0.6).resolved(palette()), 1, Qt::DotLine));
        // The outline follows the painted text, not the widget, and is clipped to stay visible.
        // drawRect() covers one pixel more than the rectangle's size, hence the -1 at the right
        // and bottom.
        painter.drawRect(bounds.adjusted(-2, -1, 1, 0).intersected(rect().adjusted(0, 0, -1, -1)));
    }
}

/*
 * Draws a text button whose height follows its width. The size policy set in the constructor makes
 * a layout ask heightForWidth() for the height, and measuring and painting use the same font and
 * text flags, so both break lines at the same places.
 */
#include "Settings/HelpLink.h"

#include "Theme/VorTheme.h"

#include <QPainter>

namespace {

constexpr int textFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

}  // namespace

HelpLink::HelpLink(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setAccessibleName(text);
    setFont(VorTheme::LabelFont {12, QFont::Normal}.font());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize HelpLink::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 1, metrics.height()};
}

QSize HelpLink::minimumSizeHint() const {
    return {0, QFontMetrics(font()).height()};
}

int HelpLink::heightForWidth(int width) const {
    // The height of 100000 leaves only the width to limit the text, and a width of zero or less is
    // measured as 1.
    return QFontMetrics(font()).boundingRect(QRect(0, 0, std::max(width, 1), 100000), textFlags, text()).height();
}

void HelpLink::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor color = VorTheme::accent.resolved(palette());
    if (isDown()) {
        color = color.darker(130);
    }
    painter.setPen(color);
    painter.setFont(font());
    // drawText() fills this with the area the wrapped text took, so the focus outline follows the
    // text rather than the whole widget.
    QRect bounds;
    painter.drawText(rect(), textFlags, text(), &bounds);
    if (hasFocus()) {
        painter.setPen(QPen(VorTheme::accent.withOpacity(0.6).resolved(palette()), 1, Qt::DotLine));
        painter.drawRect(bounds.adjusted(-2, -1, 1, 0));
    }
}

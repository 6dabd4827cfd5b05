#include "Home/ThemedLabel.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>

ThemedLabel::ThemedLabel(const QString& text, const VorTheme::LabelFont& font, const VorTheme::AdaptiveColor& color,
                         QWidget* parent)
    : QLabel(text, parent), color_(color) {
    setFont(font.font());
    setTextFormat(Qt::PlainText);
}

void ThemedLabel::setColor(const VorTheme::AdaptiveColor& color) {
    if (color_ != color) {
        color_ = color;
        update();
    }
}

void ThemedLabel::setElideMode(Qt::TextElideMode mode) {
    elide_ = mode;
    updateGeometry();
    update();
}

QString ThemedLabel::shownText() const {
    if (elide_ == Qt::ElideNone) {
        return text();
    }
    return fontMetrics().elidedText(text(), elide_, contentsRect().width());
}

void ThemedLabel::setOneLineHint(bool on) {
    oneLineHint_ = on;
    updateGeometry();
}

QSize ThemedLabel::sizeHint() const {
    if (!oneLineHint_ || !wordWrap()) {
        return QLabel::sizeHint();
    }
    // QLabel's own guess for wrapping text is a fraction of 80 characters,
    // which breaks a short title long before its row runs out. Measured as
    // QLabel measures when it wraps, so that this width holds one line.
    const QRect unbounded(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const int measured =
        QFontMetrics(font()).boundingRect(unbounded, int(alignment()) | Qt::TextWordWrap, text()).width();
    const int exact = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text())));
    const QMargins margins = contentsMargins();
    const int width = std::max(measured, exact) + margins.left() + margins.right() + 2 * margin();
    return {width, heightForWidth(width)};
}

QSize ThemedLabel::minimumSizeHint() const {
    if (elide_ == Qt::ElideNone) {
        return QLabel::minimumSizeHint();
    }
    // Shortened, it can shrink down to its ellipsis.
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")), QLabel::minimumSizeHint().height()};
}

void ThemedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QPalette shown = palette();
    shown.setColor(QPalette::WindowText, color_.resolved(palette()));
    int flags = int(alignment());
    if (wordWrap()) {
        flags |= Qt::TextWordWrap;
    }
    style()->drawItemText(&painter, contentsRect(), flags, shown, isEnabled(), shownText(), QPalette::WindowText);
}

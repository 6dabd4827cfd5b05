#include "Home/ThemedLabel.h"

#include <QPainter>
#include <QStyle>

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

/*
 * Keeps the full text in text_ and works out the shortened form from the current width at each
 * paint. Selection is one flag for the whole text: the mouse, the keyboard and the context menu
 * set it, losing the focus clears it, and painting picks its colours by it. Copying reads text_,
 * so the clipboard also gets what the ellipsis hides.
 */
#include "Widgets/ElidedPathLabel.h"

#include "Localization/VorLocalization.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>

using namespace Qt::StringLiterals;

ElidedPathLabel::ElidedPathLabel(const VorTheme::LabelFont& font, const VorTheme::AdaptiveColor& color, QWidget* parent)
    : QWidget(parent), color_(color) {
    setFont(font.font());
    // Focus comes by click as well as by Tab; without it neither the copy keys nor the focus-out
    // that clears the selection would arrive.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::IBeamCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ElidedPathLabel::setText(const QString& text) {
    if (text_ == text) {
        return;
    }
    text_ = text;
    setAccessibleName(text);
    // The size hint depends on the text, so the layout has to hear of the change too.
    updateGeometry();
    update();
}

QString ElidedPathLabel::shownText() const {
    return fontMetrics().elidedText(text_, Qt::ElideMiddle, width());
}

void ElidedPathLabel::copy() const {
    QGuiApplication::clipboard()->setText(text_);
}

QSize ElidedPathLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text_) + 1, fontMetrics().height()};
}

QSize ElidedPathLabel::minimumSizeHint() const {
    // A layout may shrink the label to the ellipsis alone, however long the text is.
    return {fontMetrics().horizontalAdvance(u"…"_s), fontMetrics().height()};
}

void ElidedPathLabel::setSelected(bool value) {
    if (selected_ != value) {
        selected_ = value;
        update();
    }
}

void ElidedPathLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QString shown = shownText();
    if (selected_) {
        const int textWidth = fontMetrics().horizontalAdvance(shown);
        // The highlight ends with the painted text: 80 pixels of text in a label 200 wide fill 80.
        painter.fillRect(QRect(0, 0, std::min(textWidth, width()), height()), palette().color(QPalette::Highlight));
        painter.setPen(palette().color(QPalette::HighlightedText));
    } else {
        painter.setPen(color_.resolved(palette()));
    }
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

void ElidedPathLabel::mousePressEvent(QMouseEvent* event) {
    // Part of a shortened text cannot be meant: a click takes all of it.
    setSelected(true);
    QWidget::mousePressEvent(event);
}

void ElidedPathLabel::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        copy();
        // The event stays accepted; the base class would ignore it and so pass it to the parent.
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        setSelected(true);
        return;
    }
    QWidget::keyPressEvent(event);
}

void ElidedPathLabel::focusOutEvent(QFocusEvent* event) {
    // The context menu takes the focus as a popup, and the selection has to stay visible while it
    // is open.
    if (event->reason() != Qt::PopupFocusReason) {
        setSelected(false);
    }
    QWidget::focusOutEvent(event);
}

void ElidedPathLabel::contextMenuEvent(QContextMenuEvent* event) {
    setSelected(true);
    QMenu menu(this);
    menu.addAction(VorLocalization::text(u"复制"_s), this, &ElidedPathLabel::copy);
    menu.exec(event->globalPos());
}

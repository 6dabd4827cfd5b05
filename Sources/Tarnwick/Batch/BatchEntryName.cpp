/*
 * Paints one line of text that asks for its full width but accepts less; the elided form is worked
 * out from the present width at each paint, so a resize leaves no stale text behind.
 */
#include "Batch/BatchEntryName.h"

#include <QFontMetrics>
#include <QPainter>

BatchEntryName::BatchEntryName(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString BatchEntryName::shownText() const {
    return QFontMetrics(font()).elidedText(text_, Qt::ElideMiddle, width());
}

QSize BatchEntryName::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text_), metrics.height()};
}

// The zero width lets a layout squeeze the name to nothing, while one line's height stays.
QSize BatchEntryName::minimumSizeHint() const {
    return {0, QFontMetrics(font()).height()};
}

void BatchEntryName::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, shownText());
}

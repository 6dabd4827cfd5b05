/*
 * Turns a mouse drag on the grip into small steps for whoever set the move callback. A press
 * stores the pointer position, a move reports the distance from the stored position and replaces
 * it, and a release clears it. Moves without a stored position report nothing.
 */
#include "Canvas/TextMoveHandle.h"

#include "Localization/VorLocalization.h"
#include "Theme/VorTheme.h"

#include <QFont>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

TextMoveHandle::TextMoveHandle(QWidget* parent) : QWidget(parent)
{
    resize(handleWidth, handleHeight);
    setCursor(Qt::SizeAllCursor);
    setAccessibleName(VorLocalization::text(QStringLiteral("拖动文字")));
}

void TextMoveHandle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 5, 5);
    painter.fillPath(shape, VorTheme::controlAccent.resolved(palette()));
    QFont font = painter.font();
    font.setPixelSize(17);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(7, 2, width() - 7, height() - 2), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("✥"));
}

// Goes through global coordinates, because positions local to the handle would shift if it is
// itself moved during the drag. Without a parent there is no result, and no step is reported.
std::optional<QPointF> TextMoveHandle::inParent(const QMouseEvent& event) const
{
    if (!parentWidget())
        return std::nullopt;
    return QPointF(parentWidget()->mapFromGlobal(event.globalPosition()));
}

void TextMoveHandle::mousePressEvent(QMouseEvent* event)
{
    last_ = inParent(*event);
    event->accept();
}

void TextMoveHandle::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    const auto point = inParent(*event);
    if (!last_ || !point)
        return;
    const QPointF delta = *point - *last_;
    // Stored before the callback runs, so each step starts where the previous one ended: x
    // positions 10, 14 and 19 give steps of 4 and 5.
    last_ = point;
    if (move)
        move(delta);
}

void TextMoveHandle::mouseReleaseEvent(QMouseEvent* event)
{
    last_.reset();
    event->accept();
}

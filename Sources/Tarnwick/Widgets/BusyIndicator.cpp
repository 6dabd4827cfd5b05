/*
 * Draws a three-quarter arc that a timer turns clockwise by one step per tick. Showing the widget
 * starts the timer and hiding it stops it, so step_ survives and the arc resumes where it was.
 */
#include "Widgets/BusyIndicator.h"

#include "Theme/VorTheme.h"

#include <QPainter>
#include <QTimer>

namespace {

// Must divide 360 evenly, as the angle per step is a whole-number division; 12 steps of 80 ms make
// a turn in 960 ms.
constexpr int steps = 12;

}  // namespace

BusyIndicator::BusyIndicator(int side, QWidget* parent)
    : QWidget(parent)
    , timer_(new QTimer(this)) {
    setFixedSize(side, side);
    timer_->setInterval(80);
    connect(timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % steps;
        update();
    });
}

void BusyIndicator::showEvent(QShowEvent* event) {
    timer_->start();
    QWidget::showEvent(event);
}

void BusyIndicator::hideEvent(QHideEvent* event) {
    timer_->stop();
    QWidget::hideEvent(event);
}

void BusyIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal width = std::max(1.5, this->width() / 7.0);
    // Inset by a full pen width, so the stroke and its round caps stay inside the widget.
    const QRectF circle = QRectF(rect()).adjusted(width, width, -width, -width);
    painter.setPen(QPen(VorTheme::secondary.resolved(palette()), width, Qt::SolidLine, Qt::RoundCap));
    // Qt counts angles in sixteenths of a degree, anticlockwise.
    painter.drawArc(circle, -step_ * (360 / steps) * 16, 270 * 16);
}

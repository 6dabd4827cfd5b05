/*
 * Draws the flat controls of the editor's bars and runs the busy animation of the symbol button.
 * That button leaves its painting to the capsule base class and steps in for the look, the symbol
 * and the turning arc; its timer pointer doubles as the busy flag, so creating or deleting the
 * timer is what switches the state. The other widgets paint themselves and resolve their theme
 * colours against the palette at each paint, so a new palette takes effect with the next repaint.
 */
#include "Editor/EditorButtons.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <tuple>

EditorButton::EditorButton(QWidget* parent)
    : CapsuleButton(parent) {}

void EditorButton::setLook(const VorTheme::FlatButtonStyle& style) {
    // A style field that affects the drawing has to be in this tuple, or a change of it alone
    // would return early below.
    const auto fields = [](const VorTheme::FlatButtonStyle& look) {
        return std::tuple(look.selected, look.prominent, look.icon, look.height, look.outlinedSelection,
                          look.fillsWidth);
    };
    if (fields(style) == fields(style_)) {
        return;
    }
    // Must be worked out before style_ is replaced, since it compares the old values with the new.
    const bool resized = style.icon != style_.icon || style.height != style_.height;
    style_ = style;
    if (resized) {
        updateGeometry();
    }
    update();
}

void EditorButton::setLabelFont(const std::optional<VorTheme::LabelFont>& font) {
    labelFont_ = font;
    updateGeometry();
    update();
}

VorTheme::ButtonLook EditorButton::look(const VorTheme::ButtonState& state) const {
    // The style decides first and the button's own font is laid over it, so that font holds in
    // every state.
    VorTheme::ButtonLook look = style_.look(state);
    if (labelFont_) {
        look.font = *labelFont_;
    }
    return look;
}

void EditorButton::setBusy(const std::optional<QString>& description) {
    if (description) {
        // Saved only on the way into the busy state. A second description while busy would
        // otherwise store the first busy text as the button's own.
        if (!busy()) {
            idleDescription_ = accessibleDescription();
        }
        setAccessibleDescription(*description);
    } else if (busy()) {
        setAccessibleDescription(idleDescription_);
    }
    // busy() still tells the old state here, as spin_ changes only below. New text for a busy
    // button stops at this point, so the arc keeps turning without a restart.
    if (description.has_value() == busy()) {
        return;
    }
    if (description) {
        spin_ = new QTimer(this);
        // Twelve steps of 80 ms make one full turn in 0.96 s.
        spin_->setInterval(80);
        connect(spin_, &QTimer::timeout, this, [this] {
            spinStep_ = (spinStep_ + 1) % 12;
            update();
        });
        spin_->start();
    } else {
        delete spin_;
        // busy() tests this pointer, so it must not keep the deleted timer's address.
        spin_ = nullptr;
    }
    // A button of text alone gains the arc's square beside it.
    updateGeometry();
    update();
}

bool EditorButton::showsSymbol() const {
    return busy() || CapsuleButton::showsSymbol();
}

void EditorButton::paintSymbol(QPainter& painter, const QRectF& square, const QColor& color) {
    if (!busy()) {
        CapsuleButton::paintSymbol(painter, square, color);
        return;
    }
    // Also used as the inset of the arc, which keeps the stroke and its round caps inside the
    // square.
    const qreal width = 2;
    painter.save();
    painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
    // The arc covers 270 degrees. Its start moves back 30 degrees a step, which turns it
    // clockwise: step 3 starts at -90 degrees, passed as -1440.
    painter.setBrush(Qt::NoBrush);
    // Qt counts angles in sixteenths of a degree, anticlockwise.
    painter.drawArc(square.adjusted(width, width, -width, -width), -spinStep_ * 30 * 16, 270 * 16);
    painter.restore();
}

ColorSwatchButton::ColorSwatchButton(const VorTheme::AdaptiveColor& color, QWidget* parent)
    : QAbstractButton(parent),
      color_(color) {
    setFocusPolicy(Qt::NoFocus);
    setCheckable(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ColorSwatchButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        painter.setOpacity(0.4);
    }
    // Half the 1.5 pen width, so the ring is not cut off at the widget's edge. It covers 0 to 1.5
    // from the edge and the dot begins at 3, which leaves a gap of 1.5 between them.
    const QRectF ring = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    const QRectF dot = QRectF(rect()).adjusted(3, 3, -3, -3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_.resolved(palette()));
    painter.drawEllipse(dot);
    if (isChecked()) {
        painter.setPen(QPen(VorTheme::ink.resolved(palette()), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(ring);
    }
}

LineWidthButton::LineWidthButton(const QString& text, QWidget* parent)
    : QAbstractButton(parent) {
    setText(text);
    setFocusPolicy(Qt::NoFocus);
    setCheckable(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void LineWidthButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        painter.setOpacity(0.4);
    }
    if (isChecked()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(VorTheme::accent.resolved(palette()));
        painter.drawPath(CapsuleButton::capsule(QRectF(rect())));
    }
    painter.setFont(VorTheme::LabelFont {12, QFont::Normal}.font());
    painter.setPen((isChecked() ? VorTheme::white : VorTheme::secondary).resolved(palette()));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

CapsuleBackground::CapsuleBackground(const VorTheme::AdaptiveColor& fill,
                                     std::optional<VorTheme::AdaptiveColor> outline, QWidget* parent)
    : QWidget(parent),
      fill_(fill),
      outline_(outline) {}

void CapsuleBackground::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half the outline's width, so the line stays inside the widget. It applies without an outline
    // too, so both kinds have the same face.
    const QRectF face = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    painter.setPen(outline_ ? QPen(outline_->resolved(palette()), 0.5) : QPen(Qt::NoPen));
    painter.setBrush(fill_.resolved(palette()));
    painter.drawPath(CapsuleButton::capsule(face));
}

BarDivider::BarDivider(int height, QWidget* parent)
    : QWidget(parent) {
    setFixedSize(9, height);
}

void BarDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QPen(VorTheme::line.resolved(palette()), 1));
    // The width of 9 puts the line at 4.5, the centre of the fifth pixel column, so a 1 wide pen
    // fills that column with 4 free on either side.
    const qreal x = width() / 2.0;
    painter.drawLine(QPointF(x, 0), QPointF(x, height()));
}

#include "Editor/EditorButtons.h"

#include "Widgets/SymbolIcon.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

constexpr int symbolSide = 16;
constexpr qreal symbolSpacing = 6;

QPainterPath capsule(const QRectF& rect) {
    QPainterPath path;
    const qreal radius = std::min(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

}  // namespace

EditorButton::EditorButton(QWidget* parent)
    : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void EditorButton::setLook(const VorTheme::FlatButtonStyle& style) {
    const auto fields = [](const VorTheme::FlatButtonStyle& look) {
        return std::tuple(look.selected, look.prominent, look.icon, look.height, look.outlinedSelection,
                          look.fillsWidth);
    };
    if (fields(style) == fields(style_)) {
        return;
    }
    const bool resized = style.icon != style_.icon || style.height != style_.height;
    style_ = style;
    if (resized) {
        updateGeometry();
    }
    update();
}

void EditorButton::setSymbol(const QString& symbol) {
    if (symbol != symbol_) {
        symbol_ = symbol;
        updateGeometry();
        update();
    }
}

void EditorButton::setLabelFont(const std::optional<VorTheme::LabelFont>& font) {
    labelFont_ = font;
    updateGeometry();
    update();
}

VorTheme::ButtonLook EditorButton::currentLook() const {
    VorTheme::ButtonLook look = style_.look({isEnabled(), isDown(), hovered_ && isEnabled()});
    if (labelFont_) {
        look.font = *labelFont_;
    }
    return look;
}

QSize EditorButton::sizeHint() const {
    const VorTheme::ButtonLook look = currentLook();
    const qreal textWidth = text().isEmpty() ? 0 : QFontMetricsF(look.font.font()).horizontalAdvance(text());
    const qreal symbolWidth = symbol_.isEmpty() ? 0 : symbolSide;
    const qreal content = symbolWidth + (symbolWidth > 0 && textWidth > 0 ? symbolSpacing : 0) + textWidth;
    const qreal width = look.width.value_or(look.padding.left() + content + look.padding.right());
    return {int(std::ceil(width)), int(std::ceil(look.height.value_or(style_.height)))};
}

bool EditorButton::hitButton(const QPoint& position) const {
    return capsule(QRectF(rect())).contains(QPointF(position) + QPointF(0.5, 0.5));
}

void EditorButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void EditorButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void EditorButton::paintEvent(QPaintEvent*) {
    const VorTheme::ButtonLook look = currentLook();
    const QPalette& colours = palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(look.opacity);
    const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.fill.resolved(colours));
    painter.drawPath(capsule(face));
    if (look.rimWidth > 0) {
        const qreal inset = look.rimWidth / 2;
        painter.setPen(QPen(look.rim.resolved(colours), look.rimWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(capsule(face.adjusted(inset, inset, -inset, -inset)));
    }

    const QColor foreground = look.foreground.resolved(colours);
    const QFont font = look.font.font();
    const qreal textWidth = text().isEmpty() ? 0 : QFontMetricsF(font).horizontalAdvance(text());
    const qreal symbolWidth = symbol_.isEmpty() ? 0 : symbolSide;
    const qreal content = symbolWidth + (symbolWidth > 0 && textWidth > 0 ? symbolSpacing : 0) + textWidth;
    qreal x = (width() - content) / 2;
    if (symbolWidth > 0) {
        const QPixmap icon = SymbolIcon::pixmap(symbol_, symbolSide, foreground, devicePixelRatioF());
        if (!icon.isNull()) {
            painter.drawPixmap(QPointF(x, (height() - symbolSide) / 2.0), icon);
        }
        x += symbolWidth + (textWidth > 0 ? symbolSpacing : 0);
    }
    if (textWidth > 0) {
        painter.setFont(font);
        painter.setPen(foreground);
        painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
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
        painter.drawPath(capsule(QRectF(rect())));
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
    const QRectF face = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    painter.setPen(outline_ ? QPen(outline_->resolved(palette()), 0.5) : QPen(Qt::NoPen));
    painter.setBrush(fill_.resolved(palette()));
    painter.drawPath(capsule(face));
}

BarDivider::BarDivider(int height, QWidget* parent)
    : QWidget(parent) {
    setFixedSize(9, height);
}

void BarDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QPen(VorTheme::line.resolved(palette()), 1));
    const qreal x = width() / 2.0;
    painter.drawLine(QPointF(x, 0), QPointF(x, height()));
}

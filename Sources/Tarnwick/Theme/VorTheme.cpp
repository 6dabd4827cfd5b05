/*
 * Turns the theme's colour pairs into concrete colours and a button's state into the look a widget
 * paints. The look methods only pick pairs, sizes and factors; the dark or light value is chosen
 * later, when the painter resolves each pair against a palette. They keep no state, so the same
 * style and button state give the same look.
 */
#include "Theme/VorTheme.h"

#include <algorithm>

#include <QGuiApplication>
#include <QPalette>

namespace VorTheme {

// Red is the highest byte: 0x3478D4 gives 52, 120, 212.
QColor fromRGB(quint32 rgb) {
    return QColor::fromRgb((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

bool isDark(const QColor& windowColor) {
    return windowColor.lightness() < 128;
}

// The sum is cut to a whole number and clamped: a channel of 200 becomes 206 at 0.025 and 184 at
// -0.06, while 250 stops at 255.
QColor brightened(QColor color, qreal amount) {
    const auto channel = [amount](int value) { return std::clamp(int(value + amount * 255), 0, 255); };
    color.setRgb(channel(color.red()), channel(color.green()), channel(color.blue()), color.alpha());
    return color;
}

QColor AdaptiveColor::resolved(const QColor& windowColor) const {
    QColor color = fromRGB(isDark(windowColor) ? dark : light);
    color.setAlphaF(float(opacity));
    return color;
}

QColor AdaptiveColor::resolved(const QPalette& palette) const {
    return resolved(palette.color(QPalette::Window));
}

QColor AdaptiveColor::resolved() const {
    return resolved(QGuiApplication::palette());
}

QFont LabelFont::font() const {
    QFont result;
    result.setPixelSize(pixelSize);
    result.setWeight(weight);
    return result;
}

ButtonLook IconStyle::look(const ButtonState& state, bool reduceTransparency) const {
    ButtonLook look;
    look.font = {12, QFont::Medium};
    look.width = size;
    look.height = size;
    // Selection outranks the tint, so a tinted icon also turns white on the accent fill.
    look.foreground = selected ? white : tint.value_or(ink);
    if (selected)
        look.fill = accent;
    else
        look.fill = reduceTransparency ? surface : thinMaterial;
    look.rimWidth = 1;
    // A selected button has no rim, so it cannot react to hovering either.
    look.rim = selected ? clear : line.withOpacity(state.hovered ? 1.0 : 0.7);
    // Pressed is tested first because a button under the pointer is usually hovered as well.
    if (state.pressed)
        look.brightness = -0.06;
    else if (state.hovered)
        look.brightness = 0.025;
    look.opacity = state.enabled ? 1.0 : 0.4;
    return look;
}

ButtonLook PillStyle::look(const ButtonState& state) const {
    ButtonLook look;
    look.font = {12, QFont::Normal};
    look.padding = QMarginsF(12, 7, 12, 7);
    look.foreground = ink;
    look.fill = surface;
    look.rim = line;
    look.rimWidth = 1;
    look.brightness = state.pressed ? -0.06 : 0.0;
    return look;
}

ButtonLook FlatButtonStyle::look(const ButtonState& state) const {
    ButtonLook look;
    look.font = {13, QFont::Normal};
    // An icon button has no padding because its width is set to its height below, which makes the
    // capsule a circle. A text button gets 14 a side from height 32 up, and 12 below that.
    const qreal horizontal = icon ? 0.0 : (height >= 32 ? 14.0 : 12.0);
    look.padding = QMarginsF(horizontal, 0, horizontal, 0);
    look.height = height;
    if (icon)
        look.width = height;
    look.fillsWidth = fillsWidth;
    look.foreground = prominent ? white : ink;
    // The qualified name is needed: inside this method plain prominent is the style's bool, not
    // the colour. Prominent outranks selected for the fill.
    if (prominent)
        look.fill = VorTheme::prominent;
    else if (selected)
        look.fill = outlinedSelection ? surface : chosenSegment;
    else
        look.fill = ink.withOpacity(state.hovered ? 0.10 : 0.05);
    look.rimWidth = 0.5;
    look.rim = selected && outlinedSelection ? line : clear;
    // Disabled replaces the pressed dimming; the two factors are not multiplied.
    if (!state.enabled)
        look.opacity = 0.4;
    else
        look.opacity = state.pressed ? 0.7 : 1.0;
    return look;
}

}  // namespace VorTheme

#pragma once

#include <QColor>
#include <QFont>
#include <QMarginsF>
#include <QPointF>
#include <QtGlobal>

#include <optional>

class QPalette;

// The application's shared colours and button looks. Every colour is a pair of
// 0xRRGGBB values, one for a dark and one for a light appearance, resolved
// each time it is drawn, so switching appearance rebuilds nothing.
namespace VorTheme {

struct AdaptiveColor {
    quint32 dark = 0;
    quint32 light = 0;
    qreal opacity = 1.0;

    // The dark value when the window colour is dark, else the light one.
    QColor resolved(const QColor& windowColor) const;
    // Resolved against the palette's window colour.
    QColor resolved(const QPalette& palette) const;
    // Resolved against the application's palette as it is now.
    QColor resolved() const;

    constexpr AdaptiveColor withOpacity(qreal value) const { return {dark, light, value}; }

    friend constexpr bool operator==(const AdaptiveColor&, const AdaptiveColor&) = default;
};

constexpr AdaptiveColor adaptive(quint32 dark, quint32 light) { return {dark, light, 1.0}; }

// The window colour counts as dark below half lightness, the same threshold
// the appearance setting uses for the platform's palette.
bool isDark(const QColor& windowColor);

// The sRGB colour of 0xRRGGBB at full opacity.
QColor fromRGB(quint32 rgb);
// Each channel raised (or, with a negative amount, lowered) by `amount` of its range; alpha kept.
QColor brightened(QColor color, qreal amount);

inline constexpr AdaptiveColor panel = adaptive(0x292C28, 0xF7F8F7);        // card and window backgrounds
inline constexpr AdaptiveColor surface = adaptive(0x323630, 0xFFFFFF);      // raised surfaces
inline constexpr AdaptiveColor canvas = adaptive(0x20231F, 0xE9ECE7);       // annotation canvas background
inline constexpr AdaptiveColor ink = adaptive(0xEEEFEB, 0x303131);          // primary text and icons
inline constexpr AdaptiveColor secondary = adaptive(0xAFB2AC, 0x656966);    // secondary text
inline constexpr AdaptiveColor line = adaptive(0x41453D, 0xDDDDDA);         // outlines and rims
inline constexpr AdaptiveColor accent = adaptive(0x4289EB, 0x3478D4);       // selection, prominent buttons
// Prominent buttons: the accent darkened until white text on it reads at
// better than 4.5 : 1 in either appearance.
inline constexpr AdaptiveColor prominent = adaptive(0x3874C7, 0x2E6FCB);
inline constexpr AdaptiveColor selectedText = adaptive(0x9CC6FF, 0x2869B9); // status line of a pinned card
// The chosen segment of a picker: the raised surface in a light appearance;
// in a dark one the surface would sink below its track, so it is lighter.
inline constexpr AdaptiveColor chosenSegment = adaptive(0x575B54, 0xFFFFFF);

// Colours that other desktops take from the system, fixed here once.
inline constexpr AdaptiveColor white = adaptive(0xFFFFFF, 0xFFFFFF);
inline constexpr AdaptiveColor clear = AdaptiveColor {0x000000, 0x000000, 0.0};
inline constexpr AdaptiveColor black = adaptive(0x000000, 0x000000);
// The system's named colours and its default accent (blue), as a desktop
// without them would show them: the canvas's mark colours and its outlines.
inline constexpr AdaptiveColor systemRed = adaptive(0xFF453A, 0xFF3B30);
inline constexpr AdaptiveColor systemBlue = adaptive(0x0A84FF, 0x007AFF);
inline constexpr AdaptiveColor systemYellow = adaptive(0xFFD60A, 0xFFCC00);
inline constexpr AdaptiveColor systemOrange = adaptive(0xFF9F0A, 0xFF9500);
inline constexpr AdaptiveColor systemGreen = adaptive(0x30D158, 0x34C759);
inline constexpr AdaptiveColor controlAccent = systemBlue;
// There is no translucent material under an opaque card window: the thin
// material is the raised surface let through a little.
inline constexpr AdaptiveColor thinMaterial = surface.withOpacity(0.78);

// The bubble image's soft shadow.
struct Shadow {
    AdaptiveColor color;
    qreal blurRadius;
    QPointF offset;
};
inline constexpr Shadow bubbleShadow {AdaptiveColor {0x000000, 0x000000, 0.08}, 10.0, QPointF(0, 5)};

// A font at a size in device-independent pixels.
struct LabelFont {
    int pixelSize;
    QFont::Weight weight;

    QFont font() const;
    friend constexpr bool operator==(const LabelFont&, const LabelFont&) = default;
};

// What a widget draws for one button in one state; brightness is added to
// each channel of the finished face, opacity applies to the whole button.
struct ButtonLook {
    LabelFont font;
    AdaptiveColor foreground;
    AdaptiveColor fill;
    AdaptiveColor rim;
    qreal rimWidth = 0;          // stroked along the inside of the shape's edge
    QMarginsF padding;
    std::optional<qreal> width;  // fixed width, else the label's ideal width
    std::optional<qreal> height; // fixed height, else the label's ideal height
    bool fillsWidth = false;     // takes all the width offered
    qreal brightness = 0;
    qreal opacity = 1;
};

// The state a button is drawn in.
struct ButtonState {
    bool enabled = true;
    bool pressed = false;
    bool hovered = false;
};

// A round icon button (the cards' close, edit, play, reveal and pin); the
// circle is its hit area.
struct IconStyle {
    bool selected = false;
    qreal size = 0;
    std::optional<AdaptiveColor> tint;

    ButtonLook look(const ButtonState& state, bool reduceTransparency) const;
};

// A text pill in a capsule; no hover state and no dimming when disabled.
struct PillStyle {
    ButtonLook look(const ButtonState& state) const;
};

// A flat capsule button; the capsule is its hit area.
struct FlatButtonStyle {
    bool selected = false;
    bool prominent = false;
    bool icon = false;
    qreal height = 0;
    bool outlinedSelection = false;
    bool fillsWidth = false;

    ButtonLook look(const ButtonState& state) const;
};

}  // namespace VorTheme

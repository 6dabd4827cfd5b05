/*
 * Holds the theme's colours and button looks to exact values. A colour is a pair of a dark and a
 * light value, and a window colour or a palette decides which of the two is used. A button style
 * is a plain value whose look() turns a state, given as enabled, pressed and hovered in that
 * order, into padding, fill, rim, font, opacity and brightness, so no widget has to be created.
 * Where a test walks a table, the case name is added to each check to tell which row failed.
 */
#include "Appearance/AppearanceApplier.h"
#include "Theme/VorTheme.h"

#include <gtest/gtest.h>

#include <QPalette>

#include <vector>

namespace {

using VorTheme::AdaptiveColor;
using VorTheme::ButtonState;

// The two greys, 53 and 239 of 255, lie well on either side of half lightness, so tests using them
// do not depend on the exact boundary.
const QColor darkWindow(0x35, 0x35, 0x35);
const QColor lightWindow(0xEF, 0xEF, 0xEF);

// Splits 0xRRGGBB into channels: 0x292C28 becomes 41, 44, 40. Red is not masked, so the value must
// fit in 24 bits; a set top byte would push red past 255 and make the colour invalid.
QColor rgb(quint32 value) {
    return QColor(int(value >> 16), int((value >> 8) & 0xFF), int(value & 0xFF));
}

}  // namespace

TEST(VorTheme, eachColourResolvesToItsDarkOrLightValueFromTheWindowColour) {
    struct Case {
        const char* name;
        AdaptiveColor color;
        quint32 dark;
        quint32 light;
    };
    const std::vector<Case> cases {
        {"panel", VorTheme::panel, 0x292C28, 0xF7F8F7},
        {"surface", VorTheme::surface, 0x323630, 0xFFFFFF},
        {"canvas", VorTheme::canvas, 0x20231F, 0xE9ECE7},
        {"ink", VorTheme::ink, 0xEEEFEB, 0x303131},
        {"secondary", VorTheme::secondary, 0xAFB2AC, 0x656966},
        {"line", VorTheme::line, 0x41453D, 0xDDDDDA},
        {"accent", VorTheme::accent, 0x4289EB, 0x3478D4},
        {"selectedText", VorTheme::selectedText, 0x9CC6FF, 0x2869B9},
    };
    // Each pair is resolved four times, from two plain window colours and from the two palettes,
    // so a palette whose window colour falls on the wrong side of the boundary shows up here.
    for (const Case& c : cases) {
        EXPECT_EQ(c.color.resolved(darkWindow), rgb(c.dark)) << c.name;
        EXPECT_EQ(c.color.resolved(lightWindow), rgb(c.light)) << c.name;
        // The palettes the appearance setting applies decide the same way.
        EXPECT_EQ(c.color.resolved(AppearanceApplier::darkPalette()), rgb(c.dark)) << c.name;
        EXPECT_EQ(c.color.resolved(AppearanceApplier::lightPalette()), rgb(c.light)) << c.name;
    }
}

TEST(VorTheme, adaptivePanelPairGivesExactOpaqueChannels) {
    const AdaptiveColor panel = VorTheme::adaptive(0x292C28, 0xF7F8F7);
    EXPECT_EQ(panel, VorTheme::panel);
    const QColor dark = panel.resolved(QColor(Qt::black));
    // QColor's equality also compares how a colour is specified, so a colour stored as HSL would
    // differ from an RGB one even with the same channels.
    EXPECT_EQ(dark.spec(), QColor::Rgb);
    EXPECT_EQ(dark.red(), 41);
    EXPECT_EQ(dark.green(), 44);
    EXPECT_EQ(dark.blue(), 40);
    EXPECT_EQ(dark.alpha(), 255);
    EXPECT_EQ(panel.resolved(QColor(Qt::white)), QColor(247, 248, 247));
    // Half lightness is the boundary: just below is dark, at it light.
    EXPECT_EQ(panel.resolved(QColor::fromHsl(0, 0, 127)), QColor(41, 44, 40));
    // 128 of 255 is about 0.502 and 127 about 0.498, so these two neighbouring greys enclose the
    // boundary.
    EXPECT_EQ(panel.resolved(QColor::fromHsl(0, 0, 128)), QColor(247, 248, 247));
    // A saturated but light window colour counts as light.
    EXPECT_EQ(panel.resolved(QColor(255, 255, 0)), QColor(247, 248, 247));
}

TEST(VorTheme, opacityTravelsWithThePair) {
    const QColor faint = VorTheme::ink.withOpacity(0.10).resolved(darkWindow);
    // rgb() leaves the opacity out, so this compares the channels alone. The next check allows
    // 0.005 because opacity may be rounded to steps of 1/255: 26/255 is about 0.102.
    EXPECT_EQ(faint.rgb(), rgb(0xEEEFEB).rgb());
    EXPECT_NEAR(faint.alphaF(), 0.10, 0.005);
    EXPECT_EQ(VorTheme::clear.resolved(lightWindow).alpha(), 0);
    EXPECT_EQ(VorTheme::white.resolved(darkWindow), QColor(Qt::white));
}

TEST(VorTheme, flatButtonPaddingAndFrameFollowHeightAndIcon) {
    struct Case {
        const char* name;
        bool icon;
        qreal height;
        qreal padding;
        std::optional<qreal> width;
    };
    // Text padding steps from 12 to 14 at a height of exactly 32, and the 31.9 case shows that the
    // height is not rounded first. An icon button has no padding and is as wide as it is high,
    // while a text button leaves its width open.
    const std::vector<Case> cases {
        {"text at 28", false, 28, 12, std::nullopt},
        {"text at 32", false, 32, 14, std::nullopt},
        {"text at 31.9", false, 31.9, 12, std::nullopt},
        {"icon at 28", true, 28, 0, 28},
    };
    for (const Case& c : cases) {
        VorTheme::FlatButtonStyle style;
        style.icon = c.icon;
        style.height = c.height;
        const VorTheme::ButtonLook look = style.look({});
        EXPECT_EQ(look.padding.left(), c.padding) << c.name;
        EXPECT_EQ(look.padding.right(), c.padding) << c.name;
        EXPECT_EQ(look.height, c.height) << c.name;
        EXPECT_EQ(look.width, c.width) << c.name;
        // The extra parentheses keep the comma inside the braces from being taken as a separator
        // between macro arguments.
        EXPECT_EQ(look.font, (VorTheme::LabelFont {13, QFont::Normal})) << c.name;
    }
}

TEST(VorTheme, flatButtonFillAndOutlineFollowSelectionAndProminence) {
    struct Case {
        const char* name;
        bool selected;
        bool prominent;
        bool outlined;
        bool hovered;
        AdaptiveColor fill;
        AdaptiveColor rim;
        AdaptiveColor foreground;
    };
    // The outline counts only together with a selection: outlined alone looks like the plain
    // button. A prominent selection keeps its own fill and white text even when outlined, and
    // takes just the rim from the outline. Hovering doubles the plain fill's opacity from 0.05 to
    // 0.10.
    const std::vector<Case> cases {
        {"plain", false, false, false, false, VorTheme::ink.withOpacity(0.05), VorTheme::clear, VorTheme::ink},
        {"plain, hovered", false, false, false, true, VorTheme::ink.withOpacity(0.10), VorTheme::clear, VorTheme::ink},
        {"selected", true, false, false, false, VorTheme::chosenSegment, VorTheme::clear, VorTheme::ink},
        {"selected, outlined", true, false, true, false, VorTheme::surface, VorTheme::line, VorTheme::ink},
        {"outlined but not selected", false, false, true, false, VorTheme::ink.withOpacity(0.05), VorTheme::clear,
         VorTheme::ink},
        {"selected and prominent", true, true, false, false, VorTheme::prominent, VorTheme::clear, VorTheme::white},
        {"selected, prominent, outlined", true, true, true, true, VorTheme::prominent, VorTheme::line, VorTheme::white},
    };
    for (const Case& c : cases) {
        VorTheme::FlatButtonStyle style;
        style.selected = c.selected;
        style.prominent = c.prominent;
        style.outlinedSelection = c.outlined;
        style.height = 28;
        const VorTheme::ButtonLook look = style.look({true, false, c.hovered});
        EXPECT_EQ(look.fill, c.fill) << c.name;
        EXPECT_EQ(look.rim, c.rim) << c.name;
        // The rim width is 0.5 in every row, even where the rim is clear, so selecting a button
        // changes the rim's colour and not its width.
        EXPECT_EQ(look.rimWidth, 0.5) << c.name;
        EXPECT_EQ(look.foreground, c.foreground) << c.name;
    }
}

TEST(VorTheme, iconButtonLooks) {
    VorTheme::IconStyle selected {true, 24, VorTheme::accent};
    for (bool hovered : {false, true}) {
        const VorTheme::ButtonLook look = selected.look({true, false, hovered}, false);
        EXPECT_EQ(look.foreground, VorTheme::white);
        EXPECT_EQ(look.fill, VorTheme::accent);
        EXPECT_EQ(look.rim, VorTheme::clear) << "no rim, hovered or not";
    }
    // Without a tint the symbol falls back to ink. The second argument of look() swaps the thin
    // material fill for the solid surface colour, and hovering raises the rim's opacity from 0.7
    // to 1.0.
    VorTheme::IconStyle plain {false, 24, std::nullopt};
    EXPECT_EQ(plain.look({}, false).foreground, VorTheme::ink);
    EXPECT_EQ(plain.look({}, false).fill, VorTheme::thinMaterial);
    EXPECT_EQ(plain.look({}, true).fill, VorTheme::surface);
    EXPECT_EQ(plain.look({true, false, false}, false).rim, VorTheme::line.withOpacity(0.7));
    EXPECT_EQ(plain.look({true, false, true}, false).rim, VorTheme::line.withOpacity(1.0));
    EXPECT_EQ(plain.look({}, false).width, 24);
    EXPECT_EQ(plain.look({}, false).height, 24);
    EXPECT_EQ(plain.look({}, false).font, (VorTheme::LabelFont {12, QFont::Medium}));
    VorTheme::IconStyle tinted {false, 24, VorTheme::selectedText};
    EXPECT_EQ(tinted.look({}, false).foreground, VorTheme::selectedText);

    // Pressed wins over hovered: with both set the result is -0.06, neither 0.025 nor the sum of
    // the two.
    EXPECT_EQ(plain.look({true, true, true}, false).brightness, -0.06);
    EXPECT_EQ(plain.look({true, false, true}, false).brightness, 0.025);
    EXPECT_EQ(plain.look({true, false, false}, false).brightness, 0.0);
}

TEST(VorTheme, disabledButtonsAreDimmedWhetherPressedOrNot) {
    VorTheme::IconStyle icon {false, 24, std::nullopt};
    VorTheme::FlatButtonStyle flat;
    flat.height = 28;
    for (bool pressed : {false, true}) {
        EXPECT_EQ(icon.look({false, pressed, false}, false).opacity, 0.4);
        EXPECT_EQ(flat.look({false, pressed, false}).opacity, 0.4);
    }
    // An enabled flat button answers a press by fading to 0.7. An icon button stays at full
    // opacity, since its press shows as a change of brightness instead.
    EXPECT_EQ(flat.look({true, true, false}).opacity, 0.7);
    EXPECT_EQ(flat.look({true, false, true}).opacity, 1.0);
    EXPECT_EQ(icon.look({true, true, false}, false).opacity, 1.0);
}

TEST(VorTheme, pillHasFixedPaddingAndOnlyAPressedState) {
    const VorTheme::PillStyle pill;
    // Disabled and hovered at once, the state in which the other styles would change their look;
    // the pill must come out as if at rest.
    const VorTheme::ButtonLook look = pill.look({false, false, true});
    EXPECT_EQ(look.padding, QMarginsF(12, 7, 12, 7));
    EXPECT_EQ(look.font, (VorTheme::LabelFont {12, QFont::Normal}));
    EXPECT_EQ(look.fill, VorTheme::surface);
    EXPECT_EQ(look.rim, VorTheme::line);
    EXPECT_EQ(look.rimWidth, 1.0);
    EXPECT_EQ(look.opacity, 1.0) << "no dimming when disabled";
    EXPECT_EQ(look.brightness, 0.0) << "no hover state";
    EXPECT_EQ(pill.look({true, true, false}).brightness, -0.06);
}

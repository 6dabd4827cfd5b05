/*
 * Checks the arithmetic that places an image on a scrollable canvas, and the key combinations that
 * change the zoom. A layout takes the viewport, the old scroll position and image rectangle, an
 * optional pointer, the image size and a view mode, and gives the scale, canvas size, new image
 * rectangle and sometimes a new scroll position. The expected numbers rest on a margin of 24
 * points on each side of the image. Percent, rounding to whole pixels and scroll limits are also
 * tested separately.
 */
#include "Canvas/CanvasLayout.h"
#include "Canvas/CanvasZoomKeys.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

CanvasLayout::Mode fitWindow() { return {}; }
// The modes are filled in by position: settings present, custom factor, actual size, fit width.
// Swapping the last two flags would still compile and would exchange this mode with the next.
CanvasLayout::Mode fitWidth() { return {true, std::nullopt, false, true}; }
CanvasLayout::Mode actualSize() { return {true, std::nullopt, true, false}; }
CanvasLayout::Mode custom(double scale) { return {true, scale, false, false}; }
CanvasLayout::Mode noSettings() { return {false, std::nullopt, false, false}; }

}  // namespace

TEST(CanvasLayout, viewModesGiveTheirScaleSizeAndCentredImage) {
    struct Case {
        const char* name;
        QSizeF viewport;
        QSizeF image;
        CanvasLayout::Mode mode;
        double scale;
        int percent;
        QSizeF canvas;
        QRectF imageRect;
    };
    // Fitting uses the viewport less 48 points: (1048 - 48) / 2000 = 0.5 for the width. Fit window
    // takes the smaller of both ratios, 1000 / 4000 = 0.25 against 752 / 1000, and neither fit
    // goes above 1. The canvas is the larger of the viewport and the scaled image plus 48, so 4000
    // pixels at 0.5 need a height of 2048. The image is centred in it, as in (800 - 500) / 2 =
    // 150.
    const std::vector<Case> cases {
        {"a small image fits without enlarging", QSizeF(1000, 800), QSizeF(200, 100), fitWindow(), 1, 100,
         QSizeF(1000, 800), QRectF(400, 350, 200, 100)},
        {"fit width halves a 2000-pixel image", QSizeF(1048, 800), QSizeF(2000, 1000), fitWidth(), 0.5, 50,
         QSizeF(1048, 800), QRectF(24, 150, 1000, 500)},
        {"fit width of a tall image scrolls", QSizeF(1048, 800), QSizeF(2000, 4000), fitWidth(), 0.5, 50,
         QSizeF(1048, 2048), QRectF(24, 24, 1000, 2000)},
        {"fit width never enlarges", QSizeF(1048, 800), QSizeF(500, 100), fitWidth(), 1, 100, QSizeF(1048, 800),
         QRectF(274, 350, 500, 100)},
        {"fit window takes the tighter side", QSizeF(1048, 800), QSizeF(4000, 1000), fitWindow(), 0.25, 25,
         QSizeF(1048, 800), QRectF(24, 275, 1000, 250)},
        {"100 % of a large image", QSizeF(1000, 800), QSizeF(2000, 1000), actualSize(), 1, 100,
         QSizeF(2048, 1048), QRectF(24, 24, 2000, 1000)},
        {"a custom factor", QSizeF(1000, 800), QSizeF(200, 100), custom(3), 3, 300, QSizeF(1000, 800),
         QRectF(200, 250, 600, 300)},
        {"without settings the image fits", QSizeF(1048, 800), QSizeF(4000, 1000), noSettings(), 0.25, 25,
         QSizeF(1048, 800), QRectF(24, 275, 1000, 250)},
        {"a 1 % factor still shows 1 %", QSizeF(1000, 800), QSizeF(200, 100), custom(0.01), 0.01, 1,
         QSizeF(1000, 800), QRectF(499, 399.5, 2, 1)},
    };
    for (const Case& c : cases) {
        const CanvasLayout::Result result =
            CanvasLayout::layout({c.viewport, QPointF(), QRectF(), std::nullopt, c.image, c.mode});
        EXPECT_DOUBLE_EQ(result.scale, c.scale) << c.name;
        EXPECT_EQ(result.percent, c.percent) << c.name;
        EXPECT_EQ(result.canvasSize, c.canvas) << c.name;
        EXPECT_EQ(result.imageRect, c.imageRect) << c.name;
        EXPECT_FALSE(result.scrollOrigin) << c.name << ": nothing to hold still on a first layout";
    }
}

TEST(CanvasLayout, aViewportNarrowerThanTheMarginsStillFitsAtAPositiveScale) {
    const CanvasLayout::Result result =
        CanvasLayout::layout({QSizeF(30, 40), QPointF(), QRectF(), std::nullopt, QSizeF(200, 100), fitWindow()});
    // The margins alone need 48 points, more than the viewport has, so the room for the image is
    // held at one point: 1 / 200 is tighter than 1 / 100. The image becomes 1 × 0.5, and the
    // canvas is that plus 48 each way.
    EXPECT_DOUBLE_EQ(result.scale, 1.0 / 200);
    EXPECT_EQ(result.percent, 1);
    EXPECT_EQ(result.canvasSize, QSizeF(49, 48.5));
}

TEST(CanvasLayout, aFittedCanvasNeverOutgrowsItsViewportByRounding) {
    // Every viewport height a notice row can leave, for a wide and a tall image.
    for (const QSizeF image : {QSizeF(320, 200), QSizeF(1920, 1080), QSizeF(700, 5000)}) {
        for (int height = 200; height <= 1000; ++height) {
            CanvasLayout::Input input;
            input.viewport = QSizeF(1000, height);
            input.imageSize = image;
            input.mode.hasSettings = true;
            // Scaling can leave a height a tiny fraction above the viewport, and plainly rounding
            // that up would add a pixel and make a fitted image scroll. The whole size has to
            // absorb such noise.
            const QSize whole = CanvasLayout::wholeSize(CanvasLayout::layout(input).canvasSize);
            ASSERT_LE(whole.height(), height) << image.width() << " x " << image.height() << " in a viewport " << height
                                              << " high";
            ASSERT_LE(whole.width(), 1000);
        }
    }
    EXPECT_EQ(CanvasLayout::wholeSize(QSizeF(100.4, 50.01)), QSize(101, 51)) << "a real part of a pixel still counts";
}

TEST(CanvasLayout, percentRoundsHalvesAwayFromZeroAndShowsAtLeastOne) {
    // 0.125 is 12.5 % and rounds to 13, while 0.004 rounds to 0 and is lifted to 1, as is a scale
    // of 0.
    const std::vector<std::pair<double, int>> cases {
        {0.5, 50}, {0.125, 13}, {0.004, 1}, {0.005, 1}, {1.25, 125}, {8, 800}, {0.3333, 33}, {0, 1}};
    for (const auto& [scale, percent] : cases)
        EXPECT_EQ(CanvasLayout::percent(scale), percent) << scale;
}

TEST(CanvasLayout, zoomingKeepsTheAnchoredImagePointUnderThePointer) {
    // At 100 % the image lies at (24, 24); the pointer is 200 points into
    // the visible area, scrolled to (500, 100).
    const QRectF before(24, 24, 2000, 1000);
    const QPointF origin(500, 100);
    const QPointF pointer(700, 300);
    const CanvasLayout::Result result =
        CanvasLayout::layout({QSizeF(1000, 800), origin, before, pointer, QSizeF(2000, 1000), custom(2)});
    ASSERT_TRUE(result.scrollOrigin);
    // The pointer is over image point (676, 276). At scale 2 that lies at 24 + 1352 = 1376 and 24
    // + 552 = 576, and taking off the 200 points the pointer is into the visible area leaves
    // (1176, 376).
    EXPECT_EQ(*result.scrollOrigin, QPointF(1176, 376));
    // The same image point, in the new canvas, is as far into the visible area.
    const QPointF imagePoint = (pointer - before.topLeft());
    const QPointF nowAt = result.imageRect.topLeft() + imagePoint * 2 - *result.scrollOrigin;
    EXPECT_EQ(nowAt, pointer - origin);

    // Without a pointer the centre of the visible area holds still.
    const CanvasLayout::Result centred =
        CanvasLayout::layout({QSizeF(1000, 800), origin, before, std::nullopt, QSizeF(2000, 1000), custom(2)});
    ASSERT_TRUE(centred.scrollOrigin);
    // Half the viewport past the scroll position, which is (1000, 500) in the old canvas.
    const QPointF centre = origin + QPointF(500, 400);
    EXPECT_EQ(centred.imageRect.topLeft() + (centre - before.topLeft()) * 2 - *centred.scrollOrigin,
              QPointF(500, 400));

    // An unchanged size leaves the scroll position alone.
    const CanvasLayout::Result same =
        CanvasLayout::layout({QSizeF(1000, 800), origin, before, pointer, QSizeF(2000, 1000), actualSize()});
    EXPECT_FALSE(same.scrollOrigin);
}

TEST(CanvasLayout, scrollOriginIsHeldInsideTheCanvas) {
    const QSizeF canvas(2048, 1048);
    const QSizeF viewport(1000, 800);
    EXPECT_EQ(CanvasLayout::constrained(QPointF(-30, -1), canvas, viewport), QPointF(0, 0));
    // The furthest position is canvas less viewport: 2048 - 1000 = 1048 and 1048 - 800 = 248. When
    // both are the same size, as in the last check, it is (0, 0).
    EXPECT_EQ(CanvasLayout::constrained(QPointF(5000, 5000), canvas, viewport), QPointF(1048, 248));
    EXPECT_EQ(CanvasLayout::constrained(QPointF(300, 100), canvas, viewport), QPointF(300, 100));
    EXPECT_EQ(CanvasLayout::constrained(QPointF(300, 100), QSizeF(1000, 800), viewport), QPointF(0, 0));
}

TEST(CanvasZoomKeys, ctrlWithTheFiveKeysZoomsAndNothingElseDoes) {
    using CanvasZoomKeys::Command;
    struct Case {
        Qt::KeyboardModifiers modifiers;
        int key;
        std::optional<Command> command;
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    // Shift is let through with Plus, which needs it on many keyboards. Alt, Meta and the keypad
    // flag each turn the zoom off even with Ctrl held, so modifiers must be compared as a set and
    // not just tested for Ctrl.
    const std::vector<Case> cases {
        {ctrl, Qt::Key_Equal, Command::zoomIn},
        {ctrl | Qt::ShiftModifier, Qt::Key_Plus, Command::zoomIn},
        {ctrl, Qt::Key_Plus, Command::zoomIn},
        {ctrl, Qt::Key_Minus, Command::zoomOut},
        {ctrl, Qt::Key_0, Command::fitWindow},
        {ctrl, Qt::Key_1, Command::actualSize},
        {ctrl, Qt::Key_2, std::nullopt},
        {ctrl | Qt::ShiftModifier, Qt::Key_Underscore, std::nullopt},
        {Qt::NoModifier, Qt::Key_Equal, std::nullopt},
        {Qt::ShiftModifier, Qt::Key_Plus, std::nullopt},
        {ctrl | Qt::AltModifier, Qt::Key_Equal, std::nullopt},
        {ctrl | Qt::MetaModifier, Qt::Key_0, std::nullopt},
        {ctrl | Qt::KeypadModifier, Qt::Key_Plus, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CanvasZoomKeys::command(c.modifiers, c.key), c.command) << c.key << " " << c.modifiers.toInt();
}

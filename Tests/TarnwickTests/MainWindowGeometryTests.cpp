#include "Windows/MainWindowGeometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The cases are written the way the window rules count: from the bottom
// left of a 1440 × 900 screen with a 70 high dock along its bottom and a 24
// high menu bar along its top. `qt` turns such a rectangle into Qt's
// coordinates, counted from the top left.
constexpr int screenHeight = 900;

QRect qt(int left, int bottom, int width, int height) {
    return {left, screenHeight - bottom - height, width, height};
}

const QRect visible = qt(0, 70, 1440, 806);  // (0, 24, 1440, 806) in Qt's terms

}  // namespace

TEST(MainWindowGeometry, sizesFollowTheMode) {
    EXPECT_EQ(MainWindowGeometry::contentSize(true), QSize(600, 380));
    EXPECT_EQ(MainWindowGeometry::minimumContentSize(true), QSize(560, 340));
    EXPECT_EQ(MainWindowGeometry::contentSize(false), QSize(1020, 710));
    EXPECT_EQ(MainWindowGeometry::minimumContentSize(false), QSize(800, 500));
}

TEST(MainWindowGeometry, aNewWindowSits30InAndHalfTheSpareHeightUpAtLeast20) {
    struct Case {
        const char* name;
        QSize size;
        QRect visibleFrame;
        QRect expected;
    };
    const std::vector<Case> cases {
        // (806 − 380) × 0.5 = 213 above the dock.
        {"home", QSize(600, 380), visible, qt(30, 70 + 213, 600, 380)},
        // (806 − 710) × 0.5 = 48.
        {"editor", QSize(1020, 710), visible, qt(30, 70 + 48, 1020, 710)},
        // (806 − 381) × 0.5 = 212.5: the half point goes towards the bottom.
        {"odd spare height", QSize(600, 381), visible, qt(30, 70 + 212, 600, 381)},
        // (720 − 710) × 0.5 = 5 is less than 20: the top passes the visible
        // area's top, which the first layout then clamps.
        {"little spare height", QSize(1020, 710), qt(0, 0, 1280, 720), qt(30, 20, 1020, 710)},
        {"taller than the screen", QSize(600, 900), qt(0, 0, 1280, 720), qt(30, 20, 600, 900)},
        {"screen right of another", QSize(600, 380), qt(1440, 100, 1920, 600), qt(1470, 100 + 110, 600, 380)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QRect(MainWindowGeometry::initialTopLeft(c.size, c.visibleFrame), c.size), c.expected);
    }
}

TEST(MainWindowGeometry, clampShrinksToTheVisibleAreaAndMovesInside) {
    struct Case {
        const char* name;
        QRect frame;
        QRect expected;
    };
    const std::vector<Case> cases {
        {"inside", qt(100, 200, 800, 500), qt(100, 200, 800, 500)},
        {"filling it exactly", qt(0, 70, 1440, 806), qt(0, 70, 1440, 806)},
        {"larger than the visible area", qt(-50, 40, 1600, 900), qt(0, 70, 1440, 806)},
        {"past the right edge and above the menu bar", qt(1000, 600, 800, 500), qt(640, 376, 800, 500)},
        {"down behind the dock", qt(100, 10, 800, 500), qt(100, 70, 800, 500)},
        {"left of the screen", qt(-300, 200, 800, 500), qt(0, 200, 800, 500)},
        {"only too tall, low down", qt(200, 0, 800, 1000), qt(200, 70, 800, 806)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MainWindowGeometry::clamp(c.frame, visible), c.expected);
    }
}

TEST(MainWindowGeometry, eachModeGetsBackTheFrameItLastLeftWith) {
    using MainWindowGeometry::relayout;
    MainWindowGeometry::Layout layout;
    const QMargins noDecoration;

    // First layout in home mode: the content size at the placed top-left corner.
    const QRect placed(MainWindowGeometry::initialTopLeft(QSize(600, 380), visible), QSize(600, 380));
    EXPECT_EQ(relayout(layout, true, placed, noDecoration, visible), placed);
    EXPECT_EQ(relayout(layout, true, placed, noDecoration, visible), std::nullopt);

    // The user moves and resizes it; the editor grows from the same top-left corner.
    const QRect movedHome = qt(200, 330, 700, 450);  // the editor fits below it just above the dock
    EXPECT_EQ(relayout(layout, false, movedHome, noDecoration, visible),
              QRect(movedHome.topLeft(), QSize(1020, 710)));
    EXPECT_EQ(layout.savedHomeFrame, movedHome);

    // The editor is moved too; home comes back where the user left it, and so does the editor.
    const QRect movedEditor = qt(300, 150, 900, 600);
    EXPECT_EQ(relayout(layout, true, movedEditor, noDecoration, visible), movedHome);
    EXPECT_EQ(relayout(layout, true, movedHome, noDecoration, visible), std::nullopt);
    EXPECT_EQ(relayout(layout, false, movedHome, noDecoration, visible), movedEditor);
}

TEST(MainWindowGeometry, theDefaultFrameHoldsTheContentSizeInsideTheDecoration) {
    MainWindowGeometry::Layout layout;
    const QMargins titleBar(1, 28, 1, 1);
    const QRect current = qt(100, 300, 602, 409);
    EXPECT_EQ(MainWindowGeometry::relayout(layout, false, current, titleBar, std::nullopt),
              QRect(current.topLeft(), QSize(1022, 739)));
}

TEST(MainWindowGeometry, aRememberedFrameIsClampedToTheScreenOfNowAndLeftAloneWithoutAScreen) {
    // The editor was last left on a larger screen.
    const QRect large = qt(-200, 0, 1800, 1000);
    MainWindowGeometry::Layout layout {true, std::nullopt, large};
    EXPECT_EQ(MainWindowGeometry::relayout(layout, false, qt(100, 300, 600, 380), QMargins(), visible),
              qt(0, 70, 1440, 806));

    MainWindowGeometry::Layout noScreen {true, std::nullopt, large};
    EXPECT_EQ(MainWindowGeometry::relayout(noScreen, false, qt(100, 300, 600, 380), QMargins(), std::nullopt),
              large);

    // A window first laid out where it was placed too high comes down into the visible area.
    MainWindowGeometry::Layout fresh;
    const QRect small = qt(0, 0, 1280, 720);
    const QRect placed(MainWindowGeometry::initialTopLeft(QSize(1020, 710), small), QSize(1020, 710));
    EXPECT_EQ(MainWindowGeometry::relayout(fresh, false, placed, QMargins(), small), qt(30, 10, 1020, 710));
}

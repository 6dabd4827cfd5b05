/*
 * Feeds window frames and the visible areas of screens to placeIfOffscreen and compares what comes
 * back: no value when the frame may stay, otherwise the top left corner to move it to. The frames
 * sit on or one point past an edge, because that is where an overlap test goes wrong. A moved
 * window is centred on the first area in the list, and the same arithmetic is checked through
 * centre directly.
 */
#include "App/EditorPlacement.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// Two screens side by side, the primary with a panel along its top, the
// second one lower and with a dock at its bottom.
const QRect primary(0, 32, 1440, 868);
// QRect's last column and row lie one short of position plus size: this area ends at column 3359
// and row 1219, so a frame starting at 3360 misses it.
const QRect second(1440, 200, 1920, 1020);

}  // namespace

TEST(EditorPlacement, bringsBackOnlyAWindowThatOverlapsNoVisibleArea) {
    const QSize size(800, 500);
    const QPoint centred(320, 216);  // (1440 - 800) / 2, 32 + (868 - 500) / 2
    struct Case {
        const char* name;
        QRect frame;
        std::optional<QPoint> expected;
    };
    const std::vector<Case> cases {
        {"well inside the primary screen", QRect(QPoint(100, 100), size), std::nullopt},
        {"on the second screen", QRect(QPoint(2000, 400), size), std::nullopt},
        {"across both screens", QRect(QPoint(1000, 300), size), std::nullopt},
        // A single point of overlap keeps the window where the user left it.
        {"one point inside the left edge", QRect(QPoint(-799, 300), size), std::nullopt},
        {"one point inside the top edge of the visible area", QRect(QPoint(100, 32 - 499), size), std::nullopt},
        {"one point inside the second screen's bottom", QRect(QPoint(2000, 1219), size), std::nullopt},
        // Outside every visible area.
        {"wholly left of every screen", QRect(QPoint(-5000, 300), size), centred},
        {"below the primary screen, left of the second", QRect(QPoint(100, 1000), size), centred},
        {"only under the primary's top panel", QRect(QPoint(100, -468), QSize(800, 500)), centred},
        {"on a screen that was unplugged", QRect(QPoint(3360, 200), size), centred},
        // A shared edge is no overlap.
        {"touching the left edge", QRect(QPoint(-800, 300), size), centred},
        {"touching the bottom of the visible area", QRect(QPoint(100, 900), size), centred},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EditorPlacement::placeIfOffscreen(c.frame, {primary, second}), c.expected);
    }
}

// Centring halves the leftover space: a width of 801 leaves 639, half of it rounds down to 319. A
// window 2000 wide would start at -280, so the position is held at the area's own corner, (0, 32).
TEST(EditorPlacement, centresOnTheFirstScreenAndKeepsATooLargeWindowsTitleBarOnIt) {
    struct Case {
        const char* name;
        QSize size;
        QPoint expected;
    };
    const std::vector<Case> cases {
        {"smaller", QSize(800, 500), QPoint(320, 216)},
        {"odd leftover rounds towards the top left", QSize(801, 501), QPoint(319, 215)},
        {"as large as the visible area", QSize(1440, 868), QPoint(0, 32)},
        {"taller and wider", QSize(2000, 1200), QPoint(0, 32)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The frame lies far outside both areas, so its size alone decides the answer.
        EXPECT_EQ(EditorPlacement::placeIfOffscreen(QRect(QPoint(-9000, -9000), c.size), {primary, second}),
                  c.expected);
        EXPECT_EQ(EditorPlacement::centre(c.size, primary), c.expected);
    }
}

TEST(EditorPlacement, withoutAScreenTheWindowStays) {
    EXPECT_EQ(EditorPlacement::placeIfOffscreen(QRect(-9000, -9000, 800, 500), {}), std::nullopt);
}

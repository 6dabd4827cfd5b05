/*
 * Checks how a visible area and a list of cards, oldest first, become one optional frame per card.
 * The slot grid is the common yardstick: unpinned cards fill it, and pinned cards fall back on it
 * when they have no usable frame of their own, so many expectations are indices into it. Pinned
 * cards are placed first and unpinned ones take what remains, newest first; a card without room
 * gets an empty optional. The layout calls take all their input as arguments, so the cases do not
 * depend on each other.
 */
#include "Cards/CardLayout.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using CardLayout::Card;
using Frames = std::vector<std::optional<QRectF>>;

// A screen 900 high whose top panel takes 25: its visible area is 1440 × 875
// with the origin at the bottom left, and starts at y = 25 in Qt's coordinates.
constexpr qreal screenHeight = 900;
const QRectF visible(0, 25, 1440, 875);

// A rectangle given with its origin at the bottom left of that screen, as Qt sees it.
QRectF fromBottomLeft(qreal x, qreal y, qreal width = 216, qreal height = 158) {
    // Qt measures y downwards to the top edge, so both the bottom offset and the height are
    // subtracted: a bottom offset of 188 gives 900 - 188 - 158 = 554.
    return QRectF(x, screenHeight - y - height, width, height);
}

// An empty frame means a pinned card that has not been placed yet and must find a slot. The screen
// is the visible area remembered along with the frame; by default it equals the current one, so
// nothing appears to have changed.
Card pinnedAt(std::optional<QRectF> frame, std::optional<QRectF> screen = visible) {
    return Card {true, frame, screen};
}

// Compares each pair once and skips cards without a frame. QRectF::intersects is false for
// rectangles that merely share an edge, so touching cards pass.
void expectNoOverlap(const Frames& frames) {
    for (std::size_t i = 0; i < frames.size(); ++i) {
        for (std::size_t j = i + 1; j < frames.size(); ++j) {
            if (frames[i] && frames[j]) {
                EXPECT_FALSE(frames[i]->intersects(*frames[j])) << "cards " << i << " and " << j;
            }
        }
    }
}

}  // namespace

// A card is 216 × 158 with 18 at the screen edges and 12 between cards, so n columns need 24 +
// 228n and n rows need 24 + 170n. One card therefore needs 252 × 194 and two by two need 480 ×
// 364, which is where the cases a tenth smaller lose a column or a row.
TEST(CardLayout, capacityCountsWholeCardsWithMarginsAndStopsAtFourteen) {
    struct Case {
        const char* name;
        QSizeF size;
        int expected;
    };
    const std::vector<Case> cases {
        {"5 rows by 6 columns, cut to 14", {1440, 875}, 14},
        {"exactly one card", {252, 194}, 1},
        {"a tenth too low", {252, 193.9}, 0},
        {"a tenth too narrow", {251.9, 194}, 0},
        {"2 rows by 2 columns", {480, 364}, 4},
        {"one short of 2 by 2", {479.9, 364}, 2},
        {"empty", {0, 0}, 0},
    };
    for (const Case& c : cases) {
        // The origin is shifted to show that only the size counts. Asking slotFrames for 20 shows
        // that it stops at the capacity rather than at the number requested.
        EXPECT_EQ(CardLayout::capacity(QRectF(QPointF(37, 11), c.size)), c.expected) << c.name;
        EXPECT_EQ(int(CardLayout::slotFrames(QRectF(QPointF(37, 11), c.size), 20).size()), c.expected) << c.name;
    }
}

// The first slot starts at x = 1440 - 18 - 216 = 1206. Five rows fit in 875, each 170 above the
// last, so slot 4 sits 698 from the bottom and slot 5 starts the next column at 1206 - 228 = 978.
TEST(CardLayout, slotsClimbTheRightColumnFromTheBottomCorner) {
    const std::vector<QRectF> grid = CardLayout::slotFrames(visible, 20);
    ASSERT_EQ(grid.size(), 14u);
    EXPECT_EQ(grid[0], fromBottomLeft(1206, 18));
    EXPECT_EQ(grid[1], fromBottomLeft(1206, 188));
    EXPECT_EQ(grid[4], fromBottomLeft(1206, 698));
    EXPECT_EQ(grid[5], fromBottomLeft(978, 18));
    EXPECT_EQ(grid[0], QRectF(1206, 724, 216, 158));  // 900 - 18 - 158
    EXPECT_EQ(CardLayout::slotFrames(visible, 3).size(), 3u);

    // Room for exactly one card, at an offset origin: x = 100 + 18 = 118 and y = 244 - 18 - 158 =
    // 68.
    const QRectF small(100, 50, 252, 194);
    EXPECT_EQ(CardLayout::slotFrames(small, 5), std::vector<QRectF> {QRectF(118, 68, 216, 158)});
}

// The list runs from oldest to newest, so slots are handed out from its end: card 14 gets slot 0,
// card 1 gets slot 13, and card 0 is over the limit.
TEST(CardLayout, showsTheFourteenNewestUnpinnedCardsNewestFirst) {
    const Frames frames = CardLayout::layout(visible, std::vector<Card>(15));
    const std::vector<QRectF> grid = CardLayout::slotFrames(visible, 14);
    ASSERT_EQ(frames.size(), 15u);
    EXPECT_FALSE(frames[0]) << "the oldest card gets no window";
    for (int i = 1; i < 15; ++i)
        EXPECT_EQ(frames[i], grid[14 - i]) << "card " << i;
}

// Even a pinned card with a remembered frame is not shown when the area has no capacity. The
// result still holds one entry per card, so callers can match frames to cards by index.
TEST(CardLayout, aScreenTooSmallForOneCardShowsNone) {
    const std::vector<Card> cards {Card {}, pinnedAt(QRectF(10, 10, 216, 158)), pinnedAt(std::nullopt)};
    for (const QRectF& tiny : {QRectF(0, 0, 252, 193.9), QRectF(0, 0, 251.9, 194), QRectF(0, 0, 0, 0)}) {
        const Frames frames = CardLayout::layout(tiny, cards);
        EXPECT_EQ(frames, Frames(3)) << tiny.width() << " x " << tiny.height();
    }
    EXPECT_TRUE(CardLayout::layout(visible, {}).empty());
}

// Of the 15 pinned cards the 14 newest are kept, which uses up the whole limit and leaves nothing
// for either unpinned card, not even the newest. Among the kept ones the oldest chooses first:
// card 2 gets slot 0 and card 15 gets slot 13.
TEST(CardLayout, pinnedCardsWinTheRoomOverUnpinnedOnes) {
    std::vector<Card> cards;
    cards.push_back(Card {});  // unpinned, oldest
    for (int i = 0; i < 15; ++i)
        cards.push_back(pinnedAt(std::nullopt));
    cards.push_back(Card {});  // unpinned, newest
    const Frames frames = CardLayout::layout(visible, cards);
    EXPECT_FALSE(frames[0]);
    EXPECT_FALSE(frames[1]) << "the oldest pinned card is the one left out";
    EXPECT_FALSE(frames[16]);
    const std::vector<QRectF> grid = CardLayout::slotFrames(visible, 14);
    for (int i = 2; i < 16; ++i)
        EXPECT_EQ(frames[i], grid[i - 2]) << "pinned card " << i << " takes the first slot still free";
}

// A frame that still fits stays put; otherwise it moves only as far as needed. With the bottom
// edge raised to 825 a card ending at 858 moves up to y = 667, and with the right edge at 1300 one
// ending at 1416 moves left to x = 1084.
TEST(CardLayout, pinnedCardStaysOrIsMovedJustInsideTheVisibleArea) {
    const QRectF frame(1200, 700, 216, 158);  // bottom at 858, right at 1416
    struct Case {
        const char* name;
        QRectF visibleNow;
        std::optional<QRectF> screen;
        QRectF expected;
    };
    const std::vector<Case> cases {
        {"same screen, inside", visible, visible, frame},
        {"the dock grew at the bottom", QRectF(0, 25, 1440, 800), visible, QRectF(1200, 825 - 158, 216, 158)},
        {"the resolution narrowed", QRectF(0, 25, 1300, 875), visible, QRectF(1300 - 216, 700, 216, 158)},
        {"no remembered screen, inside", visible, std::nullopt, frame},
    };
    for (const Case& c : cases) {
        const Frames frames = CardLayout::layout(c.visibleNow, {pinnedAt(frame, c.screen)});
        EXPECT_EQ(frames[0], c.expected) << c.name;
    }
    // A remembered frame larger than the area lands on its left and bottom edges.
    const QRectF small(100, 50, 252, 194);
    const Frames large = CardLayout::layout(small, {pinnedAt(QRectF(500, 0, 300, 250), visible)});
    // The frame is 300 × 250 in an area of 252 × 194, so with the left and bottom edges aligned it
    // sticks out at the right and at the top, where y becomes -6.
    EXPECT_EQ(large[0], QRectF(100, 244 - 250, 300, 250));
    // Outside the area it moves even on the same screen.
    const Frames off = CardLayout::layout(visible, {pinnedAt(QRectF(-30, 880, 216, 158))});
    // Both axes are corrected at once: x rises from -30 to 0, and the bottom edge drops back from
    // 1038 to 900, giving y = 742.
    EXPECT_EQ(off[0], QRectF(0, 900 - 158, 216, 158));
}

// The third card overlaps the second and has to move. Slot 0 is taken by the first card, so it
// gets slot 1, and the card without a frame then gets slot 2.
TEST(CardLayout, overlappingPinnedCardsMoveToTheFirstSlotNoEarlierOneOverlaps) {
    const std::vector<QRectF> grid = CardLayout::slotFrames(visible, 14);
    const QRectF first(600, 300, 216, 158);
    const Frames frames = CardLayout::layout(visible, {pinnedAt(grid[0]), pinnedAt(first),
                                                       pinnedAt(first.translated(50, 40)), pinnedAt(std::nullopt)});
    EXPECT_EQ(frames[0], grid[0]);
    EXPECT_EQ(frames[1], first);
    EXPECT_EQ(frames[2], grid[1]);
    EXPECT_EQ(frames[3], grid[2]);
    expectNoOverlap(frames);
}

TEST(CardLayout, twoPinnedCardsNeverOverlapWhenTheFirstSpansTheFirstSlots) {
    const std::vector<QRectF> grid = CardLayout::slotFrames(visible, 14);
    // Straddles slots 0 and 1: a search of only two slots finds none free.
    const QRectF between = grid[0].translated(0, -85);
    ASSERT_TRUE(between.intersects(grid[0]));
    ASSERT_TRUE(between.intersects(grid[1]));
    // A remembered frame that collides and a missing frame must end in the same search and reach
    // the same slot.
    for (const std::optional<QRectF>& second : {std::optional<QRectF>(between.translated(-20, 10)),
                                               std::optional<QRectF>()}) {
        const Frames frames = CardLayout::layout(visible, {pinnedAt(between), pinnedAt(second)});
        EXPECT_EQ(frames[0], between);
        EXPECT_EQ(frames[1], grid[2]);
        expectNoOverlap(frames);
    }
}

// A slot that is only partly covered counts as taken. The pinned card blocks slots 0 and 1, so the
// newest unpinned card, last in the list, starts at slot 2 and the older one follows at slot 3.
TEST(CardLayout, unpinnedCardsAvoidEverySlotAPinnedCardTouches) {
    const std::vector<QRectF> grid = CardLayout::slotFrames(visible, 14);
    const QRectF between = grid[0].translated(0, -85);  // across slots 0 and 1
    const Frames frames = CardLayout::layout(visible, {Card {}, pinnedAt(between), Card {}});
    EXPECT_EQ(frames[1], between);
    EXPECT_EQ(frames[2], grid[2]) << "the newest takes the first free slot";
    EXPECT_EQ(frames[0], grid[3]);
    expectNoOverlap(frames);
}

TEST(CardLayout, noTwoShownCardsOverlapWhateverFramesWereRemembered) {
    const std::vector<QRectF> grid = CardLayout::slotFrames(visible, 14);
    // Half of the 170 row step and, below, half of the 228 column step: a frame shifted this way
    // blocks two neighbouring slots at once, the most wasteful position for the search.
    const auto halfRowUp = [](const QRectF& slot) { return slot.translated(0, -85); };
    const auto halfColumnLeft = [](const QRectF& slot) { return slot.translated(-114, 0); };
    struct Case {
        const char* name;
        QRectF area;
        std::vector<std::optional<QRectF>> remembered;
        int shown;
    };
    // In the first case the first eight frames touch all fourteen slots, yet ten cards are
    // expected, so the search must go beyond those slots; fourteen limits the cards, not the
    // places. In the last case the middle card touches all four slots of the small screen, so the
    // others get no frame rather than an overlapping one.
    const std::vector<Case> cases {
        {"cards across two slots of a column touching every slot, then two more",
         visible,
         {halfRowUp(grid[0]), halfRowUp(grid[2]), grid[4], halfRowUp(grid[5]), halfRowUp(grid[7]), grid[9],
          halfRowUp(grid[10]), halfRowUp(grid[12]), std::nullopt, grid[1]},
         10},
        {"cards across two columns, then frames on top of them",
         visible,
         {halfColumnLeft(grid[0]), halfColumnLeft(grid[1]), halfColumnLeft(grid[2]), halfColumnLeft(grid[3]),
          halfColumnLeft(grid[4]), halfColumnLeft(grid[10]), halfColumnLeft(grid[11]), grid[0], grid[5],
          std::nullopt, grid[12]},
         11},
        {"one card in the middle of a screen with room for four",
         QRectF(0, 0, 480, 364),
         {QRectF(132, 103, 216, 158), std::nullopt, QRectF(0, 0, 216, 158), std::nullopt},
         1},
    };
    for (const Case& c : cases) {
        // Each card remembers the current area as its screen, so any move comes from a collision
        // and not from a changed screen.
        std::vector<Card> cards;
        for (const auto& frame : c.remembered)
            cards.push_back(Card {true, frame, c.area});
        const Frames frames = CardLayout::layout(c.area, cards);
        int shown = 0;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            if (!frames[i])
                continue;
            ++shown;
            EXPECT_TRUE(c.area.contains(*frames[i])) << c.name << ": card " << i;
        }
        EXPECT_EQ(shown, c.shown) << c.name;
        // Earlier pinned cards have priority, so the first has nothing to avoid and must keep its
        // frame exactly.
        EXPECT_EQ(frames[0], c.remembered[0]) << c.name << ": the first stays where it was pinned";
        SCOPED_TRACE(c.name);
        expectNoOverlap(frames);
    }
}

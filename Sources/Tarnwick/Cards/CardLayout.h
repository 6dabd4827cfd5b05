#pragma once

#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

// Where the floating cards sit on a screen. Everything here is in Qt's screen
// coordinates (origin top left, y downward) and device-independent pixels:
// the grid fills from the bottom-right corner of the visible area, up the
// rightmost column, then on at the bottom of the next column to the left.
namespace CardLayout {

inline constexpr QSizeF cardSize(216, 158);
inline constexpr qreal margin = 18;  // from the right and bottom edges
inline constexpr qreal gap = 12;
inline constexpr qreal columnPitch = 216 + gap;
inline constexpr qreal rowPitch = 158 + gap;
inline constexpr int maximumCards = 14;

// How many cards fit in the visible area, at most 14.
int capacity(const QRectF& visible);

// The first min(capacity, count) slot frames, in slot order.
std::vector<QRectF> slotFrames(const QRectF& visible, int count);

// One card, as the layout sees it.
struct Card {
    bool pinned = false;
    std::optional<QRectF> pinnedFrame;        // where it was pinned
    std::optional<QRectF> pinnedScreenFrame;  // the visible area at that moment
};

// The frame of each card, in the order given (oldest arrival first), or
// nothing for a card that gets no window. Pinned cards win the room over
// unpinned ones, and the most recent of each kind are kept; a pinned card
// stays where it was pinned while its screen is unchanged and it overlaps
// no earlier pinned card, else takes the first free slot or, with every
// slot touched, any free place; one that finds none gets no window. No two
// frames given overlap. The newest unpinned card takes the first free slot.
std::vector<std::optional<QRectF>> layout(const QRectF& visible, const std::vector<Card>& cards);

}  // namespace CardLayout

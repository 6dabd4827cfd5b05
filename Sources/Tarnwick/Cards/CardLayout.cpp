#include "Cards/CardLayout.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace CardLayout {

namespace {

struct Grid {
    int rows = 0;
    int columns = 0;
};

int countFitting(qreal length, qreal pitch) {
    // n cards and n - 1 gaps between two margins: n ≤ (length − 2 × margin + gap) / pitch.
    const qreal fitting = std::floor((length - 2 * margin + gap) / pitch);
    return fitting > 0 ? int(std::min<qreal>(fitting, 1e6)) : 0;
}

Grid grid(const QRectF& visible) {
    return {countFitting(visible.height(), rowPitch), countFitting(visible.width(), columnPitch)};
}

bool sameFrame(const QRectF& a, const QRectF& b) {
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

bool containsWholly(const QRectF& outer, const QRectF& inner) {
    return inner.left() >= outer.left() && inner.right() <= outer.right() && inner.top() >= outer.top()
        && inner.bottom() <= outer.bottom();
}

bool intersectsAny(const QRectF& frame, const std::vector<QRectF>& frames) {
    return std::any_of(frames.begin(), frames.end(), [&](const QRectF& other) { return frame.intersects(other); });
}

// Moves the frame into the visible area, keeping its size; one too large lands
// on the area's left or bottom edge.
QRectF movedInto(const QRectF& frame, const QRectF& visible) {
    const qreal x = std::min(std::max(frame.left(), visible.left()),
                             std::max(visible.left(), visible.right() - frame.width()));
    const qreal bottom = std::max(std::min(frame.bottom(), visible.bottom()),
                                  std::min(visible.bottom(), visible.top() + frame.height()));
    return QRectF(x, bottom - frame.height(), frame.width(), frame.height());
}

// The free place for a frame of `size` nearest the bottom-right corner, tried
// at the slots and then beside or above each occupied frame; none when every
// such place overlaps one. Remembered frames that straddle slots can leave no
// slot free while room remains between them.
std::optional<QRectF> freePlace(const QRectF& visible, const QSizeF& size, const std::vector<QRectF>& slotFramesOnScreen,
                                const std::vector<QRectF>& occupied) {
    std::vector<qreal> xs;
    std::vector<qreal> ys;
    for (const QRectF& slot : slotFramesOnScreen) {
        xs.push_back(slot.left());
        ys.push_back(slot.top());
    }
    for (const QRectF& frame : occupied) {
        xs.insert(xs.end(), {frame.left() - gap - size.width(), frame.right() + gap, frame.left()});
        ys.insert(ys.end(), {frame.top() - gap - size.height(), frame.bottom() + gap, frame.top()});
    }
    xs.push_back(visible.right() - margin - size.width());
    ys.push_back(visible.bottom() - margin - size.height());
    // Rightmost column first, lowest place in it first, as the slots fill.
    std::sort(xs.begin(), xs.end(), std::greater<>());
    std::sort(ys.begin(), ys.end(), std::greater<>());
    for (const qreal x : xs) {
        for (const qreal y : ys) {
            const QRectF place(QPointF(x, y), size);
            if (containsWholly(visible, place) && !intersectsAny(place, occupied))
                return place;
        }
    }
    return std::nullopt;
}

}  // namespace

int capacity(const QRectF& visible) {
    const Grid g = grid(visible);
    return int(std::min<qint64>(qint64(g.rows) * g.columns, maximumCards));
}

std::vector<QRectF> slotFrames(const QRectF& visible, int count) {
    const Grid g = grid(visible);
    std::vector<QRectF> result;
    if (g.rows < 1)
        return result;
    const int n = std::max(0, std::min(capacity(visible), count));
    for (int i = 0; i < n; ++i) {
        const int column = i / g.rows;
        const int row = i % g.rows;
        const qreal x = visible.right() - margin - cardSize.width() - columnPitch * column;
        const qreal y = visible.bottom() - margin - cardSize.height() - rowPitch * row;
        result.emplace_back(QPointF(x, y), cardSize);
    }
    return result;
}

std::vector<std::optional<QRectF>> layout(const QRectF& visible, const std::vector<Card>& cards) {
    std::vector<std::optional<QRectF>> frames(cards.size());
    const int room = capacity(visible);

    // The most recent pinned cards that fit, oldest first; then the most recent
    // unpinned ones in what room is left, newest first.
    std::vector<std::size_t> pinned;
    std::vector<std::size_t> unpinned;
    for (std::size_t i = 0; i < cards.size(); ++i)
        (cards[i].pinned ? pinned : unpinned).push_back(i);
    if (int(pinned.size()) > room)
        pinned.erase(pinned.begin(), pinned.end() - room);
    const std::size_t unpinnedRoom = std::size_t(room) - pinned.size();
    if (unpinned.size() > unpinnedRoom)
        unpinned.erase(unpinned.begin(), unpinned.end() - std::ptrdiff_t(unpinnedRoom));
    std::reverse(unpinned.begin(), unpinned.end());

    // Every slot of the screen, not only as many as there are cards: otherwise a
    // pinned card that must move can find all of the few searched slots taken
    // and land on top of another pinned card.
    const std::vector<QRectF> allSlots = slotFrames(visible, room);
    std::vector<QRectF> occupied;
    for (std::size_t n = 0; n < pinned.size(); ++n) {
        const Card& card = cards[pinned[n]];
        QRectF fallback = allSlots[std::min(n, allSlots.size() - 1)];
        for (const QRectF& slot : allSlots) {
            if (!intersectsAny(slot, occupied)) {
                fallback = slot;
                break;
            }
        }
        QRectF candidate = card.pinnedFrame.value_or(fallback);
        if (!card.pinnedScreenFrame || !sameFrame(*card.pinnedScreenFrame, visible)
            || !containsWholly(visible, candidate))
            candidate = movedInto(candidate, visible);
        if (intersectsAny(candidate, occupied))
            candidate = fallback;
        if (intersectsAny(candidate, occupied)) {
            // Every slot is touched: any free place will do, else no window,
            // since two cards on top of each other hide one of them anyway.
            const std::optional<QRectF> place = freePlace(visible, candidate.size(), allSlots, occupied);
            if (!place)
                continue;
            candidate = *place;
        }
        occupied.push_back(candidate);
        frames[pinned[n]] = candidate;
    }

    std::vector<QRectF> free;
    for (const QRectF& slot : allSlots) {
        if (!intersectsAny(slot, occupied))
            free.push_back(slot);
    }
    for (std::size_t n = 0; n < unpinned.size() && n < free.size(); ++n)
        frames[unpinned[n]] = free[n];
    return frames;
}

}  // namespace CardLayout

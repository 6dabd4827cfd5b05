/*
 * Pure geometry on the rectangles passed in: placeIfOffscreen decides whether to move, centre
 * computes where to.
 */
#include "App/EditorPlacement.h"

#include <algorithm>

namespace EditorPlacement {

QPoint centre(const QSize& size, const QRect& visibleFrame) {
    const int x = visibleFrame.x() + (visibleFrame.width() - size.width()) / 2;
    const int y = visibleFrame.y() + (visibleFrame.height() - size.height()) / 2;
    // A window 1000 wide in an area 800 wide at x 0 gives -100, raised to 0.
    return {std::max(x, visibleFrame.x()), std::max(y, visibleFrame.y())};
}

std::optional<QPoint> placeIfOffscreen(const QRect& frame, const QList<QRect>& visibleFrames) {
    // Without screens any_of would be false, and first() needs a non-empty list.
    if (visibleFrames.isEmpty()) {
        return std::nullopt;
    }
    // A shared edge is no overlap: QRect::intersects wants a common area.
    const bool onScreen = std::any_of(visibleFrames.begin(), visibleFrames.end(),
                                      [&](const QRect& visible) { return visible.intersects(frame); });
    if (onScreen) {
        return std::nullopt;
    }
    return centre(frame.size(), visibleFrames.first());
}

}  // namespace EditorPlacement

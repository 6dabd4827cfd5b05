#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

#include <optional>

// Where the main window goes once the screens have changed. Everything is in
// Qt's global coordinates, origin at the top left. Overlap and centring give
// the same answer whichever corner the origin is at, so these rules carry
// over unchanged from geometry that counts from the bottom left.
namespace EditorPlacement {

// The top-left corner that centres a window of `size` in `visibleFrame`,
// kept inside it at the top and the left when the window is larger, so that
// its title bar can still be reached.
QPoint centre(const QSize& size, const QRect& visibleFrame);

// A new top-left corner for a window whose frame overlaps no screen's
// visible area: centred on the first of `visibleFrames` (the primary
// screen's). None when the window overlaps any of them, by as little as one
// point, or when there is no screen.
std::optional<QPoint> placeIfOffscreen(const QRect& frame, const QList<QRect>& visibleFrames);

}  // namespace EditorPlacement

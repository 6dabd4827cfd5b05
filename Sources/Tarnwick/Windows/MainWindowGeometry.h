#pragma once

#include <QList>
#include <QMargins>
#include <QRect>
#include <QSize>

#include <optional>

// Sizes and places of the main window. Everything is in Qt's global
// coordinates (origin at the top left); a frame includes the window's
// decoration, a content size does not.
namespace MainWindowGeometry {

// The content size the window takes in home mode and in the editor or batch mode.
QSize contentSize(bool home);
QSize minimumContentSize(bool home);

// Where a new window of `frameSize` goes on the first screen: 30 right of
// the visible area's left edge, its bottom edge lifted above the visible
// area's bottom by half the spare height, at least 20. A window taller than
// the area is not clamped here; the first layout does that.
QPoint initialTopLeft(const QSize& frameSize, const QRect& visibleFrame);

// Shrinks the frame to the visible area and moves it inside; where the
// frame still cannot fit, its top-left corner stays reachable.
QRect clamp(const QRect& frame, const QRect& visibleFrame);

// The visible area of the screen the frame is on (the one it overlaps
// most), else of the first screen; none without screens.
std::optional<QRect> screenOf(const QRect& frame, const QList<QRect>& visibleFrames);

// What the window remembers of its layouts: the mode it was laid out for
// last (none before the first layout), and the frame it had when it last
// left each mode.
struct Layout {
    std::optional<bool> presentedHome;
    std::optional<QRect> savedHomeFrame;
    std::optional<QRect> savedEditorFrame;
};

// Lays the window out for `home` when it was last laid out for the other
// mode or never: the frame it leaves is remembered for that mode, and the
// new frame is the one remembered for `home`, else the mode's content size
// grown by `decoration` at the current top-left corner, clamped to
// `visibleFrame` when there is a screen. None when the mode is unchanged:
// the window keeps whatever frame the user gave it.
std::optional<QRect> relayout(Layout& layout, bool home, const QRect& currentFrame, const QMargins& decoration,
                              const std::optional<QRect>& visibleFrame);

}  // namespace MainWindowGeometry

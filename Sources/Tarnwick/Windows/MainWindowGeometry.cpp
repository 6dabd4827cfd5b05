/*
 * Pure arithmetic on rectangles; the one state is the Layout the caller passes in. A new window
 * gets its corner from initialTopLeft(), and relayout() then swaps frames between the two modes,
 * clamped to the area that screenOf() picked.
 */
#include "Windows/MainWindowGeometry.h"

#include <algorithm>

namespace MainWindowGeometry {

QSize contentSize(bool home) {
    return home ? QSize(600, 380) : QSize(1020, 710);
}

QSize minimumContentSize(bool home) {
    return home ? QSize(560, 340) : QSize(800, 500);
}

QPoint initialTopLeft(const QSize& frameSize, const QRect& visibleFrame) {
    // The lift is measured from the bottom edge, so the top follows from it.
    const int lift = std::max((visibleFrame.height() - frameSize.height()) / 2, 20);
    // Computed as y plus height because QRect::bottom() is one less. In an area 1080 high from 0,
    // a frame 740 high is lifted by 170 and its top lands at 170; one 1070 high is lifted by 20
    // and starts at -10.
    const int visibleBottom = visibleFrame.y() + visibleFrame.height();
    return {visibleFrame.x() + 30, visibleBottom - lift - frameSize.height()};
}

QRect clamp(const QRect& frame, const QRect& visibleFrame) {
    // Shrinking comes first, so the move that follows always finds room. A frame 1020 wide at x
    // 1500 in an area from 0 to 1920 goes to 1920 - 1020 = 900.
    const int width = std::min(frame.width(), visibleFrame.width());
    const int height = std::min(frame.height(), visibleFrame.height());
    const int visibleRight = visibleFrame.x() + visibleFrame.width();
    const int visibleBottom = visibleFrame.y() + visibleFrame.height();
    // The limit towards the top left is applied last, so it wins.
    const int left = std::min(std::max(frame.x(), visibleFrame.x()), visibleRight - width);
    const int top = std::max(std::min(frame.y(), visibleBottom - height), visibleFrame.y());
    return {left, top, width, height};
}

std::optional<QRect> screenOf(const QRect& frame, const QList<QRect>& visibleFrames) {
    if (visibleFrames.isEmpty()) {
        return std::nullopt;
    }
    QRect best = visibleFrames.first();
    // Starting from the first screen with area 0, a frame that touches no screen gets the first,
    // and of equal overlaps the earlier one wins.
    qint64 bestArea = 0;
    for (const QRect& visible : visibleFrames) {
        const QRect common = visible.intersected(frame);
        const qint64 area = qint64(common.width()) * common.height();
        if (area > bestArea) {
            best = visible;
            bestArea = area;
        }
    }
    return best;
}

std::optional<QRect> relayout(Layout& layout, bool home, const QRect& currentFrame, const QMargins& decoration,
                              const std::optional<QRect>& visibleFrame) {
    // An empty optional equals neither true nor false, so the first call always lays out.
    if (layout.presentedHome == home) {
        return std::nullopt;
    }
    if (layout.presentedHome) {
        (*layout.presentedHome ? layout.savedHomeFrame : layout.savedEditorFrame) = currentFrame;
    }
    // The modes differ here, so the frame just saved went into the other slot and cannot overwrite
    // this one.
    const std::optional<QRect>& saved = home ? layout.savedHomeFrame : layout.savedEditorFrame;
    QRect target = saved ? *saved : QRect(currentFrame.topLeft(), contentSize(home).grownBy(decoration));
    if (visibleFrame) {
        target = clamp(target, *visibleFrame);
    }
    layout.presentedHome = home;
    return target;
}

}  // namespace MainWindowGeometry

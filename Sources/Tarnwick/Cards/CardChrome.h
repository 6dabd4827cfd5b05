#pragma once

#include <QFont>
#include <QRect>
#include <QRegion>

class QPainter;
class QPalette;

// The parts every card shares: its frame, its thumbnail well and the look of
// its status line.
namespace CardChrome {

inline constexpr QRect thumbnailFrame {6, 6, 204, 112};  // inset 6 from the left, right and top
inline constexpr QRect bottomBar {0, 118, 216, 40};
inline constexpr int barInset = 9;
inline constexpr int barSpacing = 4;
inline constexpr qreal thumbnailRadius = 14;

// Background and border of the whole card. With reduced transparency the
// background is the opaque panel colour; otherwise the panel colour lies
// over a raised surface, since a card window has nothing behind it to blur.
void paintFrame(QPainter& painter, const QRectF& bounds, const QPalette& palette, bool reduceTransparency);
// The surface the thumbnail sits on.
void paintThumbnailWell(QPainter& painter, const QPalette& palette);
// A rounded rectangle as a region, for clipping child widgets.
QRegion roundedRegion(const QRect& rect, qreal radius);
// The status line's font: 11 px, semibold while pinned.
QFont statusFont(bool pinned);

}  // namespace CardChrome

#pragma once

#include <QRect>

#include <vector>

// A page cut across into strips that engines can read side by side: each
// cut lies in the gap between two rows of the layout's lines, so no line is
// cut, and the strips hold about as much text each. Pure.
namespace PageStrips {

// Up to `count` strips of `page`, each spanning its width and holding at
// least `rowsPerStrip` rows of `lines`; the whole page when it has too few.
// Together they cover the page.
std::vector<QRect> split(const std::vector<QRect>& lines, const QRect& page, int count, int rowsPerStrip);

}  // namespace PageStrips

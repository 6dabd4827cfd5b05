/*
 * Judges a page reading by the one-bit image the engine made of it. The constructor takes that
 * image from the engine and keeps it only if it matches the page pixel for pixel; otherwise the
 * pointer stays null and each query answers false or 0. The queries share page coordinates: one
 * compares the page's brightness with the ink bits, the others look at the bits alone. Areas are
 * clipped to the page before any bit is read.
 */
#include "TextRecognition/ThresholdedPage.h"

#include "TextRecognition/Luminance.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

// A pixel this close to the fill's brightness (of 255) is fill; one this
// far from it is a mark (text, an icon); the edges between are neither.
constexpr int fillTolerance = 16;
// With a fill of 240, brightness 224 to 255 is fill, 160 and below is a mark, and 161 to 223
// counts for neither.
constexpr int markContrast = 80;
// Shares that still count as kept apart: a few marks lost to paper at the
// edges of letters, a few fill pixels taken for ink beside them.
constexpr double marksInked = 0.8;
constexpr double fillInked = 0.05;

// The brightness of pixel `x` of a row of RGB888.
int luminanceAt(const uchar* line, int x) {
    return luminance(line[3 * x], line[3 * x + 1], line[3 * x + 2]);
}

}  // namespace

// GetThresholdedImage hands over a Pix the caller must release, so this object owns it and the
// destructor destroys it.
ThresholdedPage::ThresholdedPage(tesseract::TessBaseAPI& engine, const QImage& page)
    : page_(page), pix_(engine.GetThresholdedImage()) {
    // The queries use one x and y for both images and read three bytes per page pixel, so a
    // different size, depth or format would make them read the wrong place.
    if (pix_ && (pixGetDepth(pix_) != 1 || int(pixGetWidth(pix_)) != page.width() ||
                 int(pixGetHeight(pix_)) != page.height() || page.format() != QImage::Format_RGB888)) {
        // pixDestroy also sets the pointer to null, which is how the queries know there is nothing
        // to read.
        pixDestroy(&pix_);
    }
}

ThresholdedPage::~ThresholdedPage() {
    if (pix_) {
        pixDestroy(&pix_);
    }
}

// Works in two passes, since the fill must be known from the whole panel before a pixel can be
// classed as fill or mark.
bool ThresholdedPage::keptApart(const QRect& panel) const {
    const QRect area = panel.intersected(page_.rect());
    if (!pix_ || area.isEmpty()) {
        return false;
    }
    std::array<qint64, 256> histogram {};
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uchar* line = page_.constScanLine(y);
        for (int x = area.left(); x <= area.right(); ++x) {
            ++histogram[size_t(luminanceAt(line, x))];
        }
    }
    // On a tie max_element returns the first maximum, so the darker brightness is taken as the
    // fill.
    const int fill = int(std::max_element(histogram.begin(), histogram.end()) - histogram.begin());

    const l_uint32* data = pixGetData(pix_);
    // Leptonica pads each row to whole 32-bit words, so rows are stepped by this count and not by
    // the width; 64 bits keep the row offset from overflowing.
    const qint64 wordsPerLine = pixGetWpl(pix_);
    qint64 fillPixels = 0;
    qint64 fillInk = 0;
    qint64 marks = 0;
    qint64 markInk = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uchar* line = page_.constScanLine(y);
        const l_uint32* bits = data + y * wordsPerLine;
        for (int x = area.left(); x <= area.right(); ++x) {
            const int difference = std::abs(luminanceAt(line, x) - fill);
            const bool ink = GET_DATA_BIT(bits, x) != 0;
            if (difference <= fillTolerance) {
                ++fillPixels;
                fillInk += ink ? 1 : 0;
            } else if (difference >= markContrast) {
                ++marks;
                markInk += ink ? 1 : 0;
            }
        }
    }
    // A panel without marks gives no evidence and is false. With 200 marks and 1000 fill pixels,
    // at least 160 marks must be ink and at most 50 fill pixels.
    return marks > 0 && double(markInk) >= marksInked * double(marks) &&
           double(fillInk) <= fillInked * double(fillPixels);
}

bool ThresholdedPage::inkInColumn(int x, int top, int bottom) const {
    if (!pix_ || x < 0 || x >= page_.width()) {
        return false;
    }
    const l_uint32* data = pixGetData(pix_);
    const qint64 wordsPerLine = pixGetWpl(pix_);
    // Both ends are inclusive and clamped to the page; a range that is reversed or wholly outside
    // leaves the loop unentered and the answer false.
    for (int y = std::max(0, top); y <= std::min(bottom, page_.height() - 1); ++y) {
        if (GET_DATA_BIT(data + y * wordsPerLine, x) != 0) {
            return true;
        }
    }
    return false;
}

bool ThresholdedPage::inkInRow(int y, int left, int right) const {
    if (!pix_ || y < 0 || y >= page_.height()) {
        return false;
    }
    // The row was checked above, so this pointer stays inside the image; the columns are clamped
    // below.
    const l_uint32* bits = pixGetData(pix_) + y * qint64(pixGetWpl(pix_));
    for (int x = std::max(0, left); x <= std::min(right, page_.width() - 1); ++x) {
        if (GET_DATA_BIT(bits, x) != 0) {
            return true;
        }
    }
    return false;
}

double ThresholdedPage::inkShare(const QRect& area) const {
    const QRect inside = area.intersected(page_.rect());
    if (!pix_ || inside.isEmpty()) {
        return 0;
    }
    const l_uint32* data = pixGetData(pix_);
    const qint64 wordsPerLine = pixGetWpl(pix_);
    // Starts as a reversed range, so the first inked row sets both ends and a range still reversed
    // at the end means no ink.
    int top = inside.bottom() + 1;
    int bottom = inside.top() - 1;
    qint64 ink = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const l_uint32* bits = data + y * wordsPerLine;
        qint64 row = 0;
        for (int x = inside.left(); x <= inside.right(); ++x) {
            row += GET_DATA_BIT(bits, x) != 0 ? 1 : 0;
        }
        if (row > 0) {
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            ink += row;
        }
    }
    // Blank rows above and below do not dilute the share: 20 ink pixels in rows 4 to 7 of an area
    // 10 wide give 20 / (10 * 4) = 0.5, however tall the area is.
    return bottom < top ? 0 : double(ink) / (double(inside.width()) * (bottom - top + 1));
}

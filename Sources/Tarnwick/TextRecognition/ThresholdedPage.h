#pragma once

#include <QImage>
#include <QRect>

struct Pix;
namespace tesseract {
class TessBaseAPI;
}

// The page an engine read, as its threshold turned it into ink and paper.
// Taken right after the reading, before the engine is given another page.
class ThresholdedPage {
public:
    // `page` is the image the engine read; it must outlive this.
    ThresholdedPage(tesseract::TessBaseAPI& engine, const QImage& page);
    ~ThresholdedPage();
    ThresholdedPage(const ThresholdedPage&) = delete;
    ThresholdedPage& operator=(const ThresholdedPage&) = delete;

    // Whether the threshold kept the text of a panel apart from its fill:
    // the fill (the panel's commonest brightness) went to paper and the
    // marks that differ from it clearly went to ink. The page's reading then
    // saw that text as a page of the panel's own would. False when the
    // engine kept no thresholded page.
    bool keptApart(const QRect& panel) const;

    // Whether the threshold made ink of any pixel of column `x` from row
    // `top` to `bottom`; false outside the page or when no thresholded page
    // was kept.
    bool inkInColumn(int x, int top, int bottom) const;
    // The same for row `y` from column `left` to `right`.
    bool inkInRow(int y, int left, int right) const;
    // The share of the pixels of `area`, within the rows its ink spans, that
    // the threshold made ink; 0 for none or no thresholded page.
    double inkShare(const QRect& area) const;

private:
    const QImage& page_;
    Pix* pix_ = nullptr;
};

#include "TextRecognition/PageStrips.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// `count` lines of `height` pixels, one to a row, every `pitch` pixels from `top`.
std::vector<QRect> rowsOf(int count, int top, int pitch, int height = 20, int width = 300) {
    std::vector<QRect> lines;
    for (int row = 0; row < count; ++row) {
        lines.push_back(QRect(10, top + row * pitch, width, height));
    }
    return lines;
}

int rowsIn(const QRect& strip, const std::vector<QRect>& lines) {
    int count = 0;
    for (const QRect& line : lines) {
        count += strip.contains(line) ? 1 : 0;
    }
    return count;
}

}  // namespace

// However the page is cut, its strips cover it from top to bottom without
// overlapping, no line is cut, and none holds fewer rows than asked.
TEST(PageStrips, cutsOnlyBetweenRowsAndCoverThePage) {
    const QRect page(0, 0, 800, 1000);
    const struct {
        const char* name;
        std::vector<QRect> lines;
        int count;
        int strips;
    } cases[] = {
        {"no lines", {}, 4, 1},
        {"too few rows for two strips", rowsOf(11, 20, 40), 4, 1},
        {"one thread", rowsOf(24, 20, 40), 1, 1},
        {"two strips' worth", rowsOf(12, 20, 40), 4, 2},
        {"four strips", rowsOf(24, 20, 40), 4, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<QRect> strips = PageStrips::split(c.lines, page, c.count, 6);
        ASSERT_EQ(int(strips.size()), c.strips);
        EXPECT_EQ(strips.front().top(), page.top());
        EXPECT_EQ(strips.back().bottom(), page.bottom());
        int rows = 0;
        for (size_t index = 0; index < strips.size(); ++index) {
            EXPECT_EQ(strips[index].left(), page.left());
            EXPECT_EQ(strips[index].right(), page.right());
            if (index > 0) {
                EXPECT_EQ(strips[index].top(), strips[index - 1].bottom() + 1);
            }
            if (!c.lines.empty()) {
                EXPECT_GE(rowsIn(strips[index], c.lines), 6);
            }
            rows += rowsIn(strips[index], c.lines);
        }
        EXPECT_EQ(rows, int(c.lines.size())) << "a line was cut";
    }
}

// Lines side by side form one row and stay together; the strips share the
// text's area, not its rows: a few wide rows weigh as much as many narrow ones.
TEST(PageStrips, keepsARowWholeAndSharesTheText) {
    std::vector<QRect> lines = rowsOf(6, 20, 40, 20, 700);
    for (const QRect& narrow : rowsOf(18, 300, 40, 20, 100)) {
        lines.push_back(narrow);
        lines.push_back(narrow.translated(400, 3));
    }
    const std::vector<QRect> strips = PageStrips::split(lines, QRect(0, 0, 800, 1100), 2, 6);
    ASSERT_EQ(strips.size(), 2u);
    // The 6 wide rows hold 84,000 pixels of text, the 18 narrow rows 72,000.
    EXPECT_EQ(rowsIn(strips[0], lines), 6);
    for (const QRect& line : lines) {
        EXPECT_TRUE(strips[0].contains(line) || strips[1].contains(line));
    }
}

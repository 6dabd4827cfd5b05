#include "TextRecognition/PageStrips.h"

#include <algorithm>

namespace PageStrips {

std::vector<QRect> split(const std::vector<QRect>& lines, const QRect& page, int count, int rowsPerStrip) {
    // Rows: lines whose spans of height overlap, with the area of their ink,
    // which is what the engine's time goes by.
    struct Row {
        int top, bottom;
        double area;
    };
    std::vector<QRect> sorted = lines;
    std::sort(sorted.begin(), sorted.end(), [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
    std::vector<Row> rows;
    for (const QRect& line : sorted) {
        const double area = double(line.width()) * line.height();
        if (!rows.empty() && line.top() <= rows.back().bottom) {
            rows.back().bottom = std::max(rows.back().bottom, line.bottom());
            rows.back().area += area;
        } else {
            rows.push_back({line.top(), line.bottom(), area});
        }
    }
    const int strips = std::min(count, int(rows.size()) / std::max(1, rowsPerStrip));
    if (strips <= 1) {
        return {page};
    }
    double total = 0;
    for (const Row& row : rows) {
        total += row.area;
    }
    // Cut after the row where the running area first passes each share,
    // leaving each strip its rows.
    std::vector<QRect> result;
    int top = page.top();
    double running = 0;
    size_t first = 0;
    for (size_t index = 0; index + 1 < rows.size() && int(result.size()) + 1 < strips; ++index) {
        running += rows[index].area;
        const bool enoughRows = int(index + 1 - first) >= rowsPerStrip;
        const bool enoughLeft = int(rows.size() - index - 1) >= rowsPerStrip * (strips - int(result.size()) - 1);
        if (enoughRows && enoughLeft && running >= total * double(result.size() + 1) / strips) {
            const int cut = (rows[index].bottom + rows[index + 1].top + 1) / 2;
            result.push_back(QRect(QPoint(page.left(), top), QPoint(page.right(), cut - 1)));
            top = cut;
            first = index + 1;
        }
    }
    result.push_back(QRect(QPoint(page.left(), top), page.bottomRight()));
    return result;
}

}  // namespace PageStrips

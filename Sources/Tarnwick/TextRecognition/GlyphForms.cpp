#include "TextRecognition/GlyphForms.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <optional>
#include <vector>

namespace {

// Each glyph is compared as its ink stretched over a square of this many
// cells a side: enough for the strokes that tell the forms apart.
constexpr int side = 24;
using Shape = std::array<float, side * side>;

// How alike a character on the page must be to one of its two forms, and by
// how much more alike to it than to the other, to count for it. Chosen on the
// tuning half of the recognition benchmark's corpus, where 0.5 and 0.6 read
// alike: a line of Hangul read as Chinese characters looks like those
// readings at up to 0.53, while a character drawn clearly looks like its own
// form at 0.65 or more.
constexpr double leastLikeness = 0.6;
constexpr double likenessMargin = 0.05;

// Ink from 0 to 1 of the pixels of `box` in a grey image, the ink's own
// bounds stretched over the square, softened by one cell so a stroke one
// cell off still meets its match; none for a box with no ink.
template <typename InkOf>
std::optional<Shape> shapeOf(const QRect& box, InkOf inkOf) {
    int left = box.right() + 1, right = box.left() - 1, top = box.bottom() + 1, bottom = box.top() - 1;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            if (inkOf(x, y) > 0.5F) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < left || bottom < top) {
        return std::nullopt;
    }
    Shape sum {};
    Shape count {};
    const double width = right - left + 1;
    const double height = bottom - top + 1;
    for (int y = top; y <= bottom; ++y) {
        const int row = std::min(side - 1, int((y - top) * side / height));
        for (int x = left; x <= right; ++x) {
            const int column = std::min(side - 1, int((x - left) * side / width));
            sum[row * side + column] += inkOf(x, y);
            count[row * side + column] += 1;
        }
    }
    Shape softened {};
    for (int row = 0; row < side; ++row) {
        for (int column = 0; column < side; ++column) {
            float total = 0;
            int cells = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int r = row + dy;
                    const int c = column + dx;
                    if (r >= 0 && r < side && c >= 0 && c < side && count[r * side + c] > 0) {
                        total += sum[r * side + c] / count[r * side + c];
                        ++cells;
                    }
                }
            }
            softened[row * side + column] = cells ? total / float(cells) : 0;
        }
    }
    return softened;
}

// How alike two shapes are, from -1 to 1 (their correlation).
double likeness(const Shape& a, const Shape& b) {
    double meanA = 0, meanB = 0;
    for (int i = 0; i < side * side; ++i) {
        meanA += a[i];
        meanB += b[i];
    }
    meanA /= side * side;
    meanB /= side * side;
    double ab = 0, aa = 0, bb = 0;
    for (int i = 0; i < side * side; ++i) {
        ab += (a[i] - meanA) * (b[i] - meanB);
        aa += (a[i] - meanA) * (a[i] - meanA);
        bb += (b[i] - meanB) * (b[i] - meanB);
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

// The installed families that draw Chinese characters, Simplified first.
const QStringList& chineseFamilies() {
    static const QStringList families = [] {
        QStringList found = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
        for (const QString& family : QFontDatabase::families(QFontDatabase::TraditionalChinese)) {
            if (!found.contains(family)) {
                found.append(family);
            }
        }
        return found;
    }();
    return families;
}

// One family that draws both characters, so their drawings differ only in their forms.
std::optional<QFont> fontDrawing(char32_t a, char32_t b) {
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    for (const QString& family : chineseFamilies()) {
        QFont font(family);
        font.setPixelSize(64);
        font.setStyleStrategy(QFont::NoFontMerging);
        const QFontMetrics metrics(font);
        if (metrics.inFontUcs4(a) && metrics.inFontUcs4(b)) {
            return font;
        }
    }
    return std::nullopt;
}

std::optional<Shape> drawn(char32_t character, const QFont& font) {
    QImage image(96, 96, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRect(0, 0, 96, 96), Qt::AlignCenter, QString::fromUcs4(&character, 1));
    }
    return shapeOf(image.rect(), [&](int x, int y) {
        return 1.0F - float(image.constScanLine(y)[x]) / 255.0F;
    });
}

bool isHan(const RecognizedWord& character) {
    const auto code = character.text.toUcs4();
    return code.size() == 1 && QChar::script(code.front()) == QChar::Script_Han;
}

// The Chinese characters two readings of a line read apart, in pairs. The
// readings are aligned by their text, as most characters are read alike and
// anchor it; the boxes a set gives its characters are too loose to pair them.
std::vector<std::pair<const RecognizedWord*, const RecognizedWord*>> readApart(const std::vector<RecognizedWord>& a,
                                                                                const std::vector<RecognizedWord>& b) {
    // Edit distance, then back along one cheapest path.
    const size_t rows = a.size() + 1;
    const size_t columns = b.size() + 1;
    std::vector<int> cost(rows * columns);
    for (size_t i = 0; i < rows; ++i) {
        for (size_t j = 0; j < columns; ++j) {
            cost[i * columns + j] =
                i == 0 || j == 0 ? int(i + j)
                                 : std::min({cost[(i - 1) * columns + j] + 1, cost[i * columns + j - 1] + 1,
                                             cost[(i - 1) * columns + j - 1] + (a[i - 1].text == b[j - 1].text ? 0 : 1)});
        }
    }
    std::vector<std::pair<const RecognizedWord*, const RecognizedWord*>> pairs;
    size_t i = a.size();
    size_t j = b.size();
    while (i > 0 && j > 0) {
        const int here = cost[i * columns + j];
        const bool same = a[i - 1].text == b[j - 1].text;
        if (here == cost[(i - 1) * columns + j - 1] + (same ? 0 : 1)) {
            if (!same && isHan(a[i - 1]) && isHan(b[j - 1])) {
                pairs.emplace_back(&a[i - 1], &b[j - 1]);
            }
            --i;
            --j;
        } else if (here == cost[(i - 1) * columns + j] + 1) {
            --i;
        } else {
            --j;
        }
    }
    return pairs;
}

// The grey levels of a line, read from the page once, as every character is
// looked for in many overlapping windows; and the levels of its ink and its
// ground, light on dark or dark on light.
class Ink {
public:
    Ink(const QImage& page, const QRect& area) : area_(area), grey_(size_t(area.width()) * size_t(area.height())) {
        std::array<int, 256> histogram {};
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const uchar level = uchar(qGray(page.pixel(x, y)));
                grey_[index(x, y)] = level;
                ++histogram[level];
            }
        }
        // The level that splits the two most apart (Otsu's), then the
        // fewer side is the ink.
        const double total = double(area.width()) * area.height();
        double sumAll = 0;
        for (int level = 0; level < 256; ++level) {
            sumAll += double(level) * histogram[level];
        }
        double below = 0, sumBelow = 0, best = -1;
        for (int level = 0; level < 256; ++level) {
            below += histogram[level];
            sumBelow += double(level) * histogram[level];
            const double above = total - below;
            if (below == 0 || above == 0) {
                continue;
            }
            const double apart = below * above * std::pow(sumBelow / below - (sumAll - sumBelow) / above, 2);
            if (apart > best) {
                best = apart;
                const bool darkInk = below < above;
                ground_ = darkInk ? (sumAll - sumBelow) / above : sumBelow / below;
                ink_ = darkInk ? sumBelow / below : (sumAll - sumBelow) / above;
            }
        }
    }

    // Whether the line's ink stands apart from its ground enough to compare its shapes.
    bool found() const { return std::abs(ground_ - ink_) >= 32; }

    // How much of the way from ground to ink a pixel of the line is, from 0 to 1.
    float operator()(int x, int y) const {
        return float(std::clamp((grey_[index(x, y)] - ground_) / (ink_ - ground_), 0.0, 1.0));
    }

private:
    size_t index(int x, int y) const {
        return size_t(y - area_.top()) * size_t(area_.width()) + size_t(x - area_.left());
    }

    QRect area_;
    std::vector<uchar> grey_;
    double ground_ = 255;
    double ink_ = 0;
};

}  // namespace

namespace GlyphForms {

Votes compare(const QImage& page, const std::vector<RecognizedWord>& own, const std::vector<RecognizedWord>& other) {
    Votes votes;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || own.empty()) {
        return votes;
    }
    QRect line;
    for (const RecognizedWord& character : own) {
        line |= character.box;
    }
    line &= page.rect();
    if (line.isEmpty()) {
        return votes;
    }
    const Ink ink(page, line);
    if (!ink.found()) {
        return votes;
    }
    // The rows the line's ink spans: a Chinese character is about as wide as they are tall.
    int top = line.bottom() + 1;
    int bottom = line.top() - 1;
    for (int y = line.top(); y <= line.bottom(); ++y) {
        for (int x = line.left(); x <= line.right(); ++x) {
            if (ink(x, y) > 0.5F) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                break;
            }
        }
    }
    const int height = bottom - top + 1;
    if (height < 8) {
        return votes;
    }
    for (const auto& [mine, theirs] : readApart(own, other)) {
        const char32_t a = mine->text.toUcs4().front();
        const char32_t b = theirs->text.toUcs4().front();
        const std::optional<QFont> font = fontDrawing(a, b);
        if (!font) {
            continue;
        }
        const std::optional<Shape> ownForm = drawn(a, *font);
        const std::optional<Shape> otherForm = drawn(b, *font);
        if (!ownForm || !otherForm) {
            continue;
        }
        // The boxes may be off by part of a character: each form is matched
        // where it fits the page best near them.
        const int centre = (mine->box.center().x() + theirs->box.center().x()) / 2;
        double ownLikeness = -1;
        double otherLikeness = -1;
        const int step = std::max(1, height / side);
        for (int left = centre - height; left <= centre; left += step) {
            const QRect window = QRect(left, top, height, height) & line;
            const std::optional<Shape> seen = shapeOf(window, ink);
            if (seen) {
                ownLikeness = std::max(ownLikeness, likeness(*seen, *ownForm));
                otherLikeness = std::max(otherLikeness, likeness(*seen, *otherForm));
            }
        }
        // A character that looks like neither form (a line of another
        // script read as Chinese characters, text too small to tell) does not count.
        if (std::max(ownLikeness, otherLikeness) < leastLikeness) {
            continue;
        }
        if (otherLikeness > ownLikeness + likenessMargin) {
            ++votes.other;
        } else if (ownLikeness > otherLikeness + likenessMargin) {
            ++votes.own;
        }
    }
    return votes;
}

double surerBy(const std::vector<RecognizedWord>& own, const std::vector<RecognizedWord>& other) {
    // A set rates hardly any character above 99.9; beyond that the ratio tells nothing more.
    const auto doubt = [](const RecognizedWord& character) {
        return std::log(std::max(0.1, 100.0 - double(character.confidence)));
    };
    double surer = 0;
    for (const auto& [mine, theirs] : readApart(own, other)) {
        surer += doubt(*theirs) - doubt(*mine);
    }
    return surer;
}

double preference(const QImage& page, const std::vector<RecognizedWord>& own, const std::vector<RecognizedWord>& other) {
    // The engine rates a form its set lacks nearly as surely as one it has:
    // on 640 drawn lines of both scripts in four faces and four sizes, its
    // confidence chose the drawn forms for 531 of the 626 lines the two sets
    // read apart; the strokes decided 602 and chose right for 601.
    const Votes votes = compare(page, own, other);
    if (votes.own != votes.other) {
        return votes.own - votes.other;
    }
    return surerBy(own, other);
}

}  // namespace GlyphForms

#include "TextRecognition/FilledControls.h"

#include "TextRecognition/Luminance.h"

#include <QColor>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Neighbours closer than this in every channel belong to one fill.
constexpr int flatTolerance = 6;
// Marks this much brighter or darker than the fill (of 255) can be a label.
constexpr int inkContrast = 80;

bool alike(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= flatTolerance && std::abs(qGreen(a) - qGreen(b)) <= flatTolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= flatTolerance;
}

class Components {
public:
    explicit Components(int count) : parent_(size_t(count)) { std::iota(parent_.begin(), parent_.end(), 0); }

    int root(int i) {
        while (parent_[size_t(i)] != i) {
            parent_[size_t(i)] = parent_[size_t(parent_[size_t(i)])];
            i = parent_[size_t(i)];
        }
        return i;
    }
    void join(int a, int b) {
        a = root(a);
        b = root(b);
        if (a != b) {
            parent_[size_t(std::max(a, b))] = std::min(a, b);
        }
    }

private:
    std::vector<int> parent_;
};

// The inside of a control, clear of its rounded corners and its border.
QRect inner(const QRect& control) {
    const int inset = std::max(2, control.height() / 6);
    return control.adjusted(inset, inset, -inset, -inset);
}

}  // namespace

namespace FilledControls {

namespace {

// The flat fills of a page, and how much ink of another brightness each holds.
class Fills {
public:
    struct Fill {
        QRect box;
        qint64 pixels = 0;
        int root = 0;
    };

    explicit Fills(const QImage& source)
        : page_(source.convertToFormat(QImage::Format_RGB32)), width_(page_.width()), height_(page_.height()),
          components_(std::max(0, width_ * height_)) {
        if (width_ < 2 || height_ < 2) {
            return;
        }
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                const QRgb here = pixel(x, y);
                if (x + 1 < width_ && alike(here, pixel(x + 1, y))) {
                    components_.join(y * width_ + x, y * width_ + x + 1);
                }
                if (y + 1 < height_ && alike(here, pixel(x, y + 1))) {
                    components_.join(y * width_ + x, (y + 1) * width_ + x);
                }
            }
        }
        std::vector<int> fillOf(size_t(width_) * size_t(height_), -1);
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                const int root = components_.root(y * width_ + x);
                int& index = fillOf[size_t(root)];
                if (index < 0) {
                    index = int(fills_.size());
                    fills_.push_back({QRect(x, y, 1, 1), 0, root});
                }
                Fill& fill = fills_[size_t(index)];
                fill.box.setLeft(std::min(fill.box.left(), x));
                fill.box.setRight(std::max(fill.box.right(), x));
                fill.box.setBottom(std::max(fill.box.bottom(), y));
                ++fill.pixels;
            }
        }
    }

    const std::vector<Fill>& fills() const { return fills_; }
    QSize size() const { return {width_, height_}; }

    // Pixels within `area` not of the fill and of clearly different brightness.
    qint64 ink(const Fill& fill, const QRect& area) {
        const int fillLuminance = luminance(pixel(fill.root % width_, fill.root / width_));
        qint64 count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                if (components_.root(y * width_ + x) != fill.root &&
                    std::abs(luminance(pixel(x, y)) - fillLuminance) >= inkContrast) {
                    ++count;
                }
            }
        }
        return count;
    }

private:
    QRgb pixel(int x, int y) const { return reinterpret_cast<const QRgb*>(page_.constScanLine(y))[x]; }

    QImage page_;
    int width_;
    int height_;
    Components components_;
    std::vector<Fill> fills_;
};

bool byRows(const QRect& a, const QRect& b) {
    return std::pair(a.y(), a.x()) < std::pair(b.y(), b.x());
}

// Controls are a few text lines tall at most.
int tallestControl(int height) {
    const int shortest = std::max(16, height / 200);
    return std::max(shortest, std::min(height / 3, 160));
}

std::vector<QRect> controlsOf(Fills& map);
std::vector<QRect> panelsOf(Fills& map);

}  // namespace

Found search(const QImage& source) {
    Fills map(source);
    return {controlsOf(map), panelsOf(map)};
}

std::vector<QRect> find(const QImage& source) {
    Fills map(source);
    return controlsOf(map);
}

namespace {

std::vector<QRect> controlsOf(Fills& map) {
    const int width = map.size().width();
    const int height = map.size().height();
    // A control is wider than tall (an icon's frame or a letter's bowl is
    // about square); its fill covers most of its box, the rest being its label.
    const int shortest = std::max(16, height / 200);
    const int tallest = tallestControl(height);
    std::vector<QRect> controls;
    for (const Fills::Fill& fill : map.fills()) {
        const QRect& box = fill.box;
        if (box.height() < shortest || box.height() > tallest || box.width() * 2 < box.height() * 3 ||
            box.width() > width * 3 / 4 || fill.pixels * 2 < qint64(box.width()) * box.height()) {
            continue;
        }
        const QRect inside = inner(box);
        const qint64 ink = map.ink(fill, inside);
        const qint64 area = qint64(inside.width()) * inside.height();
        if (ink >= 12 && ink * 3 <= area) {
            controls.push_back(box);
        }
    }
    std::sort(controls.begin(), controls.end(), byRows);
    return controls;
}

std::vector<QRect> panelsOf(Fills& map) {
    const qint64 page = qint64(map.size().width()) * map.size().height();
    const int tallest = tallestControl(map.size().height());
    std::vector<QRect> found;
    for (const Fills::Fill& fill : map.fills()) {
        const QRect& box = fill.box;
        const qint64 area = qint64(box.width()) * box.height();
        // Larger than a control, smaller than the page's own ground, and
        // mostly its fill: a card, a sidebar, a coloured region.
        if (box.height() <= tallest || area * 100 < page || area * 2 > page || fill.pixels * 2 < area) {
            continue;
        }
        if (map.ink(fill, inner(box)) >= 12) {
            found.push_back(box);
        }
    }
    std::sort(found.begin(), found.end(), byRows);
    return found;
}

}  // namespace

Label label(const QImage& source, const QRect& control) {
    const QRect inside = inner(control).intersected(source.rect());
    const QImage part = source.copy(inside).convertToFormat(QImage::Format_RGB32);
    // The fill is the brightness most of the part has; the label lies at the far end from it.
    std::vector<int> histogram(256);
    for (int y = 0; y < part.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(part.constScanLine(y));
        for (int x = 0; x < part.width(); ++x) {
            ++histogram[size_t(luminance(row[x]))];
        }
    }
    const int fill = int(std::max_element(histogram.begin(), histogram.end()) - histogram.begin());
    int darkest = 255;
    int lightest = 0;
    for (int level = 0; level < 256; ++level) {
        if (histogram[size_t(level)] > 0) {
            darkest = std::min(darkest, level);
            lightest = std::max(lightest, level);
        }
    }
    const bool lightInk = lightest - fill > fill - darkest;
    const int ink = lightInk ? lightest : darkest;
    if (ink == fill) {
        return {};
    }

    const int margin = std::max(8, control.height() / 2);
    QImage paper(part.width() + 2 * margin, part.height() + 2 * margin, QImage::Format_RGB888);
    paper.fill(Qt::white);
    for (int y = 0; y < part.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(part.constScanLine(y));
        uchar* out = paper.scanLine(y + margin);
        for (int x = 0; x < part.width(); ++x) {
            // The fill white, the label's own colour black, its smoothed edges in between.
            const int level = luminance(row[x]);
            const uchar value = uchar(std::clamp(255 * (level - ink) / (fill - ink), 0, 255));
            out[(x + margin) * 3] = out[(x + margin) * 3 + 1] = out[(x + margin) * 3 + 2] = value;
        }
    }
    return {paper, inside.topLeft() - QPoint(margin, margin)};
}

}  // namespace FilledControls

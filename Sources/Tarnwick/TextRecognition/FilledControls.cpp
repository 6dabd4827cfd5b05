#include "TextRecognition/FilledControls.h"

#include <QColor>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Neighbours closer than this in every channel belong to one fill.
constexpr int flatTolerance = 6;
// Marks this much brighter or darker than the fill (of 255) can be a label.
constexpr int inkContrast = 80;

int luminance(QRgb c) {
    return (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114) / 1000;
}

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

std::vector<QRect> find(const QImage& source) {
    const QImage page = source.convertToFormat(QImage::Format_RGB32);
    const int width = page.width();
    const int height = page.height();
    if (width < 2 || height < 2) {
        return {};
    }
    const auto pixel = [&](int x, int y) { return reinterpret_cast<const QRgb*>(page.constScanLine(y))[x]; };

    Components components(width * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const QRgb here = pixel(x, y);
            if (x + 1 < width && alike(here, pixel(x + 1, y))) {
                components.join(y * width + x, y * width + x + 1);
            }
            if (y + 1 < height && alike(here, pixel(x, y + 1))) {
                components.join(y * width + x, (y + 1) * width + x);
            }
        }
    }

    struct Fill {
        QRect box;
        qint64 pixels = 0;
    };
    std::vector<int> fillOf(size_t(width) * size_t(height), -1);
    std::vector<Fill> fills;
    std::vector<int> roots;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int root = components.root(y * width + x);
            int& index = fillOf[size_t(root)];
            if (index < 0) {
                index = int(fills.size());
                fills.push_back({QRect(x, y, 1, 1), 0});
                roots.push_back(root);
            }
            Fill& fill = fills[size_t(index)];
            fill.box.setLeft(std::min(fill.box.left(), x));
            fill.box.setRight(std::max(fill.box.right(), x));
            fill.box.setBottom(std::max(fill.box.bottom(), y));
            ++fill.pixels;
        }
    }

    // A control is a few text lines tall at most and wider than tall (an
    // icon's frame or a letter's bowl is about square); its
    // fill covers most of its box, the rest being its label.
    const int shortest = std::max(16, height / 200);
    const int tallest = std::max(shortest, std::min(height / 3, 160));
    std::vector<QRect> controls;
    for (size_t index = 0; index < fills.size(); ++index) {
        const Fill& fill = fills[index];
        const int root = roots[index];
        const QRect& box = fill.box;
        if (box.height() < shortest || box.height() > tallest || box.width() * 2 < box.height() * 3 ||
            box.width() > width * 3 / 4 || fill.pixels * 2 < qint64(box.width()) * box.height()) {
            continue;
        }
        const int fillLuminance = luminance(pixel(root % width, root / width));
        const QRect inside = inner(box);
        qint64 ink = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x) {
                if (components.root(y * width + x) != root &&
                    std::abs(luminance(pixel(x, y)) - fillLuminance) >= inkContrast) {
                    ++ink;
                }
            }
        }
        const qint64 area = qint64(inside.width()) * inside.height();
        if (ink >= 12 && ink * 3 <= area) {
            controls.push_back(box);
        }
    }
    std::sort(controls.begin(), controls.end(),
              [](const QRect& a, const QRect& b) { return std::pair(a.y(), a.x()) < std::pair(b.y(), b.x()); });
    return controls;
}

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

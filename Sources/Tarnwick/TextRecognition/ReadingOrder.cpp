#include "TextRecognition/ReadingOrder.h"

#include "TextRecognition/RecognizedLine.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

struct Item {
    QString text;
    QRectF rect;

    double centre() const { return rect.y() + rect.height() / 2; }
};

// Centres closer than this belong to one line.
double lineTolerance(const Item& a, const Item& b) {
    return 0.55 * std::max(a.rect.height(), b.rect.height());
}

// a comes before b: a higher line first, else the one further left.
bool before(const Item& a, const Item& b) {
    const double difference = a.centre() - b.centre();
    if (std::abs(difference) > lineTolerance(a, b)) {
        return difference > 0;
    }
    return a.rect.left() < b.rect.left();
}

// The rule above is not transitive when centres differ by about the
// tolerance, so no library sort may be given it: an insertion sort applies
// it pair by pair and leaves items that are not before each other in order.
void insertionSort(std::vector<Item>& items) {
    for (std::size_t index = 1; index < items.size(); ++index) {
        Item item = std::move(items[index]);
        std::size_t position = index;
        while (position > 0 && before(item, items[position - 1])) {
            items[position] = std::move(items[position - 1]);
            --position;
        }
        items[position] = std::move(item);
    }
}

}  // namespace

QString readingOrder(const std::vector<TextObservation>& observations) {
    std::vector<Item> items;
    for (const TextObservation& observation : observations) {
        if (observation.candidate) {
            items.push_back({*observation.candidate, observation.boundingBox});
        }
    }
    insertionSort(items);

    std::vector<std::vector<Item>> lines;
    for (Item& item : items) {
        if (!lines.empty()) {
            const Item& first = lines.back().front();
            if (std::abs(item.centre() - first.centre()) <= lineTolerance(item, first)) {
                lines.back().push_back(std::move(item));
                continue;
            }
        }
        lines.push_back({std::move(item)});
    }

    QStringList text;
    for (std::vector<Item>& line : lines) {
        std::stable_sort(line.begin(), line.end(),
                         [](const Item& a, const Item& b) { return a.rect.left() < b.rect.left(); });
        // Parts of one line of Chinese or Japanese join as its characters do.
        QString joined;
        for (const Item& item : line) {
            if (!joined.isEmpty() && !item.text.isEmpty() &&
                !unspacedBetween(joined.toUcs4().back(), item.text.toUcs4().front())) {
                joined += u' ';
            }
            joined += item.text;
        }
        text.append(joined);
    }
    return text.join(u'\n');
}

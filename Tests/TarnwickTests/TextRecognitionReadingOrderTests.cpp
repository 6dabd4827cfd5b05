#include "TextRecognition/ReadingOrder.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A line of the given text whose box has this vertical centre, left edge and height.
TextObservation item(const QString& text, double centre, double left, double height = 0.05) {
    return {text, QRectF(left, centre - height / 2, 0.1, height)};
}

}  // namespace

TEST(ReadingOrder, readsTopToBottomAndLeftToRightWithinALine) {
    const struct {
        const char* name;
        std::vector<TextObservation> observations;
        QString text;
    } cases[] = {
        {"nothing", {}, QString()},
        {"only observations without a reading", {{std::nullopt, QRectF(0.1, 0.5, 0.1, 0.05)}}, QString()},
        {"two words whose centres differ by less than the tolerance (0.0275) share a line",
         {item(u"right"_s, 0.52, 0.6), item(u"left"_s, 0.50, 0.1)},
         u"left right"_s},
        {"a higher line comes first even when it starts further right",
         {item(u"B"_s, 0.70, 0.1), item(u"A"_s, 0.80, 0.5)},
         u"A\nB"_s},
        {"a small item near a taller item's centre joins the line the taller one opened",
         {item(u"small"_s, 0.46, 0.4, 0.02), item(u"tall"_s, 0.50, 0.1, 0.1)},
         u"tall small"_s},
        {"a small item left of a taller one in its line comes first",
         {item(u"tall"_s, 0.50, 0.4, 0.1), item(u"small"_s, 0.46, 0.1, 0.02)},
         u"small tall"_s},
        {"observations without a reading are skipped",
         {item(u"kept"_s, 0.5, 0.1), {std::nullopt, QRectF(0.5, 0.475, 0.1, 0.05)}, item(u"below"_s, 0.2, 0.1)},
         u"kept\nbelow"_s},
        {"three rows of two columns",
         {item(u"L1"_s, 0.9, 0.1), item(u"L2"_s, 0.6, 0.1), item(u"L3"_s, 0.3, 0.1), item(u"R1"_s, 0.9, 0.6),
          item(u"R2"_s, 0.6, 0.6), item(u"R3"_s, 0.3, 0.6)},
         u"L1 R1\nL2 R2\nL3 R3"_s},
        {"centres at exactly the same height share a line, even for boxes of no height",
         {item(u"B"_s, 0.5, 0.6, 0), item(u"A"_s, 0.5, 0.1, 0), item(u"C"_s, 0.3, 0.1, 0)},
         u"A B\nC"_s},
        {"two parts of a line of Chinese and Japanese join without a space, as its characters do",
         {item(u"認識テスト"_s, 0.5, 0.6), item(u"スクリーンショットの文字"_s, 0.5, 0.1)},
         u"スクリーンショットの文字認識テスト"_s},
        {"a part of a line that begins or ends with Latin text is set apart",
         {item(u"截图 PNG"_s, 0.5, 0.1), item(u"文件"_s, 0.5, 0.6), item(u"Hangul 한글"_s, 0.3, 0.1),
          item(u"글자"_s, 0.3, 0.6)},
         u"截图 PNG 文件\nHangul 한글 글자"_s},
        {"items neither before the other keep their order",
         {item(u"first"_s, 0.5, 0.2), item(u"second"_s, 0.5, 0.2)},
         u"first second"_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readingOrder(c.observations), c.text) << c.name;
    }
}

// Centres 0.50, 0.52 and 0.54 with heights 0.05: neighbours are one line apart
// by less than the tolerance and ordered by their left edges, but the outer
// two are not, so a < b < c < a. The insertion sort applies the rule pair by
// pair, which decides the outcome for each input order.
TEST(ReadingOrder, appliesTheRulePairByPairWhereItIsNotTransitive) {
    const TextObservation a = item(u"a"_s, 0.50, 0.1);
    const TextObservation b = item(u"b"_s, 0.52, 0.5);
    const TextObservation c = item(u"c"_s, 0.54, 0.9);
    const struct {
        std::vector<TextObservation> observations;
        QString text;
    } cases[] = {
        // a, b, c stay in order; c is too far from a, the line's first item.
        {{a, b, c}, u"a b\nc"_s},
        // b moves before c, a stays last; a and c are both near b, which opens the line.
        {{c, b, a}, u"a b c"_s},
        // c moves before a (higher), b stays after a and joins a's line.
        {{a, c, b}, u"c\na b"_s},
    };
    for (const auto& test : cases) {
        QStringList order;
        for (const TextObservation& observation : test.observations) {
            order.append(*observation.candidate);
        }
        EXPECT_EQ(readingOrder(test.observations), test.text) << order.join(u',').toStdString();
    }
}

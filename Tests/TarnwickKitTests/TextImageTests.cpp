/*
 * Checks what ImagePipeline::textImage makes of a text mark: the size of the image, the font size
 * used when none is given, wrapping, the lines left out, and the glyphs drawn. Each test builds a
 * mark with textMark, renders it and looks at the optional image that comes back. Glyph shapes
 * depend on the fonts installed, so the tests compare two images or bound the lowest inked row
 * instead of naming exact pixels.
 */
#include "Image/ImagePipeline.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Only the rectangle, text and font size vary between tests. Leaving fontSize out passes nullopt,
// which is how a test asks for the default size.
Mark textMark(QRectF rect, std::optional<QString> text, std::optional<double> fontSize = std::nullopt) {
    return Mark(QUuid::createUuid(), ShapeKind::text, rect, 1, 0, 0, 1, std::nullopt, std::nullopt, std::move(text),
                fontSize);
}

// The lowest row holding any ink, or -1.
int lowestInkRow(const QImage& image) {
    // Scanning upwards lets the first pixel with any alpha settle the answer; a fully transparent
    // image falls through to -1.
    for (int y = image.height() - 1; y >= 0; --y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0) {
                return y;
            }
        }
    }
    return -1;
}

}  // namespace

TEST(TextImageTest, sizeIsTheBoxRoundedUpWithinBounds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        QRectF rect;
        std::optional<QSize> expected;
    };
    // 100.2 rounds up to 101, 20'000 is cut to 16'000, negative sides count by their length, and
    // an empty box still gives one pixel. 10'000 by 9'000 is refused although both sides are below
    // 16'000, so the sides are not the only limit.
    const std::vector<Case> cases = {
        {QRectF(0, 0, 100.2, 30), QSize(101, 30)},
        {QRectF(0, 0, 20'000, 10), QSize(16'000, 10)},
        {QRectF(50, 50, -40, -10), QSize(40, 10)},
        {QRectF(0, 0, 0, 0), QSize(1, 1)},
        {QRectF(0, 0, 10'000, 9'000), std::nullopt},
        {QRectF(0, 0, 1e300, 1e300), std::nullopt},
        {QRectF(0, 0, nan, 10), std::nullopt},
        {QRectF(inf, 0, 10, 10), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto image = ImagePipeline::textImage(textMark(c.rect, QStringLiteral("A")));
        // Presence is compared first, so expected holds a size whenever it is read below.
        ASSERT_EQ(image.has_value(), c.expected.has_value()) << c.rect.width();
        if (image) {
            EXPECT_EQ(image->size(), *c.expected);
        }
    }
}

TEST(TextImageTest, defaultSizeIs24AndNoTextIsAnEmptyBox) {
    const QRectF box(0, 0, 200, 60);
    const auto implicit = ImagePipeline::textImage(textMark(box, QStringLiteral("Hello 你好")));
    const auto explicit24 = ImagePipeline::textImage(textMark(box, QStringLiteral("Hello 你好"), 24));
    const auto larger = ImagePipeline::textImage(textMark(box, QStringLiteral("Hello 你好"), 40));
    ASSERT_TRUE(implicit && explicit24 && larger);
    EXPECT_EQ(*implicit, *explicit24);
    EXPECT_NE(*implicit, *larger);
    // A 24-pixel font stays within about 24 pixels of height.
    EXPECT_LT(lowestInkRow(*implicit), 32);
    // The lower bound is needed too: a blank image gives -1 and would pass the check above.
    EXPECT_GT(lowestInkRow(*implicit), 12);

    const auto empty = ImagePipeline::textImage(textMark(box, std::nullopt));
    ASSERT_TRUE(empty);
    EXPECT_EQ(lowestInkRow(*empty), -1);
    // A font size of zero gives no image at all, unlike a missing text, which gives a transparent
    // one.
    EXPECT_FALSE(ImagePipeline::textImage(textMark(box, QStringLiteral("x"), 0)));
}

TEST(TextImageTest, wrapsInsideTheBoxAndLeavesOutLinesBelowIt) {
    const QString words = QStringLiteral("one two three four five six seven eight nine ten eleven twelve");
    const auto tall = ImagePipeline::textImage(textMark(QRectF(0, 0, 120, 400), words, 20));
    ASSERT_TRUE(tall);
    const int wrappedBottom = lowestInkRow(*tall);
    EXPECT_GT(wrappedBottom, 60);  // several lines

    // Room for one and a half lines: only the first is drawn.
    const auto cut = ImagePipeline::textImage(textMark(QRectF(0, 0, 120, 40), words, 20));
    ASSERT_TRUE(cut);
    EXPECT_LT(lowestInkRow(*cut), 30);
    // Equal pixels in the first 30 rows show that a shorter box changes which lines are drawn, not
    // where the first one sits.
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 120; ++x) {
            ASSERT_EQ(cut->pixel(x, y), tall->pixel(x, y));
        }
    }
}

TEST(TextImageTest, drawsChineseGlyphsNotPlaceholderBoxes) {
    // Without a CJK-capable face every character is the same missing-glyph box.
    const QRectF box(0, 0, 80, 60);
    const auto zhong = ImagePipeline::textImage(textMark(box, QStringLiteral("中"), 30));
    const auto guo = ImagePipeline::textImage(textMark(box, QStringLiteral("国"), 30));
    ASSERT_TRUE(zhong && guo);
    EXPECT_NE(*zhong, *guo);
    // Two images also differ when one of them is blank, so this one must hold ink.
    EXPECT_GE(lowestInkRow(*zhong), 0);
}

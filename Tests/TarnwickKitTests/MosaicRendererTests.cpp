/*
 * Checks the mosaic brush from its parts to the exported picture. An image is reduced to one pixel
 * per 16-pixel block, the mark's points and line width become an outline, and drawing puts the
 * enlarged blocks inside that outline. Block counts follow the width and height passed in, not the
 * size of the source image. The last test looks for the same blocks in what ImagePipeline renders.
 */
#include "Image/MosaicRenderer.h"

#include "Image/ImagePipeline.h"
#include "ImageTestFixtures.h"

#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The stroke lives in the points and the line width alone; the rectangle stays empty.
Mark mosaicMark(QList<QPointF> points, double lineWidth) {
    return Mark(QUuid::createUuid(), ShapeKind::mosaic, QRectF(), 0, 0, 0, lineWidth, std::nullopt, std::nullopt,
                std::nullopt, std::nullopt, std::move(points));
}

QImage gradient(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The divisors are at least 1, so a side of one pixel does not divide by zero.
            image.setPixel(x, y, qRgb((x * 255) / std::max(1, width - 1), (y * 255) / std::max(1, height - 1), 90));
        }
    }
    return image;
}

}  // namespace

TEST(MosaicRendererTest, blockImageHasOnePixelPerBlock) {
    struct Case {
        int width, height;
        QSize expected;
    };
    const QImage image = gradient(64, 36);
    // Sides are divided by 16 and rounded up, with a floor of 1: 1080 / 16 = 67.5 gives 68, 33 /
    // 16 gives 3, and 0 or -5 gives 1.
    for (const Case& c : {Case{1920, 1080, QSize(120, 68)}, Case{10, 10, QSize(1, 1)}, Case{0, -5, QSize(1, 1)},
                          Case{33, 16, QSize(3, 1)}}) {
        const auto blocks = MosaicRenderer::pixelated(image, c.width, c.height);
        ASSERT_TRUE(blocks);
        EXPECT_EQ(blocks->size(), c.expected) << c.width << "x" << c.height;
    }
    EXPECT_FALSE(MosaicRenderer::pixelated(QImage(), 10, 10));
}

TEST(MosaicRendererTest, maskIsTheBrushOutline) {
    const auto dot = MosaicRenderer::mask(mosaicMark({QPointF(50, 40)}, 20));
    ASSERT_TRUE(dot);
    // Width 20 is the diameter: radius 10 around (50, 40). The point (58, 48) lies about 11.3 from
    // the centre and so falls outside.
    EXPECT_EQ(dot->boundingRect(), QRectF(40, 30, 20, 20));
    EXPECT_TRUE(dot->contains(QPointF(58, 40)));
    EXPECT_FALSE(dot->contains(QPointF(58, 48)));  // outside the circle, inside its square

    const auto stroke = MosaicRenderer::mask(mosaicMark({QPointF(10, 10), QPointF(110, 10)}, 8));
    ASSERT_TRUE(stroke);
    // Winding fill keeps a stroke solid where it crosses itself; odd-even filling would leave
    // holes there.
    EXPECT_EQ(stroke->fillRule(), Qt::WindingFill);
    // Half the width is 4, so 3 below the line is inside and 5 below is outside.
    EXPECT_TRUE(stroke->contains(QPointF(60, 13)));
    EXPECT_TRUE(stroke->contains(QPointF(113, 10)));  // round cap beyond the end
    EXPECT_FALSE(stroke->contains(QPointF(60, 15)));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(MosaicRenderer::mask(mosaicMark({QPointF(1, 1)}, 0)));
    EXPECT_FALSE(MosaicRenderer::mask(mosaicMark({QPointF(1, 1)}, nan)));
    EXPECT_FALSE(MosaicRenderer::mask(mosaicMark({QPointF(nan, 1)}, 20)));
    EXPECT_FALSE(MosaicRenderer::mask(mosaicMark({}, 20)));
    Mark absent = mosaicMark({}, 20);
    // No list at all is a separate case from the empty list above.
    absent.points.reset();
    EXPECT_FALSE(MosaicRenderer::mask(absent));

    // A brush pressed without moving still leaves its dot.
    const auto still = MosaicRenderer::mask(mosaicMark({QPointF(5, 5), QPointF(5, 5)}, 6));
    ASSERT_TRUE(still);
    EXPECT_TRUE(still->contains(QPointF(5, 7)));
}

TEST(MosaicRendererTest, strokeReplacesPixelsWithOrWithoutWhiteBehind) {
    QImage clear(32, 32, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    const QImage blocks = *MosaicRenderer::pixelated(clear, 32, 32);
    const Mark mark = mosaicMark({QPointF(16, 16)}, 12);

    QImage opaque(32, 32, QImage::Format_ARGB32_Premultiplied);
    opaque.fill(Qt::transparent);
    {
        QPainter painter(&opaque);
        MosaicRenderer::draw(mark, blocks, 32, 32, painter, QTransform(), true);
    }
    EXPECT_EQ(opaque.pixel(16, 16), qRgb(255, 255, 255));
    EXPECT_EQ(qAlpha(opaque.pixel(1, 1)), 0);

    // Copy blending: transparent blocks make an opaque canvas transparent.
    QImage red(32, 32, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    {
        QPainter painter(&red);
        MosaicRenderer::draw(mark, blocks, 32, 32, painter, QTransform(), false);
    }
    EXPECT_EQ(qAlpha(red.pixel(16, 16)), 0);
    EXPECT_EQ(red.pixel(1, 1), qRgb(255, 0, 0));
}

TEST(MosaicRendererTest, exportedStrokeShowsFlat16PixelBlocks) {
    QTemporaryDir folder;
    const ImageAsset asset =
        ImageAsset::load(ImageTestFixtures::write(folder.filePath("g.png"), ImageTestFixtures::pngBytes(gradient(64, 64))));
    EditState state = asset.initialState();
    // At width 200 the brush reaches 100 to either side of y = 32 and covers the whole 64 by 64
    // picture.
    state.marks = {mosaicMark({QPointF(0, 32), QPointF(64, 32)}, 200)};
    const QImage out = ImagePipeline::renderPixels(asset, state, [] { return false; }).image;
    for (int blockY = 0; blockY < 4; ++blockY) {
        for (int blockX = 0; blockX < 4; ++blockX) {
            const QRgb corner = out.pixel(blockX * 16, blockY * 16);
            EXPECT_EQ(out.pixel(blockX * 16 + 15, blockY * 16 + 15), corner);
            EXPECT_EQ(out.pixel(blockX * 16 + 7, blockY * 16 + 9), corner);
        }
    }
    // Without this, a picture of one flat colour would pass the loop above.
    EXPECT_NE(out.pixel(0, 0), out.pixel(16, 0));
}

/*
 * Runs the image pipeline from decode limits and quarter turns up to encoded exports, mostly on
 * small pictures that are built in memory, written to a temporary folder, loaded as an asset and
 * then checked by pixel, size or bytes. An EditState carries the requested edits, and render,
 * renderPixels and smallerResult take it together with the asset and a callback they poll for
 * cancellation. Several tests use that callback as a probe inside a running render. Renders take
 * shares of the one gate that decodeWorkGate() hands out, so a test that holds a share must give
 * it back before it expects the gate to be whole.
 */
#include "Image/ImagePipeline.h"

#include "Image/ImageFailure.h"
#include "Image/ImageOpacity.h"
#include "ImageTestFixtures.h"
#include "Models/RotationGeometry.h"
#include "TestSupport.h"

#include <QColorSpace>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

using namespace ImageTestFixtures;

namespace {

// The cancellation callback for work that should run to its end.
constexpr auto never = [] { return false; };

class ImagePipelineTest : public ::testing::Test {
protected:
    // The written file stays in the folder after loading, and later renders read it again through
    // source.url. Tests can therefore cut, delete or overwrite it to find out whether the pixels
    // still come from disk.
    ImageAsset asset(const QString& name, const QByteArray& bytes) {
        return ImageAsset::load(write(folder.filePath(name), bytes));
    }

    // Turns a thrown ImageFailure into a value, so that its kind and payload can be compared.
    // Other exception types pass through. If the work throws nothing, the test is marked as failed
    // and a recovery failure is returned, which lets the caller's comparisons still run.
    static ImageFailure failureOf(const std::function<void()>& work) {
        try {
            work();
        } catch (const ImageFailure& failure) {
            return failure;
        }
        ADD_FAILURE() << "no failure";
        return ImageFailure::recovery(QStringLiteral("none"));
    }

    // A picture that JPEG cannot compress much: every pixel differs.
    static QImage noise(int width, int height) {
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        // The fixed seed gives the same picture on each call, so byte sizes measured in one place
        // hold in another. The unsigned product wraps at 32 bits by definition. The colours come
        // from the three upper bytes, since the low bits of such a generator repeat after short
        // periods.
        std::uint32_t seed = 12345;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                seed = seed * 1664525u + 1013904223u;
                image.setPixel(x, y, qRgb(int(seed >> 24), int((seed >> 16) & 0xFF), int((seed >> 8) & 0xFF)));
            }
        }
        return image;
    }

    // Rectangle and line width are in pixels of the upright source picture, not of the output. The
    // colour is split into parts from 0 to 1.
    static Mark rectangleMark(QRectF rect, double lineWidth, QColor color = Qt::red) {
        return Mark(QUuid::createUuid(), ShapeKind::rectangle, rect, color.redF(), color.greenF(), color.blueF(),
                    lineWidth);
    }

    // Belongs to the fixture, so each test starts with an empty folder that is removed with its
    // files at the end.
    QTemporaryDir folder;
};

// The bounds leave slack for JPEG loss and soft stroke edges around pure red (255, 0, 0). White
// fails on its green and blue, blue on its red.
bool isReddish(QRgb pixel) {
    return qRed(pixel) > 180 && qGreen(pixel) < 90 && qBlue(pixel) < 90;
}

}  // namespace

TEST(ImagePipelineDisplayTest, displayDecodeLimitFollowsBudgetAndTallImages) {
    struct Case {
        int width, height, maxSize, expected;
    };
    // The expected value bounds the longer side. For 1000 x 10000 at 500 it is the width that
    // should reach 500, so the height gets 500 * 10000 / 1000 = 5000. For 8000 x 6000 the pixel
    // budget decides: sqrt(24,000,000 * 8000 / 6000) = 5656.85, cut to 5656.
    const std::vector<Case> cases = {
        {1000, 10000, 500, 5000},  // tall: the width gets about 500
        {8000, 6000, 9000, 5656},  // the 24,000,000-pixel budget
        {100, 50, 2000, 100},      // never above the image
        {0, 0, 300, 1},            // never below 1
        {4000, 3000, 1600, 1600},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ImagePipeline::displayDecodeLimit(c.width, c.height, c.maxSize), c.expected)
            << c.width << "x" << c.height << " at " << c.maxSize;
    }
}

TEST(ImagePipelineDisplayTest, quarterTurnsMoveWholePixels) {
    QImage image(2, 1, QImage::Format_ARGB32_Premultiplied);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(1, 0, qRgb(0, 0, 255));
    // A turn is clockwise: the left pixel of the row becomes the top one of the column. After
    // three turns the right pixel, blue, is on top instead.
    const QImage once = ImagePipeline::rotated(image, 1);
    ASSERT_EQ(once.size(), QSize(1, 2));
    EXPECT_EQ(once.pixel(0, 0), qRgb(255, 0, 0));
    const QImage thrice = ImagePipeline::rotated(image, 3);
    EXPECT_EQ(thrice.pixel(0, 0), qRgb(0, 0, 255));
    // Equal data pointers show that four turns, or a mirror along neither axis, hand back the same
    // shared pixels without making a copy.
    EXPECT_EQ(ImagePipeline::rotated(image, 4).constBits(), image.constBits());
    EXPECT_EQ(ImagePipeline::mirrored(image, false, false).constBits(), image.constBits());
    EXPECT_EQ(ImagePipeline::mirrored(image, true, false).pixel(0, 0), qRgb(0, 0, 255));
}

TEST(ImagePipelineDisplayTest, turnAndMirrorAgreeWithTheCanvasMapping) {
    // Each pixel of a 5 × 3 image is unique; it must land where the canvas's
    // point mapping puts its centre, for every turn and mirror.
    QImage image(5, 3, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            // Both products stay within a byte, at most 4 * 40 = 160 and 2 * 80 = 160, so the
            // colour identifies the pixel's column and row.
            image.setPixel(x, y, qRgb(x * 40, y * 80, 7));
        }
    }
    // Runs from -1 to 4 so that a turn backwards and a full turn have to wrap the same way in the
    // image code and in the point mapping.
    for (int turns = -1; turns <= 4; ++turns) {
        for (int mirrors = 0; mirrors < 4; ++mirrors) {
            // The two lowest bits of the counter select the axes, so 0 to 3 covers none,
            // horizontal, vertical and both.
            const bool horizontally = mirrors & 1;
            const bool vertically = mirrors & 2;
            const QImage out = ImagePipeline::transformed(image, turns, horizontally, vertically);
            for (int y = 0; y < 3; ++y) {
                for (int x = 0; x < 5; ++x) {
                    // Centres are mapped rather than corners because a turn sends a corner on an
                    // edge to one past the last pixel. In an output 3 wide, an edge at 0 can land
                    // on 3, while the centre 0.5 lands on 2.5 and is cut to column 2.
                    const QPointF at = RotationGeometry::sourceToOriented(QPointF(x + 0.5, y + 0.5), 5, 3, turns,
                                                                          horizontally, vertically);
                    ASSERT_EQ(out.pixel(int(at.x()), int(at.y())), image.pixel(x, y))
                        << "turns " << turns << " mirrors " << mirrors;
                }
            }
        }
    }
}

TEST(ImagePipelineDisplayTest, cropsADecodeSmallerThanTheAsset) {
    // A 1600 × 1200 preview of a 4000 × 3000 asset: crop (1000, 1000, 1000,
    // 500) cuts (400, 400, 400, 200); the red pixel at (400, 400) is its corner.
    QImage preview(1600, 1200, QImage::Format_ARGB32_Premultiplied);
    preview.fill(Qt::white);
    preview.setPixel(400, 400, qRgb(255, 0, 0));
    // Sits diagonally just outside the cut. A crop that began one pixel too early in both
    // directions would show blue in its corner instead of red.
    preview.setPixel(399, 399, qRgb(0, 0, 255));
    EditState state(ImageFormat::png, 4000);
    state.cropRect = QRectF(1000, 1000, 1000, 500);
    // The crop is given in asset pixels, so it is scaled by 1600 / 4000 = 0.4 to fit the smaller
    // preview.
    const QImage cut = ImagePipeline::croppedAndRotated(preview, 4000, 3000, state);
    EXPECT_EQ(cut.size(), QSize(400, 200));
    EXPECT_EQ(cut.pixel(0, 0), qRgb(255, 0, 0));
    state.rotation = 1;
    const QImage turned = ImagePipeline::croppedAndRotated(preview, 4000, 3000, state);
    EXPECT_EQ(turned.size(), QSize(200, 400));
    // After a clockwise turn the top-left corner is the top-right one, at x = 200 - 1.
    EXPECT_EQ(turned.pixel(199, 0), qRgb(255, 0, 0));
}

TEST_F(ImagePipelineTest, displayPreviewsAndFullResolution) {
    const ImageAsset source = asset("a.png", pngBytes(cornerImage(2000, 1000)));
    EditState state = source.initialState();
    state.rotateClockwise(source.width, source.height);
    // The turn makes the picture 1000 x 2000, and the limit of 500 applies to its longer side,
    // which leaves a width of 250.
    const QImage preview = ImagePipeline::displayPreview(source, state, 500);
    EXPECT_EQ(preview.size(), QSize(250, 500));
    EXPECT_EQ(ImagePipeline::fullResolutionImage(source, std::nullopt, std::nullopt).size(), QSize(2000, 1000));
    EXPECT_EQ(ImagePipeline::fullResolutionImage(source, state, std::nullopt).size(), QSize(1000, 2000));

    const ExportResult result = ImagePipeline::render(source, state, never);
    EXPECT_EQ(ImagePipeline::displayPreview(result, 200).size(), QSize(100, 200));
    // No state is passed here, yet the size is that of the turned picture: a given export takes
    // precedence over the source.
    EXPECT_EQ(ImagePipeline::fullResolutionImage(source, std::nullopt, result).size(), QSize(1000, 2000));

    // The first 100 bytes keep the PNG header but not the whole picture. That the preview now
    // fails as invalid shows that it is decoded from the file again and not taken from what the
    // asset holds in memory.
    QFile::resize(source.url.toLocalFile(), 100);
    EXPECT_EQ(failureOf([&] { ImagePipeline::displayPreview(source, state, 500); }).kind(),
              ImageFailure::Kind::invalid);
}

TEST_F(ImagePipelineTest, rendersAtTheOutputScaleWithAPreviewFromTheBytes) {
    const ImageAsset source = asset("a.png", pngBytes(cornerImage(1600, 800)));
    EditState state = source.initialState();
    // The height follows from the same scale as the width: 500 / 1600 = 0.3125, and 800 * 0.3125 =
    // 250.
    state.setOutputWidth(500, source.width, source.height);
    const ExportResult result = ImagePipeline::render(source, state, never);
    EXPECT_EQ(result.width, 500);
    EXPECT_EQ(result.height, 250);
    EXPECT_EQ(result.state, state);
    const QImage decoded = decode(result.data);
    EXPECT_EQ(decoded.size(), QSize(500, 250));
    EXPECT_EQ(result.image.size(), QSize(500, 250));
    // Corners survive the area-averaging scale.
    EXPECT_TRUE(isReddish(decoded.pixel(10, 10)));
}

TEST_F(ImagePipelineTest, rendersAStoredOrientationUpright) {
    // Stored 80 × 60 with orientation 6: the output is 60 × 80 with the
    // stored top-left corner (red) at the top-right, and a mark in source
    // space lands on the upright picture.
    const ImageAsset source = asset("turned.image", withOrientation(jpegBytes(cornerImage(80, 60), 95), 6));
    EditState state = source.initialState();
    // Writing PNG keeps a second lossy encode from shifting the colours that are read below.
    state.format = ImageFormat::png;
    // Rows 60 to 70 exist in the upright 60 x 80 picture but not in the stored one, which is 60
    // high. The stroke is centred on the left edge at x = 4 and covers x from 3 to 5, which is why
    // pixel (4, 65) must be blue.
    state.marks = {rectangleMark(QRectF(4, 60, 10, 10), 2, Qt::blue)};
    const QImage out = decode(ImagePipeline::render(source, state, never).data);
    ASSERT_EQ(out.size(), QSize(60, 80));
    EXPECT_TRUE(isReddish(out.pixel(55, 4)));
    EXPECT_GT(qBlue(out.pixel(4, 65)), 180);
    EXPECT_LT(qRed(out.pixel(4, 65)), 90);
}

TEST_F(ImagePipelineTest, jpegWithinTheLimitIsEncodedOnceAt094) {
    const ImageAsset source = asset("a.png", pngBytes(cornerImage(400, 300)));
    EditState state(ImageFormat::jpeg, 400);
    // Taking the drawn pixels without encoding lets the test make the expected bytes itself at
    // quality 0.94 and compare them with the export byte for byte.
    const auto pixels = ImagePipeline::renderPixels(source, state, never);
    const QByteArray at094 = ImagePipeline::encode(pixels.image, ImageFormat::jpeg, 0.94);
    EXPECT_EQ(ImagePipeline::render(source, state, never).data, at094);
    // A limit equal to the size still counts as met, so the export must keep 0.94 and not start
    // searching lower qualities.
    state.byteLimit = at094.size();
    EXPECT_EQ(ImagePipeline::render(source, state, never).data, at094);
}

TEST_F(ImagePipelineTest, byteLimitSearchKeepsTheHighestFittingQuality) {
    const ImageAsset source = asset("noise.png", pngBytes(noise(160, 120)));
    EditState state(ImageFormat::jpeg, 160);
    const QImage pixels = ImagePipeline::renderPixels(source, state, never).image;
    const qsizetype at055 = ImagePipeline::encode(pixels, ImageFormat::jpeg, 0.55).size();
    const qsizetype at094 = ImagePipeline::encode(pixels, ImageFormat::jpeg, 0.94).size();
    // The limits below need room between the two sizes. Without it, none of them would be sure to
    // refuse 0.94 while still allowing 0.55.
    ASSERT_LT(at055, at094);

    // The lowest limit that can be met, one in the middle, and one byte less than the 0.94 encode
    // needs, so 0.94 is refused by the smallest margin.
    for (const qint64 limit : {qint64(at055), qint64((at055 + at094) / 2), qint64(at094 - 1)}) {
        // The search of exactly eight halvings between 0.55 and 0.94.
        double low = 0.55, high = 0.94;
        // Starting from the encode at 0.55 gives a result even if none of the eight attempts fits.
        QByteArray best = ImagePipeline::encode(pixels, ImageFormat::jpeg, 0.55);
        for (int step = 0; step < 8; ++step) {
            // The first attempt is at (0.55 + 0.94) / 2 = 0.745. A fit moves the lower bound up, a
            // miss moves the upper bound down, and eight halvings narrow the range from 0.39 to
            // about 0.0015.
            const double quality = (low + high) * 0.5;
            const QByteArray attempt = ImagePipeline::encode(pixels, ImageFormat::jpeg, quality);
            if (attempt.size() <= limit) {
                best = attempt;
                low = quality;
            } else {
                high = quality;
            }
        }
        state.byteLimit = limit;
        const ExportResult result = ImagePipeline::render(source, state, never);
        EXPECT_LE(result.data.size(), limit);
        EXPECT_EQ(result.data, best) << "limit " << limit;
    }

    // One byte below the 0.55 encode nothing fits, so the render has to fail. The failure reports
    // the size at 0.55 as the smallest and also carries the limit that was asked for.
    state.byteLimit = at055 - 1;
    const ImageFailure failure = failureOf([&] { ImagePipeline::render(source, state, never); });
    EXPECT_EQ(failure.kind(), ImageFailure::Kind::limit);
    EXPECT_EQ(failure.smallestBytes(), at055);
    EXPECT_EQ(failure.limitBytes(), at055 - 1);
    EXPECT_TRUE(failure.jpegChosen()) << "the advice would offer the JPEG already chosen";
}

TEST_F(ImagePipelineTest, byteLimitSearchKeepsAQualityWhoseSizeEqualsTheLimit) {
    const ImageAsset source = asset("noise.png", pngBytes(noise(160, 120)));
    EditState state(ImageFormat::jpeg, 160);
    const QImage pixels = ImagePipeline::renderPixels(source, state, never).image;
    // The first qualities the search tries: the middle, then the middles of each half.
    for (const double quality : {0.745, 0.6475, 0.8425, 0.69625, 0.79375}) {
        SCOPED_TRACE(quality);
        const QByteArray exact = ImagePipeline::encode(pixels, ImageFormat::jpeg, quality);
        state.byteLimit = exact.size();
        const ExportResult result = ImagePipeline::render(source, state, never);
        // A size equal to the limit fits, and nothing tried above it does.
        EXPECT_EQ(result.data.size(), exact.size());
        // Comparing the bytes as well tells this quality from another one whose encode happens to
        // be of equal size.
        EXPECT_EQ(result.data, exact);
    }
}

TEST_F(ImagePipelineTest, pngOverItsLimitFailsAtOnceWithItsSize) {
    const ImageAsset source = asset("noise.png", pngBytes(noise(100, 80).convertToFormat(QImage::Format_RGB32)));
    EditState state(ImageFormat::png, 100);
    const qsizetype size = ImagePipeline::render(source, state, never).data.size();
    // PNG is lossless and has no quality to lower, so being one byte over already ends the render.
    // The failure carries the full size and leaves jpegChosen unset, which lets its advice suggest
    // JPEG.
    state.byteLimit = size - 1;
    const ImageFailure failure = failureOf([&] { ImagePipeline::render(source, state, never); });
    EXPECT_EQ(failure.kind(), ImageFailure::Kind::limit);
    EXPECT_EQ(failure.smallestBytes(), size);
    EXPECT_EQ(failure.limitBytes(), size - 1);
    EXPECT_FALSE(failure.jpegChosen());
}

TEST_F(ImagePipelineTest, checksWidthAndLimitBeforeAnyPixelWork) {
    const ImageAsset source = asset("a.png", pngBytes(cornerImage(300, 200)));
    // The file is gone: any pixel work would fail as invalid instead.
    QFile::remove(source.url.toLocalFile());
    struct Case {
        const char* name;
        int outputWidth;
        std::optional<qint64> byteLimit;
        std::optional<QRectF> crop;
        ImageFailure::Kind expected;
    };
    // Each refused row breaks a single rule, so its kind shows which check answered. Both upper
    // bounds are inclusive: 100,000,000 bytes pass and one more is refused. With a crop the width
    // is measured against the crop, so 151 is too wide for 150 although the image has 300. The
    // last row passes the checks and then fails as invalid on the deleted file.
    const std::vector<Case> cases = {
        {"zero limit", 300, 0, std::nullopt, ImageFailure::Kind::invalidLimit},
        {"limit over 100 MB", 300, 100'000'001, std::nullopt, ImageFailure::Kind::invalidLimit},
        {"width one over", 301, std::nullopt, std::nullopt, ImageFailure::Kind::invalidWidth},
        {"width zero", 0, std::nullopt, std::nullopt, ImageFailure::Kind::invalidWidth},
        {"width over the crop", 151, std::nullopt, QRectF(0, 0, 150, 100), ImageFailure::Kind::invalidWidth},
        {"largest limit passes the checks", 300, 100'000'000, std::nullopt, ImageFailure::Kind::invalid},
    };
    for (const Case& c : cases) {
        EditState state(ImageFormat::png, c.outputWidth);
        state.byteLimit = c.byteLimit;
        state.cropRect = c.crop;
        EXPECT_EQ(failureOf([&] { ImagePipeline::render(source, state, never); }).kind(), c.expected) << c.name;
    }
}

TEST_F(ImagePipelineTest, smallerResultNarrowsUntilTheLimitIsMet) {
    const ImageAsset source = asset("noise.png", pngBytes(noise(400, 40)));
    EditState state(ImageFormat::png, 400);
    const qsizetype full = ImagePipeline::render(source, state, never).data.size();
    // A step to 85% of the width leaves about 0.85 * 0.85 = 72% of the pixels. If the bytes of
    // noise shrink at the same rate, a limit of 60% takes more than one step.
    state.byteLimit = full * 6 / 10;
    const ExportResult result = ImagePipeline::smallerResult(source, state, never);
    EXPECT_LE(result.data.size(), *state.byteLimit);
    // 400 → 340 → 289 → 245 ...: a width the 85% steps reach.
    std::vector<int> reachable;
    // Each step starts from the width already cut to a whole number: 289 * 0.85 = 245.65 becomes
    // 245, and the next step starts from 245.
    for (int width = 400; width > 1; width = int(width * 0.85)) {
        reachable.push_back(width);
    }
    EXPECT_NE(std::find(reachable.begin(), reachable.end(), result.width), reachable.end());
    EXPECT_LT(result.width, 400);
    // The returned state describes the narrowed picture, not the one asked for: its width and its
    // scale, taken against the source's 400, have to agree with the result.
    EXPECT_EQ(result.state.outputWidth, result.width);
    EXPECT_DOUBLE_EQ(*result.state.outputScale, result.width / 400.0);
}

TEST_F(ImagePipelineTest, smallerResultGivesUpAtOnePixelOrAfter45Renders) {
    // Limits no PNG can meet; each step keeps 85% of the width. Whether width 1
    // comes within the 45 renders decides between the limit failure (with the
    // size at one pixel) and encode.
    struct Case {
        int width;
        int renders;
        ImageFailure::Kind failure;
    };
    // Cutting to whole pixels speeds up the descent. From 1000 the widths are 1000, 850, 722, 613
    // and so on down to 5, 4, 3, 2, 1, which makes 34 renders.
    const Case cases[] = {
        {1000, 34, ImageFailure::Kind::limit},
        {6000, 45, ImageFailure::Kind::limit},   // width 1 on the 45th render
        {6095, 45, ImageFailure::Kind::encode},  // width 1 would take a 46th
        {8000, 45, ImageFailure::Kind::encode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // A height of one pixel keeps dozens of renders of up to 8000 pixels in width cheap.
        const ImageAsset source = asset(QString("wide-%1.png").arg(c.width), pngBytes(cornerImage(c.width, 1)));
        EditState state(ImageFormat::png, c.width);
        state.byteLimit = 1;
        // A render holds its share of the gate while it draws: each time the
        // polls find a share taken after finding the gate whole, one more render began.
        int renders = 0;
        bool held = false;
        // Counts the moments at which the gate goes from whole to partly taken. This relies on
        // nothing else using the gate meanwhile, and on a poll between two renders that finds it
        // whole, as two renders would otherwise count as one. It returns false, so the counting
        // does not cancel the work.
        const auto countingRenders = [&] {
            const bool now = ImagePipeline::decodeWorkGate().available() < ImagePipeline::decodeWorkMemoryMiB;
            renders += now && !held;
            held = now;
            return false;
        };
        const ImageFailure failure =
            failureOf([&] { ImagePipeline::smallerResult(source, state, countingRenders); });
        EXPECT_EQ(failure.kind(), c.failure);
        EXPECT_EQ(renders, c.renders);
        if (c.failure == ImageFailure::Kind::limit) {
            // Rebuilds the state of the last step, width 1 with its scale, and renders it without
            // a limit. That gives the size the failure must report as the smallest.
            EditState onePixel(ImageFormat::png, 1);
            onePixel.outputScale = 1.0 / c.width;
            EXPECT_EQ(failure.smallestBytes(), ImagePipeline::render(source, onePixel, never).data.size());
            EXPECT_EQ(failure.limitBytes(), 1);
        }
    }
}

TEST_F(ImagePipelineTest, cancellationStopsEveryEntryPointAndFreesTheGate) {
    const ImageAsset source = asset("a.png", pngBytes(cornerImage(200, 100)));
    EditState state(ImageFormat::jpeg, 200);
    // The tables in a JPEG alone take more than 100 bytes, so smallerResult is driven through
    // lower qualities and narrower widths, which gives it many polls to be cancelled at.
    state.byteLimit = 100;
    const auto always = [] { return true; };
    EXPECT_THROW(ImagePipeline::render(source, state, always), CancellationError);
    EXPECT_THROW(ImagePipeline::smallerResult(source, state, always), CancellationError);
    EXPECT_THROW(ImagePipeline::renderPixels(source, state, always), CancellationError);
    // Cancelled at every later poll in turn, including while the gate is held.
    for (int calls = 1; calls < 12; ++calls) {
        int seen = 0;
        // Once it has said yes it keeps saying yes, so the work cannot carry on past the chosen
        // poll.
        const auto later = [&] { return ++seen >= calls; };
        // Depending on the poll, the work ends by cancellation or otherwise; both exceptions are
        // accepted because the check is about the gate. A share that was not given back would show
        // up in the same round, together with the number of its poll.
        try {
            ImagePipeline::smallerResult(source, state, later);
        } catch (const CancellationError&) {
        } catch (const ImageFailure&) {
        }
        ASSERT_EQ(ImagePipeline::decodeWorkGate().available(), ImagePipeline::decodeWorkMemoryMiB)
            << "after " << calls;
    }
}

TEST_F(ImagePipelineTest, aRenderWaitsForTheGateAndACancelledWaitGivesUp) {
    const ImageAsset source = asset("a.png", pngBytes(cornerImage(200, 100)));
    const EditState state(ImageFormat::png, 200);
    MemoryGate& gate = ImagePipeline::decodeWorkGate();
    // Everything but less than this render's share is taken.
    const int taken = ImagePipeline::decodeWorkMemoryMiB - ImagePipeline::renderShare(source, state) + 1;
    MemoryShare held = gate.acquire(taken);
    std::atomic<bool> finished{false};
    // Each time it finds the gate still held, the render asks whether to give up.
    std::atomic<int> turnedAway{0};
    auto waiting = std::async(std::launch::async, [&] {
        auto pixels = ImagePipeline::renderPixels(source, state, [&] {
            ++turnedAway;
            return false;
        });
        finished = true;
        return pixels.width;
    });
    // Two polls show that the render came back to ask again instead of being turned away once.
    // This is an EXPECT for a reason: leaving the test here would destroy the future before the
    // held share, and that destructor waits for a render which the share keeps out.
    EXPECT_TRUE(waitUntil([&] { return turnedAway.load() >= 2; }, 30000));
    EXPECT_FALSE(finished.load());

    std::atomic<bool> cancel{false};
    // A second render joins while the gate is still taken. It must end by CancellationError
    // whether the flag is set before it starts to wait or during the wait.
    auto cancelled = std::async(std::launch::async, [&] {
        try {
            ImagePipeline::renderPixels(source, state, [&] { return cancel.load(); });
        } catch (const CancellationError&) {
            return true;
        }
        return false;
    });
    cancel = true;
    // This has to be settled before the share is released below. With room in the gate the render
    // could finish normally, and the test would say nothing about a cancelled wait.
    EXPECT_EQ(cancelled.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(cancelled.get());

    held.release();
    EXPECT_EQ(waiting.get(), 200);
    // get() has waited for the first render to end, so both its share and the one held by the test
    // must be back.
    EXPECT_EQ(gate.available(), ImagePipeline::decodeWorkMemoryMiB);
}

TEST_F(ImagePipelineTest, rendersWithinTheMemoryBoundDrawSideBySideAndALargerOneWaitsForRoom) {
    const ImageAsset source = asset("a.png", pngBytes(cornerImage(200, 100)));
    const EditState state(ImageFormat::png, 200);
    MemoryGate& gate = ImagePipeline::decodeWorkGate();
    const int share = ImagePipeline::renderShare(source, state);
    // Both shares have to fit at once, or the second render would rightly be kept waiting outside.
    ASSERT_LT(2 * share, ImagePipeline::decodeWorkMemoryMiB);
    // Each render, once inside the gate, waits there until the other is
    // inside too: one render at a time would keep the first waiting for good.
    std::atomic<int> inside{0};
    const auto meetInside = [&] {
        // Reads the gate as a whole: true once at least one share of this size has been handed
        // out.
        if (gate.available() <= ImagePipeline::decodeWorkMemoryMiB - share) {
            // The callback is polled many times in a render, but each render runs on its own
            // thread, so a flag per thread adds it to the count once.
            static thread_local bool counted = false;
            if (!counted) {
                counted = true;
                ++inside;
            }
            waitUntil([&] { return inside.load() >= 2; }, 30000);
        }
        return false;
    };
    auto first = std::async(std::launch::async, [&] { return ImagePipeline::renderPixels(source, state, meetInside).width; });
    auto second = std::async(std::launch::async, [&] { return ImagePipeline::renderPixels(source, state, meetInside).width; });
    EXPECT_EQ(first.get(), 200);
    EXPECT_EQ(second.get(), 200);
    EXPECT_EQ(inside.load(), 2);
    EXPECT_EQ(gate.available(), ImagePipeline::decodeWorkMemoryMiB);

    // A screenshot of 3840 x 2160 takes a larger share than one of 1920 x 1080,
    // and no share exceeds the gate.
    ImageAsset large = source;
    large.width = 3840;
    large.height = 2160;
    ImageAsset small = source;
    small.width = 1920;
    small.height = 1080;
    EXPECT_GT(ImagePipeline::renderShare(large, EditState(ImageFormat::png, 3840)),
              ImagePipeline::renderShare(small, EditState(ImageFormat::png, 1920)));
    ImageAsset huge = source;
    huge.width = 20000;
    huge.height = 4000;
    // 20000 x 4000 is 80,000,000 pixels, about 305 MiB for a single buffer of four bytes a pixel.
    // The share is held down to the capacity, as a larger one could not be granted even by an
    // empty gate.
    EXPECT_EQ(ImagePipeline::renderShare(huge, EditState(ImageFormat::png, 20000)), ImagePipeline::decodeWorkMemoryMiB);
}

TEST_F(ImagePipelineTest, rendersWhoseSharesTogetherPassTheBoundDrawOneAfterTheOther) {
    // 3500 x 3500 holds about 94 MiB in a render, decode and canvas: two
    // together would pass the bound, two with a share of one would not.
    const ImageAsset source = asset("large.png", pngBytes(cornerImage(3500, 3500)));
    const EditState state(ImageFormat::png, 3500);
    MemoryGate& gate = ImagePipeline::decodeWorkGate();
    // 3500 * 3500 * 4 bytes is about 47 MiB, counted once for the decode and once for the canvas.
    // The test means something only if two such shares exceed the capacity.
    ASSERT_GT(2 * ImagePipeline::renderShare(source, state), ImagePipeline::decodeWorkMemoryMiB);
    // Once inside, a render waits there until the other one either stands in
    // line behind it or came in too; meanwhile what the gate has handed out is noted.
    std::atomic<int> inside{0};
    std::atomic<int> mostHeld{0};
    const auto meetInside = [&] {
        static thread_local bool counted = false;
        // Asks about this thread's own share, so a render still standing in line returns at once
        // and is not counted as inside.
        if (!gate.heldByThisThread()) {
            return false;
        }
        mostHeld = std::max(mostHeld.load(), gate.capacity() - gate.available());
        if (!counted) {
            counted = true;
            ++inside;
            // Two outcomes end the wait: the other render queues up, as it should, or it gets in
            // as well, which the amount handed out would then reveal. The time limit keeps the
            // test from hanging if neither happens.
            waitUntil([&] { return gate.waiting() >= 1 || inside.load() >= 2; }, 30000);
            // Noted again after the wait, because the other render may have been let in during it.
            mostHeld = std::max(mostHeld.load(), gate.capacity() - gate.available());
        }
        return false;
    };
    const auto draw = [&] { return ImagePipeline::renderPixels(source, state, meetInside).width; };
    auto first = std::async(std::launch::async, draw);
    auto second = std::async(std::launch::async, draw);
    EXPECT_EQ(first.get(), 3500);
    EXPECT_EQ(second.get(), 3500);
    EXPECT_EQ(inside.load(), 2);
    // One render at a time, holding its whole share.
    EXPECT_EQ(mostHeld.load(), ImagePipeline::renderShare(source, state));
    EXPECT_EQ(gate.available(), ImagePipeline::decodeWorkMemoryMiB);
}

TEST_F(ImagePipelineTest, transparencyBecomesWhiteInJpegAndStaysInPng) {
    QImage clear(64, 64, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    const ImageAsset source = asset("clear.png", pngBytes(clear));
    // The mosaic is built from its points and leaves the rectangle empty. Its path runs along y =
    // 32 with a width of 20, so (32, 32) lies on it while (2, 2) and (60, 60) do not.
    const Mark mosaic(QUuid::createUuid(), ShapeKind::mosaic, QRectF(), 0, 0, 0, 20, std::nullopt, std::nullopt,
                      std::nullopt, std::nullopt, QList<QPointF>{QPointF(10, 32), QPointF(54, 32)});

    EditState jpeg(ImageFormat::jpeg, 64);
    jpeg.marks = {mosaic};
    const QImage flat = decode(ImagePipeline::render(source, jpeg, never).data);
    // JPEG has no alpha channel, so clear pixels need a background, and it must be white both
    // beside the mosaic and under it. The bound of 245 allows for encoding loss.
    for (const QPoint at : {QPoint(2, 2), QPoint(32, 32), QPoint(60, 60)}) {
        EXPECT_GT(qRed(flat.pixel(at)), 245);
        EXPECT_GT(qGreen(flat.pixel(at)), 245);
        EXPECT_GT(qBlue(flat.pixel(at)), 245);
    }

    EditState png(ImageFormat::png, 64);
    png.marks = {mosaic};
    const QImage kept = decode(ImagePipeline::render(source, png, never).data);
    // Pixelating clear pixels must leave them clear: alpha stays 0 on the stroke as well as beside
    // it.
    EXPECT_EQ(qAlpha(kept.pixel(2, 2)), 0);
    EXPECT_EQ(qAlpha(kept.pixel(32, 32)), 0);
}

TEST_F(ImagePipelineTest, marksAreCutAtTheCropEdge) {
    QImage white(200, 200, QImage::Format_ARGB32_Premultiplied);
    white.fill(Qt::white);
    const ImageAsset source = asset("w.png", pngBytes(white));
    EditState state = source.initialState();
    state.marks = {rectangleMark(QRectF(150, 150, 40, 40), 4),  // outside the crop
                   rectangleMark(QRectF(80, 20, 60, 40), 4)};   // across its right edge
    state.setCrop(QRectF(0, 0, 100, 100), 200, 200);
    const QImage out = decode(ImagePipeline::render(source, state, never).data);
    ASSERT_EQ(out.size(), QSize(100, 100));
    int red = 0;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            if (isReddish(out.pixel(x, y))) {
                ++red;
                // The 4-pixel stroke is centred on its edges, so the left one covers x from 78 to
                // 82 and the bottom one y from 58 to 62. The bounds allow one pixel more. Red from
                // the first mark would break the lower one, as it lies entirely beyond row 100.
                EXPECT_GE(x, 77);
                EXPECT_LE(y, 63);
            }
        }
    }
    // The left edge and the two cut top and bottom edges remain.
    EXPECT_GT(red, 40 * 2 + 20 * 2 * 2);
    // The last column is red, so the top edge runs right up to the cut.
    EXPECT_TRUE(isReddish(out.pixel(99, 20)));
}

TEST_F(ImagePipelineTest, strokeWidthFollowsScaleWithAHalfPixelFloor) {
    QImage white(400, 400, QImage::Format_ARGB32_Premultiplied);
    white.fill(Qt::white);
    const ImageAsset source = asset("w.png", pngBytes(white));
    // Ink across a horizontal edge: the summed darkness of a column is the
    // stroke's width in pixels, whatever the anti-aliasing.
    const auto inkAcross = [](const QImage& image, int x, int fromY, int toY) {
        double ink = 0;
        for (int y = fromY; y < toY; ++y) {
            ink += (255 - qGreen(image.pixel(x, y))) / 255.0;
        }
        return ink;
    };
    EditState thin = source.initialState();
    // Drawn as given, the width of 0.2 would yield 0.2 of ink; the floor raises it to 0.5. Around
    // y = 100.25 that covers 100.0 to 100.5. Column 200 and rows 95 to 105 meet the top edge
    // alone, away from the corners and the bottom edge.
    thin.marks = {rectangleMark(QRectF(100, 100.25, 200, 200), 0.2)};
    const QImage thinOut = ImagePipeline::renderPixels(source, thin, never).image;
    EXPECT_NEAR(inkAcross(thinOut, 200, 95, 105), 0.5, 0.1);

    EditState half = source.initialState();
    half.setOutputWidth(200, 400, 400);
    half.marks = {rectangleMark(QRectF(100, 100, 200, 200), 4)};
    const QImage halfOut = ImagePipeline::renderPixels(source, half, never).image;
    ASSERT_EQ(halfOut.size(), QSize(200, 200));
    // At half scale the line width of 4 becomes 2 and the top edge moves from y = 100 to y = 50,
    // in the middle of the rows that are summed.
    EXPECT_NEAR(inkAcross(halfOut, 100, 44, 56), 2.0, 0.15);
}

TEST_F(ImagePipelineTest, turnedOutputPutsMarksWhereTheCanvasShowsThem) {
    QImage white(300, 200, QImage::Format_ARGB32_Premultiplied);
    white.fill(Qt::white);
    const ImageAsset source = asset("w.png", pngBytes(white));
    EditState state = source.initialState();
    state.marks = {rectangleMark(QRectF(10, 10, 20, 20), 4)};
    state.rotateClockwise(300, 200);
    const QImage out = ImagePipeline::renderPixels(source, state, never).image;
    ASSERT_EQ(out.size(), QSize(200, 300));
    // Top-left of the source is top-right of the output.
    EXPECT_TRUE(isReddish(out.pixel(190, 20)));
    EXPECT_TRUE(isReddish(out.pixel(170, 20)));
    EXPECT_FALSE(isReddish(out.pixel(20, 20)));
}

TEST_F(ImagePipelineTest, clipboardGetsPNGBytes) {
    const ImageAsset source = asset("a.png", pngBytes(cornerImage(120, 80)));
    const ExportResult png = ImagePipeline::render(source, source.initialState(), never);
    // A PNG export goes to the clipboard with its bytes unchanged.
    EXPECT_EQ(ImagePipeline::clipboardPNG(png), png.data);
    const ExportResult jpeg = ImagePipeline::render(source, EditState(ImageFormat::jpeg, 60), never);
    // A JPEG export has to be encoded anew as PNG. It keeps the exported size, 60 x 40, and not
    // the 120 x 80 of the source.
    const QByteArray clip = ImagePipeline::clipboardPNG(jpeg);
    EXPECT_TRUE(clip.startsWith("\x89PNG"));
    EXPECT_EQ(decode(clip).size(), QSize(60, 40));
}

TEST_F(ImagePipelineTest, unreadableMarksDrawNothing) {
    QImage white(100, 100, QImage::Format_ARGB32_Premultiplied);
    white.fill(Qt::white);
    const ImageAsset source = asset("w.png", pngBytes(white));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EditState state = source.initialState();
    // The text is not empty and its size is finite, but its box is far too large to be laid out in
    // pixels. Drawing has to give it up without failing the render.
    Mark text = rectangleMark(QRectF(0, 0, 1e12, 1e12), 2);
    text.kind = ShapeKind::text;
    text.text = QStringLiteral("长文本");
    Mark nanText = text;
    nanText.rect = QRectF(0, 0, nan, 20);
    // This mosaic has readable points but no width, and its copy below has a width but a point
    // that is not a number. Either defect alone must be enough to leave the mark out.
    Mark mosaic = rectangleMark(QRectF(), 0);
    mosaic.kind = ShapeKind::mosaic;
    mosaic.points = QList<QPointF>{QPointF(10, 10), QPointF(50, 50)};
    Mark nanMosaic = mosaic;
    nanMosaic.lineWidth = 10;
    nanMosaic.points = QList<QPointF>{QPointF(nan, 10), QPointF(50, 50)};
    state.marks = {text, nanText, mosaic, nanMosaic, rectangleMark(QRectF(inf, 0, 10, 10), 2),
                   rectangleMark(QRectF(10, 10, 20, 20), nan)};
    const QImage out = ImagePipeline::renderPixels(source, state, never).image;
    // Only the rectangle with an unreadable width remains, at the thinnest.
    const QRect thinRectangle(8, 8, 25, 25);
    int inside = 0;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            // Even the faintest departure from white counts as drawn.
            const bool changed = out.pixel(x, y) != qRgb(255, 255, 255);
            inside += changed;
            EXPECT_FALSE(changed && !thinRectangle.contains(x, y)) << x << "," << y;
        }
    }
    // Without this check a blank picture would pass, although the rectangle's unreadable width
    // should fall back to the thinnest line.
    EXPECT_GT(inside, 0);
}

TEST_F(ImagePipelineTest, aHandedOverDecodeIsDrawnInsteadOfTheFile) {
    // A chunk of its own keeps the untouched file from being its own output.
    const QUrl url = write(folder.filePath("source.image"), withChunkAfterHeader(pngBytes(noise(300, 200)), "prVt", "x"));
    // Gives the asset together with its full-size pixels, which the renders below are handed
    // directly.
    const DecodedImageAsset decoded = ImageAsset::loadDecoded(url);
    const ImageAsset& source = decoded.asset;
    EditState cropped = source.initialState();
    cropped.marks = {rectangleMark(QRectF(40, 30, 100, 60), 4)};
    cropped.setCrop(QRectF(20, 10, 220, 150), 300, 200);
    EditState turned = source.initialState();
    turned.rotateClockwise(300, 200);
    EditState limited(ImageFormat::jpeg, 300);
    // Untouched, narrowed to JPEG, cropped with a mark, and turned. The expected results must be
    // rendered from the file first, before it is overwritten below.
    const std::vector<EditState> states = {source.initialState(), EditState(ImageFormat::jpeg, 150), cropped, turned};
    std::vector<ExportResult> fromFile;
    for (const EditState& state : states) {
        fromFile.push_back(ImagePipeline::render(source, state, never));
    }
    limited.byteLimit = ImagePipeline::render(source, limited, never).data.size() / 3;
    const ExportResult smallerFromFile = ImagePipeline::smallerResult(source, limited, never);
    // Makes sure that the limit of a third forced a narrower width, so that the later comparison
    // covers repeated renders from the handed-over pixels too.
    ASSERT_LT(smallerFromFile.width, 300);

    // From here on only the handed-over decode can be drawn.
    write(url.toLocalFile(), "no longer an image");
    for (size_t i = 0; i < states.size(); ++i) {
        const ExportResult result = ImagePipeline::render(source, states[i], never, decoded.pixels);
        EXPECT_EQ(result.data, fromFile[i].data) << i;
        EXPECT_EQ(result.image, fromFile[i].image) << i;
        EXPECT_EQ(result.state, states[i]) << i;
    }
    const ExportResult smaller = ImagePipeline::smallerResult(source, limited, never, decoded.pixels);
    EXPECT_EQ(smaller.data, smallerFromFile.data);
    EXPECT_EQ(smaller.state, smallerFromFile.state);

    // A decode that is not the asset's full one is never drawn.
    for (const QImage& other : {decoded.pixels.scaled(150, 100), decoded.pixels.convertToFormat(QImage::Format_RGB32),
                                QImage()}) {
        EXPECT_EQ(failureOf([&] { ImagePipeline::render(source, states[0], never, other); }).kind(),
                  ImageFailure::Kind::invalid);
    }
}

TEST_F(ImagePipelineTest, thePreviewOfAnExportIsTheDecodeOfItsBytes) {
    // A PNG's preview is made from the rendered pixels, a JPEG's decoded
    // back; both must be what decoding the exported file gives.
    QImage translucent = noise(1700, 1000);
    for (int y = 0; y < translucent.height(); ++y) {
        for (int x = 0; x < translucent.width(); ++x) {
            const QRgb pixel = translucent.pixel(x, y);
            // The format stores colours multiplied by alpha and setPixel writes the value as it
            // is, so the multiplication is done here: 200 at alpha 128 becomes about 100. The sum
            // of the coordinates runs through alpha values from 0 to 255.
            translucent.setPixel(x, y, qPremultiply(qRgba(qRed(pixel), qGreen(pixel), qBlue(pixel), (x + y) % 256)));
        }
    }
    struct Case {
        const char* name;
        QImage image;
        ImageFormat format;
        int width;
    };
    const std::vector<Case> cases = {
        {"opaque png", noise(1700, 1000), ImageFormat::png, 1700},
        {"opaque png narrowed", noise(1700, 1000), ImageFormat::png, 900},
        {"png with transparency", translucent, ImageFormat::png, 1700},
        {"jpeg", noise(1700, 1000), ImageFormat::jpeg, 1700},
    };
    for (const Case& c : cases) {
        const ImageAsset source = asset(QString::fromLatin1(c.name) + QStringLiteral(".png"), pngBytes(c.image));
        EditState state(c.format, c.width);
        // The mark makes each case a real edit, so an export of an untouched picture, which may
        // share the asset's preview, does not come into play.
        state.marks = {rectangleMark(QRectF(100, 100, 600, 300), 6)};
        const ExportResult result = ImagePipeline::render(source, state, never);
        const auto decoded = ImageAsset::normalizedImage(result.data, ImageAsset::previewSide);
        // The decode is optional and is dereferenced on the next line, so an unreadable export
        // must stop the test here.
        ASSERT_TRUE(decoded) << c.name;
        EXPECT_EQ(result.image, *decoded) << c.name;
        EXPECT_EQ(result.image.size(), decoded->size()) << c.name;
    }
}

TEST_F(ImagePipelineTest, theUntouchedExportOfAPlainPNGKeepsTheAssetsPreview) {
    // Only where the asset's preview is exactly the export's is it shared;
    // every preview is still what decoding the exported file gives.
    QImage opaque = noise(1700, 1000).convertToFormat(QImage::Format_RGB32);
    QImage inDisplayP3 = opaque;
    // Attaches the colour space without changing the pixel values. The export still cannot share
    // the preview, although no edit was made.
    inDisplayP3.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    QImage translucent = noise(1700, 1000);
    // A single clear pixel in an otherwise opaque picture makes it translucent.
    translucent.setPixel(5, 5, qRgba(0, 0, 0, 0));
    struct Case {
        const char* name;
        QImage image;
        std::function<void(EditState&)> edit;
        bool shared;
    };
    // The edits are as small as they can be while still counting. A half turn keeps the size at
    // 1700 x 1000, and the crop drops one row while the width stays the same, so comparing
    // dimensions or width alone would not be enough to rule out sharing.
    const std::vector<Case> cases = {
        {"untouched", opaque, [](EditState&) {}, true},
        {"narrowed", opaque, [](EditState& state) { state.outputWidth = 900; }, false},
        {"turned", opaque, [](EditState& state) { state.rotation = 2; }, false},
        {"mirrored", opaque, [](EditState& state) { state.mirroredHorizontally = true; }, false},
        {"cropped", opaque, [](EditState& state) { state.cropRect = QRectF(0, 0, 1700, 999); state.outputWidth = 1700; }, false},
        {"marked", opaque, [](EditState& state) { state.marks = {rectangleMark(QRectF(10, 10, 50, 50), 4)}; }, false},
        {"in another colour space", inDisplayP3, [](EditState&) {}, false},
        {"translucent", translucent, [](EditState&) {}, true},
        {"translucent and narrowed", translucent, [](EditState& state) { state.outputWidth = 900; }, false},
    };
    for (const Case& c : cases) {
        const ImageAsset source = asset(QString::fromLatin1(c.name) + QStringLiteral(".png"), pngBytes(c.image));
        EditState state(ImageFormat::png, source.width);
        c.edit(state);
        const ExportResult result = ImagePipeline::render(source, state, never);
        const auto decoded = ImageAsset::normalizedImage(result.data, ImageAsset::previewSide);
        ASSERT_TRUE(decoded) << c.name;
        EXPECT_EQ(result.image, *decoded) << c.name;
        // Equal cache keys mean the same shared image data, which a comparison of pixels could not
        // tell from an equal copy.
        EXPECT_EQ(result.image.cacheKey() == source.preview.cacheKey(), c.shared) << c.name;
    }
}

TEST(ImageOpacity, oneTranslucentPixelAnywhereMakesTheImageTranslucent) {
    // Odd widths leave a tail after the wide steps a row is tested in.
    for (const QSize size : {QSize(1, 1), QSize(37, 5), QSize(3840, 4)}) {
        for (const QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_ARGB32}) {
            QImage image(size, format);
            image.fill(qRgba(10, 200, 30, 255));
            EXPECT_TRUE(isOpaque(image)) << size.width();
            // The first, middle and last pixels. In the 1 x 1 image the three coincide.
            const std::vector<QPoint> places = {{0, 0}, {size.width() / 2, size.height() / 2},
                                                {size.width() - 1, size.height() - 1}};
            for (const QPoint place : places) {
                // 254 is the closest value to opaque and would slip through a test that looks only
                // at the high bits of alpha.
                for (const int alpha : {0, 128, 254}) {
                    // A deep copy, so each round starts from the opaque image with exactly one
                    // pixel changed.
                    QImage marked = image.copy();
                    // Colour parts no greater than alpha are valid in the premultiplied format as
                    // well as in the plain one.
                    marked.setPixel(place, qRgba(alpha, alpha, 0, alpha));
                    EXPECT_FALSE(isOpaque(marked)) << size.width() << " at " << place.x() << "," << place.y()
                                                   << " alpha " << alpha;
                }
            }
        }
    }
    // Formats without an alpha channel are opaque, other formats with one are not inspected.
    QImage plain(8, 8, QImage::Format_RGB32);
    plain.fill(Qt::black);
    EXPECT_TRUE(isOpaque(plain));
    QImage other(8, 8, QImage::Format_RGBA8888);
    other.fill(Qt::black);
    // The picture is in fact filled with full alpha, so false means here that opacity was not
    // established, not that a translucent pixel was found.
    EXPECT_FALSE(isOpaque(other));
}

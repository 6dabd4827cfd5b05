/*
 * Checks how ImageAsset turns files or bytes in memory into a described image with a preview.
 * Loading judges the format by content, refuses too large sizes before decoding, and reports
 * refusals as ImageFailure, while normalizedImage answers with an empty optional. The load forms
 * have to agree: from a file or from bytes, with the full pixels kept or with a preview alone.
 * Most inputs are built in the tests from generated pictures, then cut, patched or re-tagged to
 * reach one particular check. The last test stops a load through its cancellation query.
 */
#include "Image/ImageAsset.h"

#include "Image/EncodedImageCheck.h"
#include "Image/ImageFailure.h"
#include "ImageTestFixtures.h"
#include "Platform/FileError.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

using namespace ImageTestFixtures;

namespace {

class ImageAssetTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return folder.filePath(name); }

    // Writes the bytes to a file and loads that, so the path through the disk is tested. Other
    // exception types pass through and fail the test.
    ImageFailure::Kind failureOf(const QByteArray& bytes, const QString& name = QStringLiteral("x.image")) {
        try {
            ImageAsset::load(write(path(name), bytes));
        } catch (const ImageFailure& failure) {
            return failure.kind();
        }
        ADD_FAILURE() << "loaded " << qPrintable(name);
        // No case expects recovery, so an image that loads by mistake fails the caller's
        // comparison too.
        return ImageFailure::Kind::recovery;
    }

    QTemporaryDir folder;
};

// Every pixel differs, so any two ways of scaling it show apart; with alpha,
// every opacity from clear to opaque occurs.
QImage textured(int width, int height, bool transparent) {
    QImage image(width, height, transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // A fixed seed gives the same picture on each run, and unsigned arithmetic makes the overflow
    // in the sequence well defined.
    std::uint32_t seed = 99;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // Opacity and red come from different bytes of the seed, while green follows the
            // column and blue the row. In a picture 2000 wide, column 1000 gets green 1000 × 255 /
            // 2000 = 127.
            const int alpha = transparent ? int(seed >> 24) : 255;
            image.setPixel(x, y, qRgba(int((seed >> 16) & 0xFF), (x * 255) / width, (y * 255) / height, alpha));
        }
    }
    return image;
}

QImage inColorSpace(QImage image, QColorSpace::NamedColorSpace space) {
    image.setColorSpace(QColorSpace(space));
    return image;
}

std::optional<QImage> decodeBuffer(const QByteArray& bytes, int maxSize) {
    // QBuffer takes a pointer to an array it may change, so it works on a local copy that lives
    // until the decode returns.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return ImageAsset::normalizedImage(buffer, maxSize);
}

}  // namespace

TEST_F(ImageAssetTest, readsFormatFromContentNotFromName) {
    const QImage image = cornerImage(40, 30);
    const ImageAsset fromPNG = ImageAsset::load(write(path("named.jpg"), pngBytes(image)));
    EXPECT_EQ(fromPNG.format, ImageFormat::png);
    const ImageAsset fromJPEG = ImageAsset::load(write(path("copy.image"), jpegBytes(image)));
    EXPECT_EQ(fromJPEG.format, ImageFormat::jpeg);
    EXPECT_EQ(fromJPEG.width, 40);
    EXPECT_EQ(fromJPEG.height, 30);
    EXPECT_EQ(fromJPEG.url, QUrl::fromLocalFile(path("copy.image")));
    const EditState initial = fromJPEG.initialState();
    // The initial state takes over the format found in the contents and the width of 40, not
    // anything derived from the name.
    EXPECT_EQ(initial, EditState(ImageFormat::jpeg, 40));
}

TEST_F(ImageAssetTest, refusesOtherFormatsEmptyAndDamagedFiles) {
    QImage small(100, 100, QImage::Format_RGB32);
    small.fill(Qt::red);
    // This holds BMP data and serves the bmp case below; the gif case takes its bytes from gif89.
    const QByteArray gif = encodedImage(small, "bmp");
    const QByteArray gif89 = QByteArray::fromBase64("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7");
    struct Case {
        const char* name;
        QByteArray bytes;
        ImageFailure::Kind expected;
    };
    // A picture in a recognised but unaccepted format is unsupported, whereas empty,
    // unrecognisable or broken data is invalid. The lengths 16 and 8 are passed explicitly because
    // the WebP header contains zero bytes, at which a plain string would end.
    const std::vector<Case> cases = {
        {"gif", gif89, ImageFailure::Kind::unsupported},
        {"bmp", gif, ImageFailure::Kind::unsupported},
        {"webp", QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16), ImageFailure::Kind::unsupported},
        {"empty", QByteArray(), ImageFailure::Kind::invalid},
        {"text", QByteArray("hello, not a picture"), ImageFailure::Kind::invalid},
        {"png signature only", QByteArray("\x89PNG\r\n\x1a\n", 8), ImageFailure::Kind::invalid},
        {"zero width", pngHeaderOnly(0, 10), ImageFailure::Kind::invalid},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failureOf(c.bytes), c.expected) << c.name;
    }
}

TEST_F(ImageAssetTest, missingFileGivesTheFileError) {
    EXPECT_THROW(ImageAsset::load(QUrl::fromLocalFile(path("gone.png"))), FileError);
}

TEST_F(ImageAssetTest, somethingThatIsNoFileIsAnInvalidImageNotAWait) {
    const QString fifo = path("web-capture-1.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    // Reading would wait for a writer on the FIFO and never end on the device, and a folder can
    // exist without being readable as a file. The three must end alike.
    for (const QString& source : {fifo, QStringLiteral("/dev/zero"), folder.path()}) {
        SCOPED_TRACE(source.toStdString());
        try {
            ImageAsset::load(QUrl::fromLocalFile(source));
            ADD_FAILURE() << "loaded an image from something that is no file";
        } catch (const ImageFailure& failure) {
            EXPECT_EQ(failure.kind(), ImageFailure::Kind::invalid);
        }
        // The same sources give an empty result here instead of an exception.
        EXPECT_FALSE(ImageAsset::normalizedImage(QUrl::fromLocalFile(source), 64).has_value());
    }
}

TEST_F(ImageAssetTest, refusesOversizedFileBeforeOpeningIt) {
    // A sparse file: its size is over the limit although nothing is written.
    QFile file(path("huge.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(200'000'000));
    file.close();
    try {
        ImageAsset::load(QUrl::fromLocalFile(path("huge.png")));
        FAIL();
    } catch (const ImageFailure& failure) {
        // A file of zeros is no PNG, so a loader that looked at the contents first would answer
        // invalid instead.
        EXPECT_EQ(failure.kind(), ImageFailure::Kind::tooLarge);
    }
}

TEST_F(ImageAssetTest, checksPixelCountFromTheHeaderBeforeDecoding) {
    // Only a header: anything that decoded first would fail as invalid.
    EXPECT_EQ(failureOf(pngHeaderOnly(10'000, 8'001)), ImageFailure::Kind::tooLarge);
    EXPECT_EQ(failureOf(pngHeaderOnly(100'000, 1'000)), ImageFailure::Kind::tooLarge);
    // 10,000 × 8,000 is exactly 80,000,000 pixels and passes the size check, so the missing image
    // data is what fails. One more row, 80,010,000 pixels, is refused as too large above, which
    // makes the limit inclusive.
    EXPECT_EQ(failureOf(pngHeaderOnly(10'000, 8'000)), ImageFailure::Kind::invalid);

    // A small JPEG whose frame header claims 60,000 × 60,000 pixels.
    QByteArray jpeg = jpegBytes(cornerImage(16, 16));
    // FF C0 marks the frame header of a baseline JPEG.
    const qsizetype frame = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(frame, 0);
    // After the marker come two bytes of length and one of precision, so the height starts at
    // offset 5 and the width at 7. Both are stored high byte first, and 0xEA60 is 60,000.
    for (int offset : {5, 7}) {
        jpeg[frame + offset] = char(0xEA);
        jpeg[frame + offset + 1] = char(0x60);
    }
    EXPECT_EQ(failureOf(jpeg), ImageFailure::Kind::tooLarge);
}

TEST_F(ImageAssetTest, loadsAnImageOfTheLargestPixelCount) {
    const ImageAsset asset = ImageAsset::load(write(path("large.png"), solidGreyAlphaPNG(10'000, 8'000)));
    EXPECT_EQ(asset.width, 10'000);
    EXPECT_EQ(asset.height, 8'000);
    // The longer side is brought to 1600 and the other follows: 8,000 × 1600 / 10,000 = 1280.
    EXPECT_EQ(asset.preview.size(), QSize(1600, 1280));
    EXPECT_EQ(asset.preview.pixel(800, 640), qRgb(0xC8, 0xC8, 0xC8));
}

TEST_F(ImageAssetTest, truncatedFilesAreInvalidNeverPartlyGrey) {
    const QImage image = cornerImage(300, 200);
    const QByteArray png = pngBytes(image);
    const QByteArray jpeg = jpegBytes(image);
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // The last 12 bytes of a PNG are its IEND chunk and the last two of a JPEG its end marker, so
    // the mildest cuts lose no picture data and must still be refused. The cut at 40 bytes keeps
    // the PNG signature and header, 33 bytes together, and the start of the next chunk.
    const std::vector<Case> cases = {
        {"png without IEND", png.left(png.size() - 12)},
        {"png half", png.left(png.size() / 2)},
        {"png header only", png.left(40)},
        {"jpeg without EOI", jpeg.left(jpeg.size() - 2)},
        {"jpeg last byte missing", jpeg.left(jpeg.size() - 1)},
        {"jpeg half", jpeg.left(jpeg.size() / 2)},
        {"jpeg headers only", jpeg.left(400)},
        // Cut in its data but closed with an end marker: the decoder warns.
        {"jpeg cut and closed", jpeg.left(jpeg.size() / 2) + QByteArray("\xFF\xD9", 2)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failureOf(c.bytes), ImageFailure::Kind::invalid) << c.name;
        // The direct decode must refuse the same data on its own, since it can be called without a
        // load before it.
        EXPECT_FALSE(decodeBuffer(c.bytes, 1600)) << c.name;
    }
    // Whole files with data after their end marker still load.
    EXPECT_NO_THROW(ImageAsset::load(write(path("tail.png"), png + "trailing")));
    EXPECT_NO_THROW(ImageAsset::load(write(path("tail.jpg"), jpeg + "trailing")));
}

TEST_F(ImageAssetTest, truncationIsFoundAfterAnEmbeddedThumbnail) {
    // An APP segment holding a whole small JPEG (with its own end marker),
    // as cameras store thumbnails, must not make a cut file look complete.
    const QByteArray thumbnail = jpegBytes(cornerImage(16, 16));
    const QByteArray payload = QByteArray("Thumb\0", 6) + thumbnail;
    QByteArray segment("\xFF\xE2", 2);
    // The segment length is stored high byte first and counts its own two bytes but not the
    // marker. A payload of 600 bytes would give 602, stored as 02 5A. The field has two bytes, so
    // the payload must stay within 65,533.
    segment.append(char((payload.size() + 2) >> 8)).append(char((payload.size() + 2) & 0xFF));
    const QByteArray main = jpegBytes(cornerImage(200, 100));
    // The segment goes right after the two-byte start marker, where application data belongs, and
    // the rest of the main picture follows unchanged.
    const QByteArray whole = main.left(2) + segment + payload + main.mid(2);
    // Keeps the whole thumbnail with its end marker and 300 bytes of the main picture after it. A
    // plain search for an end marker would find the thumbnail's and call this complete.
    const QByteArray cut = whole.left(2 + segment.size() + payload.size() + 300);

    QBuffer complete;
    complete.setData(whole);
    complete.open(QIODevice::ReadOnly);
    EXPECT_TRUE(EncodedImageCheck::isCompleteJPEG(complete));
    QBuffer partial;
    partial.setData(cut);
    partial.open(QIODevice::ReadOnly);
    EXPECT_FALSE(EncodedImageCheck::isCompleteJPEG(partial));
}

TEST_F(ImageAssetTest, appliesStoredOrientationToSizeAndPreview) {
    // Orientation 6: stored 4000 × 3000, shown turned clockwise.
    const QImage stored = cornerImage(4000, 3000);
    const ImageAsset asset = ImageAsset::load(write(path("turned.image"), withOrientation(jpegBytes(stored), 6)));
    EXPECT_EQ(asset.width, 3000);
    EXPECT_EQ(asset.height, 4000);
    // Orientation 6 swaps the sides before scaling: the shown 3000 × 4000 becomes 3000 × 1600 /
    // 4000 = 1200 wide and 1600 high.
    ASSERT_EQ(asset.preview.size(), QSize(1200, 1600));
    // The stored top-left (red) is now at the top-right.
    const QColor topRight = asset.preview.pixelColor(1150, 50);
    // Ranges are used instead of exact values because JPEG compression and scaling shift colours
    // slightly.
    EXPECT_GT(topRight.red(), 200);
    EXPECT_LT(topRight.green(), 60);
    EXPECT_EQ(asset.preview.format(), QImage::Format_ARGB32_Premultiplied);
}

TEST_F(ImageAssetTest, previewIsNeverEnlarged) {
    const ImageAsset asset = ImageAsset::load(write(path("small.png"), pngBytes(cornerImage(800, 600))));
    // Both sides are already below the preview limit, so the picture keeps its size instead of
    // growing to 1600.
    EXPECT_EQ(asset.preview.size(), QSize(800, 600));
}

TEST_F(ImageAssetTest, reportsAlphaFromTheFile) {
    QImage transparent(20, 20, QImage::Format_ARGB32);
    transparent.fill(Qt::transparent);
    QImage opaque(20, 20, QImage::Format_RGB32);
    opaque.fill(Qt::blue);
    EXPECT_TRUE(ImageAsset::load(write(path("a.png"), pngBytes(transparent))).hasAlpha);
    EXPECT_FALSE(ImageAsset::load(write(path("b.png"), pngBytes(opaque))).hasAlpha);
    // JPEG stores no alpha channel, so the answer must be false here whatever format the decoded
    // pixels use.
    EXPECT_FALSE(ImageAsset::load(write(path("c.jpg"), jpegBytes(opaque))).hasAlpha);
}

TEST_F(ImageAssetTest, decodesOnManyThreadsAndTellsCutDataApart) {
    // The decoder's warnings are caught per thread: a cut JPEG on one thread
    // must not fail, or pass, a whole one decoded at the same time.
    const QByteArray jpeg = jpegBytes(cornerImage(300, 200));
    const QByteArray cut = jpeg.left(jpeg.size() / 2) + QByteArray("\xFF\xD9", 2);
    // The threads count mismatches in an atomic instead of asserting, and the total is checked
    // once they have finished.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                // Whole and cut data alternate within a thread and between neighbouring ones: at
                // step 0, thread 0 decodes the whole file and thread 1 the cut one. A warning
                // credited to the wrong thread would turn up as a mismatch.
                const bool whole = (t + i) % 2 == 0;
                const bool decoded = decodeBuffer(whole ? jpeg : cut, 100).has_value();
                if (decoded != whole) {
                    ++wrong;
                }
            }
        });
    }
    // The lambdas refer to local variables, so the threads must end before the function does and
    // before the count is read.
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(ImageAssetTest, loadingWithTheFullDecodeGivesTheSameAsset) {
    // Whether the preview is scaled from the full decode or decoded again,
    // the asset is the one a plain load gives.
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const std::vector<Case> cases = {
        {"opaque png", pngBytes(textured(2000, 1100, false))},
        {"png with transparency", pngBytes(textured(1700, 1900, true))},
        {"png in another colour space", pngBytes(inColorSpace(textured(1800, 900, false), QColorSpace::DisplayP3))},
        {"png smaller than a preview", pngBytes(textured(300, 200, true))},
        {"jpeg", jpegBytes(textured(2400, 1000, false))},
        {"turned jpeg", withOrientation(jpegBytes(textured(2000, 1200, false)), 6)},
    };
    // This file is not written, so a load from bytes that tried to read its URL would fail. The
    // URL is merely recorded in the asset.
    const QUrl elsewhere = QUrl::fromLocalFile(path(QStringLiteral("elsewhere.image")));
    for (const Case& c : cases) {
        const QUrl url = write(path(QString::fromLatin1(c.name)), c.bytes);
        const ImageAsset plain = ImageAsset::load(url);
        // Passing the longer side as the maximum size means that nothing is scaled, which makes
        // this the reference for the full pixels.
        const auto full = ImageAsset::normalizedImage(url, std::max(plain.width, plain.height));
        ASSERT_TRUE(full) << c.name;
        // Pairs the load from the file with the load from bytes, each with the URL its asset must
        // carry.
        const std::vector<std::pair<DecodedImageAsset, QUrl>> loads = {
            {ImageAsset::loadDecoded(url), url}, {ImageAsset::loadDecoded(c.bytes, elsewhere), elsewhere}};
        for (const auto& [decoded, named] : loads) {
            const ImageAsset& asset = decoded.asset;
            EXPECT_EQ(asset.url, named) << c.name;
            EXPECT_EQ(asset.width, plain.width) << c.name;
            EXPECT_EQ(asset.height, plain.height) << c.name;
            EXPECT_EQ(asset.format, plain.format) << c.name;
            EXPECT_EQ(asset.hasAlpha, plain.hasAlpha) << c.name;
            EXPECT_EQ(asset.preview, plain.preview) << c.name;
            EXPECT_EQ(asset.preview.colorSpace(), plain.preview.colorSpace()) << c.name;
            EXPECT_EQ(decoded.pixels, *full) << c.name;
            EXPECT_EQ(decoded.pixels.size(), QSize(plain.width, plain.height)) << c.name;
        }
    }
}

TEST_F(ImageAssetTest, loadingReadBytesRefusesWhatLoadingTheFileRefuses) {
    const QByteArray png = pngBytes(cornerImage(300, 200));
    const QByteArray jpeg = jpegBytes(cornerImage(300, 200));
    struct Case {
        const char* name;
        QByteArray bytes;
        ImageFailure::Kind expected;
    };
    const std::vector<Case> cases = {
        {"gif", QByteArray::fromBase64("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7"),
         ImageFailure::Kind::unsupported},
        {"text", QByteArray("hello, not a picture"), ImageFailure::Kind::invalid},
        {"empty", QByteArray(), ImageFailure::Kind::invalid},
        {"png cut short", png.left(png.size() / 2), ImageFailure::Kind::invalid},
        {"jpeg cut and closed", jpeg.left(jpeg.size() / 2) + QByteArray("\xFF\xD9", 2), ImageFailure::Kind::invalid},
        {"too many pixels", pngHeaderOnly(10'000, 8'001), ImageFailure::Kind::tooLarge},
    };
    // Nothing exists at this path. If a load went to the disk instead of the bytes, it would end
    // in another error than the expected ImageFailure.
    const QUrl url = QUrl::fromLocalFile(path(QStringLiteral("never-written.image")));
    for (const Case& c : cases) {
        EXPECT_EQ(failureOf(c.bytes), c.expected) << c.name;
        // Keeping the pixels and making a preview alone may decode differently, so both must give
        // the same refusal for the same bytes.
        for (const bool keepsPixels : {true, false}) {
            try {
                if (keepsPixels) {
                    ImageAsset::loadDecoded(c.bytes, url);
                } else {
                    ImageAsset::load(c.bytes, url);
                }
                ADD_FAILURE() << "loaded " << c.name;
            } catch (const ImageFailure& failure) {
                EXPECT_EQ(failure.kind(), c.expected) << c.name;
            }
        }
    }
}

TEST_F(ImageAssetTest, readPNGBytesLoadAsTheirFileWithOneDecodeWhetherThePixelsAreKeptOrNot) {
    // The largest is past the size up to which a preview alone is scaled
    // from a whole decode; with the whole decode kept, it is scaled from that.
    struct Case {
        const char* name;
        QByteArray bytes;
        int previewSide;
    };
    const std::vector<Case> cases = {
        {"opaque png", pngBytes(textured(1900, 1000, false)), ImageAsset::previewSide},
        {"png with transparency, card preview", pngBytes(textured(900, 700, true)), 300},
        {"png too large to decode whole for a preview", solidGreyAlphaPNG(6000, 4100), ImageAsset::previewSide},
    };
    // Guards the third case: its 24,600,000 pixels must stay above the threshold, or raising that
    // constant would quietly stop the case from testing what its name says.
    ASSERT_GT(6000LL * 4100, ImageAsset::wholeDecodePixels);
    const QUrl elsewhere = QUrl::fromLocalFile(path(QStringLiteral("elsewhere.image")));
    for (const Case& c : cases) {
        const ImageAsset plain = ImageAsset::load(write(path(QString::fromLatin1(c.name)), c.bytes), c.previewSide);

        // The counter keeps running across loads, so the differences are compared. It is read
        // after the plain load, whose decodes must not be counted.
        quint64 before = ImageAsset::decodesStarted();
        const ImageAsset previewOnly = ImageAsset::load(c.bytes, elsewhere, c.previewSide);
        EXPECT_EQ(ImageAsset::decodesStarted() - before, 1u) << c.name;
        before = ImageAsset::decodesStarted();
        const DecodedImageAsset decoded = ImageAsset::loadDecoded(c.bytes, elsewhere, c.previewSide);
        EXPECT_EQ(ImageAsset::decodesStarted() - before, 1u) << c.name;

        EXPECT_EQ(decoded.pixels.size(), QSize(plain.width, plain.height)) << c.name;
        for (const ImageAsset* asset : {&previewOnly, &decoded.asset}) {
            EXPECT_EQ(asset->url, elsewhere) << c.name;
            EXPECT_EQ(asset->width, plain.width) << c.name;
            EXPECT_EQ(asset->height, plain.height) << c.name;
            EXPECT_EQ(asset->format, plain.format) << c.name;
            EXPECT_EQ(asset->hasAlpha, plain.hasAlpha) << c.name;
            // Just the sizes are compared for both assets here, because the pixels of the two
            // previews have different references below.
            EXPECT_EQ(asset->preview.size(), plain.preview.size()) << c.name;
        }
        EXPECT_EQ(previewOnly.preview, plain.preview) << c.name;
        // With the pixels kept, the preview must equal this scaling of them, which is how a single
        // decode can supply both.
        const QImage scaledWhole =
            decoded.pixels.scaled(plain.preview.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_EQ(decoded.asset.preview, scaledWhole) << c.name;
    }
}

TEST_F(ImageAssetTest, thePNGPreviewOfPixelsIsTheDecodeOfTheirPNG) {
    // Every opacity with every colour value it allows, premultiplied: the
    // encoder unpremultiplies, the decode premultiplies back.
    QImage everyOpacity(256, 256, QImage::Format_ARGB32_Premultiplied);
    for (int alpha = 0; alpha < 256; ++alpha) {
        for (int value = 0; value < 256; ++value) {
            // A premultiplied colour may not exceed its alpha. The minimum keeps red within it,
            // the remainder by alpha + 1 does so for green and avoids dividing by zero when alpha
            // is 0, and alpha - red cannot be negative. For alpha 10 and value 200 the pixel has
            // red 10, green 70 % 11 = 4 and blue 0.
            const int red = std::min(value, alpha);
            everyOpacity.setPixel(value, alpha, qRgba(red, (red * 7) % (alpha + 1), alpha - red, alpha));
        }
    }
    struct Case {
        const char* name;
        QImage pixels;
        int maxSize;
    };
    const std::vector<Case> cases = {
        {"opaque, scaled", textured(2100, 1300, false), 1600},
        {"opaque, kept", textured(900, 500, false), 1600},
        {"transparent, scaled", textured(1900, 1700, true).convertToFormat(QImage::Format_ARGB32_Premultiplied), 1600},
        {"every opacity", everyOpacity, 1600},
        {"every opacity, scaled", everyOpacity, 100},
        {"tagged sRGB", inColorSpace(textured(1700, 600, false), QColorSpace::SRgb), 1600},
    };
    for (const Case& c : cases) {
        // Made straight from the pixels, while the next line goes the long way through an encoded
        // PNG. The shortcut is usable only if the two agree bit for bit.
        const auto made = ImageAsset::normalizedPNGImage(c.pixels, c.maxSize);
        const auto decoded = ImageAsset::normalizedImage(pngBytes(c.pixels), c.maxSize);
        ASSERT_TRUE(made) << c.name;
        ASSERT_TRUE(decoded) << c.name;
        EXPECT_EQ(*made, *decoded) << c.name;
        // Whether a colour space is attached must match as well, so that an untagged picture does
        // not gain a tag on the short way or a tagged one lose it.
        EXPECT_EQ(made->colorSpace().isValid(), decoded->colorSpace().isValid()) << c.name;
    }
    // Pixels whose PNG would not decode back to them, or whose decode would
    // be scaled by the reader, are left to a real decode.
    EXPECT_FALSE(ImageAsset::normalizedPNGImage(textured(400, 300, true), 100));
    EXPECT_FALSE(ImageAsset::normalizedPNGImage(inColorSpace(textured(400, 300, false), QColorSpace::DisplayP3), 100));
    // The pixels of this picture are not filled in, and no colour space is set; its size of
    // 24,006,000 pixels has to be reason enough to refuse it.
    EXPECT_FALSE(ImageAsset::normalizedPNGImage(QImage(6000, 4001, QImage::Format_RGB32), 1600));
}

// A load of contents in memory asks its query as the decoder reads them: a
// query that says stop part way ends the decode under way with a
// cancellation, not a failure; one that never does leaves the load whole.
TEST_F(ImageAssetTest, aLoadFromMemoryEndsWithACancellationOnceItsQuerySaysStop) {
    const QByteArray bytes = encodedImage(textured(900, 600, true), "png");
    const QUrl url = QUrl::fromLocalFile(path(QStringLiteral("capture.png")));
    constexpr int readsBeforeStop = 20;
    for (const bool decoded : {true, false}) {
        SCOPED_TRACE(decoded ? "with the full decode" : "preview only");
        int asked = 0;
        // Answers false 20 times and true from the 21st call on. It keeps saying stop, so a caller
        // that asks again while unwinding gets the same answer.
        const CancellationQuery partWay = [&] { return ++asked > readsBeforeStop; };
        if (decoded) {
            EXPECT_THROW((void)ImageAsset::loadDecoded(bytes, url, 100, partWay), CancellationError);
        } else {
            EXPECT_THROW((void)ImageAsset::load(bytes, url, 100, partWay), CancellationError);
        }
        // More than 20 questions show that the query was asked repeatedly during the load, and not
        // just once before it began.
        EXPECT_GT(asked, readsBeforeStop) << "stopped while the decoder read";
    }
    const DecodedImageAsset whole = ImageAsset::loadDecoded(bytes, url, 100, [] { return false; });
    EXPECT_EQ(whole.pixels.size(), QSize(900, 600));
    // 600 × 100 / 900 is 66.67, which rounds up to a height of 67.
    EXPECT_EQ(whole.asset.preview.size(), QSize(100, 67));
}

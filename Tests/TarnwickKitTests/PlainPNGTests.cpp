// Which PNG files are their own untouched output, and that the engine then
// hands on the file itself instead of decoding and encoding it again.
#include "Image/ImageFailure.h"
#include "Image/ImagePipeline.h"
#include "Image/PlainPNG.h"

#include "ImageTestFixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace ImageTestFixtures;

namespace {

constexpr auto neverCancelled = [] { return false; };

// RGB32 has no alpha channel, so the PNG written from this is stored as RGB rather than RGBA.
QImage opaqueCorners() {
    return cornerImage(64, 48).convertToFormat(QImage::Format_RGB32);
}

}  // namespace

// Plain means here that the bytes can be handed on as output without decoding them. The check
// covers the header fields, the chunks and what follows the end, and a chunk type it does not know
// counts against the file.
TEST(PlainPNG, onlyEightBitRGBOrRGBAWithoutColourTransparentColourOrFrameChunksIsPlain) {
    const QByteArray plain = pngBytes(opaqueCorners());
    QImage translucent = cornerImage(64, 48);
    translucent.setPixel(3, 3, qRgba(0, 0, 0, 0));
    // An IEND chunk is 12 bytes: 4 of length, 4 of type, no data and 4 of checksum.
    const QByteArray iend = plain.right(12);
    QByteArray damaged = plain;
    // Counting back from the end, 12 bytes are IEND and 4 are the checksum of the chunk before it,
    // so 20 back falls in that chunk's data. One flipped bit leaves length and structure intact,
    // which leaves the checksums to reveal it.
    damaged[damaged.size() - 20] = char(damaged[damaged.size() - 20] ^ 0x01);  // inside the last IDAT
    struct Case {
        const char* name;
        QByteArray bytes;
        bool plain;
    };
    // Text, time, density and the sRGB tag are accepted; chunks that change colour, transparency,
    // orientation or frames are refused. The gamma, profile and orientation payloads are given
    // with a length, since a C string would stop at the first zero byte. Header byte 12 is the
    // interlace method, the last field of IHDR.
    const std::vector<Case> cases = {
        {"RGB as written", plain, true},
        {"with text, time and density", withChunkAfterHeader(withChunkAfterHeader(withChunkAfterHeader(
                                            plain, "tEXt", "Software\0shot"), "tIME", QByteArray(7, '\1')),
                                            "pHYs", QByteArray(9, '\0')), true},
        {"tagged sRGB", withChunkAfterHeader(plain, "sRGB", QByteArray(1, '\0')), true},
        {"with gamma", withChunkAfterHeader(plain, "gAMA", QByteArray("\0\0\xb1\x8f", 4)), false},
        {"with chromaticities", withChunkAfterHeader(plain, "cHRM", QByteArray(32, '\1')), false},
        {"with an ICC profile", withChunkAfterHeader(plain, "iCCP", QByteArray("p\0\0x", 4)), false},
        {"with a transparent colour", withChunkAfterHeader(plain, "tRNS", QByteArray(6, '\0')), false},
        {"with an orientation", withChunkAfterHeader(plain, "eXIf", QByteArray("MM\0*", 4)), false},
        {"animated", withChunkAfterHeader(plain, "acTL", QByteArray(8, '\0')), false},
        {"with an unknown chunk", withChunkAfterHeader(plain, "prVt", "x"), false},
        {"with alpha", pngBytes(translucent), true},
        {"16-bit", pngBytes(opaqueCorners().convertToFormat(QImage::Format_RGBX64)), false},
        {"16-bit with alpha", pngBytes(translucent.convertToFormat(QImage::Format_RGBA64)), false},
        {"with a palette", pngBytes(opaqueCorners().convertToFormat(QImage::Format_Indexed8)), false},
        {"grey", pngBytes(opaqueCorners().convertToFormat(QImage::Format_Grayscale8)), false},
        {"interlaced", withHeaderByte(plain, 12, 1), false},
        {"a damaged chunk", damaged, false},
        {"cut short", plain.left(plain.size() - 12), false},
        {"data after the end", plain + "trailing", false},
        {"two ends", plain + iend, false},
        {"a JPEG", jpegBytes(opaqueCorners()), false},
        {"nothing", QByteArray(), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlainPNG::holdsPlainPixels(c.bytes), c.plain) << c.name;
    }
}

TEST(PlainPNG, anUntouchedPlainPNGIsItsOwnOutputAndAnyEditRendersAnew) {
    QTemporaryDir folder;
    const QByteArray plain = withChunkAfterHeader(pngBytes(opaqueCorners()), "tEXt", "Software\0shot");
    const QByteArray withGamma = withChunkAfterHeader(pngBytes(opaqueCorners()), "gAMA", QByteArray("\0\0\xb1\x8f", 4));
    const ImageAsset source = ImageAsset::load(write(folder.filePath("plain.png"), plain));
    const ImageAsset gamma = ImageAsset::load(write(folder.filePath("gamma.png"), withGamma));

    // The initial state asks for no change, which is the condition for handing on the file.
    const ExportResult untouched = ImagePipeline::render(source, source.initialState(), neverCancelled);
    EXPECT_EQ(untouched.data, plain);
    EXPECT_EQ(untouched.width, 64);
    EXPECT_EQ(untouched.height, 48);
    // Equal cache keys mean that both QImages share one pixel buffer, so the result reuses the
    // preview already loaded.
    EXPECT_EQ(untouched.image.cacheKey(), source.preview.cacheKey());
    // The very pixels a render would have drawn and encoded.
    EXPECT_EQ(decode(untouched.data).convertToFormat(QImage::Format_RGB32), opaqueCorners());

    struct Case {
        const char* name;
        std::function<void(EditState&)> edit;
    };
    // One change of any kind listed is enough to leave the shortcut. The byte limit of 1,000,000
    // does so although the file is far smaller: its raw pixels take 64 * 48 * 3 = 9,216 bytes.
    const std::vector<Case> edits = {
        {"narrowed", [](EditState& state) { state.setOutputWidth(32, 64, 48); }},
        {"turned", [](EditState& state) { state.rotateClockwise(64, 48); }},
        {"as JPEG", [](EditState& state) { state.format = ImageFormat::jpeg; }},
        {"with a byte limit", [](EditState& state) { state.byteLimit = 1'000'000; }},
        {"marked", [](EditState& state) {
             state.marks = {Mark(QUuid::createUuid(), ShapeKind::rectangle, QRectF(4, 4, 20, 20), 1, 0, 0, 2)};
         }},
    };
    for (const Case& c : edits) {
        EditState state = source.initialState();
        c.edit(state);
        EXPECT_NE(ImagePipeline::render(source, state, neverCancelled).data, plain) << c.name;
    }
    // No edit is needed here: the gamma chunk alone forces a render.
    EXPECT_NE(ImagePipeline::render(gamma, gamma.initialState(), neverCancelled).data, withGamma);
    // Width and limit are still checked first.
    EditState tooWide = source.initialState();
    // Set directly on the field, one pixel beyond the 64 that the source has.
    tooWide.outputWidth = 65;
    EXPECT_THROW(ImagePipeline::render(source, tooWide, neverCancelled), ImageFailure);
}

TEST(PlainPNG, anUntouchedPlainPNGWithAByteLimitIsHeldToTheLimit) {
    // Noise, which PNG cannot squeeze below the limits asked for here.
    QImage noise(120, 90, QImage::Format_RGB32);
    // A fixed seed gives the same noise on each run. The unsigned arithmetic wraps modulo 2^32,
    // which is well defined, and the three channels come from the upper 24 bits because the low
    // bits of such a generator repeat quickly.
    std::uint32_t seed = 7;
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            noise.setPixel(x, y, qRgb(int(seed >> 24), int((seed >> 16) & 0xFF), int((seed >> 8) & 0xFF)));
        }
    }
    QTemporaryDir folder;
    const QByteArray plain = pngBytes(noise);
    // This and the assertion on sourceIsItsOwnOutput are fatal: if the file did not qualify for
    // the shortcut, the limits below would test an ordinary render instead.
    ASSERT_TRUE(PlainPNG::holdsPlainPixels(plain));
    const ImageAsset source = ImageAsset::load(write(folder.filePath("noise.png"), plain));
    ASSERT_TRUE(ImagePipeline::sourceIsItsOwnOutput(source, source.initialState()));

    // One byte below the file size is the largest limit the file itself misses; half of it calls
    // for a much smaller result.
    for (const qint64 limit : {qint64(plain.size()) - 1, qint64(plain.size()) / 2}) {
        EditState state = source.initialState();
        state.byteLimit = limit;
        // The export says the limit cannot be met; it never hands on the larger file.
        try {
            // Either outcome passes: a fresh encoding that fits, or a failure of kind limit
            // carrying the limit asked for.
            const ExportResult result = ImagePipeline::render(source, state, neverCancelled);
            EXPECT_LE(result.data.size(), limit) << "limit " << limit;
        } catch (const ImageFailure& failure) {
            EXPECT_EQ(failure.kind(), ImageFailure::Kind::limit) << "limit " << limit;
            EXPECT_EQ(failure.limitBytes(), limit);
        }
        // Shrinking further narrows the image until the limit is met.
        const ExportResult smaller = ImagePipeline::smallerResult(source, state, neverCancelled);
        EXPECT_LE(smaller.data.size(), limit) << "limit " << limit;
        EXPECT_LT(smaller.width, source.width) << "limit " << limit;
    }
}

TEST(PlainPNG, anUntouchedPNGWithAlphaIsItsOwnOutputWithEveryColourKept) {
    // Colours under alpha below 255 that premultiplying would change: a
    // render would store other samples than the capture holds.
    QImage shadowed(64, 48, QImage::Format_ARGB32);
    for (int y = 0; y < shadowed.height(); ++y) {
        for (int x = 0; x < shadowed.width(); ++x) {
            // Alpha steps by 48 per column and wraps at 256. At (1, 0) red is 199 under alpha 48:
            // premultiplied it is 37, and dividing back gives about 197.
            shadowed.setPixel(x, y, qRgba(200 - x, 100 + y, 37 + x + y, (x * 48 + y) % 256));
        }
    }
    const QImage premultiplied = shadowed.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Guards the fixture: if the round trip lost nothing, the colour check at the end would prove
    // nothing.
    ASSERT_NE(premultiplied.convertToFormat(QImage::Format_ARGB32), shadowed) << "the fixture shows no loss";
    QTemporaryDir folder;
    const QByteArray bytes = pngBytes(shadowed);
    ASSERT_TRUE(PlainPNG::holdsPlainPixels(bytes));
    const ImageAsset source = ImageAsset::load(write(folder.filePath("shadow.png"), bytes));
    EXPECT_TRUE(source.hasAlpha);

    // Taken after loading, so that decodes begun by load itself are not counted.
    const quint64 decodes = ImageAsset::decodesStarted();
    const ExportResult untouched = ImagePipeline::render(source, source.initialState(), neverCancelled);
    EXPECT_EQ(ImageAsset::decodesStarted(), decodes) << "the file is handed on undecoded";
    EXPECT_EQ(untouched.data, bytes);
    EXPECT_EQ(untouched.image.cacheKey(), source.preview.cacheKey());
    EXPECT_EQ(decode(untouched.data).convertToFormat(QImage::Format_ARGB32), shadowed);
    EXPECT_EQ(ImagePipeline::clipboardPNG(untouched), bytes);
}

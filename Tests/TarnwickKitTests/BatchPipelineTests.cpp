/*
 * Checks what batch processing makes of one image: the width, format, byte limit and file name
 * that follow from an edit state and the batch settings. The fixture writes encoded bytes to a
 * temporary folder, loads them as an ImageAsset and passes that through BatchPipeline::process,
 * and the tests read the output or the exception. The name given to the batch is separate from the
 * file the asset was loaded from, so naming can be tested without matching files.
 */
#include "Image/BatchPipeline.h"

#include "Files/GeneratedName.h"
#include "Image/ImageFailure.h"
#include "ImageTestFixtures.h"
#include "TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ImageTestFixtures;

namespace {

class BatchPipelineTest : public ::testing::Test {
protected:
    // Runs before the test body, so the language is set before anything there can ask for it; the
    // file names expected below carry the Chinese suffix.
    void SetUp() override { home.setEnvironment("VORLANE_LANGUAGE", QStringLiteral("zh-Hans")); }

    ImageAsset asset(const QString& name, const QByteArray& bytes) {
        return ImageAsset::load(write(folder.filePath(name), bytes));
    }

    // The callback is how the pipeline asks whether to stop. Here it answers no, so a run ends
    // with an output or with a failure of the image itself.
    static BatchOutput run(const ImageAsset& asset, const EditState& state, const BatchSettings& settings,
                           const QString& name = QStringLiteral("shot 1.png")) {
        return BatchPipeline::process(BatchInput(id, name, asset, state), settings, [] { return false; });
    }

    // Shared by the tests of the process, while home and folder are new for each test; the id only
    // has to come back unchanged in the output.
    static inline const QUuid id = QUuid::createUuid();
    TestHome home;
    QTemporaryDir folder;
};

}  // namespace

TEST(BatchFormatChoiceTest, rawValuesAreThePickerTexts) {
    ASSERT_EQ(allBatchFormatChoices.size(), 3u);
    EXPECT_EQ(rawValue(allBatchFormatChoices[0]), QStringLiteral("保留原格式"));
    EXPECT_EQ(rawValue(allBatchFormatChoices[1]), QStringLiteral("PNG"));
    EXPECT_EQ(rawValue(allBatchFormatChoices[2]), QStringLiteral("JPEG"));
    // The way back goes through identifier(), not through the text shown in the picker. Matching
    // is exact: lower-case png and a null string give no choice.
    for (BatchFormatChoice choice : allBatchFormatChoices) {
        EXPECT_EQ(batchFormatChoiceFromRawValue(identifier(choice)), choice);
    }
    EXPECT_FALSE(batchFormatChoiceFromRawValue(QStringLiteral("png")));
    EXPECT_FALSE(batchFormatChoiceFromRawValue(QString()));
}

TEST_F(BatchPipelineTest, zeroMaximumWidthFailsBeforeRendering) {
    const ImageAsset source = asset("a.png", pngBytes(cornerImage(100, 50)));
    // With the file gone, a step that had to read it could not succeed, so getting invalidWidth
    // shows that the width is checked ahead of such a step.
    QFile::remove(source.url.toLocalFile());
    try {
        run(source, source.initialState(), BatchSettings{0, BatchFormatChoice::png, std::nullopt, false});
        FAIL();
    } catch (const ImageFailure& failure) {
        EXPECT_EQ(failure.kind(), ImageFailure::Kind::invalidWidth);
    }
}

TEST_F(BatchPipelineTest, neverWiderThanTheImageAsksOrTheSettingsAllow) {
    const ImageAsset source = asset("a.png", pngBytes(cornerImage(2000, 1000)));
    EditState own = source.initialState();
    own.setOutputWidth(1200, 2000, 1000);
    struct Case {
        int maximumWidth;
        int expectedWidth;
    };
    // The smaller of the image's own width, 1200, and the batch maximum wins: 1600 leaves 1200,
    // 800 cuts to 800, and 5000 does not enlarge. The scale is relative to the 2000 pixels of the
    // source, so a width of 800 gives 0.4.
    for (const Case& c : {Case{1600, 1200}, Case{800, 800}, Case{5000, 1200}}) {
        const BatchOutput output = run(source, own, BatchSettings{c.maximumWidth, BatchFormatChoice::png, {}, false});
        EXPECT_EQ(output.result().width, c.expectedWidth) << c.maximumWidth;
        EXPECT_EQ(output.result().state.outputWidth, c.expectedWidth);
        EXPECT_DOUBLE_EQ(*output.result().state.outputScale, c.expectedWidth / 2000.0);
        EXPECT_EQ(output.id(), id);
    }
}

TEST_F(BatchPipelineTest, turnedCropUsesTheCropHeightAsItsWidth) {
    const ImageAsset source = asset("a.png", pngBytes(cornerImage(1000, 800)));
    EditState state = source.initialState();
    // The crop is 500 by 300 before the turn, and a quarter turn swaps its sides, so the output is
    // 300 wide and 500 high. The scale stays 1.0 because it is measured against the turned crop,
    // 300 / 300, and not against the 1000 pixels of the source.
    state.setCrop(QRectF(0, 0, 500, 300), 1000, 800);
    state.rotateClockwise(1000, 800);
    const BatchOutput output = run(source, state, BatchSettings{2000, BatchFormatChoice::png, {}, false});
    EXPECT_EQ(output.result().width, 300);
    EXPECT_EQ(output.result().height, 500);
    EXPECT_DOUBLE_EQ(*output.result().state.outputScale, 1.0);
}

TEST_F(BatchPipelineTest, formatAndNameFollowTheChoice) {
    const ImageAsset jpegSource = asset("a.image", jpegBytes(cornerImage(100, 50)));
    EditState editorPNG = jpegSource.initialState();
    // The format picked in the editor has no say in a batch: with the original choice the output
    // is still JPEG, as the source was.
    editorPNG.format = ImageFormat::png;
    struct Case {
        BatchFormatChoice choice;
        QString name;
        ImageFormat format;
        QString expectedName;
    };
    // The last extension is replaced, a name without one is kept whole, inner dots survive
    // (a.b.jpeg becomes a.b) and leading folders are dropped.
    const std::vector<Case> cases = {
        {BatchFormatChoice::original, QStringLiteral("shot 1.png"), ImageFormat::jpeg, QStringLiteral("shot 1-批量.jpg")},
        {BatchFormatChoice::png, QStringLiteral("shot 1.png"), ImageFormat::png, QStringLiteral("shot 1-批量.png")},
        {BatchFormatChoice::jpeg, QStringLiteral("photo"), ImageFormat::jpeg, QStringLiteral("photo-批量.jpg")},
        {BatchFormatChoice::png, QStringLiteral("a.b.jpeg"), ImageFormat::png, QStringLiteral("a.b-批量.png")},
        {BatchFormatChoice::png, QStringLiteral("/tmp/in/x.png"), ImageFormat::png, QStringLiteral("x-批量.png")},
    };
    for (const Case& c : cases) {
        const BatchOutput output = run(jpegSource, editorPNG, BatchSettings{100, c.choice, {}, false}, c.name);
        EXPECT_EQ(output.result().state.format, c.format) << qPrintable(c.name);
        EXPECT_EQ(output.name(), c.expectedName);
        // Looks at the signature of the encoded bytes as well, so a state that names a format the
        // data does not have is caught.
        EXPECT_EQ(output.result().data.startsWith("\x89PNG"), c.format == ImageFormat::png);
    }
}

TEST_F(BatchPipelineTest, batchLimitReplacesTheImagesOwnLimit) {
    const ImageAsset source = asset("a.png", pngBytes(cornerImage(300, 200)));
    EditState state = source.initialState();
    state.byteLimit = 10;  // unreachable, but dropped by a batch without a limit
    const BatchOutput output = run(source, state, BatchSettings{300, BatchFormatChoice::png, std::nullopt, false});
    EXPECT_FALSE(output.result().state.byteLimit);

    // Ten bytes are fewer than the signature and header of a PNG, and further resizing is off, so
    // the run has to end in a failure, which reports the limit it could not meet.
    try {
        run(source, source.initialState(), BatchSettings{300, BatchFormatChoice::png, 10, false});
        FAIL();
    } catch (const ImageFailure& failure) {
        EXPECT_EQ(failure.kind(), ImageFailure::Kind::limit);
        EXPECT_EQ(failure.limitBytes(), 10);
    }
}

TEST_F(BatchPipelineTest, furtherResizeNarrowsToMeetTheLimit) {
    QImage noisy(200, 100, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 200; ++x) {
            noisy.setPixel(x, y, qRgb((x * 7919 + y * 104729) % 256, (x * y) % 256, (x + 3 * y) % 256));
        }
    }
    const ImageAsset source = asset("n.png", pngBytes(noisy));
    // An unlimited run at full width gives the yardstick. Half of its size is the limit for the
    // next run, which may resize further and is expected to end up narrower than 200.
    const qint64 full = run(source, source.initialState(), BatchSettings{200, BatchFormatChoice::png, {}, false})
                            .result()
                            .data.size();
    const BatchSettings settings{200, BatchFormatChoice::png, full / 2, true};
    const BatchOutput output = run(source, source.initialState(), settings);
    EXPECT_LE(output.result().data.size(), full / 2);
    EXPECT_LT(output.result().width, 200);
    // Calls process() directly because run() has a callback that answers no. A callback that
    // answers yes ends the work with CancellationError, with the same settings that succeeded just
    // before.
    EXPECT_THROW(BatchPipeline::process(BatchInput(id, QStringLiteral("n.png"), source, source.initialState()),
                                        settings, [] { return true; }),
                 CancellationError);
}

TEST_F(BatchPipelineTest, longNamesAreShortenedInTheUsersPartWithRoomForAUniquenessSuffix) {
    const QString tail = QStringLiteral("-批量.png");
    struct Case {
        const char* label;
        QString name;
        bool shortened;
    };
    // The new tail takes 11 bytes in UTF-8, and a Linux file name may have 255. The ASCII name
    // becomes 247 + 11 = 258 and is too long. The emoji name has 22 x 11 = 242 bytes and would
    // just fit at 253, but not with a suffix of 5 more bytes such as -9999, so it is shortened
    // too.
    const std::vector<Case> cases {
        {"short", QStringLiteral("a.png"), false},
        {"ASCII, 251 bytes with its extension", QString(247, QLatin1Char('a')) + QStringLiteral(".png"), true},
        {"three-byte characters", QStringLiteral("截").repeated(84) + QStringLiteral(".png"), true},
        {"emoji sequences", QStringLiteral("👩‍💻").repeated(22) + QStringLiteral(".jpg"), true},
    };
    for (const Case& c : cases) {
        const QString name = BatchPipeline::outputName(c.name, ImageFormat::png);
        EXPECT_TRUE(name.endsWith(tail)) << c.label;
        // What is left without the tail has to be a prefix of the given name, so characters are
        // lost only at its end. Its length is compared with the stem, since the old extension goes
        // in any case.
        const QString kept = name.chopped(tail.size());
        EXPECT_TRUE(c.name.startsWith(kept)) << c.label;
        EXPECT_EQ(kept.size() < GeneratedName::stem(c.name).size(), c.shortened) << c.label;
        // Even the -9999 a full folder may add leaves it writable with its temporary name.
        EXPECT_TRUE(GeneratedName::fits(kept + QStringLiteral("-批量-9999.png"))) << c.label;
    }
}

/*
 * Checks the texts that ImageFailure produces and how its values compare and travel as exceptions.
 * Messages are read in two ways: through errorDescription() after a TestHome has been given a
 * language, or straight from the TextTable of each supported language with byte counts already
 * turned into text. The tests that choose a language call RUN_IN_OWN_PROCESS first and set the
 * language before they ask for a message, because the text depends on it.
 */
#include "Image/ImageFailure.h"
#include "Localization/TextTable.h"
#include "Localization/VorLocalization.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The range begins at 0x3000, so the ideographic full stop at 0x3002 counts as well as the
// ideographs. The full-width comma at 0xFF0C lies outside it.
bool hasChineseCharacters(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() >= 0x3000 && c.unicode() <= 0x9FFF) {
            return true;
        }
    }
    return false;
}

}  // namespace

TEST(ImageFailure, bytesUseDecimalUnitsWithAFullStop) {
    // The unit is chosen from the raw count, before rounding: 999,999 is below 1,000,000, so it
    // stays in KB and its 999.999 rounds up to 1000.0. KB takes one decimal and MB two, and 999
    // bytes round to 1.0 KB.
    const std::vector<std::pair<std::int64_t, QString>> cases = {
        {0, u"0.0 KB"_s},
        {999, u"1.0 KB"_s},
        {500'000, u"500.0 KB"_s},
        {999'999, u"1000.0 KB"_s},
        {1'000'000, u"1.00 MB"_s},
        {2'480'000, u"2.48 MB"_s},
        {100'000'000, u"100.00 MB"_s},
    };
    for (const auto& [count, text] : cases) {
        EXPECT_EQ(ImageFailure::bytes(count), text) << count;
    }
}

TEST(ImageFailure, simplifiedChineseMessagesAreTheKeysWithPlaceholdersFilled) {
    RUN_IN_OWN_PROCESS();
    TestHome home;
    home.useLanguage(u"zh-Hans"_s);
    EXPECT_EQ(ImageFailure::limit(2'480'000, 500'000).errorDescription(),
              u"当前尺寸最小约 2.48 MB，无法压到 500.0 KB。可进一步缩小、选择 JPEG 或放宽上限。"_s);
    EXPECT_EQ(ImageFailure::recovery(u"磁盘已满"_s).errorDescription(),
              u"草稿恢复数据无法保存：磁盘已满。请保存图片后再退出。"_s);
    EXPECT_EQ(ImageFailure::tooLarge().errorDescription(), u"图片过大。当前支持不超过 8000 万像素、160 MB 的图片。"_s);

    const ImageFailure failure = ImageFailure::invalid();
    EXPECT_EQ(QString::fromUtf8(failure.what()), failure.errorDescription());
}

TEST(ImageFailure, everyMessageIsTranslatedAndCarriesItsPayload) {
    RUN_IN_OWN_PROCESS();
    TestHome home;
    home.useLanguage(u"en"_s);
    const std::vector<ImageFailure> failures = {
        ImageFailure::unsupported(),  ImageFailure::invalid(),       ImageFailure::tooLarge(),
        ImageFailure::invalidWidth(), ImageFailure::invalidLimit(),  ImageFailure::encode(),
        ImageFailure::changed(),      ImageFailure::missing(),       ImageFailure::limit(2'480'000, 500'000),
        ImageFailure::recovery(u"No space left on device"_s),
    };
    for (const ImageFailure& failure : failures) {
        const QString message = failure.errorDescription();
        // The lookup keys are Chinese sentences, so a key that came through untranslated would be
        // caught here.
        EXPECT_FALSE(hasChineseCharacters(message)) << message.toStdString();
        EXPECT_EQ(QString::fromUtf8(failure.what()), message);
    }
    EXPECT_EQ(ImageFailure::limit(2'480'000, 500'000).errorDescription(),
              u"At the current size the smallest file is about 2.48 MB and can't be brought down to 500.0 KB. "
              u"Reduce the size further, choose JPEG or raise the limit."_s);
    EXPECT_TRUE(ImageFailure::recovery(u"No space left on device"_s).errorDescription().contains(u"No space left on device"));
}

TEST(ImageFailure, sizeTextsAreTheSameInEveryLanguage) {
    TestHome home;
    // The placeholders are numbered, so a translation may name the limit before the size. The
    // check below therefore looks for both texts without regard to their order.
    const QString key = u"当前尺寸最小约 %1$@，无法压到 %2$@。可进一步缩小、选择 JPEG 或放宽上限。"_s;
    for (const QString& code : VorLocalization::supportedLanguages()) {
        const QString message =
            TextTable::load(code).text(key, {ImageFailure::bytes(2'480'000), ImageFailure::bytes(500'000)});
        EXPECT_TRUE(message.contains(u"2.48 MB") && message.contains(u"500.0 KB")) << code.toStdString();
    }
}

TEST(ImageFailure, theLimitAdviceOffersJpegOnlyWhenItIsNotChosen) {
    TestHome home;
    const QString withJpeg = u"当前尺寸最小约 %1$@，无法压到 %2$@。可进一步缩小、选择 JPEG 或放宽上限。"_s;
    const QString jpegChosen = u"当前尺寸最小约 %1$@，无法压到 %2$@。可进一步缩小或放宽上限。"_s;
    for (const QString& code : VorLocalization::supportedLanguages()) {
        SCOPED_TRACE(code.toStdString());
        const TextTable table = TextTable::load(code);
        const QList<TextArgument> sizes = {ImageFailure::bytes(2'480'000), ImageFailure::bytes(500'000)};
        EXPECT_TRUE(table.text(withJpeg, sizes).contains(u"JPEG"));
        const QString advice = table.text(jpegChosen, sizes);
        EXPECT_FALSE(advice.contains(u"JPEG")) << advice.toStdString();
        EXPECT_TRUE(advice.contains(u"2.48 MB") && advice.contains(u"500.0 KB")) << advice.toStdString();
    }
    // The third argument takes part in equality: the same two sizes with and without JPEG chosen
    // are different failures, as their advice differs.
    EXPECT_NE(ImageFailure::limit(1, 2, true), ImageFailure::limit(1, 2));
    EXPECT_FALSE(ImageFailure::limit(2'480'000, 500'000, true).errorDescription().contains(u"JPEG"));
    EXPECT_EQ(QString::fromUtf8(ImageFailure::limit(2'480'000, 500'000, true).what()),
              ImageFailure::limit(2'480'000, 500'000, true).errorDescription());
}

TEST(ImageFailure, comparesByKindAndPayloadAndIsThrowable) {
    EXPECT_EQ(ImageFailure::limit(1, 2), ImageFailure::limit(1, 2));
    EXPECT_NE(ImageFailure::limit(1, 2), ImageFailure::limit(1, 3));
    EXPECT_NE(ImageFailure::encode(), ImageFailure::invalid());
    EXPECT_NE(ImageFailure::recovery(u"a"_s), ImageFailure::recovery(u"b"_s));

    try {
        throw ImageFailure::missing();
    } catch (const std::exception& error) {
        // The catch clause names the base class, so the cast proves that the thrown object kept
        // its own type. The null check is an ASSERT because the next line dereferences the
        // pointer.
        const auto* failure = dynamic_cast<const ImageFailure*>(&error);
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(failure->kind(), ImageFailure::Kind::missing);
    }
}

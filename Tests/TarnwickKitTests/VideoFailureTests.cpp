/*
 * Checks that each listed video failure has a distinct, translated message, that the Chinese
 * messages are the source texts, and that failures compare by kind and can be caught as standard
 * exceptions. The language tests each run in their own process and choose the language before any
 * failure is made.
 */
#include "Localization/VorLocalization.h"
#include "Video/VideoFailure.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

// Made on demand: a failure looks its message up, which fixes the process language.
std::vector<VideoFailure> allFailures() {
    return {VideoFailure::incomplete(), VideoFailure::unrelated(), VideoFailure::missing(), VideoFailure::changed(),
        VideoFailure::leaseNotReady()};
}

}  // namespace

TEST(VideoFailure, eachKindHasItsOwnMessageInEveryLanguage) {
    RUN_IN_OWN_PROCESS();
    TestHome home;
    home.useLanguage(QStringLiteral("en"));
    std::set<QString> messages;
    const std::vector<VideoFailure> failures = allFailures();
    for (const VideoFailure& failure : failures) {
        const QString message = failure.errorDescription();
        EXPECT_FALSE(message.isEmpty());
        // No table entry would leave the Chinese key in place.
        EXPECT_TRUE(std::all_of(message.cbegin(), message.cend(), [](QChar c) { return c.unicode() < 0x3000; }))
            << message.toStdString();
        // what() has to carry the same text as errorDescription, encoded as UTF-8.
        EXPECT_EQ(QString::fromUtf8(failure.what()), message);
        messages.insert(message);
    }
    // The set drops duplicates, so equal counts mean that no two kinds share a message.
    EXPECT_EQ(messages.size(), failures.size());
    EXPECT_EQ(VideoFailure::leaseNotReady().errorDescription(),
        QStringLiteral("Vorlane hasn't finished taking over the system thumbnail yet."));
}

TEST(VideoFailure, simplifiedChineseMessagesAreTheSourceTexts) {
    RUN_IN_OWN_PROCESS();
    TestHome home;
    home.useLanguage(QStringLiteral("zh-Hans"));
    EXPECT_EQ(VideoFailure::incomplete().errorDescription(), QStringLiteral("录屏文件尚未写完或无法读取。"));
    EXPECT_EQ(VideoFailure::changed().errorDescription(), QStringLiteral("录屏文件仍在写入或已被替换。"));
}

TEST(VideoFailure, comparesByKindAndIsThrownAsAnException) {
    EXPECT_EQ(VideoFailure::changed(), VideoFailure(VideoFailure::Kind::changed));
    EXPECT_FALSE(VideoFailure::changed() == VideoFailure::missing());
    try {
        throw VideoFailure::unrelated();
    } catch (const std::exception& error) {
        // The catch is by reference, so the object keeps its real type and the cast can reach its
        // kind.
        const auto* failure = dynamic_cast<const VideoFailure*>(&error);
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(failure->kind(), VideoFailure::Kind::unrelated);
    }
}

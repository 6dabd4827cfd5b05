/*
 * Pins down how a VideoDocument counts down, pins, formats its length and passes through its
 * recovery record. Documents are made either from a freshly received descriptor or from a pinned
 * record, and both read the time from a HandClock that the test moves. Moving the clock and
 * charging the time are separate steps: the elapsed seconds are accounted for when
 * advanceExpiration runs or when a state such as hovering or dragging changes. No recording is
 * opened, and trouble with the file or the probe is set by hand.
 */
#include "DocumentFixtures.h"

#include "Document/VideoDocument.h"
#include "Localization/VorLocalization.h"
#include "Video/VideoDescriptor.h"
#include "Video/VideoRecoveryRecord.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using namespace Qt::StringLiterals;
using DocumentFixtures::HandClock;

namespace {

// The document takes its name from the last part of this path. The default of 12.5 has an exact
// binary form, so it can be compared with EXPECT_EQ.
VideoDescriptor descriptor(double duration = 12.5) {
    QImage preview(16, 9, QImage::Format_RGB32);
    preview.fill(Qt::green);
    return VideoDescriptor{QUrl::fromLocalFile(u"/home/u/Videos/Screen Recording 2024-05-01 at 10.00.00.mov"_s),
                           duration, QSizeF(1920, 1080), preview, VideoFileVersion{4096, 736'000'000.25, 77}};
}

// The document reads the time through this clock, so later calls of clock.advance reach it.
// Declare the clock before the document, as the tests here do, so that it is destroyed after it.
std::shared_ptr<VideoDocument> received(const HandClock& clock, double duration = 12.5) {
    return std::make_shared<VideoDocument>(QUuid::createUuid(), descriptor(duration), clock.function());
}

// Neither number is checked here, which lets the clamping test pass infinities and NaN. The pinned
// flag is set after construction because the constructor call takes just the origin and the time
// left.
VideoRecoveryRecord pinnedRecord(double duration, double remaining) {
    Expiration expiration(Origin::screenshot, remaining);
    expiration.pinned = true;
    return VideoRecoveryRecord{QUuid::createUuid(),
                               u"Screen Recording.mov"_s,
                               QUrl::fromLocalFile(u"/home/u/Videos/Screen Recording.mov"_s),
                               QByteArray("bookmark"),
                               VideoFileVersion{10, 20, 30},
                               duration,
                               expiration,
                               QRectF(10.5, 20, 320, 200),
                               QRectF(0, 0, 1440, 900)};
}

}  // namespace

TEST(VideoDocument, takesTheReceivedRecordingWithAFullUnpinnedCountdown) {
    // Starting at 42 instead of zero shows that lastTick is taken from the clock and is not merely
    // a default value.
    HandClock clock(42);
    const VideoDescriptor probed = descriptor();
    const VideoDocument video(QUuid::createUuid(), probed, clock.function());
    EXPECT_EQ(video.name(), u"Screen Recording 2024-05-01 at 10.00.00.mov"_s);
    EXPECT_EQ(video.currentURL(), probed.url);
    EXPECT_EQ(video.fileVersion(), probed.version);
    EXPECT_EQ(video.duration(), 12.5);
    EXPECT_EQ(video.preview(), probed.preview);
    EXPECT_EQ(video.expiration().remaining, 300);
    EXPECT_FALSE(video.expiration().pinned);
    EXPECT_EQ(video.expiration().origin(), Origin::screenshot);
    EXPECT_FALSE(video.bookmark());
    EXPECT_FALSE(video.scopedURL());
    EXPECT_FALSE(video.availabilityError());
    EXPECT_FALSE(video.pinnedFrame());
    EXPECT_EQ(video.lastTick(), 42);
}

TEST(VideoDocument, durationTextRoundsHalvesAwayFromZeroAndShowsHoursFromAnHour) {
    const double infinity = std::numeric_limits<double>::infinity();
    // Rounding comes before the split into hours, minutes and seconds: 3599.4 gives 3599 and
    // 59:59, while 3599.5 gives 3600 and so already uses the form with hours. The 2.5 case tells
    // this rounding from rounding to even, which would give 2. Negative lengths and NaN end at
    // zero.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0.4, "00:00"},
        {0.5, "00:01"},
        {2.5, "00:03"},
        {59.5, "01:00"},
        {59 * 60 + 59.4, "59:59"},
        {59 * 60 + 59.5, "1:00:00"},
        {3600, "1:00:00"},
        {2 * 3600 + 3 * 60 + 4, "2:03:04"},
        {125 * 3600 + 0.2, "125:00:00"},
        {-0.6, "00:00"},
        {-7200, "00:00"},
        {std::nan(""), "00:00"},
        {-infinity, "00:00"},
        // A damaged length is held to 100,000 hours instead of overflowing the conversion.
        {infinity, "100000:00:00"},
        {1e300, "100000:00:00"},
        {9.3e18, "100000:00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VideoDocument::durationText(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
    }
    HandClock clock;
    // 7384 is 2 x 3600 + 3 x 60 + 4, the same time as in the table, now read through a document.
    EXPECT_EQ(received(clock, 7384)->durationText(), u"2:03:04"_s);
}

TEST(VideoDocument, countdownStatusShowsPinnedThenSwitchedOffThenTimeRoundedUp) {
    HandClock clock;
    const auto video = received(clock);
    EXPECT_EQ(video->countdownStatus(), u"05:00"_s);

    // The steps add up on one document: 299.25, 130, 0.25 and 0 seconds are left after them.
    // Rounding up keeps 05:00 on show after 0.75 s and 00:01 until the time is really gone.
    // Quarters of a second are exact in binary, so the sum reaches exactly zero.
    const struct {
        double elapsed;
        const char* text;
    } cases[] = {{0.75, "05:00"}, {169.25, "02:10"}, {129.75, "00:01"}, {0.25, "00:00"}};
    for (const auto& c : cases) {
        clock.advance(c.elapsed);
        video->advanceExpiration();
        EXPECT_EQ(video->countdownStatus(), QString::fromLatin1(c.text)) << video->expiration().remaining;
    }

    // The switched-off text is expected even though no time is left, so it takes precedence over
    // the 00:00 shown before.
    video->setCountdownDisabled(true);
    EXPECT_EQ(video->countdownStatus(), VorLocalization::text(u"倒计时已关闭"_s));
    video->togglePin(std::nullopt, std::nullopt);
    // Pinned wins over a switched-off countdown.
    EXPECT_EQ(video->countdownStatus(), VorLocalization::text(u"已固定"_s));
}

TEST(VideoDocument, countsDownOnlyWhileNothingPausesIt) {
    HandClock clock;
    const auto video = received(clock);
    clock.advance(10);
    EXPECT_FALSE(video->advanceExpiration());
    EXPECT_EQ(video->expiration().remaining, 290);

    // Hovered for 10 s and left: none of that time is charged.
    video->setHover(true);
    // No tick falls inside the hover, so leaving it must itself drop the 10 s; otherwise the next
    // charge would include them.
    clock.advance(10);
    video->setHover(false);
    EXPECT_EQ(video->expiration().remaining, 290);

    // Here a tick does fall inside the pause. It must move the last tick forward without charging
    // the 25 s, or ending the drag would charge them.
    video->setDragging(true);
    clock.advance(25);
    video->advanceExpiration();
    video->setDragging(false);
    EXPECT_EQ(video->expiration().remaining, 290);

    // Switching the countdown off 0.8 s after a tick charges those 0.8 s first;
    // switching it on again drops the whole switched-off time.
    clock.advance(0.8);
    video->setCountdownDisabled(true);
    // 290 - 0.8 is not exact in binary, so this compares with a tolerance of a few units in the
    // last place.
    EXPECT_DOUBLE_EQ(video->expiration().remaining, 289.2);
    clock.advance(500);
    EXPECT_FALSE(video->advanceExpiration());
    video->setCountdownDisabled(false);
    EXPECT_DOUBLE_EQ(video->expiration().remaining, 289.2);
    // Had the last tick stayed where the countdown was switched off, the next tick would charge
    // the whole 500 s.
    EXPECT_EQ(video->lastTick(), clock.now());
}

TEST(VideoDocument, aSleepLongerThanTheTimeLeftEndsTheCardUnlessSomethingHoldsIt) {
    // Three hours are 10800 s against the 300 s of a full countdown. Without a holder the time
    // left stops at 0 and does not go negative; with one it stays at 300. Each case gets its own
    // clock and document, so no holder carries over.
    const struct {
        const char* holder;
        std::function<void(VideoDocument&)> hold;
        bool expires;
    } cases[] = {
        {"nothing", [](VideoDocument&) {}, true},
        {"pinned", [](VideoDocument& v) { v.togglePin(std::nullopt, std::nullopt); }, false},
        {"hovered", [](VideoDocument& v) { v.setHover(true); }, false},
        {"dragged", [](VideoDocument& v) { v.setDragging(true); }, false},
        {"countdown off", [](VideoDocument& v) { v.setCountdownDisabled(true); }, false},
    };
    for (const auto& c : cases) {
        HandClock clock;
        const auto video = received(clock);
        // The holder is applied before the clock moves, so the whole sleep falls inside the pause.
        c.hold(*video);
        clock.advance(3 * 3600);
        EXPECT_EQ(video->advanceExpiration(), c.expires) << c.holder;
        EXPECT_EQ(video->expiration().remaining, c.expires ? 0 : 300) << c.holder;
    }
}

TEST(VideoDocument, pinningKeepsTheFramesAndUnpinningStartsAFreshRun) {
    HandClock clock;
    const auto video = received(clock);
    int changes = 0;
    QObject::connect(video.get(), &VideoDocument::changed, [&changes] { ++changes; });
    // No tick follows this step, so pinning meets 288 s that are still uncharged. The 300 expected
    // below shows that pinning refills the countdown instead of leaving 12 s.
    clock.advance(288);

    const QRectF frame(1100.25, 40, 320, 214);
    const QRectF screen(0, 0, 1440, 875);
    video->togglePin(frame, screen);
    EXPECT_EQ(changes, 1);  // one operation, one signal
    EXPECT_TRUE(video->expiration().pinned);
    EXPECT_EQ(video->expiration().remaining, 300);
    EXPECT_EQ(video->pinnedFrame(), frame);
    EXPECT_EQ(video->pinnedScreenFrame(), screen);
    clock.advance(1000);
    EXPECT_FALSE(video->advanceExpiration());
    EXPECT_EQ(video->expiration().remaining, 300);

    // Left with 12 s after unpinning, pinning and unpinning again gives 300 s.
    video->togglePin(std::nullopt, std::nullopt);
    EXPECT_FALSE(video->pinnedFrame());
    EXPECT_FALSE(video->pinnedScreenFrame());
    clock.advance(288);
    video->advanceExpiration();
    EXPECT_EQ(video->expiration().remaining, 12);
    video->togglePin(frame, screen);
    // The clock does not move between these two calls, so the 300 s come from pinning again and
    // not from any charge of time.
    video->togglePin(std::nullopt, std::nullopt);
    EXPECT_EQ(video->expiration().remaining, 300);
}

TEST(VideoDocument, aRestoredPinnedCardHoldsAFullCountdownFromItsFirstTick) {
    HandClock clock(5);
    const VideoRecoveryRecord record = pinnedRecord(61, 17);
    VideoDocument video(record, QImage(), clock.function());
    EXPECT_EQ(video.id(), record.id);
    EXPECT_EQ(video.name(), record.name);
    EXPECT_EQ(video.currentURL(), record.currentURL);
    EXPECT_EQ(video.bookmark(), record.bookmark);
    EXPECT_EQ(video.fileVersion(), record.version);
    EXPECT_EQ(video.durationText(), u"01:01"_s);
    EXPECT_EQ(video.pinnedFrame(), record.pinnedFrame);
    EXPECT_EQ(video.pinnedScreenFrame(), record.pinnedScreenFrame);
    EXPECT_TRUE(video.preview().isNull());
    // Restoring keeps the 17 s from the record. The first tick while pinned raises them to 300,
    // and the record written afterwards carries the 300 as well.
    EXPECT_EQ(video.expiration().remaining, 17);

    clock.advance(40);
    EXPECT_FALSE(video.advanceExpiration());
    EXPECT_EQ(video.expiration().remaining, 300);
    EXPECT_EQ(video.record().expiration.remaining, 300);
}

TEST(VideoDocument, clampsAHugeOrNegativeDurationAndTimeLeftFromARecoveryFile) {
    // Too large values, infinity included, fall to the upper limit, while negative values and NaN
    // become 0. The last case lies inside both ranges and must come through unchanged.
    const struct {
        double duration;
        double remaining;
        double expectedDuration;
        double expectedRemaining;
    } cases[] = {
        {1e308, 1e308, VideoDocument::longestDuration, 300},
        {-5, -5, 0, 0},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
         VideoDocument::longestDuration, 300},
        {std::nan(""), std::nan(""), 0, 0},
        {5400.5, 299.5, 5400.5, 299.5},
    };
    for (const auto& c : cases) {
        HandClock clock;
        // The document is const and never ticked, so the values must already be clamped when the
        // constructor returns.
        const VideoDocument video(pinnedRecord(c.duration, c.remaining), QImage(), clock.function());
        EXPECT_EQ(video.duration(), c.expectedDuration) << c.duration;
        EXPECT_EQ(video.expiration().remaining, c.expectedRemaining) << c.remaining;
        // What is written back reads back the same, never a number JSON cannot hold.
        const VideoRecoveryRecord written = video.record();
        const auto reread = VideoRecoveryRecord::decodeList(VideoRecoveryRecord::encodeList({written}));
        // Stops the test when nothing was decoded, because reread[0] on an empty vector is
        // undefined.
        ASSERT_EQ(reread.size(), 1u);
        EXPECT_EQ(reread[0].duration, c.expectedDuration);
        EXPECT_EQ(reread[0].expiration.remaining, c.expectedRemaining);
    }
}

// The probe error and the file problem are kept apart. The file problem is shown first when both
// are set, and clearing it uncovers the probe error again instead of wiping it.
TEST(VideoDocument, aFailedProbeStaysShownWhileTheFileIsUsable) {
    HandClock clock;
    const auto video = received(clock);
    video->setFileProblem(std::nullopt);
    EXPECT_FALSE(video->availabilityError());

    video->setProbeError(u"unreadable"_s);
    EXPECT_EQ(video->availabilityError(), u"unreadable"_s);
    video->setFileProblem(std::nullopt);
    EXPECT_EQ(video->availabilityError(), u"unreadable"_s);
    // The file's own trouble is the news while it lasts.
    video->setFileProblem(u"moved"_s);
    EXPECT_EQ(video->availabilityError(), u"moved"_s);
    video->setFileProblem(std::nullopt);
    EXPECT_EQ(video->availabilityError(), u"unreadable"_s);
}

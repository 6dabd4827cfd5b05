/*
 * Drives the card countdown with a clock moved by hand: a test advances f.clock, calls tick and
 * looks at which cards are still listed. A linked image counts down from 300 seconds and goes at
 * zero, while hover, an open question or a first save still to be made holds a card. Two further
 * tests cover the real QTimer, which runs while a countdown needs it and aims at whole seconds.
 * The last one covers what a screen change does to the cards and the main window.
 */
#include "ControllerFixture.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(Clock, countdownRemovesASavedScreenshotAtZeroAndKeepsANeverSavedPageCapture) {
    ControllerFixture f;
    const auto screenshot = f.linkedImage();
    const auto capture = f.pageCapture();
    const QString screenshotFile = screenshot->currentURL()->toLocalFile();
    const QByteArray screenshotBytes = readFile(screenshotFile);
    // The record then holds the capture alone; the linked image has its own file and no edit to
    // lose.
    f.controller().persist();
    ASSERT_EQ(f.recordedIDs(), QList<QUuid>({capture->id()}));

    f.clock.advance(299);
    f.controller().tick();
    EXPECT_TRUE(f.listed(screenshot));
    EXPECT_EQ(screenshot->expiration().remaining, 1);

    f.clock.advance(1);
    f.controller().tick();
    EXPECT_FALSE(f.listed(screenshot));
    EXPECT_FALSE(f.controller().overlayOrder.contains(screenshot->id()));
    EXPECT_EQ(readFile(screenshotFile), screenshotBytes) << "the user's file is untouched";

    // Hours later the only copy of the capture is still open and recoverable.
    f.clock.advance(4 * 3600);
    f.controller().tick();
    ASSERT_TRUE(f.listed(capture));
    // 14,700 seconds have passed in all, yet none was charged to the capture.
    EXPECT_EQ(capture->expiration().remaining, 300);
    EXPECT_EQ(f.recordedIDs(), QList<QUuid>({capture->id()}));

    // Once saved it collapses like any other card, a full countdown later.
    capture->setRequiresInitialSave(false);
    // Counting starts from the untouched 300, so 299 leaves 1 and the next second removes the
    // card.
    f.clock.advance(299);
    f.controller().tick();
    EXPECT_TRUE(f.listed(capture));
    f.clock.advance(1);
    f.controller().tick();
    EXPECT_FALSE(f.listed(capture));
    EXPECT_TRUE(f.recordedIDs().isEmpty());
}

TEST(Clock, removesEveryCardThatRunsOutInTheSameTickAndSparesThoseInUse) {
    ControllerFixture f;
    const auto first = f.linkedImage();
    const auto hovered = f.linkedImage();
    const auto askedAbout = f.linkedImage();
    const auto last = f.linkedImage();
    hovered->setHover(true);
    // A question or panel about the image holds it, so the answer finds it still there.
    askedAbout->setQuestionShown(true);

    // One second past the countdown of all four cards, so a single tick has two of them to remove
    // while it works through the cards.
    f.clock.advance(301);
    const int passesBefore = f.cardUpdates;
    f.controller().tick();
    EXPECT_FALSE(f.listed(first));
    EXPECT_FALSE(f.listed(last));
    EXPECT_TRUE(f.listed(hovered));
    EXPECT_TRUE(f.listed(askedAbout));
    EXPECT_EQ(f.controller().overlayOrder, QList<QUuid>({hovered->id(), askedAbout->id()}));
    EXPECT_EQ(f.cardUpdates - passesBefore, 2) << "one layout pass per removal";
}

// At rest nothing wakes the program: the clock runs only while a card counts
// down, and stops with the last one.
TEST(Clock, ticksEverySecondOnlyWhileACardCountsDown) {
    ControllerFixture f;
    ASSERT_TRUE(f.controller().applicationDidFinishLaunching({u"Tarnwick"_s}));
    QTimer* timer = f.controller().clockTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(timer->isActive()) << "no card, no window: the program sleeps";
    EXPECT_FALSE(f.controller().clockNeeded());
    const auto waiting = f.linkedImage();
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->timerType(), Qt::PreciseTimer);
    f.controller().remove(waiting);
    EXPECT_FALSE(timer->isActive()) << "the last card went";

    int steps = 0;
    // Counts real timeouts. The hand clock stands still meanwhile, so these steps cannot use up
    // the 300 seconds.
    QObject::connect(timer, &QTimer::timeout, timer, [&] { ++steps; });
    const auto screenshot = f.linkedImage();
    ASSERT_TRUE(waitUntil([&] { return steps > 0; }, 30000));
    EXPECT_TRUE(timer->isActive()) << "each step sets the next";
    // The wait to the next whole second is 500 to 1499 ms, which these bounds enclose.
    EXPECT_GE(timer->interval(), 500);
    EXPECT_LE(timer->interval(), 1500);
    // No tick is called here: the timer's own step has to notice that the time is up, remove the
    // card and then let the timer rest.
    f.clock.advance(300);
    EXPECT_TRUE(waitUntil([&] { return !f.listed(screenshot); }, 30000));
    EXPECT_TRUE(waitUntil([&] { return !timer->isActive(); }, 30000)) << "it stops once the card has gone";
}

// The wait is 1000 less the milliseconds into the second, plus another 1000 when that would be
// under 500: 020 gives 980, while 501 gives 499 and so 1499. Without the addition, a timer firing
// early at 999 would fire again after 1 ms.
TEST(Clock, stepsFallOnWholeSecondsOfTheWallClock) {
    struct Case {
        qint64 now;
        int expected;
    };
    // A step that came a little early or late still aims at the next whole second.
    const std::vector<Case> cases {
        {1'700'000'000'000, 1000}, {1'700'000'000'001, 999}, {1'700'000'000'020, 980},
        {1'700'000'000'500, 500},  {1'700'000'000'501, 1499}, {1'700'000'000'999, 1001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        EXPECT_EQ(AppController::millisecondsToNextSecond(c.now), c.expected);
        EXPECT_EQ((c.now + c.expected) % 1000, 0);
    }
}

TEST(Clock, screenChangeLaysOutTheCardsAndBringsBackALostMainWindow) {
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize size(200, 100);
    // Half the free space goes on each side: an area 1440 wide gives (1440 - 200) / 2 = 620 from
    // its left edge.
    const QPoint centred = visible.topLeft() + QPoint((visible.width() - 200) / 2, (visible.height() - 100) / 2);
    const QPoint lost = visible.topLeft() - QPoint(5000, 5000);
    const QPoint barelyOn = visible.bottomRight();  // its top-left pixel is the screen's last one
    struct Case {
        const char* name;
        bool exists;
        bool visible;
        QPoint from;
        QPoint expected;
    };
    const std::vector<Case> cases {
        {"outside every screen", true, true, lost, centred},
        {"one point on the screen", true, true, barelyOn, barelyOn},
        {"hidden", true, false, lost, lost},
        {"missing", false, false, lost, lost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerFixture f;
        f.windows.exists = c.exists;
        f.windows.visible = c.visible;
        f.windows.frame = QRect(c.from, size);
        const int passesBefore = f.cardUpdates;
        f.controller().screenParametersChanged();
        // The cards are laid out once in each case, even with the main window hidden or missing.
        // The frame moves just for a visible window that touches no screen.
        EXPECT_EQ(f.cardUpdates - passesBefore, 1);
        EXPECT_EQ(f.windows.frame.topLeft(), c.expected);
    }
}

#include "ScreenshotInboxFixture.h"

namespace {

// The screenshot `i` of many made within an hour, by its name.
QString manyScreenshotsName(int hour, int i)
{
    return QStringLiteral("Screenshot 2024-05-01 at %1.%2.%3.png")
        .arg(hour, 2, 10, QLatin1Char('0'))
        .arg(i / 60, 2, 10, QLatin1Char('0'))
        .arg(i % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

// The application saves into the watched folder (a new name, or over a
// screenshot) and its run ends at each step of the save or of the quit: the
// next start never takes the application's own file for a capture.
TEST_F(ScreenshotInboxTest, aFileTheApplicationIsWritingIsNoCaptureAtAnyStepOfItsSaveOrQuit)
{
    enum class Step { begun, landed, examined, quitNoted };
    struct Case {
        const char* label;
        Step step;
        bool killed;
        bool overACapture;
    };
    const Case cases[] = {
        {"killed once the write began", Step::begun, true, false},
        {"killed once the file landed", Step::landed, true, false},
        {"killed once the landed file was examined", Step::examined, true, false},
        {"killed once the landed file was examined, over a capture", Step::examined, true, true},
        {"quit once the landed file was examined", Step::examined, false, false},
        {"quit noted once the file landed, then killed", Step::quitNoted, true, false},
        {"quit noted once the file landed, then quit", Step::quitNoted, false, true},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        makeFreshInbox();
        clock.setNow(realNow());
        inbox->start(QUrl::fromLocalFile(folder), false);
        advance(1);
        const QString own = path(QString("Screenshot 2024-05-03 at 09.00.%1.png").arg(++number, 2, 10, QChar('0')));
        if (c.overACapture) {
            // A capture delivered already, which the save replaces.
            writeFile(own, imageBytes("PNG", 40, 30));
            awaitEvents();
            advance(1);
            ASSERT_EQ(reported, std::vector<QString>{QFileInfo(own).fileName()});
        }
        inbox->beginWrite(QUrl::fromLocalFile(own));
        if (c.step >= Step::landed) {
            // Written aside, then renamed into place, as a save does.
            const QString aside = folder + "/.saving.tmp";
            writeFile(aside, imageBytes("PNG", 50, 40));
            ASSERT_TRUE(::rename(QFile::encodeName(aside).constData(), QFile::encodeName(own).constData()) == 0);
        }
        if (c.step == Step::examined) {
            awaitEvents();
            advance(1);
        }
        // The quit comes before the write's end, which is still queued.
        if (c.step == Step::quitNoted) {
            awaitEvents();
            inbox->noteRunEnding();
        }
        EXPECT_EQ(reported.size(), c.overACapture ? 1u : 0u);
        endRun(c.killed);

        makeInbox();
        clock.setNow(realNow());
        inbox->start(QUrl::fromLocalFile(folder), false);
        advance(31);
        EXPECT_TRUE(reported.empty()) << reportedText();
        if (QFile::exists(own)) {
            EXPECT_TRUE(inbox->known().contains(identityAt(own)));
        }
        QFile::remove(own);
    }
}

// The application saves over a screenshot and the run is killed before the
// write was held by what it made: the next start still knows the file as its own.
TEST_F(ScreenshotInboxTest, aFileTheApplicationWasWritingWhenItsRunWasKilledIsNoCaptureAtTheNextStart)
{
    makeFreshInbox();
    clock.setNow(realNow());
    inbox->start(QUrl::fromLocalFile(folder), false);
    advance(1);
    const QString own = path("Screenshot 2024-05-03 at 09.00.00.png");
    inbox->beginWrite(QUrl::fromLocalFile(own));
    writeFile(own, imageBytes("PNG"));
    endRun(true);

    makeInbox();
    clock.setNow(realNow());
    inbox->start(QUrl::fromLocalFile(folder), false);
    const QString late = "Screenshot 2024-05-03 at 10.00.00.png";
    writeFile(path(late), imageBytes("PNG"));
    ASSERT_TRUE(spinInboxUntil([&] {
        advance(0.5);
        return !reported.empty();
    }, 30000));
    EXPECT_EQ(reported, std::vector<QString> {late});
    EXPECT_TRUE(inbox->known().contains(FileIdentity::status(own).resourceIdentifier()));
    // Held by what it made now, the unfinished write is let go.
    EXPECT_TRUE(ledger->unfinishedWrites(QDir::cleanPath(folder)).isEmpty());
}

// A listing of thousands is examined over several turns. A run killed
// meanwhile, whatever the turn, receives every one of its files at its next
// start: none counts as seen before it is held by the ledger.
TEST_F(ScreenshotInboxTest, aRunKilledWhileALargeListingIsExaminedReceivesAllOfItAtTheNextStart)
{
    clock.setNow(realNow());
    inbox->start(QUrl::fromLocalFile(folder), false);
    const QByteArray png = imageBytes("PNG", 8, 6);
    // Made in the reverse of their names' order: the entries examined first are the newest.
    const int count = int(3 * ScreenshotInbox::examinedPerTurn);
    for (int i = count - 1; i >= 0; --i)
        writeFile(path(manyScreenshotsName(10, i)), png);
    clock.setNow(realNow());
    holdCompletions = true;
    // The kill comes right after the first turn: nothing more reaches the ledger.
    bool turned = false;
    inbox->onTurnTaken = [&] {
        if (!std::exchange(turned, true))
            inbox->setLedger(nullptr);
    };
    inbox->scan();
    ASSERT_TRUE(inbox->listingAside());
    const QString key = QDir::cleanPath(folder);
    ASSERT_TRUE(spinInboxUntil([&] { return turned; }));
    const qsizetype examined = ledger->files(key).size();
    EXPECT_GT(examined, 0);
    endRun(true);

    ASSERT_TRUE(startAgainAndTakeAll([&] { return reported.size() >= std::size_t(count); })) << reported.size();
    EXPECT_LT(examined, count);
    std::vector<QString> unique = reported;
    std::sort(unique.begin(), unique.end());
    unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
    EXPECT_EQ(unique.size(), std::size_t(count));
    EXPECT_EQ(reported.size(), std::size_t(count));
}

// A run that quits while its start still lists a large folder judges what
// it had not listed as the start would: screenshots made long before stay
// old at the next start, and one that came during the run is received.
TEST_F(ScreenshotInboxTest, aRunQuitWhileItsStartListsALargeFolderLeavesTheOldScreenshotsOld)
{
    const QByteArray png = imageBytes("PNG", 8, 6);
    for (int i = 0; i < 1000; ++i)
        writeFile(path(manyScreenshotsName(9, i)), png);
    const double made = realNow();
    ASSERT_TRUE(waitUntil([&] { return realNow() > made + 2 * ScreenshotInbox::fileTimeTolerance + 1; }));
    // The start's clock a second behind: a file made now is clearly after it.
    clock.setNow(realNow() - 1);
    inbox->start(QUrl::fromLocalFile(folder), false);
    ASSERT_TRUE(inbox->listingAside());
    const QString late = path("Screenshot 2024-05-02 at 10.00.00.png");
    writeFile(late, png);
    inbox->noteRunEnding();
    endRun(false);

    ASSERT_TRUE(startAgainAndTakeAll([this] { return !inbox->listingAside(); }));
    advance(1);
    EXPECT_EQ(reported, std::vector<QString>{QFileInfo(late).fileName()}) << reportedText();
}

// A run killed while its start lists a large folder, the folder's first
// watch or a later one: what was made after the launch is received at the
// next start, whether the events of the watch named it or not, and what was
// made long before stays old.
TEST_F(ScreenshotInboxTest, aRunKilledWhileItsStartListsALargeFolderLosesNothingMadeSinceItsLaunch)
{
    const QByteArray png = imageBytes("PNG", 8, 6);
    for (int i = 0; i < 1000; ++i)
        writeFile(path(manyScreenshotsName(9, i)), png);
    for (const char* watch : {"the first watch", "a later watch"}) {
        SCOPED_TRACE(watch);
        const double made = realNow();
        ASSERT_TRUE(waitUntil([&] { return realNow() > made + 2 * ScreenshotInbox::fileTimeTolerance + 1; }));
        const double launched = realNow() - 1;
        // Made during the start-up, before the watch began: only its times tell.
        const QString early = path(QString("Screenshot 2024-05-02 at 09.59.5%1.png").arg(watch[0] == 't' ? 8 : 9));
        writeFile(early, png);
        clock.setNow(launched + 1);
        inbox->start(QUrl::fromLocalFile(folder), false,
                     QDateTime::fromMSecsSinceEpoch(qint64((launched + 978307200) * 1000)));
        ASSERT_TRUE(inbox->listingAside());
        const QString late = path(QString("Screenshot 2024-05-02 at 10.00.0%1.png").arg(watch[0] == 't' ? 0 : 1));
        writeFile(late, png);
        endRun(true);

        ASSERT_TRUE(startAgainAndTakeAll([this] { return !inbox->listingAside(); }));
        advance(1);
        std::vector<QString> got = reported;
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, (std::vector<QString>{QFileInfo(early).fileName(), QFileInfo(late).fileName()})) << reportedText();
        inbox->noteRunEnding();
        endRun(false);
        makeInbox();
    }
}

// A file moved in keeps the creation time it had elsewhere: the mark goes by
// when a file came. One moved in after the last listing comes at the next
// start however long ago it was made; an old one renamed in the folder while
// a capture still held the mark back does not, nor does one delivered.
TEST_F(ScreenshotInboxTest, aFileMovedInAfterTheLastListingComesAtTheNextStartHoweverOldItIs)
{
    const auto clearlyLater = [] {
        const double now = realNow();
        ASSERT_TRUE(waitUntil([&] { return realNow() > now + 2 * ScreenshotInbox::fileTimeTolerance; }));
    };
    const QByteArray png = imageBytes("PNG", 8, 6);
    QDir().mkpath(dir.path() + "/staging");
    const QString made = "Screenshot 2024-05-01 at 09.00.00.png";
    writeFile(dir.path() + "/staging/" + made, png);
    const QString old = path("Screenshot 2024-05-01 at 08.00.00.png");
    writeFile(old, png);
    ASSERT_NO_FATAL_FAILURE(clearlyLater());
    clock.setNow(realNow());
    inbox->start(QUrl::fromLocalFile(folder), false);

    // Reported, and not delivered when the run ends: it holds the mark's start back.
    const QString waiting = "Screenshot 2024-05-01 at 10.00.00.png";
    writeFile(path(waiting), png);
    holdCompletions = true;
    clock.setNow(realNow());
    inbox->scan();
    ASSERT_NO_FATAL_FAILURE(settle());
    ASSERT_EQ(reported, std::vector<QString>{waiting});

    ASSERT_NO_FATAL_FAILURE(clearlyLater());
    ASSERT_TRUE(QFile::rename(old, path("Screenshot 2024-05-01 at 08.00.01.png")));
    clock.setNow(realNow());
    inbox->scan();

    // Moved in once the folder was listed, and never listed before the run ended.
    ASSERT_NO_FATAL_FAILURE(clearlyLater());
    ASSERT_TRUE(QFile::rename(dir.path() + "/staging/" + made, path(made)));
    clock.setNow(realNow());
    const QString killed = keepLedger("killed");
    endRun(false);
    const QString ended = keepLedger("ended");
    for (const QString& last : {ended, killed}) {
        SCOPED_TRACE(last == ended ? "a run that ended as it should" : "a run that was killed");
        makeInbox(last);
        clock.setNow(realNow());
        inbox->start(QUrl::fromLocalFile(folder), false);
        advance(31);
        EXPECT_EQ(reported, (std::vector<QString>{made, waiting})) << reportedText();
    }
}

// A run that takes over from a mark and ends before it delivers anything
// hands the same captures on: those the run before delivered after one it
// left over stay delivered.
TEST_F(ScreenshotInboxTest, aRunThatTookOverAndEndedAtOnceHandsOnWhatItWasHanded)
{
    const auto name = burstName;
    inbox->start(QUrl::fromLocalFile(folder), false);
    advance(1);
    ASSERT_NO_FATAL_FAILURE(heldBurstOfThree());
    // The middle one is delivered first, as after a retry of the first.
    ASSERT_NO_FATAL_FAILURE(deliverHeld(2));
    clock.setNow(realNow());

    for (const char* run : {"the run that took over", "the run after it"}) {
        SCOPED_TRACE(run);
        makeInbox();
        // It ends before it delivers anything.
        holdCompletions = true;
        clock.setNow(realNow());
        inbox->start(QUrl::fromLocalFile(folder), false);
        advance(1);
        EXPECT_EQ(reported, (std::vector<QString>{name(1), name(3)})) << reportedText();
    }
}

// The receiver names its private copy of each capture it is handed: named
// until the capture is delivered, also across a kill; a file the inbox is not
// handing on names none.
TEST_F(ScreenshotInboxTest, theCopyOfACaptureIsNamedUntilTheCaptureIsDelivered)
{
    const auto copyOf = [](const QUrl& capture) {
        return "/data/originals/" + QFileInfo(capture.toLocalFile()).completeBaseName().right(2) + ".image";
    };
    const auto named = [this] {
        QStringList copies = ledger->undeliveredCopies();
        copies.sort();
        return copies;
    };
    const ScreenshotInbox::ImageHandler receive = inbox->onImage;
    inbox->onImage = [&](const QUrl& url, ScreenshotInbox::Completion completion) {
        inbox->noteCopy(url, copyOf(url));
        receive(url, std::move(completion));
    };
    const QUrl second = QUrl::fromLocalFile(path(burstName(2)));
    inbox->noteCopy(second, "/data/originals/early.image");
    inbox->start(QUrl::fromLocalFile(folder), false);
    advance(1);
    ASSERT_NO_FATAL_FAILURE(heldBurstOfThree());
    EXPECT_EQ(named(), (QStringList{"/data/originals/01.image", "/data/originals/02.image", "/data/originals/03.image"}));
    ASSERT_NO_FATAL_FAILURE(deliverHeld(2));
    inbox->noteCopy(second, "/data/originals/late.image");
    EXPECT_EQ(named(), (QStringList{"/data/originals/01.image", "/data/originals/03.image"}));
    endRun(true);

    makeInbox();
    EXPECT_EQ(named(), (QStringList{"/data/originals/01.image", "/data/originals/03.image"}));
}

// The clock stepped back between two runs: what the first dealt with stays
// dealt with, and nothing it left over is lost.
TEST_F(ScreenshotInboxTest, aClockSteppedBackBetweenRunsBringsNothingBackAndLosesNothing)
{
    const auto name = burstName;
    writeFile(path(name(0)), imageBytes("PNG"));
    const double made = FileIdentity::status(path(name(0))).created->secondsSinceReferenceDate();
    ASSERT_TRUE(waitUntil([&] { return realNow() > made + 2 * ScreenshotInbox::fileTimeTolerance; }));
    clock.setNow(realNow());
    inbox->start(QUrl::fromLocalFile(folder), false);
    advance(1);
    ASSERT_NO_FATAL_FAILURE(heldBurstOfThree());
    ASSERT_NO_FATAL_FAILURE(deliverHeld(1));
    ASSERT_NO_FATAL_FAILURE(deliverHeld(3));
    const QString killed = keepLedger("killed");
    endRun(false);
    const QString quit = keepLedger("quit");
    for (const QString& last : {quit, killed}) {
        SCOPED_TRACE(last == killed ? "after a kill" : "after a quit");
        makeInbox(last);
        clock.setNow(realNow() - 10);
        inbox->start(QUrl::fromLocalFile(folder), false);
        advance(31);
        EXPECT_EQ(reported, std::vector<QString>{name(2)}) << reportedText();
    }
}

// A delivered screenshot whose times change between runs (touched, its
// permissions changed) is the same file, and is not received again.
TEST_F(ScreenshotInboxTest, aDeliveredScreenshotWhoseTimesChangeBetweenRunsIsNotReceivedAgain)
{
    struct Case {
        const char* label;
        std::function<void(const QString&)> change;
    };
    const Case cases[] = {
        {"touched", [](const QString& file) { ASSERT_EQ(::utimes(QFile::encodeName(file).constData(), nullptr), 0); }},
        {"made read-only", [](const QString& file) { ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0); }},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        makeFreshInbox();
        clock.setNow(realNow());
        inbox->start(QUrl::fromLocalFile(folder), false);
        advance(1);
        const QString name = burstName(++number);
        writeFile(path(name), imageBytes("PNG"));
        awaitEvents();
        advance(1);
        ASSERT_EQ(reported, std::vector<QString>{name});
        endRun(false);
        // Changed clearly after the run ended.
        const double ended = realNow();
        ASSERT_TRUE(waitUntil([&] { return realNow() > ended + 2 * ScreenshotInbox::fileTimeTolerance; }));
        c.change(path(name));

        makeInbox();
        clock.setNow(realNow());
        inbox->start(QUrl::fromLocalFile(folder), false);
        advance(31);
        EXPECT_TRUE(reported.empty()) << reportedText();
        EXPECT_TRUE(inbox->known().contains(identityAt(path(name))));
        QFile::remove(path(name));
    }
}

// Receiving paused and resumed within one run: what was made during the
// pause is received however long it lasted; what came before it is not.
TEST_F(ScreenshotInboxTest, screenshotsMadeWhileReceivingIsPausedWithinARunAreReceived)
{
    clock.setNow(realNow());
    inbox->start(QUrl::fromLocalFile(folder), false);
    advance(1);
    writeFile(path(burstName(1)), imageBytes("PNG"));
    awaitEvents();
    advance(1);
    ASSERT_EQ(reported, std::vector<QString>{burstName(1)});
    clock.setNow(realNow());
    inbox->stop();
    const double paused = realNow();
    ASSERT_TRUE(waitUntil([&] { return realNow() > paused + 2 * ScreenshotInbox::fileTimeTolerance; }));
    writeFile(path(burstName(2)), imageBytes("PNG"));
    writeFile(path(burstName(3)), imageBytes("PNG"));
    // Resumed a good while later.
    clock.setNow(realNow() + 600);
    reported.clear();
    inbox->start(QUrl::fromLocalFile(folder), false);
    advance(31);
    EXPECT_EQ(reported, (std::vector<QString>{burstName(2), burstName(3)})) << reportedText();
}

// A capture that comes while a large folder's listing is being examined is
// taken from its event at once, not after the listing.
TEST_F(ScreenshotInboxTest, aCaptureMadeWhileALargeListingIsExaminedIsTakenWithoutWaitingForIt)
{
    const QByteArray png = imageBytes("PNG", 8, 6);
    const int count = int(3 * ScreenshotInbox::examinedPerTurn);
    for (int i = 0; i < count; ++i) {
        writeFile(path(QStringLiteral("Screenshot 2024-05-01 at 10.%1.%2.png")
                           .arg(i / 60, 2, 10, QLatin1Char('0'))
                           .arg(i % 60, 2, 10, QLatin1Char('0'))),
                  png);
    }
    clock.setNow(realNow());
    inbox->start(QUrl::fromLocalFile(folder), false);
    ASSERT_TRUE(inbox->listingAside()) << "the start listed a large folder on the main thread";
    const QString late = QStringLiteral("Screenshot 2024-05-02 at 10.00.00.png");
    bool lateAttempted = false;
    bool turned = false;
    // The listing waits at its first turn until the late capture was taken.
    inbox->onTurnTaken = [&] {
        if (std::exchange(turned, true))
            return;
        writeFile(path(late), png);
        lateAttempted = spinInboxUntil([&] {
            const auto due = clock.nextDue();
            if (due && *due <= clock.now() + ScreenshotInbox::debounceDelay + 1e-9)
                clock.advance(std::max(0.0, *due - clock.now()));
            const std::vector<QString> names = attemptedNames();
            return std::find(names.begin(), names.end(), late) != names.end();
        });
        EXPECT_TRUE(inbox->listingAside());
    };
    ASSERT_TRUE(spinInboxUntil([&] { return turned; }));
    EXPECT_TRUE(lateAttempted);
    ASSERT_TRUE(spinInboxUntil([&] { return !inbox->listingAside(); }));
    advance(1);
    EXPECT_EQ(reported, std::vector<QString>{late}) << reportedText();
}

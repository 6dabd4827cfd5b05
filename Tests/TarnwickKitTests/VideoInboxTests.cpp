/*
 * Drives VideoInbox against a real temporary folder and checks the path of a file through it. A
 * new recording becomes a candidate, must keep its fingerprint for the stable age, is probed on a
 * background thread and offered to the receiver, and ends among the known files or waits for a
 * retry. Harness ties the inbox to a ManualClock, a FakeProbe and recorded callbacks. Timers
 * follow the manual clock, while folder events and probe results come in real time through the Qt
 * event loop. So a test first waits until the inbox has noticed a change and only then moves the
 * clock.
 */
#include "Codec/JsonCodec.h"
#include "Localization/VorLocalization.h"
#include "Platform/FileError.h"
#include "Platform/FileIdentity.h"
#include "Video/VideoFailure.h"
#include "Video/VideoInbox.h"

#include "ManualClock.h"
#include "TestRecordings.h"
#include "TestSupport.h"
#include "Platform/BackgroundPool.h"

#include <QCoreApplication>
#include <QDir>
#include <QSet>
#include <QElapsedTimer>
#include <QThreadPool>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Runs the event loop until the condition holds or the time is up.
bool waitFor(const std::function<bool()>& condition, int milliseconds = 30000) {
    // The limit is real time, not the manual clock, so waiting here fires none of the inbox's
    // timers. The condition is tested before the limit and before events are processed, so one
    // that already holds returns true at once without letting anything in.
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

// The number is padded to two digits so that name order equals number order: 1 gives "10.00.01"
// and 9 gives "10.00.09". The test of the probe limit relies on this when it expects the third
// file to come last.
QString recordingName(int number) {
    return QStringLiteral("Screen Recording 2025-03-01 at 10.00.%1.mov").arg(number, 2, 10, QLatin1Char('0'));
}

// The file is closed when the function returns, which flushes the bytes, so a fingerprint taken
// afterwards sees the new size. A failed open ends only this function and marks the test as
// failed; the caller goes on.
void append(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(bytes);
}

// Looks up the file that is at the path now. A file put in place of another under the same name
// has its own identity, while a renamed file keeps the one it had.
QString identityOf(const QString& path) {
    return FileIdentity::status(path).resourceIdentifier();
}

// A stand-in for the real probe: records every call, can hold calls until
// the test releases them, and can fail as the test says.
struct FakeProbe {
    // Guards the fields below. The probe runs on pool threads while the test reads and changes the
    // same fields from its own thread.
    std::mutex mutex;
    std::condition_variable released;
    std::vector<QString> calls;  // file names, in call order
    int running = 0;
    // High-water mark of running, raised on entry and never lowered, so a short overlap still
    // shows after the probes have ended.
    int mostRunning = 0;
    bool holding = false;
    // Number of held calls that may go on. A permit given before a call arrives stays here until
    // one uses it.
    int releases = 0;
    // Runs before the file is described; may throw.
    std::function<void(const QUrl&)> behaviour;

    // The call is recorded and counted as running before it waits, so a test can see that a held
    // probe has started. The file is looked at only after the hold ends, and therefore in the
    // state it has at the release.
    VideoDescriptor operator()(const QUrl& url) {
        std::function<void(const QUrl&)> act;
        {
            std::unique_lock lock(mutex);
            calls.push_back(url.fileName());
            ++running;
            mostRunning = std::max(mostRunning, running);
            released.wait(lock, [&] { return !holding || releases > 0; });
            // A permit is used up only while calls are held; calls that pass freely leave the
            // count alone.
            if (holding) {
                --releases;
            }
            // Copied under the lock and run outside it, so a slow or throwing behaviour does not
            // block the counters, and a later setBehaviour does not touch this call.
            act = behaviour;
        }
        // Lowers the running count on every way out, also when the behaviour throws. The lock
        // above has been given up by the end of its block, which matters because the destructor
        // takes the same non-recursive mutex.
        struct Leave {
            FakeProbe& probe;
            ~Leave() {
                std::lock_guard lock(probe.mutex);
                --probe.running;
            }
        } leave{*this};
        // Read before the behaviour runs. If the behaviour changes the file, the descriptor
        // carries the version from before the change, and the inbox must notice that the two no
        // longer agree.
        const VideoFileVersion version = VideoFileVersion::read(url);
        if (act) {
            act(url);
        }
        // Duration and size are fixed and the preview is empty, so the files in most tests need
        // not hold any real video.
        return {url, 1.0, QSizeF(64, 48), QImage(), version};
    }

    int runningCount() {
        std::lock_guard lock(mutex);
        return running;
    }
    int mostRunningCount() {
        std::lock_guard lock(mutex);
        return mostRunning;
    }
    size_t callCount() {
        std::lock_guard lock(mutex);
        return calls.size();
    }
    // Returns a copy, so the test can go through it while other probes still add to the original.
    std::vector<QString> callList() {
        std::lock_guard lock(mutex);
        return calls;
    }
    void hold() {
        std::lock_guard lock(mutex);
        holding = true;
    }
    // Wakes every waiter, because count may be above one. Each checks the permits again under the
    // lock, so with release(1) and two held calls one goes on and the other waits further.
    void release(int count) {
        std::lock_guard lock(mutex);
        releases += count;
        released.notify_all();
    }
    // Ends holding altogether: later calls pass straight through until hold() is called again.
    // Permits that were not used stay counted.
    void releaseAll() {
        std::lock_guard lock(mutex);
        holding = false;
        released.notify_all();
    }
    void setBehaviour(std::function<void(const QUrl&)> next) {
        std::lock_guard lock(mutex);
        behaviour = std::move(next);
    }
};

// Everything one watcher test needs: a folder, a fake probe, a clock that
// moves only when the test says so, and the watcher with its callbacks
// recorded. Folder events and probe results still arrive in real time.
struct Harness {
    QTemporaryDir folder;
    // Members are initialised in the order of declaration, and the inbox is built from the probe
    // and the clock, so both must stand before it. The inbox's probe function holds its own
    // reference to the FakeProbe, which keeps it alive as long as that function exists.
    std::shared_ptr<FakeProbe> probe = std::make_shared<FakeProbe>();
    ManualClock clock{JsonCodec::currentSecondsSinceReferenceDate()};
    VideoInbox inbox;
    // One entry for each offer, so a recording offered again after a refusal appears more than
    // once.
    std::vector<VideoDescriptor> offered;
    // Completions kept back while answerLater is set. The test calls them itself, at a time and
    // from a thread of its choice.
    std::vector<VideoInbox::Completion> pending;
    std::vector<QString> errors;
    std::vector<QString> fileErrors;
    // How the receiver answers; by default it takes every recording.
    std::function<std::exception_ptr()> answer = [] { return std::exception_ptr(); };
    bool answerLater = false;

    // With realProbe the inbox is given an empty Probe and the FakeProbe is never called, so its
    // counters stay at zero. Otherwise each probe call is forwarded to the shared FakeProbe.
    Harness(double stableAge, double retryDelay, bool realProbe = false)
        : inbox(stableAge, retryDelay,
              realProbe ? VideoInbox::Probe() : VideoInbox::Probe([p = probe](const QUrl& url) { return (*p)(url); }),
              clock) {
        inbox.onVideo = [this](const VideoDescriptor& descriptor, VideoInbox::Completion done) {
            // Recorded before the answer is given, so an offer counts even when the receiver
            // refuses it.
            offered.push_back(descriptor);
            if (answerLater) {
                pending.push_back(std::move(done));
            } else {
                done(answer());
            }
        };
        inbox.onError = [this](const QString& message) { errors.push_back(message); };
        inbox.onFileError = [this](const QString& message) { fileErrors.push_back(message); };
    }

    ~Harness() {
        // The order matters. Stopping first keeps late results from leading to new offers;
        // releasing the held probes lets them end, as the wait below would otherwise run its full
        // 30 s; the last step handles what those probes posted while the members still exist.
        inbox.stop();
        probe->releaseAll();
        // Let probes that are still running finish before their folder goes.
        backgroundPool().waitForDone(30000);
        deliverPosted();
    }

    QUrl folderUrl() const { return QUrl::fromLocalFile(folder.path()); }
    QString path(const QString& name) const { return folder.filePath(name); }

    // Starts at the real time, so that creation dates compare with the cut-off.
    void start(const std::optional<QDateTime>& receivingSince = std::nullopt) {
        // Takes the later of the two times, so the clock never runs backwards. If a test has
        // advanced it 5 s and only 1 s has really passed, it stays where it is.
        clock.setNow(std::max(clock.now(), JsonCodec::currentSecondsSinceReferenceDate()));
        inbox.start(folderUrl(), receivingSince);
    }

    // Creates the file or empties an existing one, and closes it before returning. The default
    // content is nine bytes long, which one of the rewriting tests relies on.
    QString write(const QString& name, const QByteArray& bytes = "recording") {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path(name);
    }

    // Moves time on, letting results and folder events in after each timer.
    void advance(double seconds) {
        // Handed to the clock so that results arrive between timers rather than all at the end.
        // The extra call afterwards covers an advance in which no timer was due.
        const auto deliver = [] { QCoreApplication::processEvents(); };
        clock.advance(seconds, deliver);
        deliver();
    }

    // Waits until the watcher has seen the file in its current state.
    bool seen(const QString& file) {
        return waitFor([&] {
            // The fingerprint is read from disk on each pass, so after an append the old candidate
            // entry does not satisfy the wait. Moving the clock before this holds could measure
            // the stable age from the wrong state. A file already among the known ones is no
            // candidate, and waiting for it here would run into the limit.
            const auto candidate = inbox.candidates().constFind(identityOf(file));
            return candidate != inbox.candidates().constEnd()
                && candidate->fingerprint == VideoInbox::fingerprint(QUrl::fromLocalFile(file));
        });
    }

    // Waits until no probe is running or awaiting its answer.
    bool idle() {
        // A recording that was offered but not yet answered also counts as in flight, so with
        // answerLater this waits for the test's own answer. With nothing started it returns true
        // at once, so call it after the advance that starts the probe.
        return waitFor([&] { return inbox.inFlight().isEmpty(); });
    }

    // Writes a file the watcher only notes and waits until it has: every
    // change made to the folder before has been looked at by then.
    bool scannedSinceChanges() {
        // The marker has a recording container but no recording name, so it goes straight to the
        // known files without a probe. A new number each time gives a new file, since one already
        // known would prove nothing.
        const QString marker = write(QStringLiteral("Marker %1.mov").arg(++markers));
        return waitFor([&] { return inbox.known().contains(identityOf(marker)); });
    }

    int markers = 0;
};

}  // namespace

TEST(VideoInbox, deliversANewRecordingOnceAfterItSettles) {
    Harness harness(0.35, 3.0);
    // Held, so that the probe cannot end before the test looks at it.
    harness.probe->hold();
    harness.start();
    EXPECT_EQ(harness.inbox.directory(), harness.folderUrl());

    const QString file = harness.write(recordingName(1));
    ASSERT_TRUE(harness.seen(file));
    // 0.34 s is just short of the stable age of 0.35 s, and the 0.02 s added below makes 0.36 s.
    // The two checks thus enclose the moment at which the probe may start.
    harness.advance(0.34);
    EXPECT_TRUE(harness.inbox.inFlight().isEmpty()) << "probed before the stable age";
    harness.advance(0.02);
    EXPECT_TRUE(harness.inbox.inFlight().contains(identityOf(file)));
    harness.probe->releaseAll();

    // Waits for the known entry and not just for the offer, because the file settles only once the
    // receiver's completion has been handled.
    ASSERT_TRUE(waitFor([&] { return harness.inbox.known().contains(identityOf(file)); }));
    ASSERT_EQ(harness.offered.size(), 1u);
    EXPECT_EQ(harness.offered[0].url, QUrl::fromLocalFile(file));
    EXPECT_EQ(harness.offered[0].version, VideoFileVersion::read(QUrl::fromLocalFile(file)));
    EXPECT_TRUE(harness.inbox.inFlight().isEmpty());
    EXPECT_TRUE(harness.inbox.candidates().isEmpty());

    // Written again while it stays in the folder: nothing more.
    append(file, "more");
    // Without this the counts below could pass merely because the folder event for the append had
    // not been read yet.
    ASSERT_TRUE(harness.scannedSinceChanges());
    harness.advance(5);
    ASSERT_TRUE(harness.idle());
    EXPECT_EQ(harness.offered.size(), 1u);
    EXPECT_EQ(harness.probe->callCount(), 1u);
}

TEST(VideoInbox, waitsForAFileThatIsStillBeingWritten) {
    Harness harness(0.35, 3.0);
    harness.start();
    const QString file = harness.write(recordingName(1), "part");
    ASSERT_TRUE(harness.seen(file));
    for (int piece = 0; piece < 6; ++piece) {
        // Each pause of 0.3 s is shorter than the stable age, but six of them make 1.8 s. The
        // probe stays away only if every append starts the age anew.
        harness.advance(0.3);
        EXPECT_EQ(harness.probe->callCount(), 0u) << "probed while still growing";
        append(file, "part");
        ASSERT_TRUE(harness.seen(file));
    }
    harness.advance(0.34);
    EXPECT_TRUE(harness.inbox.inFlight().isEmpty());
    harness.advance(0.02);
    ASSERT_TRUE(waitFor([&] { return harness.offered.size() == 1; }));
    // One part from the first write and six from the loop, four bytes each: 28 bytes. A smaller
    // size would mean that the file was taken before its last piece.
    EXPECT_EQ(harness.offered[0].version.size, 7u * 4u);
}

TEST(VideoInbox, aRealRecordingWrittenWithAPauseIsDeliveredWhenWhole) {
    Harness harness(0.35, 3.0, true);
    TestRecording recording;
    recording.colours = {Qt::red, Qt::green, Qt::blue};
    // The source lies in the watched folder too, but its name is not one of a recording, so only
    // the copy written below can be offered.
    writeRecording(harness.path("source.bin"), recording);
    QFile source(harness.path("source.bin"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();

    harness.start();
    // The first half sits still long enough to be probed, and fails.
    const QString file = harness.write(recordingName(1), bytes.left(bytes.size() / 2));
    ASSERT_TRUE(harness.seen(file));
    harness.advance(0.36);
    ASSERT_TRUE(harness.idle());
    EXPECT_TRUE(harness.offered.empty());

    append(file, bytes.mid(bytes.size() / 2));
    // The failed probe would be repeated after 3 s, yet 0.36 s is enough here: changed content is
    // a new state that has only to settle, and does not wait for the retry delay of the old one.
    ASSERT_TRUE(harness.seen(file));
    harness.advance(0.36);
    ASSERT_TRUE(waitFor([&] { return harness.offered.size() == 1; }));
    const VideoDescriptor& descriptor = harness.offered[0];
    EXPECT_NEAR(descriptor.duration, 0.3, 1e-6);
    EXPECT_EQ(descriptor.pixelSize, QSizeF(64, 48));
    // Green is the second of the three colours, so the preview cannot be taken from the first
    // frame or the last.
    EXPECT_TRUE(isNear(centreColour(descriptor.preview), Qt::green));
    EXPECT_EQ(descriptor.version.size, static_cast<uint64_t>(bytes.size()));
    EXPECT_TRUE(harness.fileErrors.empty());
}

TEST(VideoInbox, neverDeliversFilesCreatedBeforeTheCutOff) {
    Harness harness(0.35, 3.0);
    const QString old = harness.write(recordingName(1));
    if (!FileIdentity::status(old).created) {
        GTEST_SKIP() << "the file system keeps no creation times";
    }
    harness.start();
    // Checked without running the event loop: start() lists the folder itself, and old files are
    // known by the time it returns.
    EXPECT_TRUE(harness.inbox.known().contains(identityOf(old)));
    // Still growing after the start makes no difference.
    append(old, "more");
    ASSERT_TRUE(harness.scannedSinceChanges());
    harness.advance(5);
    ASSERT_TRUE(harness.idle());
    EXPECT_EQ(harness.probe->callCount(), 0u);

    // With the cut-off an hour back, the same file is new.
    harness.start(JsonCodec::dateFromSecondsSinceReferenceDate(harness.clock.now() - 3600));
    // Starting again without a stop rebuilds the known files under the new cut-off instead of
    // keeping the earlier decision.
    EXPECT_FALSE(harness.inbox.known().contains(identityOf(old)));
    harness.advance(0.36);
    ASSERT_TRUE(waitFor([&] { return harness.offered.size() == 1; }));
    EXPECT_EQ(harness.offered[0].url, QUrl::fromLocalFile(old));
}

TEST(VideoInbox, aFileCreatedExactlyAtTheCutOffIsKnown) {
    Harness harness(0.35, 3.0);
    const QString file = harness.write(recordingName(1));
    const std::optional<FileTime> created = FileIdentity::status(file).created;
    if (!created) {
        GTEST_SKIP() << "the file system keeps no creation times";
    }
    const double at = created->secondsSinceReferenceDate();
    // Without receivingSince the cut-off is the clock's time at the start,
    // which holds the creation time to the last bit, as a date cannot.
    const std::pair<double, bool> cases[] = {
        {at, true},
        {std::nextafter(at, -std::numeric_limits<double>::infinity()), false},
    };
    for (const auto& [cutOff, known] : cases) {
        SCOPED_TRACE(known ? "at the creation" : "just before it");
        // The clock is set and the inbox started directly, because the harness's own start() would
        // lift the clock to the real time and lose the exact cut-off.
        harness.clock.setNow(cutOff);
        harness.inbox.start(harness.folderUrl());
        EXPECT_EQ(harness.inbox.known().contains(identityOf(file)), known);
        harness.advance(0.36);
        ASSERT_TRUE(harness.idle());
        // The probe's count runs on over both cases, so their order matters: the known case comes
        // first and leaves it at 0, then the second case raises it to 1.
        EXPECT_EQ(harness.probe->callCount(), known ? 0u : 1u);
        EXPECT_EQ(harness.offered.size(), known ? 0u : 1u);
    }
}

// The kernel stamps a new file from its coarse clock, a tick behind the
// clock a cut-off is read from: a recording made just after the cut-off
// carries a time just before it, and is new all the same.
TEST(VideoInbox, aRecordingMadeJustAfterAGivenCutOffIsNewThoughItsTimeIsEarlier) {
    Harness harness(0.35, 3.0);
    const QDateTime cutOff = QDateTime::currentDateTime();
    const QString file = harness.write(recordingName(1));
    const std::optional<FileTime> created = FileIdentity::status(file).created;
    if (!created) {
        GTEST_SKIP() << "the file system keeps no creation times";
    }
    harness.start(cutOff);
    EXPECT_FALSE(harness.inbox.known().contains(identityOf(file)))
        << "made " << created->secondsSinceReferenceDate() - JsonCodec::secondsSinceReferenceDate(cutOff)
        << " s after the cut-off by its own time";
    harness.advance(0.36);
    ASSERT_TRUE(waitFor([&] { return harness.offered.size() == 1; }));

    // One made well before a cut-off stays old.
    const QDateTime later = JsonCodec::dateFromSecondsSinceReferenceDate(created->secondsSinceReferenceDate() + 0.1);
    harness.start(later);
    // A file whose time lies 0.1 s before the given cut-off is old, so whatever allowance is made
    // for the coarse clock must stay below that.
    EXPECT_TRUE(harness.inbox.known().contains(identityOf(file)));
}

TEST(VideoInbox, considersOnlyRecordingContainersWithARecordingName) {
    Harness harness(0.35, 3.0);
    harness.start();
    const QString capitals = harness.write(QStringLiteral("Screen Recording 2025-03-01 at 10.00.00.MOV"));
    const QString webm = harness.write(QStringLiteral("Screencast from 2025-03-01 10-00-01.webm"));
    // This file, the hidden one and the directory with a recording's name below must all be left
    // out of the listing. The count of three entries further down shows that they are.
    harness.write(QStringLiteral("Screen Recording 2025-03-01 at 10.00.01.avi"));
    const QString other = harness.write(QStringLiteral("Holiday 2025-03-01.mov"));
    harness.write(QStringLiteral(".Screen Recording 2025-03-01 at 10.00.02.mov"));
    ASSERT_TRUE(QDir(harness.folder.path()).mkdir(QStringLiteral("Screen Recording 2025-03-01 at 10.00.03.mov")));
    ASSERT_TRUE(harness.seen(capitals));
    ASSERT_TRUE(harness.seen(webm));
    ASSERT_TRUE(waitFor([&] { return harness.inbox.known().contains(identityOf(other)); }));

    // The listing sorts out by container, hidden name and kind of entry, but not by the recording
    // name. The holiday file is therefore listed, and is turned away later by becoming known.
    const auto entries = VideoInbox::entries(harness.folderUrl());
    ASSERT_EQ(entries.size(), 3u);
    // Names are in order: "H" comes before "S", and in "Screen " the space comes before the "c" of
    // "Screencast".
    EXPECT_EQ(entries[0].url.fileName(), QStringLiteral("Holiday 2025-03-01.mov"));
    EXPECT_EQ(entries[1].url, QUrl::fromLocalFile(capitals));
    EXPECT_EQ(entries[2].url, QUrl::fromLocalFile(webm));

    harness.advance(0.36);
    ASSERT_TRUE(waitFor([&] { return harness.offered.size() == 2; }));
    // Two probes run at once, so either may finish first.
    QSet<QUrl> offered;
    for (const VideoDescriptor& descriptor : harness.offered) {
        offered.insert(descriptor.url);
    }
    EXPECT_EQ(offered, (QSet<QUrl> {QUrl::fromLocalFile(capitals), QUrl::fromLocalFile(webm)}));

    // Renamed into a recording name, the ignored file keeps its identity and stays ignored.
    ASSERT_TRUE(QFile::rename(other, harness.path(recordingName(9))));
    ASSERT_TRUE(harness.scannedSinceChanges());
    harness.advance(5);
    ASSERT_TRUE(harness.idle());
    EXPECT_EQ(harness.probe->callCount(), 2u);
    EXPECT_EQ(harness.offered.size(), 2u);
}

TEST(VideoInbox, listsRecordingsInCodePointOrderOfTheirNames) {
    QTemporaryDir folder;
    // U+1D400 comes after U+FF21 by code point, though its first UTF-16 unit (U+D835) is below it.
    const QStringList sorted = {
        QStringLiteral("aZ.mov"), QStringLiteral("a\uFF21.mov"),
        QString::fromUcs4(U"a\U0001D400.mov"),
    };
    // Created in the order last, first, second, so that a listing in order of creation would not
    // pass by chance.
    for (const QString& name : {sorted[2], sorted[0], sorted[1]}) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QStringList listed;
    for (const VideoInbox::Entry& entry : VideoInbox::entries(QUrl::fromLocalFile(folder.path()))) {
        listed.append(QFileInfo(entry.url.toLocalFile()).fileName());
    }
    EXPECT_EQ(listed, sorted);
}

TEST(VideoInbox, runsAtMostTwoProbesAtOnce) {
    Harness harness(0.35, 3.0);
    harness.probe->hold();
    harness.start();
    QStringList files;
    for (int number = 1; number <= 3; ++number) {
        files.append(harness.write(recordingName(number)));
    }
    for (const QString& file : files) {
        ASSERT_TRUE(harness.seen(file));
    }
    harness.advance(0.36);
    // A file counts as in flight as soon as the timer has handed it over, before a pool thread has
    // picked it up. The number of calls needs a wait of its own for that reason.
    EXPECT_EQ(harness.inbox.inFlight().size(), 2);
    ASSERT_TRUE(waitFor([&] { return harness.probe->callCount() == 2; }));
    // 5 s is beyond both the stable age and the retry delay, so only the limit of two can be
    // holding the third file back.
    harness.advance(5);
    EXPECT_EQ(harness.probe->callCount(), 2u);

    // A finished probe frees its slot for the third file.
    harness.probe->release(1);
    ASSERT_TRUE(waitFor([&] { return harness.offered.size() == 1 && harness.inbox.inFlight().size() == 1; }));
    // The third file settled long ago, so it does not have to go through the stable age again: a
    // step of 0.02 s is enough to start it once a slot is free.
    harness.advance(0.02);
    EXPECT_EQ(harness.inbox.inFlight().size(), 2);
    ASSERT_TRUE(waitFor([&] { return harness.probe->callCount() == 3; }));
    harness.probe->release(2);
    ASSERT_TRUE(waitFor([&] { return harness.offered.size() == 3; }));
    EXPECT_EQ(harness.probe->mostRunningCount(), 2);
    // Settled together, probed in name order.
    EXPECT_EQ(harness.probe->callList()[2], recordingName(3));
}

TEST(VideoInbox, retriesAFailingFileAndReportsItOnceAfterTwoMinutes) {
    Harness harness(0.35, 3.0);
    harness.probe->setBehaviour([](const QUrl&) { throw VideoFailure::incomplete(); });
    harness.start();
    const QString file = harness.write(recordingName(1));
    ASSERT_TRUE(harness.seen(file));
    harness.advance(0.36);
    ASSERT_TRUE(harness.idle());
    const double firstFailure = harness.clock.now();

    // Retried every 3 s, never sooner.
    harness.advance(2.99);
    EXPECT_EQ(harness.probe->callCount(), 1u);
    // 2.99 s and 0.02 s make 3.01 s since the failure, just past the retry delay of 3 s.
    harness.advance(0.02);
    ASSERT_TRUE(harness.idle());
    EXPECT_EQ(harness.probe->callCount(), 2u);

    // Reported once, at the first failure at least 120 s after the first one.
    const auto retryUntilReported = [&](size_t reports) {
        // The bound keeps a missing report from looping for ever: 50 steps of 3.01 s are 150.5 s,
        // well beyond the 120 s at which it is due.
        for (int step = 0; step < 50 && harness.fileErrors.size() < reports; ++step) {
            harness.advance(3.01);
            if (!harness.idle()) {
                // Only leaves the lambda. The check of the number of reports after the call is
                // what fails the test.
                return;
            }
        }
    };
    retryUntilReported(1);
    ASSERT_EQ(harness.fileErrors.size(), 1u);
    EXPECT_GE(harness.clock.now() - firstFailure, 120.0);
    // The clock moves 3.01 s at a time, so the first step that reaches 120 s ends before 123.01 s.
    // A report any later would mean that a due failure was passed over.
    EXPECT_LT(harness.clock.now() - firstFailure, 123.1);
    EXPECT_EQ(harness.fileErrors[0],
        VorLocalization::text(
            QStringLiteral("%1$@：录屏文件长时间无法读取；Vorlane 仍在监听目录并会继续等待文件写完。"), {recordingName(1)}));
    const size_t callsAtReport = harness.probe->callCount();
    for (int step = 0; step < 10; ++step) {
        harness.advance(3.01);
        ASSERT_TRUE(harness.idle());
    }
    // Ten steps cover 30.1 s and so about ten retries; one is allowed to be missing because its
    // time may fall just outside the last step.
    EXPECT_GE(harness.probe->callCount(), callsAtReport + 9) << "the file is still waited for";
    EXPECT_EQ(harness.fileErrors.size(), 1u);
    EXPECT_TRUE(harness.inbox.candidates().contains(identityOf(file)));

    // Once the file changes, the count starts again.
    append(file, "more");
    ASSERT_TRUE(harness.seen(file));
    // The change discards the time of the first failure as well. The second report needs another
    // full 120 s, measured from the first failure in the new state.
    harness.advance(0.36);
    ASSERT_TRUE(harness.idle());
    const double failureAfterChange = harness.clock.now();
    retryUntilReported(2);
    ASSERT_EQ(harness.fileErrors.size(), 2u);
    EXPECT_GE(harness.clock.now() - failureAfterChange, 120.0);
    EXPECT_TRUE(harness.offered.empty());
}

TEST(VideoInbox, offersAgainWhileTheReceiverIsNotReady) {
    Harness harness(0.35, 3.0);
    // The refusal comes from the receiver and not from the probe. It shares the retry delay with a
    // failed probe but does not count towards the report after two minutes.
    harness.answer = [] { return std::make_exception_ptr(VideoFailure::leaseNotReady()); };
    harness.start();
    const QString file = harness.write(recordingName(1));
    ASSERT_TRUE(harness.seen(file));
    harness.advance(0.36);
    ASSERT_TRUE(waitFor([&] { return harness.offered.size() == 1; }));
    ASSERT_TRUE(harness.idle());
    harness.advance(2.99);
    EXPECT_EQ(harness.offered.size(), 1u);
    harness.advance(0.02);
    ASSERT_TRUE(waitFor([&] { return harness.offered.size() == 2; }));

    // Far beyond two minutes, and never a report.
    for (int step = 0; step < 45; ++step) {
        // Each offer must be answered before the clock moves, or the next retry would not be
        // scheduled yet. The 45 steps of 3.01 s come to 135.45 s, past the 120 s at which an
        // unreadable file is reported.
        ASSERT_TRUE(harness.idle());
        harness.advance(3.01);
    }
    ASSERT_TRUE(harness.idle());
    // Two offers were made before the loop and it adds up to 45 more, so the bound leaves room for
    // two that fall outside a step.
    EXPECT_GE(harness.offered.size(), 45u);
    EXPECT_TRUE(harness.fileErrors.empty());

    harness.answer = [] { return std::exception_ptr(); };
    // The answer is asked for at each offer, so the change takes effect at the next retry, which
    // then settles the file.
    harness.advance(3.01);
    ASSERT_TRUE(waitFor([&] { return harness.inbox.known().contains(identityOf(file)); }));
    const size_t taken = harness.offered.size();
    harness.advance(10);
    ASSERT_TRUE(harness.idle());
    EXPECT_EQ(harness.offered.size(), taken);
}

TEST(VideoInbox, anUnrelatedFileIsIgnoredForGood) {
    const struct {
        const char* name;
        bool fromProbe;
    } cases[] = {{"the probe", true}, {"the receiver", false}};
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        Harness harness(0.35, 3.0);
        if (item.fromProbe) {
            harness.probe->setBehaviour([](const QUrl&) { throw VideoFailure::unrelated(); });
        } else {
            harness.answer = [] { return std::make_exception_ptr(VideoFailure::unrelated()); };
        }
        harness.start();
        const QString file = harness.write(recordingName(1));
        ASSERT_TRUE(harness.seen(file));
        harness.advance(0.36);
        ASSERT_TRUE(waitFor([&] { return harness.inbox.known().contains(identityOf(file)); }));
        harness.advance(10);
        ASSERT_TRUE(harness.idle());
        EXPECT_EQ(harness.probe->callCount(), 1u);
        // A verdict from the probe stops the file before it is offered, while one from the
        // receiver needs that single offer. In both cases one probe is enough, and the file is
        // known from then on.
        EXPECT_EQ(harness.offered.size(), item.fromProbe ? 0u : 1u);
        EXPECT_TRUE(harness.inbox.candidates().isEmpty());
    }
}

TEST(VideoInbox, aFileThatChangesBeforeDeliveryIsProbedAgainWithoutTheRetryDelay) {
    Harness harness(0.35, 3.0);
    // Atomic because the behaviour runs on pool threads. The exchange yields true once, so only
    // the first probe changes the file and the second finds it at rest.
    std::atomic<bool> first{true};
    harness.probe->setBehaviour([&](const QUrl& url) {
        if (first.exchange(false)) {
            // The probe has already read the version at this point, so its result describes a file
            // nine bytes long while the one on disk has nineteen. That result must not be offered.
            append(url.toLocalFile(), "late bytes");
        }
    });
    harness.start();
    const QString file = harness.write(recordingName(1));
    ASSERT_TRUE(harness.seen(file));
    harness.advance(0.36);
    ASSERT_TRUE(harness.idle());
    ASSERT_TRUE(harness.seen(file));
    EXPECT_TRUE(harness.offered.empty());

    // Settled again after the stable age, well inside the retry delay.
    harness.advance(0.36);
    ASSERT_TRUE(waitFor([&] { return harness.offered.size() == 1; }));
    EXPECT_EQ(harness.probe->callCount(), 2u);
    EXPECT_EQ(harness.offered[0].version, VideoFileVersion::read(QUrl::fromLocalFile(file)));
}

TEST(VideoInbox, aFileRewrittenBetweenListingAndProbeIsNotDeliveredAsTheListedOne) {
    const struct {
        const char* rewrite;
        std::function<void(Harness&, const QString& file)> apply;
    } cases[] = {
        {"grown", [](Harness&, const QString& file) { append(file, "more frames"); }},
        {"same size, another modification time",
         [](Harness&, const QString& file) {
             // "RECORDING" is as long as the nine bytes it replaces, so the size gives nothing
             // away. The modification time is set a minute before the old one, which makes the
             // difference certain even where times are coarse, and shows that an earlier time
             // counts as a change too.
             const QDateTime modified = QFileInfo(file).lastModified();
             QFile handle(file);
             ASSERT_TRUE(handle.open(QIODevice::WriteOnly | QIODevice::Truncate));
             handle.write("RECORDING");
             ASSERT_TRUE(handle.setFileTime(modified.addSecs(-60), QFileDevice::FileModificationTime));
         }},
        {"replaced under its name",
         [](Harness& harness, const QString& file) {
             // Written under a name that is no recording's and then moved into place, so the path
             // stays the same while the file behind it is a different one.
             const QString other = harness.write(QStringLiteral("other.tmp"), "another recording");
             ASSERT_TRUE(QFile::remove(file));
             ASSERT_TRUE(QFile::rename(other, file));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rewrite);
        Harness harness(0.35, 3.0);
        harness.probe->hold();
        harness.start();
        const QString file = harness.write(recordingName(1), "recording");
        ASSERT_TRUE(harness.seen(file));
        harness.advance(0.36);
        // Listed and handed to the probe, which has not looked at the file yet.
        ASSERT_TRUE(waitFor([&] { return harness.probe->runningCount() == 1; }));
        c.apply(harness, file);
        // Taken before the probe goes on, as the state which the later offer must match.
        const VideoFileVersion rewritten = VideoFileVersion::read(QUrl::fromLocalFile(file));
        // The probe reads the file only now, so its descriptor agrees with what is on disk. A
        // check of the result against the disk alone would accept it; the file must also be
        // compared with the state in which it was listed.
        harness.probe->release(1);
        ASSERT_TRUE(harness.idle());
        EXPECT_TRUE(harness.offered.empty()) << "the probe described another file than the one listed";

        // The rewritten file settles and is taken as it is now, once.
        harness.probe->releaseAll();
        ASSERT_TRUE(harness.seen(file));
        harness.advance(0.36);
        ASSERT_TRUE(waitFor([&] { return harness.offered.size() == 1; }));
        EXPECT_EQ(harness.offered[0].version, rewritten);
        ASSERT_TRUE(harness.idle());
        harness.advance(5);
        ASSERT_TRUE(harness.idle());
        EXPECT_EQ(harness.offered.size(), 1u);
        // One probe for the state that was listed and one for the rewritten state. The 5 s above
        // would have shown a leftover retry of the first.
        EXPECT_EQ(harness.probe->callCount(), 2u);
        EXPECT_TRUE(harness.fileErrors.empty());
    }
}

TEST(VideoInbox, withoutAReceiverTheFileKeepsWaiting) {
    Harness harness(0.35, 3.0);
    harness.inbox.onVideo = nullptr;
    harness.start();
    const QString file = harness.write(recordingName(1));
    ASSERT_TRUE(harness.seen(file));
    harness.advance(0.36);
    ASSERT_TRUE(harness.idle());
    harness.advance(3.01);
    ASSERT_TRUE(harness.idle());
    // One probe after the stable age and a second after the retry delay: with no receiver, a
    // finished probe is treated as a reason to try again and the file does not become known.
    EXPECT_EQ(harness.probe->callCount(), 2u);
    EXPECT_TRUE(harness.inbox.candidates().contains(identityOf(file)));
    EXPECT_FALSE(harness.inbox.known().contains(identityOf(file)));
}

TEST(VideoInbox, aFileDeletedWhileProbedIsDroppedWithoutAReport) {
    Harness harness(0.35, 3.0);
    harness.probe->hold();
    harness.start();
    const QString file = harness.write(recordingName(1));
    ASSERT_TRUE(harness.seen(file));
    harness.advance(0.36);
    ASSERT_TRUE(waitFor([&] { return harness.probe->callCount() == 1; }));
    ASSERT_TRUE(QFile::remove(file));
    harness.probe->release(1);
    ASSERT_TRUE(harness.idle());
    // Its next check, after the retry delay, finds it gone.
    harness.advance(3.01);
    EXPECT_TRUE(harness.inbox.candidates().isEmpty());
    // 200 s is beyond the two minutes after which a failing file is reported, so a forgotten entry
    // would show itself here.
    harness.advance(200);
    EXPECT_TRUE(harness.fileErrors.empty());
    EXPECT_TRUE(harness.offered.empty());
    EXPECT_EQ(harness.probe->callCount(), 1u);
}

TEST(VideoInbox, aCompletionFromAnEarlierConnectionChangesNothing) {
    Harness harness(0.35, 3.0);
    harness.answerLater = true;
    harness.start();
    const QString file = harness.write(recordingName(1));
    // Needed because the second start below uses a cut-off an hour back, and the file is offered
    // again only if its creation time can be compared with that.
    if (!FileIdentity::status(file).created) {
        GTEST_SKIP() << "the file system keeps no creation times";
    }
    ASSERT_TRUE(harness.seen(file));
    harness.advance(0.36);
    ASSERT_TRUE(waitFor([&] { return harness.pending.size() == 1; }));

    harness.inbox.stop();
    // Called after the stop. Its effect has to pass through the event loop, hence the delivery
    // below before anything is checked.
    harness.pending[0](std::make_exception_ptr(VideoFailure::leaseNotReady()));
    ASSERT_TRUE(deliverPosted());
    EXPECT_TRUE(harness.inbox.candidates().isEmpty());
    EXPECT_FALSE(harness.inbox.directory());

    // Connected again, the file is offered anew; the old answer must not settle it.
    harness.start(JsonCodec::dateFromSecondsSinceReferenceDate(harness.clock.now() - 3600));
    harness.advance(0.36);
    ASSERT_TRUE(waitFor([&] { return harness.pending.size() == 2; }));
    // This late answer says that the file was taken. If it were accepted for the new connection,
    // the file would become known although its second offer is still open.
    harness.pending[0](std::exception_ptr());
    ASSERT_TRUE(deliverPosted());
    EXPECT_TRUE(harness.inbox.inFlight().contains(identityOf(file)));
    EXPECT_FALSE(harness.inbox.known().contains(identityOf(file)));

    // The answer may come from any thread.
    std::thread([done = harness.pending[1]] { done(std::exception_ptr()); }).join();
    // The thread has ended by now, but its answer still has to reach the inbox through the event
    // loop, so the result is waited for.
    ASSERT_TRUE(waitFor([&] { return harness.inbox.known().contains(identityOf(file)); }));
    EXPECT_TRUE(harness.inbox.inFlight().isEmpty());
}

TEST(VideoInbox, stopsBeforeReportingThatItsFolderWentAway) {
    Harness harness(0.35, 3.0);
    const QString watched = harness.path(QStringLiteral("recordings"));
    ASSERT_TRUE(QDir().mkpath(watched));
    // Starts with a value, so that finding it empty later proves that the callback ran and saw no
    // directory at that moment.
    std::optional<QUrl> directoryDuringReport = QUrl(QStringLiteral("file:///unset"));
    harness.inbox.onError = [&](const QString& message) {
        harness.errors.push_back(message);
        directoryDuringReport = harness.inbox.directory();
    };
    harness.inbox.start(QUrl::fromLocalFile(watched));
    const int64_t generation = harness.inbox.generation();
    ASSERT_TRUE(QDir(watched).removeRecursively());

    ASSERT_TRUE(waitFor([&] { return harness.errors.size() == 1; }));
    EXPECT_EQ(harness.errors[0],
        VorLocalization::text(QStringLiteral(
            "系统录屏目录已移动或无法访问。请在系统截图工具的“选项”中重新选择保存文件夹。")));
    EXPECT_FALSE(directoryDuringReport);
    // The generation moves on with the stop, which sets what belonged to the ended watch apart
    // from a later one.
    EXPECT_GT(harness.inbox.generation(), generation);
    harness.advance(5);
    ASSERT_TRUE(deliverPosted());
    EXPECT_EQ(harness.errors.size(), 1u);
    EXPECT_FALSE(harness.clock.nextDue()) << "a stopped watcher keeps no timer";
}

TEST(VideoInbox, aSweepThatCannotListTheFolderStopsAndReports) {
    Harness harness(0.35, 3.0);
    const QString watched = harness.path(QStringLiteral("recordings"));
    ASSERT_TRUE(QDir().mkpath(watched));
    harness.inbox.start(QUrl::fromLocalFile(watched));
    // Sweeps fall on aligned times and not one full interval after the start, so the distance to
    // the next one is worked out from the clock.
    const double sweepIn = Clock::untilAligned(harness.clock.now(), VideoInbox::sweepInterval);
    // The sweep comes before the folder's own event is read: its listing fails.
    ASSERT_TRUE(QDir().rename(watched, harness.path(QStringLiteral("elsewhere"))));
    // Uses the clock directly. The harness's advance() would process events as well and could let
    // the folder's own event arrive, which reports with another message.
    harness.clock.advance(sweepIn);

    ASSERT_EQ(harness.errors.size(), 1u);
    const QString reason = FileError(FileError::Code::fileNoSuchFile, watched).localizedDescription();
    EXPECT_EQ(harness.errors[0],
        VorLocalization::text(
            QStringLiteral("无法读取系统录屏目录：%1$@。请在系统截图工具的“选项”中重新选择保存文件夹。"), {reason}));
    EXPECT_FALSE(harness.inbox.directory());
    // The folder's event that follows finds the watcher already stopped: it
    // no longer listens to its source, and keeps no timer.
    ASSERT_TRUE(deliverPosted(2));
    EXPECT_EQ(harness.errors.size(), 1u);
    EXPECT_FALSE(harness.clock.nextDue());
}

TEST(VideoInbox, theOwnerMayStartAnotherWatchFromInsideTheFolderMessage) {
    const std::pair<const char*, bool> cases[] = {{"the folder's own event", true}, {"a sweep that cannot list it", false}};
    for (const auto& [label, byEvent] : cases) {
        SCOPED_TRACE(label);
        Harness harness(0.35, 3.0);
        const QString watched = harness.path(QStringLiteral("recordings"));
        const QString second = harness.path(QStringLiteral("second"));
        ASSERT_TRUE(QDir().mkpath(watched));
        ASSERT_TRUE(QDir().mkpath(second));
        harness.inbox.onError = [&](const QString& message) {
            harness.errors.push_back(message);
            // Starts the next watch while the inbox is still reporting the end of the last one.
            // Whatever the inbox does after the callback returns must leave this new watch alone.
            harness.inbox.start(QUrl::fromLocalFile(second));
        };
        // The cut-off of the second watch comes from this clock, so it is brought to the real time
        // first; the recording made further down must count as new.
        harness.clock.setNow(JsonCodec::currentSecondsSinceReferenceDate());
        harness.inbox.start(QUrl::fromLocalFile(watched));
        if (byEvent) {
            ASSERT_TRUE(QDir(watched).removeRecursively());
            ASSERT_TRUE(waitFor([&] { return !harness.errors.empty(); }));
        } else {
            // The sweep comes before the folder's own event is read.
            ASSERT_TRUE(QDir().rename(watched, harness.path(QStringLiteral("elsewhere"))));
            harness.clock.advance(Clock::untilAligned(harness.clock.now(), VideoInbox::sweepInterval));
            ASSERT_EQ(harness.errors.size(), 1u);
        }
        // Lets the remaining events of the first folder in. They must neither stop the second
        // watch nor cause another message.
        ASSERT_TRUE(deliverPosted(2));
        EXPECT_EQ(harness.inbox.directory(), QUrl::fromLocalFile(second));

        // The new watch works: it sees, probes and delivers a new recording.
        QFile recording(second + "/" + recordingName(1));
        ASSERT_TRUE(recording.open(QIODevice::WriteOnly));
        recording.write("recording");
        recording.close();
        ASSERT_TRUE(waitFor([&] { return !harness.inbox.candidates().isEmpty(); }));
        harness.advance(0.36);
        ASSERT_TRUE(waitFor([&] { return harness.offered.size() == 1; }));
        EXPECT_EQ(harness.offered[0].url, QUrl::fromLocalFile(recording.fileName()));
        harness.advance(5);
        ASSERT_TRUE(harness.idle());
        EXPECT_EQ(harness.errors.size(), 1u);
        EXPECT_EQ(harness.offered.size(), 1u);
    }
}

TEST(VideoInbox, startFailsOnAFolderItCannotOpen) {
    Harness harness(0.35, 3.0);
    const QString missing = harness.path(QStringLiteral("missing"));
    try {
        harness.inbox.start(QUrl::fromLocalFile(missing));
        ADD_FAILURE() << "no error";
    } catch (const FileError& error) {
        // A folder that does not exist is reported with the code for missing permission and with
        // no path, so a caller cannot tell the causes apart by this error.
        EXPECT_EQ(error.code(), FileError::Code::fileReadNoPermission);
        EXPECT_TRUE(error.path().isEmpty());
    }
    EXPECT_FALSE(harness.inbox.directory());

    // A plain file is no folder either.
    const QString plain = harness.write(QStringLiteral("plain"));
    EXPECT_THROW(harness.inbox.start(QUrl::fromLocalFile(plain)), FileError);
    EXPECT_FALSE(harness.inbox.directory());
}

TEST(VideoInbox, fingerprintsTellVersionsApart) {
    QTemporaryDir folder;
    const QString path = folder.filePath("a.mov");
    const QUrl url = QUrl::fromLocalFile(path);
    // A missing file has no fingerprint at all, rather than an empty or zero one.
    EXPECT_FALSE(VideoInbox::fingerprint(url));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("abc");
    // QFile buffers what it writes. Without the flush the bytes might not be on disk yet, and the
    // fingerprint would show the earlier size.
    file.flush();
    const auto first = VideoInbox::fingerprint(url);
    ASSERT_TRUE(first);
    EXPECT_EQ(VideoInbox::fingerprint(url), first);
    const VideoFileVersion version = VideoFileVersion::read(url);
    // A fingerprint begins with the size and ends with the inode: "abc" gives "3:" at the front.
    EXPECT_TRUE(first->startsWith(QStringLiteral("3:")));
    EXPECT_TRUE(first->endsWith(QStringLiteral(":%1").arg(version.inode)));
    file.write("d");
    file.flush();
    // The size has gone from 3 to 4, so the two differ even if both writes carry the same
    // modification time.
    EXPECT_NE(VideoInbox::fingerprint(url), first);
}

TEST(VideoInbox, everyRecordingThatGetsNoCardIsReportedWithItsReason) {
    Harness harness(0.35, 3.0);
    // Kept in order of arrival and with repeats, so the comparison at the end also proves that
    // each report came once.
    std::vector<std::pair<QString, QString>> skipped;
    harness.inbox.onSkipped = [&](const QString& name, const QString& reason) { skipped.emplace_back(name, reason); };
    harness.probe->setBehaviour([](const QUrl& url) {
        if (url.fileName() == recordingName(3)) {
            throw VideoFailure::incomplete();
        }
    });
    harness.start();

    // A link to a recording elsewhere, and a recording whose name is not UTF-8.
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("real.mov"));
    writeFile(target, "recording");
    // The link has a recording's name but points out of the folder. The inbox reports the link
    // itself and does not offer its target.
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(harness.path(recordingName(1))).constData()), 0);
    // The byte E9 followed by a dot is not valid UTF-8. The path is built as raw bytes and opened
    // through the system call, because a QString could not carry that byte unchanged.
    const QByteArray latin1 = QFile::encodeName(harness.folder.path()) + "/Screen Recording 2025-03-01 at 10.00.02 caf\xe9.mov";
    const int descriptor = ::open(latin1.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(::write(descriptor, "recording", 9), 9);
    ::close(descriptor);
    // A link or a name that is no recording of the system says nothing.
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(harness.path(QStringLiteral("holiday.mov"))).constData()), 0);
    // Unreadable until it is reported.
    const QString broken = harness.write(recordingName(3));
    ASSERT_TRUE(harness.seen(broken));
    // The unreadable file is reported only after 120 s of failures; 50 steps of 3.01 s reach 150.5
    // s and leave room for that.
    for (int step = 0; step < 50 && harness.fileErrors.empty(); ++step) {
        harness.advance(3.01);
        ASSERT_TRUE(harness.idle());
    }
    ASSERT_EQ(harness.fileErrors.size(), 1u);
    // Later scans report nothing twice.
    harness.advance(31);
    ASSERT_TRUE(harness.idle());

    // The link and the undecodable name are reported while scanning, long before the broken file
    // has failed for two minutes, so it comes last. In the second name the bad byte appears as
    // U+FFFD, the three bytes EF BF BD.
    const std::vector<std::pair<QString, QString>> expected {
        {recordingName(1), VorLocalization::text(QStringLiteral("这是一个链接，不是录屏文件本身"))},
        {QString::fromUtf8("Screen Recording 2025-03-01 at 10.00.02 caf\xef\xbf\xbd.mov"),
         VorLocalization::text(QStringLiteral("文件名不是有效的 UTF-8，无法按名称打开"))},
        {recordingName(3), VideoFailure::incomplete().errorDescription()},
    };
    EXPECT_EQ(skipped, expected);
    EXPECT_TRUE(harness.offered.empty());
    // A name that does not decode cannot be removed through the folder's own clean-up.
    ::unlink(latin1.constData());
}

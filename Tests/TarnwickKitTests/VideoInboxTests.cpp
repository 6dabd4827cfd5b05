#include "Codec/JsonCodec.h"
#include "Localization/VorLocalization.h"
#include "Platform/FileError.h"
#include "Platform/FileIdentity.h"
#include "Video/VideoFailure.h"
#include "Video/VideoInbox.h"

#include "TestRecordings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

using Seconds = std::chrono::duration<double>;
using Instant = std::chrono::steady_clock::time_point;

Instant moment() {
    return std::chrono::steady_clock::now();
}

double secondsBetween(Instant from, Instant to) {
    return Seconds(to - from).count();
}

// Runs the event loop until the condition holds or the time is up.
bool waitFor(const std::function<bool()>& condition, int milliseconds = 5000) {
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

void runEvents(int milliseconds) {
    waitFor([] { return false; }, milliseconds);
}

QString recordingName(int number) {
    return QStringLiteral("Screen Recording 2025-03-01 at 10.00.%1.mov").arg(number, 2, 10, QLatin1Char('0'));
}

void append(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(bytes);
}

QString identityOf(const QString& path) {
    return FileIdentity::status(path).resourceIdentifier();
}

// A stand-in for the real probe: records every call, can hold calls until
// the test releases them, and can fail as the test says.
struct FakeProbe {
    struct Call {
        QString name;
        Instant at;
    };

    std::mutex mutex;
    std::condition_variable released;
    std::vector<Call> calls;
    int running = 0;
    int mostRunning = 0;
    bool holding = false;
    int releases = 0;
    // Runs before the file is described; may throw.
    std::function<void(const QUrl&)> behaviour;

    VideoDescriptor operator()(const QUrl& url) {
        std::function<void(const QUrl&)> act;
        {
            std::unique_lock lock(mutex);
            calls.push_back({url.fileName(), moment()});
            ++running;
            mostRunning = std::max(mostRunning, running);
            released.wait(lock, [&] { return !holding || releases > 0; });
            if (holding) {
                --releases;
            }
            act = behaviour;
        }
        struct Leave {
            FakeProbe& probe;
            ~Leave() {
                std::lock_guard lock(probe.mutex);
                --probe.running;
            }
        } leave{*this};
        const VideoFileVersion version = VideoFileVersion::read(url);
        if (act) {
            act(url);
        }
        return {url, 1.0, QSizeF(64, 48), QImage(), version};
    }

    size_t callCount() {
        std::lock_guard lock(mutex);
        return calls.size();
    }
    std::vector<Call> callList() {
        std::lock_guard lock(mutex);
        return calls;
    }
    void hold() {
        std::lock_guard lock(mutex);
        holding = true;
    }
    void release(int count) {
        std::lock_guard lock(mutex);
        releases += count;
        released.notify_all();
    }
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

// The real clock, moved forward on demand so the 120 s rules need no waiting.
struct SkewedClock {
    std::atomic<double> offset{0};
    double operator()() const { return JsonCodec::currentSecondsSinceReferenceDate() + offset.load(); }
};

// Everything one watcher test needs: a folder, a fake probe, a clock and
// the watcher with its callbacks recorded.
struct Harness {
    QTemporaryDir folder;
    std::shared_ptr<FakeProbe> probe = std::make_shared<FakeProbe>();
    std::shared_ptr<SkewedClock> clock = std::make_shared<SkewedClock>();
    VideoInbox inbox;
    std::vector<VideoDescriptor> offered;
    std::vector<VideoInbox::Completion> pending;
    std::vector<QString> errors;
    std::vector<QString> fileErrors;
    // How the receiver answers; by default it takes every recording.
    std::function<std::exception_ptr()> answer = [] { return std::exception_ptr(); };
    bool answerLater = false;

    Harness(double stableAge, double retryDelay, bool realProbe = false)
        : inbox(stableAge, retryDelay,
              realProbe ? VideoInbox::Probe() : VideoInbox::Probe([p = probe](const QUrl& url) { return (*p)(url); }),
              [c = clock] { return (*c)(); }) {
        inbox.onVideo = [this](const VideoDescriptor& descriptor, VideoInbox::Completion done) {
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
        inbox.stop();
        probe->releaseAll();
        // Let probes that are still running finish before their folder goes.
        waitFor([&] { return probe->running == 0; }, 5000);
        runEvents(20);
    }

    QUrl folderUrl() const { return QUrl::fromLocalFile(folder.path()); }
    QString path(const QString& name) const { return folder.filePath(name); }

    QString write(const QString& name, const QByteArray& bytes = "recording") {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path(name);
    }
};

}  // namespace

TEST(VideoInbox, deliversANewRecordingOnceAfterItSettles) {
    Harness harness(0.35, 3.0);
    harness.inbox.start(harness.folderUrl());
    EXPECT_EQ(harness.inbox.directory(), harness.folderUrl());

    const QString file = harness.write(recordingName(1));
    const Instant written = moment();
    ASSERT_TRUE(waitFor([&] { return harness.offered.size() == 1; }));
    const auto calls = harness.probe->callList();
    ASSERT_EQ(calls.size(), 1u);
    // Never before the stable age, and through the settling check rather than the 1 s sweep.
    EXPECT_GE(secondsBetween(written, calls[0].at), 0.345);
    EXPECT_LT(secondsBetween(written, calls[0].at), 0.95);
    EXPECT_EQ(harness.offered[0].url, QUrl::fromLocalFile(file));
    EXPECT_EQ(harness.offered[0].version, VideoFileVersion::read(QUrl::fromLocalFile(file)));
    EXPECT_TRUE(harness.inbox.known().contains(identityOf(file)));

    // Written again while it stays in the folder: nothing more.
    append(file, "more");
    runEvents(800);
    EXPECT_EQ(harness.offered.size(), 1u);
    EXPECT_EQ(harness.probe->callCount(), 1u);
}

TEST(VideoInbox, waitsForAFileThatIsStillBeingWritten) {
    Harness harness(0.3, 3.0);
    harness.inbox.start(harness.folderUrl());
    const QString file = harness.write(recordingName(1), "part");
    Instant lastWrite = moment();
    for (int piece = 0; piece < 6; ++piece) {
        runEvents(100);
        EXPECT_EQ(harness.probe->callCount(), 0u) << "probed while still growing";
        append(file, "part");
        lastWrite = moment();
    }
    ASSERT_TRUE(waitFor([&] { return harness.offered.size() == 1; }));
    EXPECT_GE(secondsBetween(lastWrite, harness.probe->callList().at(0).at), 0.295);
    EXPECT_EQ(harness.offered[0].version.size, 7u * 4u);
}

TEST(VideoInbox, aRealRecordingWrittenWithAPauseIsDeliveredWhenWhole) {
    Harness harness(0.35, 3.0, true);
    TestRecording recording;
    recording.colours = {Qt::red, Qt::green, Qt::blue};
    writeRecording(harness.path("source.bin"), recording);
    QFile source(harness.path("source.bin"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();

    harness.inbox.start(harness.folderUrl());
    // The first half sits still long enough to be probed, and fails.
    const QString file = harness.write(recordingName(1), bytes.left(bytes.size() / 2));
    runEvents(900);
    EXPECT_TRUE(harness.offered.empty());
    append(file, bytes.mid(bytes.size() / 2));

    ASSERT_TRUE(waitFor([&] { return harness.offered.size() == 1; }));
    const VideoDescriptor& descriptor = harness.offered[0];
    EXPECT_NEAR(descriptor.duration, 0.3, 1e-6);
    EXPECT_EQ(descriptor.pixelSize, QSizeF(64, 48));
    EXPECT_TRUE(isNear(centreColour(descriptor.preview), Qt::green));
    EXPECT_EQ(descriptor.version.size, static_cast<uint64_t>(bytes.size()));
    EXPECT_TRUE(harness.fileErrors.empty());
}

TEST(VideoInbox, neverDeliversFilesCreatedBeforeTheCutOff) {
    Harness harness(0.05, 3.0);
    const QString old = harness.write(recordingName(1));
    if (!FileIdentity::status(old).created) {
        GTEST_SKIP() << "the file system keeps no creation times";
    }
    harness.inbox.start(harness.folderUrl());
    // Still growing after the start makes no difference.
    append(old, "more");
    runEvents(400);
    EXPECT_EQ(harness.probe->callCount(), 0u);
    EXPECT_TRUE(harness.inbox.known().contains(identityOf(old)));

    // With the cut-off an hour back, the same file is new.
    harness.inbox.start(harness.folderUrl(), harness.clock->operator()() - 3600);
    ASSERT_TRUE(waitFor([&] { return harness.offered.size() == 1; }));
    EXPECT_EQ(harness.offered[0].url, QUrl::fromLocalFile(old));
}

TEST(VideoInbox, considersOnlyMovFilesWithARecordingName) {
    Harness harness(0.05, 3.0);
    harness.inbox.start(harness.folderUrl());
    const QString capitals = harness.write(QStringLiteral("Screen Recording 2025-03-01 at 10.00.00.MOV"));
    harness.write(QStringLiteral("Screen Recording 2025-03-01 at 10.00.01.mp4"));
    const QString other = harness.write(QStringLiteral("Holiday 2025-03-01.mov"));
    harness.write(QStringLiteral(".Screen Recording 2025-03-01 at 10.00.02.mov"));
    ASSERT_TRUE(QDir(harness.folder.path()).mkdir(QStringLiteral("Screen Recording 2025-03-01 at 10.00.03.mov")));

    ASSERT_TRUE(waitFor([&] { return harness.offered.size() == 1; }));
    EXPECT_EQ(harness.offered[0].url, QUrl::fromLocalFile(capitals));
    EXPECT_TRUE(harness.inbox.known().contains(identityOf(other)));
    const auto entries = VideoInbox::entries(harness.folderUrl());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].url.fileName(), QStringLiteral("Holiday 2025-03-01.mov"));

    // Renamed into a recording name, the ignored file keeps its identity and stays ignored.
    ASSERT_TRUE(QFile::rename(other, harness.path(recordingName(9))));
    runEvents(400);
    EXPECT_EQ(harness.probe->callCount(), 1u);
    EXPECT_EQ(harness.offered.size(), 1u);
}

TEST(VideoInbox, runsAtMostTwoProbesAtOnce) {
    Harness harness(0.05, 3.0);
    harness.probe->hold();
    harness.inbox.start(harness.folderUrl());
    for (int number = 1; number <= 3; ++number) {
        harness.write(recordingName(number));
    }
    ASSERT_TRUE(waitFor([&] { return harness.probe->callCount() == 2; }));
    runEvents(400);
    EXPECT_EQ(harness.probe->callCount(), 2u);
    EXPECT_EQ(harness.inbox.inFlight().size(), 2);

    harness.probe->release(1);
    ASSERT_TRUE(waitFor([&] { return harness.probe->callCount() == 3; }));
    harness.probe->release(2);
    ASSERT_TRUE(waitFor([&] { return harness.offered.size() == 3; }));
    EXPECT_EQ(harness.probe->mostRunning, 2);
    // Settled together, probed in name order.
    const auto calls = harness.probe->callList();
    EXPECT_EQ(calls[2].name, recordingName(3));
}

TEST(VideoInbox, retriesAFailingFileAndReportsItOnceAfterTwoMinutes) {
    Harness harness(0.05, 0.15);
    harness.probe->setBehaviour([](const QUrl&) { throw VideoFailure::incomplete(); });
    harness.inbox.start(harness.folderUrl());
    const QString file = harness.write(recordingName(1));

    ASSERT_TRUE(waitFor([&] { return harness.probe->callCount() >= 3; }));
    const auto calls = harness.probe->callList();
    EXPECT_GE(secondsBetween(calls[0].at, calls[1].at), 0.145);
    EXPECT_GE(secondsBetween(calls[1].at, calls[2].at), 0.145);
    EXPECT_TRUE(harness.fileErrors.empty());
    EXPECT_TRUE(harness.inbox.candidates().contains(identityOf(file)));

    harness.clock->offset = 121;
    ASSERT_TRUE(waitFor([&] { return harness.fileErrors.size() == 1; }));
    const QString expected = VorLocalization::text(
        QStringLiteral("%1$@：录屏文件长时间无法读取；Vorlane 仍在监听目录并会继续等待文件写完。"), {recordingName(1)});
    EXPECT_EQ(harness.fileErrors[0], expected);
    const size_t callsAtReport = harness.probe->callCount();
    runEvents(500);
    EXPECT_GT(harness.probe->callCount(), callsAtReport) << "the file is still waited for";
    EXPECT_EQ(harness.fileErrors.size(), 1u);

    // Once the file changes, the count starts again.
    append(file, "more");
    const size_t callsAtChange = harness.probe->callCount();
    ASSERT_TRUE(waitFor([&] { return harness.probe->callCount() > callsAtChange + 2; }));
    EXPECT_EQ(harness.fileErrors.size(), 1u);
    harness.clock->offset = 242;
    ASSERT_TRUE(waitFor([&] { return harness.fileErrors.size() == 2; }));
    EXPECT_TRUE(harness.offered.empty());
}

TEST(VideoInbox, offersAgainWhileTheReceiverIsNotReady) {
    Harness harness(0.05, 0.15);
    harness.answer = [] { return std::make_exception_ptr(VideoFailure::leaseNotReady()); };
    harness.inbox.start(harness.folderUrl());
    harness.write(recordingName(1));

    ASSERT_TRUE(waitFor([&] { return harness.offered.size() >= 3; }));
    const auto calls = harness.probe->callList();
    EXPECT_GE(secondsBetween(calls[0].at, calls[1].at), 0.145);
    harness.clock->offset = 300;
    const size_t offers = harness.offered.size();
    ASSERT_TRUE(waitFor([&] { return harness.offered.size() >= offers + 2; }));
    EXPECT_TRUE(harness.fileErrors.empty());

    harness.answer = [] { return std::exception_ptr(); };
    ASSERT_TRUE(waitFor([&] { return harness.inbox.candidates().isEmpty(); }));
    const size_t taken = harness.offered.size();
    runEvents(400);
    EXPECT_EQ(harness.offered.size(), taken);
}

TEST(VideoInbox, anUnrelatedFileIsIgnoredForGood) {
    const struct {
        const char* name;
        bool fromProbe;
    } cases[] = {{"the probe", true}, {"the receiver", false}};
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        Harness harness(0.05, 0.1);
        if (item.fromProbe) {
            harness.probe->setBehaviour([](const QUrl&) { throw VideoFailure::unrelated(); });
        } else {
            harness.answer = [] { return std::make_exception_ptr(VideoFailure::unrelated()); };
        }
        harness.inbox.start(harness.folderUrl());
        const QString file = harness.write(recordingName(1));
        ASSERT_TRUE(waitFor([&] { return harness.inbox.known().contains(identityOf(file)); }));
        runEvents(400);
        EXPECT_EQ(harness.probe->callCount(), 1u);
        EXPECT_EQ(harness.offered.size(), item.fromProbe ? 0u : 1u);
        EXPECT_TRUE(harness.inbox.candidates().isEmpty());
    }
}

TEST(VideoInbox, aFileThatChangesBeforeDeliveryIsProbedAgainAtOnce) {
    // A retry delay far beyond the wait: the changed file must not wait for it.
    Harness harness(0.1, 30.0);
    std::atomic<bool> first{true};
    harness.probe->setBehaviour([&](const QUrl& url) {
        if (first.exchange(false)) {
            append(url.toLocalFile(), "late bytes");
        }
    });
    harness.inbox.start(harness.folderUrl());
    const QString file = harness.write(recordingName(1));
    ASSERT_TRUE(waitFor([&] { return harness.offered.size() == 1; }, 3000));
    EXPECT_EQ(harness.probe->callCount(), 2u);
    EXPECT_EQ(harness.offered[0].version, VideoFileVersion::read(QUrl::fromLocalFile(file)));
}

TEST(VideoInbox, withoutAReceiverTheFileKeepsWaiting) {
    Harness harness(0.05, 0.1);
    harness.inbox.onVideo = nullptr;
    harness.inbox.start(harness.folderUrl());
    const QString file = harness.write(recordingName(1));
    ASSERT_TRUE(waitFor([&] { return harness.probe->callCount() >= 2; }));
    EXPECT_TRUE(harness.inbox.candidates().contains(identityOf(file)));
    EXPECT_FALSE(harness.inbox.known().contains(identityOf(file)));
}

TEST(VideoInbox, aFileDeletedWhileProbedIsDroppedWithoutAReport) {
    Harness harness(0.05, 0.1);
    harness.probe->hold();
    harness.inbox.start(harness.folderUrl());
    const QString file = harness.write(recordingName(1));
    ASSERT_TRUE(waitFor([&] { return harness.probe->callCount() == 1; }));
    ASSERT_TRUE(QFile::remove(file));
    harness.probe->release(1);
    ASSERT_TRUE(waitFor([&] { return harness.inbox.inFlight().isEmpty() && harness.inbox.candidates().isEmpty(); }));
    harness.clock->offset = 200;
    runEvents(300);
    EXPECT_TRUE(harness.fileErrors.empty());
    EXPECT_TRUE(harness.offered.empty());
    EXPECT_EQ(harness.probe->callCount(), 1u);
}

TEST(VideoInbox, aCompletionFromAnEarlierConnectionChangesNothing) {
    Harness harness(0.05, 0.1);
    harness.answerLater = true;
    harness.inbox.start(harness.folderUrl());
    const QString file = harness.write(recordingName(1));
    if (!FileIdentity::status(file).created) {
        GTEST_SKIP() << "the file system keeps no creation times";
    }
    ASSERT_TRUE(waitFor([&] { return harness.pending.size() == 1; }));

    harness.inbox.stop();
    harness.pending[0](std::make_exception_ptr(VideoFailure::leaseNotReady()));
    runEvents(50);
    EXPECT_TRUE(harness.inbox.candidates().isEmpty());
    EXPECT_FALSE(harness.inbox.directory());

    // Connected again, the file is offered anew; the old answer must not settle it.
    harness.inbox.start(harness.folderUrl(), harness.clock->operator()() - 3600);
    ASSERT_TRUE(waitFor([&] { return harness.pending.size() == 2; }));
    harness.pending[0](std::exception_ptr());
    runEvents(50);
    EXPECT_TRUE(harness.inbox.inFlight().contains(identityOf(file)));
    EXPECT_FALSE(harness.inbox.known().contains(identityOf(file)));

    harness.pending[1](std::exception_ptr());
    ASSERT_TRUE(waitFor([&] { return harness.inbox.known().contains(identityOf(file)); }));
    EXPECT_TRUE(harness.inbox.inFlight().isEmpty());
}

TEST(VideoInbox, stopsBeforeReportingThatItsFolderWentAway) {
    Harness harness(0.05, 0.1);
    const QString watched = harness.path(QStringLiteral("recordings"));
    ASSERT_TRUE(QDir().mkpath(watched));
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
    EXPECT_GT(harness.inbox.generation(), generation);
    runEvents(1200);
    EXPECT_EQ(harness.errors.size(), 1u);
}

TEST(VideoInbox, startFailsOnAFolderItCannotOpen) {
    Harness harness(0.05, 0.1);
    const QString missing = harness.path(QStringLiteral("missing"));
    try {
        harness.inbox.start(QUrl::fromLocalFile(missing));
        ADD_FAILURE() << "no error";
    } catch (const FileError& error) {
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
    EXPECT_FALSE(VideoInbox::fingerprint(url));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("abc");
    file.flush();
    const auto first = VideoInbox::fingerprint(url);
    ASSERT_TRUE(first);
    EXPECT_EQ(VideoInbox::fingerprint(url), first);
    const VideoFileVersion version = VideoFileVersion::read(url);
    EXPECT_TRUE(first->startsWith(QStringLiteral("3:")));
    EXPECT_TRUE(first->endsWith(QStringLiteral(":%1").arg(version.inode)));
    file.write("d");
    file.flush();
    EXPECT_NE(VideoInbox::fingerprint(url), first);
}

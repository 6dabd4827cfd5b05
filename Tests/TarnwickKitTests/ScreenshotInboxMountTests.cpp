// The screenshot folder's path coming to lead to another folder with no event
// in the folder watched: a volume mounted over it, or unmounted from it.
#include "Capture/ReceivingLedger.h"
#include "Capture/ScreenshotInbox.h"
#include "Image/ImageAsset.h"
#include "Platform/FileIdentity.h"

#include "ManualClock.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <functional>
#include <utility>

#include <sys/mount.h>
#include <unistd.h>

namespace {

void writeCapture(const QString& path)
{
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(0x336699);
    ASSERT_TRUE(image.save(path, "PNG"));
}

bool processEventsUntil(const std::function<bool()>& done, int milliseconds = 30000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

class ScreenshotInboxMountTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock.setNow(realNow());
        inbox = std::make_unique<ScreenshotInbox>(clock, [](const QUrl& url) { (void)ImageAsset::load(url); });
        inbox->onImage = [this](const QUrl& url, ScreenshotInbox::Completion completion) {
            reported.push_back(QFileInfo(url.toLocalFile()).fileName());
            completion(nullptr);
        };
        inbox->onError = [this](const QString& text) { errors.push_back(text); };
    }

    // Lets the events come in and runs what falls due short of the sweep,
    // until `name` has been reported.
    bool reportedBeforeTheSweep(const QString& name)
    {
        const double sweepDue = started + Clock::untilAligned(started, ScreenshotInbox::sweepInterval);
        return processEventsUntil([&] {
            const auto due = clock.nextDue();
            if (due && *due < sweepDue - 1)
                clock.advance(std::max(0.0, *due - clock.now()), [] { QCoreApplication::processEvents(); });
            return std::find(reported.begin(), reported.end(), name) != reported.end();
        });
    }

    void start(const QString& folder)
    {
        inbox->start(QUrl::fromLocalFile(folder), true);
        started = clock.now();
        // The first listing is done before anything changes, so that only
        // what the change sets off can find the files made afterwards.
        clock.advance(ScreenshotInbox::debounceDelay, [] { QCoreApplication::processEvents(); });
        ASSERT_FALSE(clock.nextDue()
                     && *clock.nextDue() < started + Clock::untilAligned(started, ScreenshotInbox::sweepInterval));
    }

    QTemporaryDir dir;
    ManualClock clock;
    double started = 0;
    std::unique_ptr<ScreenshotInbox> inbox;
    std::vector<QString> reported;
    std::vector<QString> errors;
};

}  // namespace

// The path through a link that comes to point elsewhere stands in for a
// mount: the watched folder sees nothing, the path leads to another folder.
TEST_F(ScreenshotInboxMountTest, aPathThatNowLeadsToAnotherFolderIsWatchedThereAtTheMountNotice)
{
    const QString first = dir.path() + "/first/shots";
    const QString second = dir.path() + "/second/shots";
    ASSERT_TRUE(QDir().mkpath(first));
    ASSERT_TRUE(QDir().mkpath(second));
    const QString link = dir.path() + "/current";
    ASSERT_TRUE(QFile::link(dir.path() + "/first", link));
    start(link + "/shots");

    writeCapture(second + "/Screenshot 2024-05-01 at 10.00.00.png");
    // Replaced in one step, as a mount appears.
    ASSERT_TRUE(QFile::link(dir.path() + "/second", dir.path() + "/next"));
    ASSERT_EQ(::rename(QFile::encodeName(dir.path() + "/next").constData(), QFile::encodeName(link).constData()), 0);
    inbox->mountsChanged();
    EXPECT_TRUE(reportedBeforeTheSweep("Screenshot 2024-05-01 at 10.00.00.png"));

    // Its events come from the folder the path leads to now.
    writeCapture(second + "/Screenshot 2024-05-01 at 10.00.01.png");
    EXPECT_TRUE(reportedBeforeTheSweep("Screenshot 2024-05-01 at 10.00.01.png"));
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(inbox->directory());
}

// A real volume mounted over the folder and unmounted again; only root may mount.
TEST_F(ScreenshotInboxMountTest, aVolumeMountedOverTheFolderIsReadAtOnceAndItsUnmountKeepsTheWatch)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";
    const QString folder = dir.path() + "/shots";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray mountPoint = QFile::encodeName(folder);
    start(folder);

    if (::mount("vorlane-test", mountPoint.constData(), "tmpfs", 0, "size=4m") != 0)
        GTEST_SKIP() << "no tmpfs mount here: " << std::strerror(errno);
    struct Unmount {
        QByteArray path;
        bool mounted = true;
        void now()
        {
            if (std::exchange(mounted, false))
                ::umount2(path.constData(), MNT_DETACH);
        }
        ~Unmount() { now(); }
    } unmount {mountPoint};

    writeCapture(folder + "/Screenshot 2024-05-01 at 11.00.00.png");
    EXPECT_TRUE(reportedBeforeTheSweep("Screenshot 2024-05-01 at 11.00.00.png"));

    // What is found under a volume after it goes is judged by when it was
    // made: this one after the test's clock, which ran ahead to the timers.
    ASSERT_TRUE(waitUntil([&] { return realNow() > clock.now() + 2 * ScreenshotInbox::fileTimeTolerance; }));
    unmount.now();
    writeCapture(folder + "/Screenshot 2024-05-01 at 11.00.01.png");
    EXPECT_TRUE(reportedBeforeTheSweep("Screenshot 2024-05-01 at 11.00.01.png"));
    EXPECT_TRUE(errors.empty()) << errors.front().toStdString();
    EXPECT_TRUE(inbox->directory());
}

// A volume that keeps whole seconds only (ext4 with 128-byte inodes),
// mounted over the watched folder, and a capture written on it with the
// second it is stamped with; skips without root or the tools.
class WholeSecondVolumeTest : public ScreenshotInboxMountTest {
protected:
    void SetUp() override
    {
        ScreenshotInboxMountTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(mountWholeSecondVolume(dir.path() + "/volume.img", folder, 16));
        if (IsSkipped())
            return;
        mounted = true;

        writeCapture(folder + "/" + name);
        status = FileIdentity::status(folder + "/" + name);
        ASSERT_FALSE(status.created) << "the volume keeps creation times";
        stamped = status.changed.secondsSinceReferenceDate();
        ASSERT_EQ(stamped, std::floor(stamped)) << "the volume keeps parts of a second";
    }

    void TearDown() override
    {
        inbox.reset();
        if (mounted)
            ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
    }

    const QString folder = dir.path() + "/shots";
    const QString name = "Screenshot 2024-05-01 at 12.00.00.png";
    bool mounted = false;
    FileStatus status;
    double stamped = 0;
};

// A capture that came just after the start carries the start's own second,
// which is before the start itself, and is a capture all the same.
TEST_F(WholeSecondVolumeTest, aCaptureStampedWithTheStartsOwnSecondIsNew)
{
    // Started half a second into the second the capture is stamped with.
    clock.setNow(stamped + 0.5);
    start(folder);
    EXPECT_FALSE(inbox->known().contains(status.resourceIdentifier()));
    EXPECT_TRUE(reportedBeforeTheSweep(name));
}

// A capture that came while an earlier run watched, in the second of that
// watch's listing, is left over from it, however much later this start is.
TEST_F(WholeSecondVolumeTest, aCaptureStampedWithTheEarlierListingsOwnSecondIsLeftOver)
{
    QTemporaryDir data;
    auto ledger = std::make_shared<ReceivingLedger>(data.path() + "/ledger.sqlite");
    ASSERT_TRUE(ledger->persistent());
    // The earlier run listed the folder half a second into that second, and was killed.
    ledger->listed(QDir::cleanPath(folder), stamped + 0.5);
    inbox->setLedger(ledger);
    clock.setNow(stamped + 3600);
    start(folder);
    EXPECT_FALSE(inbox->known().contains(status.resourceIdentifier()));
    EXPECT_TRUE(reportedBeforeTheSweep(name));
}

namespace {

// Makes an ext4 image with inodes of `inodeSize` bytes (128: no creation
// times, whole seconds only); false when the tools are missing.
bool makeVolume(const QString& image, const QString& inodeSize)
{
    QFile file(image);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(16 * 1024 * 1024))
        return false;
    file.close();
    QProcess make;
    make.start(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-I"), inodeSize, image});
    return make.waitForFinished(60000) && make.exitCode() == 0;
}

bool loopMount(const QString& image, const QString& at)
{
    QProcess mount;
    mount.start(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), image, at});
    return mount.waitForFinished(60000) && mount.exitCode() == 0;
}

}  // namespace

// A volume of screenshots made before the watch began, mounted over the
// watched folder: they are that volume's past, as at a start, and only a
// capture made on it afterwards is received; with creation times and without.
TEST_F(ScreenshotInboxMountTest, oldScreenshotsOfAVolumeMountedOverTheFolderStayOldAndALaterCaptureIsReceived)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";
    struct Case {
        const char* label;
        const char* inodeSize;
    };
    const Case cases[] = {{"with creation times", "256"}, {"whole seconds, no creation times", "128"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        reported.clear();
        const QString base = dir.path() + "/" + c.inodeSize;
        const QString folder = base + "/shots";
        const QString staging = base + "/staging";
        const QString image = base + "/volume.img";
        ASSERT_TRUE(QDir().mkpath(folder) && QDir().mkpath(staging));
        if (!makeVolume(image, c.inodeSize))
            GTEST_SKIP() << "no mkfs.ext4 here";
        if (!loopMount(image, staging))
            GTEST_SKIP() << "no loop mount here";
        std::vector<QString> old;
        double latest = 0;
        for (int i = 0; i < 20; ++i) {
            old.push_back(QString("Screenshot 2024-04-01 at 10.00.%1.png").arg(i, 2, 10, QChar('0')));
            writeCapture(staging + "/" + old.back());
            const FileStatus status = FileIdentity::status(staging + "/" + old.back());
            latest = std::max(latest, ScreenshotInbox::arrival(status));
        }
        ASSERT_EQ(::umount2(QFile::encodeName(staging).constData(), 0), 0);
        // Made clearly before the watch, by whole seconds too.
        ASSERT_TRUE(waitUntil([&] { return realNow() > std::floor(latest) + 1.1; }));
        clock.setNow(realNow());
        start(folder);

        ASSERT_TRUE(loopMount(image, folder));
        struct Unmount {
            QByteArray path;
            ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
        } unmount{QFile::encodeName(folder)};
        inbox->mountsChanged();
        const QString later = "Screenshot 2024-05-01 at 13.00.00.png";
        writeCapture(folder + "/" + later);
        EXPECT_TRUE(reportedBeforeTheSweep(later));
        // The volume's listing is taken whole.
        EXPECT_TRUE(processEventsUntil([&] {
            const auto due = clock.nextDue();
            if (due && *due < started + 25)
                clock.advance(std::max(0.0, *due - clock.now()), [] { QCoreApplication::processEvents(); });
            return !inbox->listingAside() && inbox->inFlight().isEmpty() && inbox->waitingCount() == 0 &&
                   !(due && *due < started + 25);
        }));
        EXPECT_EQ(reported, std::vector<QString>{later});
        for (const QString& name : old)
            EXPECT_TRUE(inbox->known().contains(FileIdentity::status(folder + "/" + name).resourceIdentifier()))
                << name.toStdString();
        inbox->stop();
    }
}

// On a volume without creation times ext4 hands a freed inode to the next
// file at once: a capture that takes the inode of one delivered, with
// another size, is a new capture, in the run and at the next start.
TEST_F(WholeSecondVolumeTest, aCaptureOnTheInodeOfOneDeliveredIsReceived)
{
    QTemporaryDir data;
    auto ledger = std::make_shared<ReceivingLedger>(data.path() + "/ledger.sqlite");
    const auto writeSized = [](const QString& path, int width) {
        QImage image(width, 24, QImage::Format_RGB32);
        image.fill(0x224466);
        ASSERT_TRUE(image.save(path, "PNG"));
    };
    for (const bool nextStart : {false, true}) {
        SCOPED_TRACE(nextStart ? "at the next start" : "in the run");
        inbox->setLedger(ledger);
        clock.setNow(realNow());
        start(folder);
        const QString first = QString("Screenshot 2024-05-02 at 10.00.0%1.png").arg(nextStart);
        writeSized(folder + "/" + first, 32);
        ASSERT_TRUE(reportedBeforeTheSweep(first));
        const FileStatus delivered = FileIdentity::status(folder + "/" + first);
        if (nextStart) {
            inbox->stop();
            ASSERT_TRUE(waitUntil([&] { return realNow() > clock.now() + 1.1; }));
        }
        ASSERT_TRUE(QFile::remove(folder + "/" + first));
        const QString second = QString("Screenshot 2024-05-02 at 11.00.0%1.png").arg(nextStart);
        writeSized(folder + "/" + second, 64);
        const FileStatus reused = FileIdentity::status(folder + "/" + second);
        if (reused.inode != delivered.inode)
            GTEST_SKIP() << "the inode was not handed on";
        ASSERT_NE(reused.size, delivered.size);
        if (nextStart) {
            clock.setNow(realNow());
            start(folder);
        }
        EXPECT_TRUE(reportedBeforeTheSweep(second));
        inbox->stop();
        QFile::remove(folder + "/" + second);
    }
}

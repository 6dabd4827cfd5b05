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

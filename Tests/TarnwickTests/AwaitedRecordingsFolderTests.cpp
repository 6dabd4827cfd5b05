// The desktop recorders' folder before it exists: awaited, not a fault,
// followed through its nearest existing parent, taken the moment it appears.

#include "ReceivingFixture.h"

#include "Platform/FileIdentity.h"
#include "Receiving/SystemDestinationWatch.h"
#include "Settings/CaptureSettingsFace.h"
#include "Settings/ControllerSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QUrl url(const QString& path) {
    return QUrl::fromLocalFile(path);
}

const QString takingOver = u"正在接管系统缩略图…"_s;

constexpr int lagMs = static_cast<int>(FileTime::coarseClockLag * 1000);

}  // namespace

// A user who never recorded the screen has no recordings folder: the
// desktop makes it with the first recording. Nothing is wrong meanwhile.
TEST(ReceivingSources, aRecordingsFolderNotMadeYetIsAwaitedNotAFaultAndTakenOnTheNoticeOfItsParent) {
    ReceivingFixture fixture;
    fixture.screenshotTool({{"location", fixture.folder(u"Shots"_s)}});
    AppController& controller = fixture.controller();
    const QDateTime now = QDateTime::currentDateTime();
    controller.receiving().refreshVideoReceiving(true, now);
    EXPECT_FALSE(controller.videoInbox().directory());
    const QString screencasts = fixture.home.path() + u"/Videos/Screencasts"_s;
    EXPECT_EQ(controller.receiving().awaitedRecordingsFolder, url(screencasts));
    EXPECT_EQ(controller.receiving().videoInboxStatus, shown(u"等待桌面创建录屏文件夹：%1$@"_s, {u"~/Videos/Screencasts"_s}));
    EXPECT_FALSE(controller.receiving().videoReceivingIssue) << "not a fault";
    EXPECT_EQ(controller.receiving().videoRetry.failureCount, 0);
    EXPECT_FALSE(controller.receiving().videoRetry.nextRetry) << "nothing polls for it";
    // Nothing can be recorded into a folder that does not exist: screenshots do not wait for it.
    EXPECT_EQ(controller.receiving().inboxStatus, shown(takingOver));
    EXPECT_FALSE(controller.receiving().receivingIssue);
    // Settings says it is awaited: no warning, no reconnect button.
    const CaptureSettingsFace face = CaptureSettingsFace::make(ControllerSettings(controller).capture(), fixture.home.path());
    EXPECT_EQ(face.recordingLine, shown(u"%1$@ · 等待桌面创建"_s, {u"~/Videos/Screencasts"_s}));
    EXPECT_FALSE(face.recordingIssue);
    EXPECT_FALSE(face.reconnectShown);

    // The recorder makes it with its first recording: the watch's notice (a
    // refresh without force, a second later) takes it at once, and what was
    // recorded since the wait began is still new to the watcher.
    fixture.folder(u"Videos/Screencasts"_s);
    controller.receiving().refreshVideoReceiving(false, now.addSecs(1));
    EXPECT_EQ(controller.videoInbox().directory(), url(screencasts));
    EXPECT_FALSE(controller.receiving().awaitedRecordingsFolder);
    EXPECT_EQ(controller.receiving().videoInboxStatus, shown(u"录屏接收中：%1$@"_s, {u"Screencasts"_s}));
    EXPECT_TRUE(fixture.dialogs.alerts.empty());
}

// The desktop makes Videos, then Screencasts inside it, then moves its first
// recording in; a tick may fall between the two folders. Videos is watched
// meanwhile, and the recording, made since the wait began, is still new
// when Screencasts takes over a tick later.
TEST(ReceivingSources, aRecordingMovedIntoAScreencastsFolderMadeAfterItsVideosFolderIsNew) {
    ReceivingFixture fixture;
    fixture.screenshotTool({{"location", fixture.folder(u"Shots"_s)}});
    AppController& controller = fixture.controller();
    const QDateTime now = QDateTime::currentDateTime();
    controller.receiving().refreshVideoReceiving(true, now);
    ASSERT_FALSE(controller.videoInbox().directory());
    const QString staged = fixture.folder(u"staging"_s) + u"/Screencast from 2026-12-12 10-00-00.webm"_s;
    writeFile(staged, "recorded");

    const QString videos = fixture.folder(u"Videos"_s);
    controller.receiving().refreshVideoReceiving(false, now.addSecs(1));
    ASSERT_EQ(controller.videoInbox().directory(), url(videos));

    const QString screencasts = fixture.folder(u"Videos/Screencasts"_s);
    ASSERT_TRUE(QFile::rename(staged, screencasts + u"/Screencast from 2026-12-12 10-00-00.webm"_s));
    controller.receiving().refreshVideoReceiving(false, now.addSecs(2));
    ASSERT_EQ(controller.videoInbox().directory(), url(screencasts));
    EXPECT_TRUE(controller.videoInbox().known().isEmpty()) << "the first recording was taken for an old one";
    EXPECT_EQ(controller.videoInbox().candidates().size(), 1);
}

// A recording made while the program starts, before its first look at the
// recordings folder, is new: in a folder the desktop makes only later, and
// in one that is already there. One made before the launch stays old.
TEST(ReceivingSources, aRecordingMadeWhileTheProgramStartsIsNewWhereverItsFolderStands) {
    for (const bool folderThere : {false, true}) {
        SCOPED_TRACE(folderThere ? "folder there" : "folder made later");
        ReceivingFixture fixture;
        fixture.screenshotTool({{"location", fixture.folder(u"Shots"_s)}});
        const QString screencasts = fixture.home.path() + u"/Videos/Screencasts"_s;
        const QString before = fixture.folder(u"staging"_s) + u"/Screencast from 2026-12-12 09-59-00.webm"_s;
        if (folderThere) {
            fixture.folder(u"Videos/Screencasts"_s);
            writeFile(before, "recorded before the launch");
            // File times come from a coarser clock, and only files made more
            // than its lag before a cut-off are old: the launch is clearly later.
            const QDateTime made = QFileInfo(before).birthTime();
            ASSERT_TRUE(waitUntil([&] { return QDateTime::currentDateTime() > made.addMSecs(2 * lagMs); }));
            ASSERT_TRUE(QFile::rename(before, screencasts + u"/Screencast from 2026-12-12 09-59-00.webm"_s));
        }
        // Launched now; the recording is made while the start is under way.
        AppController& controller = fixture.controller();
        const QDateTime launched = QDateTime::currentDateTime();
        ASSERT_TRUE(waitUntil([&] { return QDateTime::currentDateTime() > launched.addMSecs(2 * lagMs); }));
        const QString during = fixture.folder(u"staging"_s) + u"/Screencast from 2026-12-12 10-00-00.webm"_s;
        writeFile(during, "recorded during the start");
        if (folderThere) {
            ASSERT_TRUE(QFile::rename(during, screencasts + u"/Screencast from 2026-12-12 10-00-00.webm"_s));
        }
        // The start reaches the recordings a while later.
        const QDateTime firstLook = QDateTime::currentDateTime().addSecs(5);
        controller.receiving().refreshVideoReceiving(true, firstLook);
        if (!folderThere) {
            ASSERT_FALSE(controller.videoInbox().directory());
            fixture.folder(u"Videos/Screencasts"_s);
            ASSERT_TRUE(QFile::rename(during, screencasts + u"/Screencast from 2026-12-12 10-00-00.webm"_s));
            controller.receiving().refreshVideoReceiving(false, firstLook.addSecs(1));
        }
        ASSERT_EQ(controller.videoInbox().directory(), url(screencasts));
        EXPECT_EQ(controller.videoInbox().known().size(), folderThere ? 1 : 0) << "only the one made before the launch is old";
        EXPECT_EQ(controller.videoInbox().candidates().size(), 1) << "the one made during the start is new";
    }
}

// A folder that is there but cannot be read stays a fault, retried with back-off.
TEST(ReceivingSources, aRecordingsFolderThatCannotBeReadIsAFault) {
    ReceivingFixture fixture;
    fixture.screenshotTool({{"location", fixture.folder(u"Shots"_s)}});
    const QString screencasts = fixture.folder(u"Videos/Screencasts"_s);
    ASSERT_TRUE(QFile::setPermissions(screencasts, QFileDevice::WriteOwner));
    if (::access(screencasts.toLocal8Bit().constData(), R_OK) == 0) {
        QFile::setPermissions(screencasts, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        GTEST_SKIP() << "permissions do not hold for this user";
    }
    AppController& controller = fixture.controller();
    controller.receiving().refreshVideoReceiving(true, QDateTime::currentDateTime());
    QFile::setPermissions(screencasts, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(controller.videoInbox().directory());
    EXPECT_FALSE(controller.receiving().awaitedRecordingsFolder);
    EXPECT_TRUE(controller.receiving().videoReceivingIssue);
    EXPECT_EQ(controller.receiving().videoRetry.failureCount, 1);
}

// KDE's configured recordings folder, deep in a folder that exists: its
// making is noticed where it happens, not only in home.
TEST(SystemDestinationWatch, aRecordingsFolderNotMadeYetIsNoticedInItsNearestExistingParent) {
    TestHome home;
    const QString media = home.path() + u"/Media"_s;
    ASSERT_TRUE(QDir().mkpath(media));
    const QString clips = media + u"/Clips/Screen"_s;
    writeFile(home.configHome() + u"/spectaclerc"_s, "[VideoSave]\nvideoSaveLocation=file://" + clips.toUtf8() + "/\n");
    SystemDestinationWatch watch;
    int notices = 0;
    watch.onChange = [&notices] { ++notices; };
    ASSERT_EQ(watch.recordingFolder(), clips);
    ASSERT_TRUE(watch.tellsChanges());
    ASSERT_TRUE(QDir().mkpath(clips));
    EXPECT_TRUE(waitUntil([&] { return notices > 0; })) << "the making of the folder was not noticed";
    EXPECT_EQ(watch.recordingFolder(), clips);
}

// The desktop makes Videos, then Screencasts inside it. The video side has
// asked already and follows Videos; the screenshot side asks next and reads
// the notice of Screencasts. The video side is still told, or it would
// follow Videos until some other change, and the first recording would get
// no card.
TEST(SystemDestinationWatch, aNoticeReadByOneAskIsStillToldToTheOthers) {
    TestHome home;
    const QString videos = home.path() + u"/Videos"_s;
    ASSERT_TRUE(QDir().mkpath(videos));
    SystemDestinationWatch watch;
    int notices = 0;
    watch.onChange = [&notices] { ++notices; };
    ASSERT_EQ(watch.recordingFolder(), videos);
    ASSERT_TRUE(watch.tellsChanges());

    ASSERT_TRUE(QDir().mkpath(videos + u"/Screencasts"_s));
    watch.current();
    EXPECT_TRUE(waitUntil([&] { return notices > 0; })) << "the notice the screenshot side read was told to nobody";
    EXPECT_EQ(watch.recordingFolder(), videos + u"/Screencasts"_s);
}

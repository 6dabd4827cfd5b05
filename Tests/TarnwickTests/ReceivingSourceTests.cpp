// Where screenshots and recordings are received from: the screenshot tool's
// folder, the user's folder and the override folders, the gate on the
// thumbnail guard, the status lines and the retries after a failure.
#include "ReceivingFixture.h"

#include "Capture/ScreenshotInbox.h"
#include "Capture/ThumbnailPreferenceLease.h"
#include "Codec/JsonCodec.h"
#include "Document/ImageDocument.h"
#include "Image/ImageFailure.h"
#include "Platform/Bookmark.h"
#include "Platform/FileIdentity.h"
#include "Receiving/DesktopCaptureFolders.h"
#include "Receiving/ReceivingRetry.h"
#include "Receiving/ReceivingSettings.h"
#include "Receiving/SystemDestinationWatch.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The domain is written out as a literal here, while the fixture's screenshotTool() goes through
// SystemScreenshotDestination::domain. Tests that write with one and read with the other need both
// to name the same store.
const QString systemDomain = u"com.apple.screencapture"_s;

// Gives the inbox's folder as a plain path, or nothing while no folder is watched, so one
// comparison covers both "watches this folder" and "watches none".
std::optional<QString> watched(AppController& controller) {
    const auto& folder = controller.inbox().directory();
    return folder ? std::optional(folder->toLocalFile()) : std::nullopt;
}

QUrl url(const QString& path) {
    return QUrl::fromLocalFile(path);
}

// The fixed part of a text that ends with its one argument.
QString prefixOf(const QString& key) {
    // Fills the argument with U+0001, a control character not expected in any text, and keeps what
    // stands before it. A text "failed: %1$@" gives "failed: ". This works only while the argument
    // comes last in the text of the current interface language; anything after it is dropped.
    return shown(key, {u"\u0001"_s}).section(u'\u0001', 0, 0);
}

// These five are keys of the text tables, not the text a user sees. They have to pass through
// shown() before being compared with a status line or an error message.
const QString takingOver = u"正在接管系统缩略图…"_s;
const QString guardPaused = u"系统缩略图已恢复；Vorlane 自动接收已暂停"_s;
const QString guardPausedIssue = u"为避免截图同时出现两个泡泡，请退出并重新打开 Vorlane。"_s;
const QString guardEnded = u"系统缩略图接管已停止；为避免丢失录屏入口，系统缩略图已恢复。"_s;
const QString guardUnconfirmed = u"系统缩略图接管未确认；Vorlane 自动接收保持暂停。"_s;

// Lists the names of the screenshots the inbox offers, in order, each taken at once.
void listOffers(AppController& controller, QStringList& offered) {
    // Takes over the inbox's callback, so a test using it looks at offered names and not at
    // documents. Each offer is completed at once with a null argument. The list is captured by
    // reference and has to stay alive for as long as the inbox may still call.
    controller.inbox().onImage = [&offered](const QUrl& file, ScreenshotInbox::Completion completion) {
        offered.append(file.fileName());
        completion(nullptr);
    };
}

}  // namespace

// All times are handed in, so the test walks through more than twenty minutes of back-off without
// waiting for any of it.
TEST(ReceivingRetry, waitsFiveSecondsDoublingUpToFiveMinutes) {
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    // The wait is 5 seconds doubled for each further failure: the sixth gives 5 * 32 = 160. The
    // seventh would give 320 and is cut to 300, where it stays.
    const int expected[] = {5, 10, 20, 40, 80, 160, 300, 300, 300};
    ReceivingRetry retry;
    EXPECT_TRUE(retry.due(start));
    QDateTime now = start;
    for (int failures = 1; failures <= 9; ++failures) {
        SCOPED_TRACE(failures);
        retry.fail(now, start.addSecs(-1));
        EXPECT_EQ(retry.failureCount, failures);
        ASSERT_TRUE(retry.nextRetry);
        EXPECT_EQ(now.secsTo(*retry.nextRetry), expected[failures - 1]);
        EXPECT_EQ(retry.outageStarted, start.addSecs(-1)) << "the outage began with the first failure";
        // The limit is inclusive: one millisecond before nextRetry it is too early, at nextRetry
        // itself the retry is due.
        EXPECT_FALSE(retry.due(retry.nextRetry->addMSecs(-1)));
        EXPECT_TRUE(retry.due(*retry.nextRetry));
        // The next failure happens exactly when the retry was due, so each wait is counted from
        // the latest failure and not from the start: 5, then 15, then 35 seconds after it.
        now = *retry.nextRetry;
    }
    // Doubling 999 times overflows any integer type, so the cap has to hold without the full
    // product ever being computed.
    EXPECT_EQ(ReceivingRetry::delaySeconds(1000), 300);
    // One success clears the count, the planned retry and the start of the outage together; a
    // later failure begins again at 5 seconds.
    retry.connected();
    EXPECT_EQ(retry.failureCount, 0);
    EXPECT_FALSE(retry.nextRetry);
    EXPECT_FALSE(retry.outageStarted);
}

// Each case writes the tool's two keys and compares the whole destination, so a wrong kind
// (folder, clipboard, application) fails as well as a wrong path.
TEST(SystemScreenshotDestination, readsTheToolsTargetAndLocation) {
    TestHome home;
    // Unset so that a pictures folder configured on the machine running the test cannot take part
    // in the result.
    home.setEnvironment("XDG_PICTURES_DIR", std::nullopt);
    const QString shots = home.path() + u"/Shots"_s;
    QDir().mkpath(shots);
    QDir().mkpath(home.path() + u"/RealDesktop"_s);
    // Desktop is a link here on purpose. The fallback to the desktop is expected with the link
    // resolved (RealDesktop), while a location the user wrote is expected as written, even if it
    // is a link (ShotsLink).
    ASSERT_TRUE(QFile::link(home.path() + u"/RealDesktop"_s, home.path() + u"/Desktop"_s));
    ASSERT_TRUE(QFile::link(shots, home.path() + u"/ShotsLink"_s));
    const auto folder = [](const QString& path) { return SystemScreenshotDestination::inFolder(url(path)); };
    const auto desktop = folder(home.path() + u"/RealDesktop"_s);

    struct Case {
        const char* name;
        QJsonObject tool;
        SystemScreenshotDestination expected;
    };
    // Targets are compared without regard to case, and an application's identifier comes back in
    // lower case. An empty or non-text target counts as a file target. "~/Shots/../Captures/"
    // becomes the home's Captures: tilde expanded, ".." folded, trailing slash gone. Captures is
    // never made, so a configured location need not exist to be returned.
    const Case cases[] = {
        {"no target", {{"location", shots}}, folder(shots)},
        {"file in any case", {{"target", "FiLe"}, {"location", shots}}, folder(shots)},
        {"empty target", {{"target", ""}, {"location", shots}}, folder(shots)},
        {"target not text", {{"target", true}, {"location", shots}}, folder(shots)},
        {"tilde, standardised", {{"location", "~/Shots/../Captures/"}}, folder(home.path() + u"/Captures"_s)},
        {"link kept as written", {{"location", home.path() + u"/ShotsLink"_s}}, folder(home.path() + u"/ShotsLink"_s)},
        {"empty location", {{"location", ""}}, desktop},
        {"location not text", {{"location", 42}}, desktop},
        {"clipboard in any case", {{"target", "ClipBoard"}, {"location", shots}},
         SystemScreenshotDestination::toClipboard()},
        {"another application", {{"target", "com.Example.Preview"}, {"location", shots}},
         SystemScreenshotDestination::toApplication(u"com.example.preview"_s)},
    };
    PreferenceStore tool(systemDomain);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& key : {u"target"_s, u"location"_s}) {
            // Both keys are written in every round, so nothing is left over from the case before.
            // For a key the case lacks, value() gives an undefined JSON value, and the
            // expectations count on that reading as "not set".
            tool.setValue(key, c.tool.value(key));
        }
        EXPECT_EQ(SystemScreenshotDestination::read(), c.expected);
    }
}

// One home is changed step by step while the same store object stays in use, so each read has to
// look at the folders and the user-dirs file afresh.
TEST(SystemScreenshotDestination, withoutLocationPrefersThePicturesScreenshotsFolderToTheDesktop) {
    TestHome home;
    home.setEnvironment("XDG_PICTURES_DIR", std::nullopt);
    QDir().mkpath(home.path() + u"/Desktop"_s);
    const PreferenceStore tool(systemDomain);
    // Neither a pictures folder nor a location exists yet, which leaves the desktop.
    EXPECT_EQ(SystemScreenshotDestination::read(tool).folder, url(home.path() + u"/Desktop"_s));

    QDir().mkpath(home.path() + u"/Pictures/Screenshots"_s);
    EXPECT_EQ(SystemScreenshotDestination::read(tool).folder, url(home.path() + u"/Pictures/Screenshots"_s));

    // The user's pictures folder is wherever the user folders say.
    writeFile(home.configHome() + u"/user-dirs.dirs"_s, "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    // The pictures folder is now Bilder, which has no Screenshots folder. The answer falls back to
    // the desktop although Pictures/Screenshots still exists, because that folder is no longer
    // inside the user's pictures folder.
    EXPECT_EQ(SystemScreenshotDestination::read(tool).folder, url(home.path() + u"/Desktop"_s));
    QDir().mkpath(home.path() + u"/Bilder/Screenshots"_s);
    EXPECT_EQ(SystemScreenshotDestination::read(tool).folder, url(home.path() + u"/Bilder/Screenshots"_s));
}

// Each case builds its own home with folders and configuration files, reads the destination
// without a location, then sets a location and reads again.
TEST(SystemScreenshotDestination, withoutLocationTakesTheDesktopToolsConfiguredFolderThenThePicturesFolders) {
    struct Case {
        const char* name;
        QStringList folders;                         // made in the home
        QList<std::pair<QString, QByteArray>> files;  // written in the config folder
        QString expected;                            // inside the home
        QByteArray gnome = {};                       // what GNOME's settings tool answers; empty: not installed
    };
    // Two notations for the home are mixed on purpose. @HOME@ is replaced by the test before the
    // file is written; $HOME stays in the file and has to be expanded by the code that reads it.
    // In the KDE case the same key also stands under [General] with another folder, which must not
    // be picked up: only the one under [ImageSave] counts.
    const Case cases[] = {
        {"GNOME Screenshot's folder first", {u"Pictures/Screenshots"_s, u"Gnome"_s, u"Spectacle"_s},
         {{u"spectaclerc"_s, "[ImageSave]\nimageSaveLocation=file://@HOME@/Spectacle/\n"}}, u"Gnome"_s,
         "'file://@HOME@/Gnome'\n"},
        {"GNOME Screenshot without a folder", {u"Pictures/Screenshots"_s}, {}, u"Pictures/Screenshots"_s, "''\n"},
        {"nothing at all", {}, {}, u"Desktop"_s},
        {"the pictures folder", {u"Pictures"_s}, {}, u"Pictures"_s},
        {"its Screenshots first", {u"Pictures/Screenshots"_s}, {}, u"Pictures/Screenshots"_s},
        {"Flameshot's folder",
         {u"Pictures/Screenshots"_s, u"Flame"_s},
         {{u"flameshot/flameshot.ini"_s, "[General]\nsaveAsFileExtension=png\nsavePath=$HOME/Flame\n"}},
         u"Flame"_s},
        {"a configured folder not made yet gives way to the next",
         {u"Pictures/Screenshots"_s},
         {{u"flameshot/flameshot.ini"_s, "[General]\nsaveAsFileExtension=png\nsavePath=$HOME/Flame\n"}},
         u"Pictures/Screenshots"_s},
        {"KDE's folder as a file URL, before Flameshot's",
         {u"Spectacle"_s},
         {{u"spectaclerc"_s, "[General]\nimageSaveLocation=file:///elsewhere\n[ImageSave]\n"
                             "imageSaveLocation=file://@HOME@/Spectacle/\n"},
          {u"flameshot/flameshot.ini"_s, "[General]\nsavePath=@HOME@/Flame\n"}},
         u"Spectacle"_s},
        {"KDE's folder with an expanded home", {u"Shots"_s}, {{u"spectaclerc"_s, "[ImageSave]\nimageSaveLocation[$e]=$HOME/Shots\n"}},
         u"Shots"_s},
        {"a configuration naming no folder",
         {u"Pictures"_s},
         {{u"spectaclerc"_s, "[ImageSave]\ntranslatedScreenshotsFolder=Screenshots\n"},
          {u"flameshot/flameshot.ini"_s, "[General]\nsavePath=\n"}},
         u"Pictures"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new home for each case, so folders and configuration files of an earlier case cannot
        // decide a later one.
        TestHome home;
        for (const QString& folder : c.folders) {
            QDir().mkpath(home.path() + u'/' + folder);
        }
        for (const auto& [name, contents] : c.files) {
            // The cases are const and replace() changes its array in place, so the contents are
            // copied first.
            writeFile(home.configHome() + u'/' + name, QByteArray(contents).replace("@HOME@", home.path().toUtf8()));
        }
        // A settings tool of our own on the path, and the tool's schema where the desktop keeps schemas.
        const QString bin = home.path() + u"/bin"_s;
        QDir().mkpath(bin);
        // The path holds nothing but this folder. A gsettings installed on the machine is
        // therefore out of reach, and the cases without a GNOME answer really run without the
        // tool.
        home.setEnvironment("PATH", bin);
        if (!c.gnome.isEmpty()) {
            // The answer stands in double quotes in the script, so the single quotes GNOME prints
            // around a value and the line end reach the reader unchanged. The shell is named by
            // its full path and printf is built into it, so the script also runs with the narrowed
            // PATH.
            writeFile(bin + u"/gsettings"_s,
                      "#!/bin/sh\nprintf '%s' \"" + QByteArray(c.gnome).replace("@HOME@", home.path().toUtf8()) + "\"\n");
            // The script has to be executable, or looking it up on the path would not yield a
            // program to run.
            QFile::setPermissions(bin + u"/gsettings"_s, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            writeFile(home.dataHome() + u"/glib-2.0/schemas/org.gnome.gnome-screenshot.gschema.xml"_s, "<schemalist/>");
        }
        const PreferenceStore tool(systemDomain);
        EXPECT_EQ(SystemScreenshotDestination::read(tool).folder, url(home.path() + u'/' + c.expected));

        // The tool's own location preference still wins.
        PreferenceStore(systemDomain).setValue(u"location"_s, home.path() + u"/Chosen"_s);
        // Chosen is never made. Folders taken from the desktop tools' configuration must exist to
        // be used, but an explicit location wins even when nothing is there.
        EXPECT_EQ(SystemScreenshotDestination::read(tool).folder, url(home.path() + u"/Chosen"_s));
    }
}

// The order under test: KDE's configured folder if it exists, then Screencasts inside the videos
// folder, then the videos folder itself, and Videos/Screencasts when none of them is there.
TEST(DesktopCaptureFolders, recordingsComeFromTheFirstExistingRecorderFolderTheConfiguredOneFirst) {
    struct Case {
        const char* name;
        QStringList folders;
        QByteArray spectacle;  // spectaclerc, HOME standing for the home
        QByteArray userDirs;   // user-dirs.dirs
        QString expected;
    };
    // The first case returns a folder that does not exist, so a caller cannot take a returned path
    // as proof that there is something to watch. In the last case both Screencasts folders exist
    // and the one inside the configured Filme wins.
    const Case cases[] = {
        {"nothing: the folder the recorders would make", {}, {}, {}, u"Videos/Screencasts"_s},
        {"only the videos folder", {u"Videos"_s}, {}, {}, u"Videos"_s},
        {"its Screencasts", {u"Videos/Screencasts"_s}, {}, {}, u"Videos/Screencasts"_s},
        {"KDE's configured folder", {u"Videos/Screencasts"_s, u"Clips"_s},
         "[VideoSave]\nvideoSaveLocation=file://HOME/Clips/\n", {}, u"Clips"_s},
        {"KDE's folder that is not there", {u"Videos"_s}, "[VideoSave]\nvideoSaveLocation=file://HOME/Clips/\n", {},
         u"Videos"_s},
        {"the videos folder the user folders name", {u"Videos/Screencasts"_s, u"Filme/Screencasts"_s}, {},
         "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n", u"Filme/Screencasts"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHome home;
        for (const QString& folder : c.folders) {
            QDir().mkpath(home.path() + u'/' + folder);
        }
        if (!c.spectacle.isEmpty()) {
            // Only this file has HOME replaced by the test. The user-dirs file below is written
            // untouched, because its $HOME has to be expanded by the code under test.
            writeFile(home.configHome() + u"/spectaclerc"_s, QByteArray(c.spectacle).replace("HOME", home.path().toUtf8()));
        }
        if (!c.userDirs.isEmpty()) {
            writeFile(home.configHome() + u"/user-dirs.dirs"_s, c.userDirs);
        }
        EXPECT_EQ(DesktopCaptureFolders::recordingFolder(), home.path() + u'/' + c.expected);
    }
}

// The Screencasts folder is really there, so the inbox stays without a folder because the run is
// isolated and not because nothing was found. The status explains it, and no issue is raised since
// this is not a fault.
TEST(ReceivingSources, isolatedRunSaysItReceivesNoDesktopRecordings) {
    ReceivingFixture fixture(true);
    fixture.folder(u"Videos/Screencasts"_s);
    AppController& controller = fixture.controller();
    controller.receiving().refreshVideoReceiving(true, QDateTime::currentDateTime());
    EXPECT_FALSE(controller.videoInbox().directory()) << "an isolated run reads no desktop folder";
    EXPECT_EQ(controller.receiving().videoInboxStatus, shown(u"隔离运行不接收桌面录屏"_s));
    EXPECT_FALSE(controller.receiving().videoReceivingIssue);
}

// Checks both directions: content changed without a notice keeps the old answer, and each change
// that does give a notice brings a new one.
TEST(SystemDestinationWatch, readsTheToolsPreferencesAgainOnlyAfterAChangeNotice) {
    TestHome home;
    home.setEnvironment("XDG_PICTURES_DIR", std::nullopt);
    const QString shots = home.path() + u"/Shots"_s;
    const QString other = home.path() + u"/Other"_s;
    QDir().mkpath(home.path() + u"/Desktop"_s);
    PreferenceStore tool(systemDomain);
    ASSERT_TRUE(tool.setValue(u"location"_s, shots));
    // A second name of the preference file in a folder nobody watches.
    const QString unwatched = home.path() + u"/unwatched"_s;
    ASSERT_TRUE(QDir().mkpath(unwatched));
    // A hard link gives the same file a second name, so writing through it changes what the tool's
    // file holds without any event under the tool's own folder. Both folders must lie on one file
    // system. It also needs writeFile to write in place: replacing the file would cut the link,
    // and the stringValue() check below would fail.
    ASSERT_EQ(::link(QFile::encodeName(tool.filePath()).constData(),
                     QFile::encodeName(unwatched + u"/aside.json"_s).constData()), 0);
    SystemDestinationWatch watch;
    EXPECT_EQ(watch.current(), SystemScreenshotDestination::inFolder(url(shots)));

    // Rewritten in place through that name: no notice, so the file is not read again.
    writeFile(unwatched + u"/aside.json"_s, QJsonDocument(QJsonObject {{"location", other}}).toJson());
    // The store already reads the new location from disk. That makes the next expectation
    // meaningful: the old answer there comes from the watch keeping what it read, not from a write
    // that failed.
    EXPECT_EQ(tool.stringValue(u"location"_s), other);
    EXPECT_EQ(watch.current(), SystemScreenshotDestination::inFolder(url(shots)));

    struct Step {
        const char* name;
        std::function<void()> change;
        QString expected;
    };
    // The steps build on each other and cannot be reordered. The first writes the value the file
    // already holds, so it is the notice and not a new value that moves the answer. The location
    // must be gone before the folder fallbacks can show: first Desktop, then Pictures/Screenshots,
    // then the folder inside Bilder.
    const Step steps[] = {
        {"the tool writes its preferences", [&] { tool.setValue(u"location"_s, other); }, other},
        {"the location is removed", [&] { tool.removeValue(u"location"_s); }, home.path() + u"/Desktop"_s},
        {"a Screenshots folder appears in Pictures",
         [&] { QDir().mkpath(home.path() + u"/Pictures/Screenshots"_s); }, home.path() + u"/Pictures/Screenshots"_s},
        {"the user-dirs file names another pictures folder",
         [&] {
             QDir().mkpath(home.path() + u"/Bilder/Screenshots"_s);
             writeFile(home.configHome() + u"/user-dirs.dirs"_s, "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
         },
         home.path() + u"/Bilder/Screenshots"_s},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        // Nothing waits between the change and the question, so current() has to take in a pending
        // notice during this very call.
        EXPECT_EQ(watch.current(), SystemScreenshotDestination::inFolder(url(step.expected)));
    }
}

// The gate is asked directly after its two conditions are set by hand, without going through the
// refreshes that normally set them.
TEST(ReceivingGate, opensInIsolatedRunsUnlessTheLeaseVariableAsksForTheGuard) {
    struct Case {
        bool isolated;
        std::optional<QString> leaseVariable;
        bool guardReady;
        bool recordingsWatched;
        bool open;
    };
    // An isolated run whose variable is unset or "0" is open at once. Every other row needs both a
    // ready guard and a watched recordings folder, and the rows with only one of the two stay
    // closed.
    const Case cases[] = {
        {true, std::nullopt, false, false, true},
        {true, u"0"_s, false, false, true},
        {true, u"1"_s, false, false, false},
        {true, u"1"_s, true, false, false},
        {true, u"1"_s, false, true, false},
        {true, u"1"_s, true, true, true},
        {false, std::nullopt, false, true, false},
        {false, std::nullopt, true, false, false},
        {false, std::nullopt, true, true, true},
        {false, u"0"_s, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "isolated " << c.isolated << ", lease "
                                        << c.leaseVariable.value_or(u"-"_s).toStdString() << ", ready "
                                        << c.guardReady << ", recordings " << c.recordingsWatched);
        ReceivingFixture fixture(c.isolated);
        // Set before the first call of controller(), which is what builds the controller, so the
        // variable is in place for its whole life.
        fixture.home.setEnvironment("TARNWICK_ENABLE_THUMBNAIL_LEASE", c.leaseVariable);
        AppController& controller = fixture.controller();
        if (c.guardReady) {
            controller.receiving().thumbnailSession().start(controller.root(), c.isolated, {}, {});
            // The guard's answer arrives from another process through the event loop, so the
            // session is not ready yet when start() returns.
            ASSERT_TRUE(waitUntil([&] { return controller.receiving().thumbnailSession().isReady; }));
        }
        if (c.recordingsWatched) {
            controller.videoInbox().start(url(fixture.folder(u"Recordings"_s)));
        }
        EXPECT_EQ(controller.receiving().imageReceivingLeaseSatisfied(), c.open);
    }
}

// A whole normal launch: the recordings folder connects, the guard takes over the thumbnail, and
// only then is the screenshots folder watched. The second half shows that an unforced refresh with
// nothing changed leaves everything alone.
TEST(ReceivingSources, normalStartTakesOverTheThumbnailThenReceivesFromTheToolsFolder) {
    ReceivingFixture fixture;
    const QString shots = fixture.folder(u"Shots"_s);
    const QString screencasts = fixture.folder(u"Videos/Screencasts"_s);
    fixture.screenshotTool({{"location", shots}});
    AppController& controller = fixture.controller();
    // Both lists start with the line shown before the launch, so the comparison below covers the
    // full sequence and not just what follows the first change.
    QStringList screenshotLines {controller.receiving().inboxStatus};
    QStringList recordingLines {controller.receiving().videoInboxStatus};
    // The changed signal is not tied to these two lines, so a line is added only when it differs
    // from the last one. A status repeated over several signals is listed once.
    QObject::connect(&controller, &AppController::changed, &controller, [&] {
        if (screenshotLines.last() != controller.receiving().inboxStatus) {
            screenshotLines.append(controller.receiving().inboxStatus);
        }
        if (recordingLines.last() != controller.receiving().videoInboxStatus) {
            recordingLines.append(controller.receiving().videoInboxStatus);
        }
    });
    ASSERT_TRUE(controller.applicationDidFinishLaunching({u"Tarnwick"_s}));
    // Waiting for the inbox's folder also waits for the guard, because screenshots are connected
    // only after its answer has come in.
    ASSERT_TRUE(waitUntil([&] { return controller.inbox().directory().has_value(); }));

    // The order matters: "taking over" has to stand between "not set" and "receiving". A folder
    // connected before the guard's answer would leave that line out or put it last.
    EXPECT_EQ(screenshotLines, (QStringList {shown(u"尚未设置截图目录"_s), shown(takingOver),
                                             shown(u"接收中：%1$@"_s, {u"Shots"_s})}));
    // Recordings go straight from "not connected" to "receiving", with no line for the guard,
    // since they do not wait for it.
    EXPECT_EQ(recordingLines,
              (QStringList {shown(u"尚未连接系统录屏目录"_s), shown(u"录屏接收中：%1$@"_s, {u"Screencasts"_s})}));
    EXPECT_EQ(watched(controller), shots);
    EXPECT_FALSE(controller.inbox().acceptAllImages());
    EXPECT_EQ(controller.videoInbox().directory(), url(screencasts));
    EXPECT_EQ(controller.receiving().systemDestination, SystemScreenshotDestination::inFolder(url(shots)));
    EXPECT_FALSE(controller.receiving().receivingIssue);
    EXPECT_FALSE(controller.receiving().videoReceivingIssue);
    EXPECT_TRUE(controller.receiving().thumbnailSession().isReady);

    // Unchanged destination, connected watchers, not forced: nothing moves, not even the lines.
    const qint64 generation = controller.inbox().generation();
    // Marker texts no refresh would write. If either refresh set its status again, even to the
    // same words as before, the marker would be gone.
    controller.receiving().inboxStatus = u"unchanged"_s;
    controller.receiving().videoInboxStatus = u"unchanged too"_s;
    const QDateTime now = QDateTime::currentDateTime();
    controller.receiving().refreshVideoReceiving(false, now);
    controller.receiving().refreshSystemReceiving(false, now);
    EXPECT_EQ(controller.receiving().inboxStatus, u"unchanged"_s);
    EXPECT_EQ(controller.receiving().videoInboxStatus, u"unchanged too"_s);
    // An equal generation means the watch was kept. One that was stopped and started again would
    // have lost its place in the folder.
    EXPECT_EQ(controller.inbox().generation(), generation);
    EXPECT_TRUE(fixture.dialogs.alerts.empty());
}

// A desktop without a videos folder: nothing can be recorded into it, so
// screenshots do not wait for it.
TEST(ReceivingSources, screenshotsGetCardsWithoutARecordingsFolderWhichConnectsOnceItAppears) {
    ReceivingFixture fixture;
    const QString shots = fixture.folder(u"Shots"_s);
    fixture.screenshotTool({{"location", shots}});
    AppController& controller = fixture.controller();
    ASSERT_TRUE(controller.applicationDidFinishLaunching({u"Tarnwick"_s}));
    // The normal launch finds no Videos folder in this home, and the screenshots folder must
    // connect all the same. The status line is printed on a timeout, as it names what receiving
    // was still waiting for.
    ASSERT_TRUE(waitUntil([&] { return controller.inbox().directory().has_value(); }, 30000)) << controller.receiving().inboxStatus.toStdString();
    EXPECT_EQ(watched(controller), shots);
    EXPECT_EQ(controller.receiving().inboxStatus, shown(u"接收中：%1$@"_s, {u"Shots"_s}));
    EXPECT_FALSE(controller.receiving().receivingIssue);
    EXPECT_FALSE(controller.videoInbox().directory());
    EXPECT_FALSE(controller.receiving().videoReceivingIssue) << "a folder not made yet is no fault";

    writePNG(shots + u"/Screenshot 2024-05-01 at 10.00.00.png"_s);
    ASSERT_TRUE(waitUntil([&] { return controller.documents.size() == 1; }, 30000));
    EXPECT_EQ(controller.documents[0]->name(), u"Screenshot 2024-05-01 at 10.00.00.png"_s);

    // The videos folder is made: the next refresh connects it, and screenshots go on as they were.
    const qint64 generation = controller.inbox().generation();
    const QString videos = fixture.folder(u"Videos"_s);
    // Not forced: the ordinary refresh is enough to pick up a folder that was merely not made yet.
    controller.receiving().refreshVideoReceiving(false, QDateTime::currentDateTime());
    EXPECT_EQ(controller.videoInbox().directory(), url(videos));
    EXPECT_EQ(controller.inbox().generation(), generation);
    EXPECT_TRUE(controller.receiving().thumbnailSession().isReady);
    EXPECT_TRUE(fixture.dialogs.alerts.empty());
}

// The lease hides no preview on this desktop: a guard that dies is replaced
// and screenshots go on arriving meanwhile. Only a guard that cannot be
// started again is told, once.
TEST(ReceivingSources, realGuardHoldsTheThumbnailWhileScreenshotsArriveAndItsDeathIsMendedWithoutAPause) {
    ReceivingFixture fixture;
    // Replaces the script the fixture set up with the real helper, before the launch that starts
    // it.
    fixture.home.setEnvironment("TARNWICK_THUMBNAIL_GUARD", vorlaneDirectory() + u"/Helpers/TarnwickSentry"_s);
    const QString shots = fixture.folder(u"Shots"_s);
    fixture.folder(u"Videos"_s);
    // The preference starts as true. Only then does the false read below show that the guard
    // switched it off, and the true read at the end that it was put back.
    fixture.screenshotTool({{"location", shots}, {"show-thumbnail", true}});
    AppController& controller = fixture.controller();
    ASSERT_TRUE(controller.applicationDidFinishLaunching({u"Tarnwick"_s}));
    // The wait also ends when an error appears, so a guard that fails to start is reported at once
    // with its message and not as a timeout after 30 seconds.
    ASSERT_TRUE(waitUntil([&] { return controller.inbox().directory() || controller.errorMessage; }, 30000))
        << controller.errorMessage.value_or(QString()).toStdString();
    EXPECT_EQ(ThumbnailPreferenceLease::read(systemDomain), QJsonValue(false));
    ASSERT_FALSE(controller.errorMessage) << controller.errorMessage->toStdString();

    writePNG(shots + u"/Screenshot 2024-05-01 at 10.00.00.png"_s);
    // Waits for the transfer file as well as the document, since the checks below need both and
    // the document may be listed first.
    ASSERT_TRUE(waitUntil([&] {
        return controller.documents.size() == 1 && controller.transferURLs.contains(controller.documents[0]->id());
    }));
    const auto& document = controller.documents[0];
    // The document points to a file under the controller's own originals folder and not to the one
    // in Shots, so it does not depend on the user keeping the screenshot.
    EXPECT_TRUE(document->asset().url.toLocalFile().startsWith(controller.root() + u"/originals/"_s));
    EXPECT_TRUE(QFileInfo(document->asset().url.toLocalFile()).isFile());
    EXPECT_TRUE(QFileInfo(controller.transferURLs[document->id()].toLocalFile()).isFile());

    const qint64 generation = controller.inbox().generation();
    const pid_t guard = controller.receiving().thumbnailSession().processId();
    // Must be checked before the kill: a process id of 0 would send the signal to the test's own
    // process group, and -1 to every process it may signal.
    ASSERT_GT(guard, 0);
    // SIGKILL cannot be caught, so the guard gets no chance to restore the preference or to say
    // goodbye.
    ASSERT_EQ(::kill(guard, SIGKILL), 0);
    // Made while the guard is being replaced.
    writePNG(shots + u"/Screenshot 2024-05-01 at 10.00.01.png"_s);
    // Both conditions are needed. Right after the kill the session may still count as ready on
    // behalf of the dead guard, and only a different process id shows that the replacement has
    // answered.
    ASSERT_TRUE(waitUntil([&] {
        return controller.receiving().thumbnailSession().isReady && controller.receiving().thumbnailSession().processId() != guard;
    }));
    ASSERT_TRUE(waitUntil([&] { return controller.documents.size() == 2; }, 30000));
    EXPECT_EQ(controller.documents[1]->name(), u"Screenshot 2024-05-01 at 10.00.01.png"_s);
    EXPECT_EQ(controller.inbox().generation(), generation) << "the watch went on";
    EXPECT_EQ(ThumbnailPreferenceLease::read(systemDomain), QJsonValue(false)) << "the new guard holds it";
    EXPECT_FALSE(controller.errorMessage) << controller.errorMessage->toStdString();
    EXPECT_EQ(controller.receiving().inboxStatus, shown(u"接收中：%1$@"_s, {u"Shots"_s}));

    // A guard that cannot be started again: told once, where the user looks,
    // and receiving goes on.
    std::vector<QString> heard;
    QObject::connect(&controller, &AppController::userMustHear, &controller,
                     [&heard](const QString& text) { heard.push_back(text); });
    // Only the path is made up here; with false the fixture creates nothing, so the next launch of
    // the guard finds no program. The running guard is not affected until it is killed.
    fixture.home.setEnvironment("TARNWICK_THUMBNAIL_GUARD", fixture.folder(u"no-such-guard"_s, false));
    ASSERT_EQ(::kill(controller.receiving().thumbnailSession().processId(), SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] { return controller.errorMessage.has_value(); }));
    // Said as what it means: restarting is given up and the desktop's preview shows beside the cards.
    EXPECT_EQ(heard, std::vector<QString> {ReceivingSources::guardGivenUpText()});
    EXPECT_EQ(controller.errorMessage, ReceivingSources::guardGivenUpText());
    // The killed guard could not restore the value and no new one took over, so the true read here
    // has to come from the application itself.
    EXPECT_EQ(ThumbnailPreferenceLease::read(systemDomain), QJsonValue(true)) << "the application put it back";
    writePNG(shots + u"/Screenshot 2024-05-01 at 10.00.02.png"_s);
    ASSERT_TRUE(waitUntil([&] { return controller.documents.size() == 3; }, 30000));
    EXPECT_EQ(controller.inbox().generation(), generation);
    EXPECT_TRUE(fixture.dialogs.alerts.empty()) << "receiving failures raise no alert";
}

// One controller is led through a chain of tool settings. After each, the watched folder, the
// status, the issue and the failure count are compared.
TEST(ReceivingSources, systemSourceSaysWhereTheToolSavesAndCountsFailedFolders) {
    ReceivingFixture fixture;
    const QString shots = fixture.folder(u"Shots"_s);
    const QString file = fixture.folder(u"NotAFolder"_s, false);
    writeFile(file, "x");
    const QString missing = fixture.folder(u"Missing"_s, false);
    fixture.screenshotTool({{"location", shots}});
    // Opens the gate before the cases begin, so each later refresh is decided by the tool's
    // settings alone and not by a guard still to answer.
    ASSERT_TRUE(fixture.openGate());
    AppController& controller = fixture.controller();
    ASSERT_EQ(watched(controller), shots);

    for (const QString& key : {u"systemCaptureClipboard"_s, u"systemCaptureOtherTarget"_s,
                               u"systemDirectoryUnavailable"_s, u"systemCaptureClipboardNote"_s}) {
        // A text that equals its key is taken as missing from the table. Without this check the
        // comparisons below could pass with the bare key on both sides.
        EXPECT_NE(keyed(key), key) << "the string table lacks " << key.toStdString();
    }
    const QString receiving = shown(u"接收中：%1$@"_s, {u"Shots"_s});
    const QString unavailable = keyed(u"systemDirectoryUnavailable"_s);
    struct Case {
        const char* name;
        QJsonObject tool;
        std::optional<QString> watched;
        QString status;
        std::optional<QString> issue;
        int failures;
    };
    // The cases run in this order on one retry state. Clipboard and other applications are choices
    // and not failures, so the count stays as it was: 0 before the first failure, still 1 after
    // it. The missing folder raises it to 2, and a folder that connects sets it back to 0. Paths
    // in the issues are shortened with "~".
    const Case cases[] = {
        {"clipboard", {{"target", "clipboard"}, {"location", shots}}, std::nullopt, keyed(u"systemCaptureClipboard"_s),
         keyed(u"systemCaptureClipboardNote"_s), 0},
        {"another application", {{"target", "org.example.viewer"}}, std::nullopt,
         keyed(u"systemCaptureOtherTarget"_s), keyed(u"systemCaptureOtherTargetNote"_s), 0},
        // The issue says what is wrong, and where.
        {"a file", {{"location", file}}, std::nullopt, unavailable, shown(u"不是文件夹：%1$@"_s, {u"~/NotAFolder"_s}), 1},
        {"application again: counters untouched", {{"target", "org.example.viewer"}}, std::nullopt,
         keyed(u"systemCaptureOtherTarget"_s), keyed(u"systemCaptureOtherTargetNote"_s), 1},
        {"a missing folder", {{"location", missing}}, std::nullopt, unavailable,
         shown(u"文件夹不存在：%1$@"_s, {u"~/Missing"_s}), 2},
        {"the folder again", {{"location", shots}}, shots, receiving, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixture.screenshotTool(c.tool);
        const QDateTime now = QDateTime::currentDateTime();
        // Forced, because after a failed case the next retry lies seconds ahead and an unforced
        // refresh at this moment would be put off.
        controller.receiving().refreshSystemReceiving(true, now);
        EXPECT_EQ(watched(controller), c.watched);
        EXPECT_EQ(controller.receiving().inboxStatus, c.status);
        EXPECT_EQ(controller.receiving().receivingIssue, c.issue);
        EXPECT_EQ(controller.receiving().systemRetry.failureCount, c.failures);
        // Checked only in rounds that failed themselves. The application case also carries a count
        // of 1, but its planned retry was set by the round before, from an earlier time.
        if (c.failures > 0 && c.status == unavailable) {
            EXPECT_EQ(controller.receiving().systemRetry.nextRetry, now.addSecs(ReceivingRetry::delaySeconds(c.failures)));
        }
    }
    EXPECT_FALSE(controller.receiving().systemRetry.outageStarted);
    EXPECT_TRUE(fixture.dialogs.alerts.empty());
}

TEST(ReceivingSources, vanishedSystemFolderIsRetriedWithBackOffAndDeliversWhatCameMeanwhile) {
    ReceivingFixture fixture;
    // Only the path is taken; the folder is missing at first and appears later by a rename.
    const QString shots = fixture.folder(u"Shots"_s, false);
    const QString elsewhere = fixture.folder(u"Elsewhere"_s);
    writePNG(elsewhere + u"/Screenshot 2024-05-01 at 09.00.00.png"_s);
    // Made clearly before the outage, beyond what the coarse file clock blurs.
    const auto made = FileIdentity::status(elsewhere + u"/Screenshot 2024-05-01 at 09.00.00.png"_s).created;
    // The test needs a file system that records when a file was created, since that time decides
    // below which screenshots belong to the outage.
    ASSERT_TRUE(made);
    ASSERT_TRUE(waitUntil([&] {
        return JsonCodec::secondsSinceReferenceDate(QDateTime::currentDateTime()) >
               made->secondsSinceReferenceDate() + 2 * ScreenshotInbox::fileTimeTolerance;
    }));
    fixture.screenshotTool({{"location", shots}});
    AppController& controller = fixture.controller();
    QStringList offered;
    // Has to be in place before openGate(), which may already connect the inbox.
    listOffers(controller, offered);
    ASSERT_TRUE(fixture.openGate());
    // Opening the gate already tried the system folder once and failed, so the first failure is
    // counted before the loop starts.
    ASSERT_EQ(controller.receiving().systemRetry.failureCount, 1);
    ASSERT_TRUE(controller.receiving().systemRetry.outageStarted);
    const QDateTime outage = *controller.receiving().systemRetry.outageStarted;
    EXPECT_EQ(controller.receiving().systemRetry.lastCheck, outage) << "without an earlier check the outage starts now";

    // The first wait comes from that failure; the loop adds seven more, for failures 2 to 8.
    std::vector<qint64> waits {controller.receiving().systemRetry.lastCheck->secsTo(*controller.receiving().systemRetry.nextRetry)};
    QDateTime planned = *controller.receiving().systemRetry.nextRetry;
    for (int failures = 2; failures <= 8; ++failures) {
        // One millisecond early nothing may be tried; at the planned time exactly one more failure
        // is counted. The refreshes get planned times and not the real clock, so at the end
        // planned lies 5+10+20+40+80+160+300+300 = 915 seconds after the outage began.
        controller.receiving().refreshSystemReceiving(false, planned.addMSecs(-1));
        ASSERT_EQ(controller.receiving().systemRetry.failureCount, failures - 1) << "tried before it was due";
        controller.receiving().refreshSystemReceiving(false, planned);
        ASSERT_EQ(controller.receiving().systemRetry.failureCount, failures);
        waits.push_back(planned.secsTo(*controller.receiving().systemRetry.nextRetry));
        planned = *controller.receiving().systemRetry.nextRetry;
    }
    EXPECT_EQ(waits, (std::vector<qint64> {5, 10, 20, 40, 80, 160, 300, 300}));
    EXPECT_EQ(controller.receiving().systemRetry.outageStarted, outage);
    EXPECT_EQ(controller.receiving().inboxStatus, keyed(u"systemDirectoryUnavailable"_s));

    // The folder comes back holding one screenshot from before the outage and one made during it.
    writePNG(elsewhere + u"/Screenshot 2024-05-01 at 09.30.00.png"_s);
    // Renaming the whole folder puts both files in place in one step and leaves their creation
    // times as they were, so the first scan sees the old and the new screenshot together.
    ASSERT_TRUE(QDir().rename(elsewhere, shots));
    controller.receiving().refreshSystemReceiving(false, planned);
    ASSERT_EQ(watched(controller), shots);
    // In field order: last check, next retry, failure count, start of the outage. Only the time of
    // the check remains after a connection.
    EXPECT_EQ(controller.receiving().systemRetry, (ReceivingRetry {planned, std::nullopt, 0, std::nullopt}));
    EXPECT_EQ(controller.receiving().inboxStatus, shown(u"接收中：%1$@"_s, {u"Shots"_s}));
    EXPECT_FALSE(controller.receiving().receivingIssue);
    ASSERT_TRUE(waitUntil([&] { return !offered.isEmpty(); }));
    // A later screenshot is offered after anything the first scan found.
    writePNG(shots + u"/Screenshot 2024-05-01 at 09.45.00.png"_s);
    ASSERT_TRUE(waitUntil([&] { return offered.size() >= 2; }));
    // The 09.00.00 screenshot is missing because its file was created before the outage. The times
    // in the names do not decide this: 09.30.00 names a day in 2024, long before the outage, and
    // is still offered because its file was made during it.
    EXPECT_EQ(offered, (QStringList {u"Screenshot 2024-05-01 at 09.30.00.png"_s,
                                     u"Screenshot 2024-05-01 at 09.45.00.png"_s}));
}

// Follows the time from which a newly connected folder is read: back to the last check when the
// tool changes folders, but not into the past when the refresh is forced.
TEST(ReceivingSources, aNewFolderTakesWhatCameSinceTheLastCheckAndAForcedRefreshNothingOld) {
    ReceivingFixture fixture;
    const QString first = fixture.folder(u"First"_s);
    const QString second = fixture.folder(u"Second"_s);
    fixture.screenshotTool({{"location", first}});
    AppController& controller = fixture.controller();
    QStringList offered;
    listOffers(controller, offered);
    ASSERT_TRUE(fixture.openGate());
    ASSERT_EQ(watched(controller), first);

    // The clock's last look was a minute ago; since then a screenshot went
    // into the folder the tool now saves to.
    const QDateTime check = QDateTime::currentDateTime().addSecs(-60);
    // This refresh changes no folder. It only records a last check one minute in the past, so the
    // file written next counts as newer than it.
    controller.receiving().refreshSystemReceiving(false, check);
    writePNG(second + u"/Screenshot 2024-05-01 at 09.00.20.png"_s);
    fixture.screenshotTool({{"location", second}});
    // Switches to Second. Its screenshot was written before the folder was watched, yet after the
    // last check, so the first scan has to offer it.
    controller.receiving().refreshSystemReceiving(false, check.addSecs(10));
    ASSERT_EQ(watched(controller), second);
    ASSERT_TRUE(waitUntil([&] { return !offered.isEmpty(); }));

    // A forced refresh starts over without offering again what is there.
    controller.receiving().refreshSystemReceiving(true, check.addSecs(30));
    ASSERT_EQ(watched(controller), second);
    writePNG(second + u"/Screenshot 2024-05-01 at 09.01.00.png"_s);
    ASSERT_TRUE(waitUntil([&] { return offered.size() >= 2; }));
    // The first name stands here once. Had the forced refresh read the folder from the older check
    // again, it would appear a second time before the later one.
    EXPECT_EQ(offered, (QStringList {u"Screenshot 2024-05-01 at 09.00.20.png"_s,
                                     u"Screenshot 2024-05-01 at 09.01.00.png"_s}));
}

// The override folder's own rule: a failed one is not retried until a
// refresh is forced (activation, the settings window).
TEST(ReceivingSources, overrideRecordingsFolderThatFailedWaitsUntilForced) {
    ReceivingFixture fixture;
    // Something stands at the folder's place that cannot be watched.
    const QString recordings = fixture.folder(u"Recordings"_s, false);
    // A plain file stands where the folder should be, so the path exists and the issue has to say
    // that it is not a folder.
    writeFile(recordings, "not a folder");
    fixture.home.setEnvironment("TARNWICK_VIDEO_WATCH_DIR", recordings);
    AppController& controller = fixture.controller();
    const QDateTime now = QDateTime::currentDateTime();
    controller.receiving().refreshVideoReceiving(true, now);
    EXPECT_EQ(controller.receiving().videoInboxStatus, shown(u"系统录屏接收未启动"_s));
    ASSERT_TRUE(controller.receiving().videoReceivingIssue);
    EXPECT_FALSE(controller.receiving().videoReceivingIssue->isEmpty());
    EXPECT_EQ(controller.receiving().videoRetry.failureCount, 0) << "the override has no back-off";
    // Without recordings no guard runs and screenshots wait.
    EXPECT_FALSE(controller.receiving().thumbnailSession().processRunning());
    // What is wrong, and where.
    EXPECT_EQ(controller.receiving().videoReceivingIssue, shown(u"不是文件夹：%1$@"_s, {u"~/Recordings"_s}));
    // An override folder that fails holds up screenshots too. Both lines say so: the status names
    // the folder waited for, and the issue repeats the reason given for the recordings.
    EXPECT_EQ(controller.receiving().inboxStatus, shown(u"等待录屏文件夹：%1$@"_s, {u"~/Recordings"_s}));
    EXPECT_EQ(controller.receiving().receivingIssue,
              shown(u"录屏文件夹可用之前，Vorlane 暂停接收截图（%1$@）。"_s, {*controller.receiving().videoReceivingIssue}));

    ASSERT_TRUE(QFile::remove(recordings));
    QDir().mkpath(recordings);
    // Fifteen refreshes from second 1 to second 841. That is well past the longest back-off of 300
    // seconds, so any retry driven by the clock would have shown by now, the more so as the folder
    // is usable again.
    for (int second = 1; second <= 900; second += 60) {
        controller.receiving().refreshVideoReceiving(false, now.addSecs(second));
    }
    EXPECT_FALSE(controller.videoInbox().directory()) << "retried by the clock";
    EXPECT_EQ(controller.receiving().videoInboxStatus, shown(u"系统录屏接收未启动"_s));

    controller.receiving().refreshVideoReceiving(true, now.addSecs(901));
    EXPECT_EQ(controller.videoInbox().directory(), url(recordings));
    EXPECT_EQ(controller.receiving().videoInboxStatus, shown(u"录屏接收中：%1$@"_s, {u"Recordings"_s}));
    EXPECT_FALSE(controller.receiving().videoReceivingIssue);
    EXPECT_EQ(controller.receiving().videoSystemDestination, SystemScreenshotDestination::inFolder(url(recordings)));
    EXPECT_TRUE(controller.receiving().thumbnailSession().processRunning());
    // Read straight after the refresh, before the event loop can deliver the guard's answer: the
    // process runs but the gate is still closed. The wait below then sees it open.
    EXPECT_EQ(controller.receiving().inboxStatus, shown(takingOver));
    EXPECT_TRUE(waitUntil([&] { return controller.receiving().imageReceivingLeaseSatisfied(); }));
}

// Three ways for the guard to fail, with one outcome: receiving is paused with an error, the clock
// does not lift the pause, and connecting the recordings again does.
TEST(ReceivingSources, guardThatFailsPausesScreenshotsUntilRecordingsConnectAgain) {
    struct Case {
        const char* name;
        QByteArray script;  // empty: no guard at all
        QStringList errors;  // the error message starts with one of these
    };
    // The case that exits at once allows two messages, since the exit may be noticed as an end of
    // the guard or as a missing confirmation, depending on which arrives first.
    const Case cases[] = {
        {"missing", {}, {prefixOf(u"无法临时关闭系统缩略图：%1$@"_s)}},
        {"exits at once", "echo gone >&2\nexit 3", {shown(guardEnded), shown(guardUnconfirmed)}},
        {"answers garbage", "printf 'nope\\n'\nexec cat > /dev/null", {shown(guardUnconfirmed)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReceivingFixture fixture;
        if (c.script.isEmpty()) {
            // No script is written for this case; the path leads nowhere, so the guard cannot be
            // started at all.
            fixture.home.setEnvironment("TARNWICK_THUMBNAIL_GUARD", fixture.folder(u"no-such-guard"_s, false));
        } else {
            fixture.useGuard(c.script);
        }
        fixture.screenshotTool({{"location", fixture.folder(u"Shots"_s)}});
        AppController& controller = fixture.controller();
        // As the launch connects it.
        controller.receiving().thumbnailSession().onError = [&controller](const QString& text) {
            controller.receiving().handleThumbnailFailure(text);
        };
        fixture.home.setEnvironment("TARNWICK_VIDEO_WATCH_DIR", fixture.folder(u"Recordings"_s));
        controller.receiving().refreshVideoReceiving(true, QDateTime::currentDateTime());
        ASSERT_TRUE(waitUntil([&] { return controller.errorMessage.has_value(); }));
        const QString error = *controller.errorMessage;
        // Compared by their beginning only, because the message for a missing guard ends with a
        // cause that is not fixed here.
        EXPECT_TRUE(std::any_of(c.errors.begin(), c.errors.end(),
                                [&](const QString& start) { return error.startsWith(start); }))
            << error.toStdString();
        EXPECT_EQ(controller.receiving().inboxStatus, shown(guardPaused));
        EXPECT_EQ(controller.receiving().receivingIssue, shown(guardPausedIssue));
        EXPECT_FALSE(controller.inbox().directory());
        EXPECT_FALSE(controller.receiving().imageReceivingLeaseSatisfied());

        // The clock leaves it paused.
        for (int second = 1; second <= 3; ++second) {
            const QDateTime later = QDateTime::currentDateTime().addSecs(second);
            // Unforced refreshes at later times, for both sources. Neither may start the guard
            // again, which would otherwise fail and report anew with each tick.
            controller.receiving().refreshVideoReceiving(false, later);
            controller.receiving().refreshSystemReceiving(false, later);
        }
        EXPECT_FALSE(controller.receiving().thumbnailSession().processRunning());
        EXPECT_EQ(controller.receiving().inboxStatus, shown(guardPaused));

        // Connecting the recordings again starts a new guard.
        fixture.useGuard("printf 'ready\\n'\nexec cat > /dev/null");
        // Forced, with a working guard now set. The same call that failed above starts it, and its
        // answer lets the screenshots folder connect without a further refresh from the test.
        controller.receiving().refreshVideoReceiving(true, QDateTime::currentDateTime());
        ASSERT_TRUE(waitUntil([&] { return controller.inbox().directory().has_value(); }));
        EXPECT_EQ(controller.receiving().inboxStatus, shown(u"接收中：%1$@"_s, {u"Shots"_s}));
        EXPECT_FALSE(controller.receiving().receivingIssue);
    }
}

// Nothing can be recorded into a folder that is gone: recordings pause,
// screenshots go on behind the same guard.
TEST(ReceivingSources, recordingsFolderGoingAwayPausesRecordingsButNotScreenshots) {
    ReceivingFixture fixture(true);
    // The variable makes an isolated run use the guard as a normal one does, so the test can check
    // that this guard outlives the loss of the recordings folder.
    fixture.home.setEnvironment("TARNWICK_ENABLE_THUMBNAIL_LEASE", u"1"_s);
    const QString recordings = fixture.folder(u"Recordings"_s);
    fixture.home.setEnvironment("TARNWICK_VIDEO_WATCH_DIR", recordings);
    AppController& controller = fixture.controller();
    ASSERT_TRUE(controller.applicationDidFinishLaunching({u"Tarnwick"_s}));
    ASSERT_TRUE(waitUntil([&] { return controller.inbox().directory().has_value(); }));
    // An isolated run takes its screenshots from a folder inside its own data and not from the
    // tool's location.
    EXPECT_EQ(watched(controller), controller.root() + u"/incoming"_s);
    const pid_t guard = controller.receiving().thumbnailSession().processId();
    ASSERT_GT(guard, 0);
    const qint64 generation = controller.inbox().generation();

    ASSERT_TRUE(QDir(recordings).removeRecursively());
    // No refresh is called: the recordings inbox has to notice by itself that its folder is gone.
    ASSERT_TRUE(waitUntil([&] { return !controller.videoInbox().directory(); }));
    EXPECT_EQ(controller.receiving().videoInboxStatus, shown(u"系统录屏接收已暂停"_s));
    ASSERT_TRUE(controller.errorMessage);
    EXPECT_EQ(controller.receiving().videoReceivingIssue, controller.errorMessage);
    EXPECT_EQ(controller.receiving().videoRetry.failureCount, 1);
    EXPECT_TRUE(controller.receiving().videoRetry.outageStarted);
    EXPECT_TRUE(controller.receiving().thumbnailSession().processRunning());
    // The same process id shows the guard was kept, not ended and replaced in between. The
    // generation below shows the same for the screenshots.
    EXPECT_EQ(controller.receiving().thumbnailSession().processId(), guard);
    EXPECT_EQ(controller.inbox().generation(), generation);
    EXPECT_EQ(controller.receiving().inboxStatus, shown(u"接收中：%1$@"_s, {u"incoming"_s}));
    EXPECT_FALSE(controller.receiving().receivingIssue);
    writePNG(controller.root() + u"/incoming/shot.png"_s);
    ASSERT_TRUE(waitUntil([&] { return controller.documents.size() == 1; }, 30000));

    // Coming to the front forces the refresh: the recordings are watched again.
    QDir().mkpath(recordings);
    // The failure above has set a wait, so an unforced refresh could come too early. Becoming
    // active forces it and connects the folder at once.
    controller.applicationDidBecomeActive();
    ASSERT_TRUE(waitUntil([&] { return controller.videoInbox().directory().has_value(); }));
    EXPECT_EQ(controller.videoInbox().directory(), url(recordings));
    EXPECT_EQ(controller.inbox().generation(), generation);
    EXPECT_EQ(controller.receiving().thumbnailSession().processId(), guard);
}

// Walks through which stored bookmark grants access to a folder: that of the system folder, that
// of the user's own folder, or neither.
TEST(ReceivingSources, systemFolderAccessComesFromAStoredBookmarkOfThatFolder) {
    ReceivingFixture fixture;
    const QString shots = fixture.folder(u"Shots"_s);
    const QString other = fixture.folder(u"Other"_s);
    AppController& controller = fixture.controller();
    // A second store on the controller's own domain; what is written here is what the controller
    // finds when it looks up a bookmark.
    PreferenceStore defaults(controller.defaults().domain());
    const QString systemKey = QLatin1String(ReceivingSettings::systemScreenshotBookmarkKey);
    const QString userKey = QLatin1String(ReceivingSettings::screenshotBookmarkKey);

    EXPECT_FALSE(controller.receiving().systemDirectoryAccess(url(shots))) << "no bookmark stored";
    // The system folder's own bookmark names another folder: the user's is tried next.
    defaults.setData(systemKey, *Bookmark::make(other));
    defaults.setData(userKey, *Bookmark::make(shots));
    // Each folder is granted by the bookmark that names it: Shots by the user's, Other by the
    // system one. A bookmark for a different folder does not end the search.
    EXPECT_EQ(controller.receiving().systemDirectoryAccess(url(shots)), url(shots));
    EXPECT_EQ(controller.receiving().systemDirectoryAccess(url(other)), url(other));
    ASSERT_TRUE(QFile::link(shots, fixture.folder(u"ShotsLink"_s, false)));
    // The link is granted because it leads to Shots, and the answer is the bookmarked folder
    // itself, not the link that was asked for.
    EXPECT_EQ(controller.receiving().systemDirectoryAccess(url(fixture.folder(u"ShotsLink"_s, false))), url(shots))
        << "compared with links resolved";
    // Third exists but no bookmark names it. Being there is not enough.
    EXPECT_FALSE(controller.receiving().systemDirectoryAccess(url(fixture.folder(u"Third"_s))));

    // Another folder now stands at the path: still granted, and the bookmark renewed.
    ASSERT_TRUE(QDir(shots).removeRecursively());
    QDir().mkpath(shots);
    // Confirms the state the next step needs: the bookmark still finds the path but no longer the
    // folder it was made from.
    ASSERT_TRUE(Bookmark::resolve(*defaults.dataValue(userKey))->stale);
    EXPECT_EQ(controller.receiving().systemDirectoryAccess(url(shots)), url(shots));
    // The renewed bookmark was stored under the same key and now resolves to the new folder
    // without being stale.
    EXPECT_EQ(Bookmark::resolve(*defaults.dataValue(userKey)), (Bookmark::Resolution {shots, false}));
}

TEST(CustomReceiving, reconnectsTheUsersFolderFromItsBookmarkFollowingARename) {
    ReceivingFixture fixture(true);
    const QString mine = fixture.folder(u"Mine"_s);
    const QString renamed = fixture.folder(u"Renamed"_s, false);
    {
        // The preferences are written before the first call of controller(), because the
        // controller takes its receiving mode when it is built, as the check below shows.
        PreferenceStore defaults {QString(PreferenceStore::isolatedSuite)};
        defaults.setData(QLatin1String(ReceivingSettings::screenshotBookmarkKey), *Bookmark::make(mine));
        defaults.setValue(QLatin1String(ReceivingSettings::acceptAllImagesKey), true);
        defaults.setValue(u"receivingMode"_s, u"custom"_s);
    }
    AppController& controller = fixture.controller();
    ASSERT_EQ(controller.receiving().receivingMode, ReceivingMode::custom);
    // The new name is in the same parent folder, where the bookmark can still find it. The next
    // test moves a folder out of its parent, and there it cannot.
    ASSERT_TRUE(QDir().rename(mine, renamed));

    const QDateTime now = QDateTime::currentDateTime();
    controller.receiving().restoreCustomReceiving(now);
    EXPECT_EQ(watched(controller), renamed);
    // Taken from the stored preference set above, so a reconnected folder keeps the user's choice
    // and does not fall back to a default.
    EXPECT_TRUE(controller.inbox().acceptAllImages());
    EXPECT_EQ(controller.receiving().inboxStatus, shown(u"接收中：%1$@"_s, {u"Renamed"_s}));
    EXPECT_FALSE(controller.receiving().receivingIssue);
    EXPECT_EQ(controller.receiving().customRetry, (ReceivingRetry {now, std::nullopt, 0, std::nullopt}));
    const auto stored = controller.defaults().dataValue(QLatin1String(ReceivingSettings::screenshotBookmarkKey));
    EXPECT_EQ(Bookmark::resolve(*stored), (Bookmark::Resolution {renamed, false})) << "the bookmark was renewed";

    // The watcher reports the folder gone: the outage starts there, and the
    // clock's check reconnects from it.
    const QDateTime gone = now.addSecs(10);
    // The test plays the watcher's part: it stops the inbox and then reports the error with a time
    // of its own, so the start of the outage can be compared exactly.
    controller.inbox().stop();
    controller.receiving().handleImageReceivingError(u"folder gone"_s, gone);
    EXPECT_EQ(controller.receiving().inboxStatus, u"folder gone"_s);
    EXPECT_EQ(controller.receiving().receivingIssue, u"folder gone"_s);
    EXPECT_EQ(controller.receiving().customRetry.outageStarted, gone);
    // An unforced check one second later already reconnects. Losing a watched folder starts no
    // 5-second wait; such a wait follows only an attempt that failed.
    controller.receiving().refreshSystemReceiving(false, gone.addSecs(1));
    EXPECT_EQ(watched(controller), renamed);
    EXPECT_FALSE(controller.receiving().customRetry.outageStarted);
}

TEST(CustomReceiving, aFolderThatConnectsAfterFailuresClearsTheirCountRetryAndOutage) {
    ReceivingFixture fixture(true);
    const QString mine = fixture.folder(u"Mine"_s);
    // Moved out of its parent, the folder cannot be found from its bookmark.
    const QString away = fixture.folder(u"Away"_s) + u"/Mine"_s;
    {
        PreferenceStore defaults {QString(PreferenceStore::isolatedSuite)};
        defaults.setData(QLatin1String(ReceivingSettings::screenshotBookmarkKey), *Bookmark::make(mine));
        defaults.setValue(u"receivingMode"_s, u"custom"_s);
    }
    AppController& controller = fixture.controller();
    ASSERT_TRUE(QDir().rename(mine, away));

    const QDateTime now = QDateTime::currentDateTime();
    controller.receiving().restoreCustomReceiving(now);
    // The first attempt failed at now and set the retry to now + 5. This refresh comes exactly
    // then, so it is allowed and makes the second failure.
    controller.receiving().refreshSystemReceiving(false, now.addSecs(5));
    ASSERT_EQ(controller.receiving().customRetry.failureCount, 2);
    ASSERT_TRUE(controller.receiving().customRetry.nextRetry);
    ASSERT_TRUE(controller.receiving().customRetry.outageStarted);
    ASSERT_FALSE(watched(controller));

    ASSERT_TRUE(QDir().rename(away, mine));
    // The second failure came at now + 5 with a wait of 10, so the retry is planned for now + 15.
    // The folder is back at its old place by then.
    const QDateTime back = *controller.receiving().customRetry.nextRetry;
    controller.receiving().refreshSystemReceiving(false, back);
    EXPECT_EQ(watched(controller), mine);
    // All of the failure state is gone, and the last check is the moment of the successful retry.
    EXPECT_EQ(controller.receiving().customRetry, (ReceivingRetry {back, std::nullopt, 0, std::nullopt}));
    EXPECT_FALSE(controller.receiving().receivingIssue);
}

// Three bookmarks that lead nowhere, each with the same result: the user is asked through the
// status line to choose the folder again, and retries back off.
TEST(CustomReceiving, folderThatCannotBeReachedAsksToChooseItAgainAndBacksOff) {
    struct Case {
        const char* name;
        // Built by a function that gets the fixture, because a bookmark of a deleted folder needs
        // a folder that existed in this test's home first.
        std::function<std::optional<QByteArray>(ReceivingFixture&)> bookmark;
    };
    const Case cases[] = {
        {"no bookmark", [](ReceivingFixture&) { return std::nullopt; }},
        {"not a bookmark", [](ReceivingFixture&) { return std::optional(QByteArray("not a bookmark")); }},
        {"folder deleted",
         [](ReceivingFixture& fixture) {
             const QString gone = fixture.folder(u"Gone"_s);
             const auto bookmark = Bookmark::make(gone);
             QDir(gone).removeRecursively();
             return bookmark;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReceivingFixture fixture(true);
        // The fixture has to come first: it sets up the test home in which this store then keeps
        // its file.
        PreferenceStore defaults {QString(PreferenceStore::isolatedSuite)};
        defaults.setValue(u"receivingMode"_s, u"custom"_s);
        if (const auto bookmark = c.bookmark(fixture)) {
            defaults.setData(QLatin1String(ReceivingSettings::screenshotBookmarkKey), *bookmark);
        }
        AppController& controller = fixture.controller();
        // Another folder is being watched before the restore. Without it, the check below that no
        // folder is watched would pass even if the failed restore left an old watch running.
        controller.inbox().start(url(fixture.folder(u"Before"_s)), false);

        const QDateTime now = QDateTime::currentDateTime();
        controller.receiving().restoreCustomReceiving(now);
        const QString needed = keyed(u"directoryAuthorizationNeeded"_s);
        EXPECT_NE(needed, u"directoryAuthorizationNeeded"_s);
        EXPECT_EQ(controller.receiving().inboxStatus, needed);
        EXPECT_EQ(controller.receiving().receivingIssue, needed);
        EXPECT_FALSE(controller.inbox().directory());
        EXPECT_FALSE(controller.receiving().directoryAccess);
        EXPECT_EQ(controller.receiving().customRetry.failureCount, 1);
        EXPECT_EQ(controller.receiving().customRetry.nextRetry, now.addSecs(5));
        EXPECT_EQ(controller.receiving().customRetry.outageStarted, now);

        controller.receiving().refreshSystemReceiving(false, now.addSecs(4));
        EXPECT_EQ(controller.receiving().customRetry.failureCount, 1) << "tried before it was due";
        controller.receiving().refreshSystemReceiving(false, now.addSecs(5));
        EXPECT_EQ(controller.receiving().customRetry.failureCount, 2);
        // Second failure at now + 5, second wait 10 seconds: now + 15.
        EXPECT_EQ(controller.receiving().customRetry.nextRetry, now.addSecs(15));
        EXPECT_TRUE(fixture.dialogs.folderPanels.empty()) << "no picker from the clock";
    }
}

// Page captures and recordings that bring no card are listed beside the
// screenshots, each with its reason, behind the one warning with its count.
TEST(ReceivingSources, skippedPageCapturesAndRecordingsAreListedWithTheirReasons) {
    ReceivingFixture fixture(true);
    const QString recordings = fixture.folder(u"Recordings"_s);
    fixture.home.setEnvironment("TARNWICK_VIDEO_WATCH_DIR", recordings);
    const QString exchange = fixture.home.path() + u"/app-data/web-incoming"_s;
    // The page captures' folder is made and filled before the launch, so its file is one left over
    // from an earlier run and not a new arrival.
    ASSERT_TRUE(QDir().mkpath(exchange));
    // Left by the last run, and no image.
    writeFile(exchange + u"/web-capture-left.png"_s, "not an image");
    AppController& controller = fixture.controller();
    ASSERT_TRUE(controller.applicationDidFinishLaunching({u"Tarnwick"_s}));
    // The links and the badly named file are added only after both folders are watched, so they
    // come in as arrivals, unlike the leftover.
    ASSERT_TRUE(waitUntil([&] { return controller.webInbox().directory() && controller.videoInbox().directory(); }));

    const QString target = fixture.home.path() + u"/elsewhere.png"_s;
    writePNG(target);
    const auto link = [&](const QString& path) {
        // An ASSERT inside a lambda leaves only the lambda, not the test, and needs it to return
        // nothing. A link that was not made would still mark the test as failed.
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
    };
    link(exchange + u"/web-capture-linked.png"_s);
    link(recordings + u"/Screencast from 2024-05-01 10-00-00.webm"_s);
    // The byte E9 is not valid UTF-8 before a dot. The name is kept as raw bytes because a QString
    // could not carry it unchanged, and the file is made with open() for the same reason.
    const QByteArray latin1 = QFile::encodeName(exchange) + "/web-capture-caf\xe9.png";
    const int descriptor = ::open(latin1.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(descriptor, 0);
    ::close(descriptor);

    const QString linkReason = shown(u"这是一个链接，不是图片文件本身"_s);
    // Written in sorted order, by name and then reason, to match the sorted list below: the
    // capital S comes before w, then caf, left, linked. The undecodable byte shows as the
    // replacement character U+FFFD.
    const std::vector<std::pair<QString, QString>> expected {
        {u"Screencast from 2024-05-01 10-00-00.webm"_s, shown(u"这是一个链接，不是录屏文件本身"_s)},
        {u"web-capture-caf\uFFFD.png"_s, shown(u"文件名不是有效的 UTF-8，无法按名称打开"_s)},
        {u"web-capture-left.png"_s, ImageFailure::invalid().errorDescription()},
        {u"web-capture-linked.png"_s, linkReason},
    };
    std::vector<std::pair<QString, QString>> listed;
    ASSERT_TRUE(waitUntil(
        [&] {
            // The list is built anew at each poll, otherwise entries from earlier polls would add
            // up and end the wait too soon.
            listed.clear();
            for (const auto& skipped : controller.receiving().skippedCaptures) {
                listed.emplace_back(skipped.name, skipped.reason);
            }
            std::sort(listed.begin(), listed.end());
            // At least as many, not exactly as many: an extra entry ends the wait too and then
            // fails the comparison with a readable difference, where an exact count would run into
            // the timeout.
            return listed.size() >= expected.size();
        },
        30000))
        << [&] {
               QStringList lines;
               for (const auto& [name, reason] : listed) {
                   lines.append(name + u": "_s + reason);
               }
               return lines.join(u"; "_s).toStdString();
           }();
    EXPECT_EQ(listed, expected);
    // The leftover stays where it was.
    EXPECT_TRUE(QFileInfo::exists(exchange + u"/web-capture-left.png"_s));

    // One warning covers all four captures and empties the list, so the same captures are not
    // reported again the next time.
    controller.receiving().showSkippedCaptures();
    ASSERT_EQ(fixture.dialogs.alerts.size(), 1u);
    EXPECT_EQ(fixture.dialogs.alerts[0].message, shown(u"%1$@ 个截图或录屏未能接收"_s, {u"4"_s}));
    EXPECT_TRUE(controller.receiving().skippedCaptures.empty());
    // A name that does not decode cannot be removed through the folder's own clean-up.
    ::unlink(latin1.constData());
}

// A screenshot made at any moment of start-up, before the folder is watched
// (the guard and the recordings folder come first), is received all the same.
TEST(ReceivingSources, aScreenshotMadeAtAnyMomentOfStartUpIsReceived) {
    std::vector<std::optional<StartupStep>> moments;
    // Steps through the start-up steps by number, so it relies on their values being consecutive
    // and on these two being the first and the last. A step added outside this range would not be
    // tried.
    for (int step = int(StartupStep::applyAppearance); step <= int(StartupStep::cleanOldTransfers); ++step) {
        moments.emplace_back(StartupStep(step));
    }
    // And while the guard has yet to answer.
    moments.emplace_back(std::nullopt);
    for (const std::optional<StartupStep>& moment : moments) {
        SCOPED_TRACE(moment ? int(*moment) : -1);
        ReceivingFixture fixture;
        const QString shots = fixture.folder(u"Shots"_s);
        const QString go = fixture.home.path() + u"/go"_s;
        // The guard answers only once the file "go" exists. The screenshots folder cannot be
        // watched before that answer, so the test decides how long the time before the watch
        // lasts.
        fixture.useGuard(("while [ ! -e '" + go.toUtf8() + "' ]; do sleep 0.01; done\nprintf 'ready\\n'\nexec cat > /dev/null"));
        fixture.screenshotTool({{"location", shots}});
        fixture.home.setEnvironment("TARNWICK_VIDEO_WATCH_DIR", fixture.folder(u"Recordings"_s));
        AppController& controller = fixture.controller();
        const QString name = u"Screenshot 2024-05-01 at 10.00.00.png"_s;
        controller.onStartupStep = [&](StartupStep step) {
            // Writes the screenshot from inside the launch, at the one step this round is about.
            // In the round without a step nothing happens here.
            if (moment && step == *moment) {
                writePNG(shots + u'/' + name);
            }
        };
        ASSERT_TRUE(controller.applicationDidFinishLaunching({u"Tarnwick"_s}));
        if (!moment) {
            // The launch has returned, but the guard is still held back, so this screenshot falls
            // into the time when only its answer is missing.
            writePNG(shots + u'/' + name);
        }
        // Releases the guard after the screenshot exists in every round, so the file is always
        // older than the watch and must be found by looking back.
        writeFile(go, "");
        ASSERT_TRUE(waitUntil([&] { return controller.documents.size() == 1; }, 30000));
        EXPECT_EQ(controller.documents[0]->name(), name);
    }
}

// Where the tool saves is followed as it changes, not by a clock: the program
// needs no tick to move its watch.
TEST(ReceivingSources, aNewSaveLocationIsFollowedOnItsNoticeWithoutTheClock) {
    ReceivingFixture fixture;
    const QString first = fixture.folder(u"First"_s);
    const QString second = fixture.folder(u"Second"_s);
    fixture.useGuard("printf 'ready\\n'\nexec cat > /dev/null");
    fixture.screenshotTool({{"location", first}});
    fixture.home.setEnvironment("TARNWICK_VIDEO_WATCH_DIR", fixture.folder(u"Recordings"_s));
    AppController& controller = fixture.controller();
    ASSERT_TRUE(controller.applicationDidFinishLaunching({u"Tarnwick"_s}));
    ASSERT_TRUE(waitUntil([&] { return watched(controller) == first; }));
    // With the timer stopped, nothing but the change notice can move the watch in the next step.
    ASSERT_FALSE(controller.clockTimer()->isActive()) << "at rest the clock sleeps";

    fixture.screenshotTool({{"location", second}});
    // The fixture removes the old keys before it sets the new location, so for a moment the tool
    // has none and the watch may pass through another folder. The wait looks only for the final
    // one.
    ASSERT_TRUE(waitUntil([&] { return watched(controller) == second; }));
    writePNG(second + u"/Screenshot 2024-05-01 at 10.00.00.png"_s);
    // A document from Second shows that the new watch really delivers, not just that the folder it
    // names has changed.
    ASSERT_TRUE(waitUntil([&] { return controller.documents.size() == 1; }, 30000));
}

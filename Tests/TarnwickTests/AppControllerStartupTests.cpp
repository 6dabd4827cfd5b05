/*
 * Starts the controller in a private home and checks what it makes of the files, settings and
 * variables found there. A test first prepares the disk and the environment, then launches and
 * looks at folders, inboxes, documents and alerts. That order matters because settings and
 * leftovers are read on the way up. Imports, the recovery list and cleaning finish after the
 * launch call has returned, so their results are waited for. Two tests build their controller by
 * hand because they need a normal home or a port of their own.
 */
#include "AppTestSupport.h"

#include "App/StartupStep.h"
#include "Capture/ScreenshotInbox.h"
#include "Document/ImageDocument.h"
#include "Files/RecoveryRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

bool exists(const QString& path) {
    return QFileInfo::exists(path);
}

}  // namespace

TEST(AppControllerStartup, runsItsStepsInOrder) {
    IsolatedApp app;
    std::vector<StartupStep> steps;
    // The callback has to be in place before launching, or the first steps would go unrecorded.
    app.controller().onStartupStep = [&](StartupStep step) { steps.push_back(step); };
    ASSERT_TRUE(app.controller().applicationDidFinishLaunching({u"Tarnwick"_s}));
    // The full list is compared, so a missing, repeated or swapped step fails. Leftovers are
    // listed before the web inbox starts, and cleaning comes last, after recovery records have
    // been taken up.
    const std::vector<StartupStep> expected {
        StartupStep::applyAppearance,       StartupStep::createFolders,
        StartupStep::prepareChromeExtension, StartupStep::buildMenusAndStatusItem,
        StartupStep::restoreCardsHidden,     StartupStep::recoverThumbnailLease,
        StartupStep::connectWatchers,        StartupStep::listLeftoverCaptures,
        StartupStep::startWebInbox,          StartupStep::restoreRecovery,
        StartupStep::openLeftoverCaptures,   StartupStep::markLaunched,
        StartupStep::startIsolatedReceiving, StartupStep::refreshVideoReceiving,
        StartupStep::observeActivityAndStartClock, StartupStep::openLaunchFiles,
        StartupStep::cleanOldTransfers,
    };
    EXPECT_EQ(steps, expected);
    EXPECT_TRUE(app.controller().launched);
}

TEST(AppControllerStartup, isolatedStartMakesItsFoldersAndWatchesIncomingAtOnce) {
    IsolatedApp app;
    AppController& controller = app.controller();
    ASSERT_TRUE(controller.applicationDidFinishLaunching({u"Tarnwick"_s}));
    for (const char* folder : {"originals", "transfers", "incoming", "web-incoming"}) {
        EXPECT_TRUE(QFileInfo(app.root() + u'/' + QLatin1String(folder)).isDir()) << folder;
    }
    EXPECT_TRUE(controller.isolated());
    // The isolated run has its own settings domain, which is also the name of the preferences file
    // that other tests write.
    EXPECT_EQ(controller.defaults().domain(), u"local.tarnwick.qa"_s);
    // The extension step is reported in an isolated run as well, but it must install nothing
    // there.
    EXPECT_FALSE(exists(app.root() + u"/ChromeExtension"_s));
    // The inbox directory is optional, so it is asserted before the next line dereferences it.
    ASSERT_TRUE(controller.inbox().directory().has_value());
    EXPECT_EQ(controller.inbox().directory()->toLocalFile(), app.root() + u"/incoming"_s);
    EXPECT_TRUE(controller.inbox().acceptAllImages());
    ASSERT_TRUE(controller.webInbox().directory().has_value());
    EXPECT_EQ(controller.webInbox().directory()->toLocalFile(), app.root() + u"/web-incoming"_s);
    ASSERT_NE(controller.clockTimer(), nullptr);
    // The timer is created at start-up but stays idle until some image has a countdown to show.
    EXPECT_FALSE(controller.clockTimer()->isActive()) << "nothing counts down yet";
    EXPECT_TRUE(app.dialogs.alerts.empty());
}

TEST(AppControllerStartup, watchFolderOverrideWinsOverIncoming) {
    IsolatedApp app;
    const QString watched = app.home.path() + u"/Shots"_s;
    QDir().mkpath(watched);
    // The variable is set before the launch that reads it. It then replaces the `incoming` folder
    // that an isolated run would watch.
    app.home.setEnvironment("TARNWICK_WATCH_DIR", watched);
    ASSERT_TRUE(app.controller().applicationDidFinishLaunching({u"Tarnwick"_s}));
    ASSERT_TRUE(app.controller().inbox().directory().has_value());
    EXPECT_EQ(app.controller().inbox().directory()->toLocalFile(), watched);
}

TEST(AppControllerStartup, leaseVariableKeepsIsolatedReceivingBehindTheGuard) {
    IsolatedApp app;
    // An isolated run normally receives screenshots at once. This variable brings the thumbnail
    // guard back in, so until the guard is satisfied no folder is watched.
    app.home.setEnvironment("TARNWICK_ENABLE_THUMBNAIL_LEASE", u"1"_s);
    ASSERT_TRUE(app.controller().applicationDidFinishLaunching({u"Tarnwick"_s}));
    EXPECT_FALSE(app.controller().receiving().imageReceivingLeaseSatisfied());
    EXPECT_FALSE(app.controller().inbox().directory().has_value());
}

TEST(AppControllerStartup, folderInTheWayGivesOneAlertAndStopsStartup) {
    IsolatedApp app;
    // A plain file with the name of a needed folder makes creating that folder fail.
    writeFile(app.root() + u"/transfers"_s, "not a folder");
    std::vector<StartupStep> steps;
    app.controller().onStartupStep = [&](StartupStep step) { steps.push_back(step); };
    EXPECT_FALSE(app.controller().applicationDidFinishLaunching({u"Tarnwick"_s}));
    ASSERT_EQ(app.dialogs.alerts.size(), 1u);
    EXPECT_FALSE(app.dialogs.alerts[0].informativeText.isEmpty());
    EXPECT_EQ(app.controller().errorMessage, app.dialogs.alerts[0].informativeText);
    // A step is reported even though its work fails, so `createFolders` is the last entry and
    // nothing after it has run.
    EXPECT_EQ(steps.back(), StartupStep::createFolders);
    // Folders are made one after another: `originals` comes before the obstacle and stays, while
    // `incoming` and `web-incoming` come after it and are not attempted. The file in the way keeps
    // its contents.
    EXPECT_TRUE(QFileInfo(app.root() + u"/originals"_s).isDir());
    EXPECT_FALSE(exists(app.root() + u"/incoming"_s));
    EXPECT_FALSE(exists(app.root() + u"/web-incoming"_s));
    EXPECT_EQ(readFile(app.root() + u"/transfers"_s), "not a folder");
    EXPECT_EQ(app.controller().clockTimer(), nullptr);
}

TEST(AppControllerStartup, dataFolderThatIsAFileGivesTheAlert) {
    IsolatedApp app;
    // Here the data folder itself is a file, so not even the first folder can be made; the answer
    // is still one alert and the file is left unchanged.
    writeFile(app.root(), "mine");
    EXPECT_FALSE(app.controller().applicationDidFinishLaunching({u"Tarnwick"_s}));
    EXPECT_EQ(app.dialogs.alerts.size(), 1u);
    EXPECT_EQ(readFile(app.root()), "mine");
}

TEST(AppControllerStartup, settingsReadTheirDefaultsUnlessExactlyStored) {
    struct Case {
        QByteArray stored;
        AppAppearance appearance;
        ReceivingMode mode;
        bool countdownDisabled;
    };
    // A setting counts only with the exact spelling and type. "Dark", 3, null, "yes" and the
    // number 1 fall back to system, system and false, and so does a file that is not JSON. A
    // missing key does not disturb the others: the second case keeps light and takes defaults for
    // the rest.
    const std::vector<Case> cases {
        {R"({"appearance":"dark","receivingMode":"custom","countdownDisabled":true})", AppAppearance::dark,
         ReceivingMode::custom, true},
        {R"({"appearance":"light"})", AppAppearance::light, ReceivingMode::system, false},
        {R"({"appearance":"Dark","receivingMode":"Custom","countdownDisabled":"yes"})", AppAppearance::system,
         ReceivingMode::system, false},
        {R"({"appearance":3,"receivingMode":null,"countdownDisabled":1})", AppAppearance::system,
         ReceivingMode::system, false},
        {"{not json", AppAppearance::system, ReceivingMode::system, false},
    };
    for (const Case& c : cases) {
        IsolatedApp app;
        // Written before the controller is first asked for, because this test does not launch it
        // and so the values must be read when it is built.
        writeFile(app.home.configHome() + u"/Tarnwick/preferences/local.tarnwick.qa.json"_s, c.stored);
        AppController& controller = app.controller();
        EXPECT_EQ(controller.appearance, c.appearance) << c.stored.toStdString();
        EXPECT_EQ(controller.receiving().receivingMode, c.mode) << c.stored.toStdString();
        EXPECT_EQ(controller.countdownDisabled, c.countdownDisabled) << c.stored.toStdString();
    }
}

TEST(AppControllerStartup, leftoverPageCapturesOpenAsUnsavedImportsAndAreDeleted) {
    IsolatedApp app;
    const QString web = app.root() + u"/web-incoming/"_s;
    // The three names test the filter: the ending matches in upper case too, whereas a `.jpg`
    // ending or a name without the `web-capture-` prefix is left where it is.
    writePNG(web + u"web-capture-A1.PNG"_s);
    writePNG(web + u"web-capture-B2.jpg"_s);
    writePNG(web + u"page.png"_s);
    AppController& controller = app.controller();
    ASSERT_TRUE(controller.applicationDidFinishLaunching({u"Tarnwick"_s}));
    // Waiting for the document and for an import count of zero makes sure that no second import is
    // still on its way.
    ASSERT_TRUE(waitUntil([&] { return controller.documents.size() == 1 && controller.importing == 0; }));
    const auto& document = controller.documents.front();
    EXPECT_TRUE(document->requiresInitialSave());
    EXPECT_FALSE(document->currentURL().has_value());
    EXPECT_EQ(document->expiration().origin(), Origin::imported);
    // The exchange file is removed some time after the card appears, so this is waited for.
    EXPECT_TRUE(waitUntil([&] { return !exists(web + u"web-capture-A1.PNG"_s); }));
    EXPECT_TRUE(exists(web + u"web-capture-B2.jpg"_s));
    EXPECT_TRUE(exists(web + u"page.png"_s));
    // The document works from its own copy, which has to remain once the exchange file is gone.
    EXPECT_TRUE(exists(document->asset().url.toLocalFile()));
}

// A page capture the bridge delivers at any moment of start-up once the
// exchange folder is there (before the leftovers are listed, between that and
// the watch, or after), gets one card.
TEST(AppControllerStartup, aPageCaptureDeliveredAtAnyMomentOfStartUpOpensOnce) {
    // Relies on the start-up steps being numbered without gaps. A number that no step reports
    // would deliver no file, and the document count below would fail. The loop starts with the
    // step after `createFolders`, because the exchange folder must exist.
    for (int step = int(StartupStep::prepareChromeExtension); step <= int(StartupStep::cleanOldTransfers); ++step) {
        SCOPED_TRACE(step);
        IsolatedApp app;
        const QString name = u"web-capture-STEP.png"_s;
        const QString capture = app.root() + u"/web-incoming/"_s + name;
        AppController& controller = app.controller();
        controller.onStartupStep = [&](StartupStep at) {
            if (at == StartupStep(step)) {
                // The image is written elsewhere and then renamed into the folder, so a watcher
                // cannot come upon a partly written file.
                writePNG(app.home.path() + u'/' + name);
                // A fatal assertion in this lambda leaves the lambda and not the test; the checks
                // after the launch still catch a failed delivery.
                ASSERT_TRUE(QFile::rename(app.home.path() + u'/' + name, capture));
            }
        };
        ASSERT_TRUE(controller.applicationDidFinishLaunching({u"Tarnwick"_s}));
        ASSERT_TRUE(waitUntil([&] { return !exists(capture) && controller.importing == 0; }, 30000));
        // Whatever else was under way for it has come back by now.
        ASSERT_TRUE(deliverPosted(3));
        // One capture can be noticed both by the leftover listing and by the watch, and the two
        // together may produce a single card.
        ASSERT_EQ(controller.documents.size(), 1u);
        EXPECT_EQ(controller.documents[0]->expiration().origin(), Origin::imported);
        EXPECT_TRUE(app.dialogs.alerts.empty());
    }
}

TEST(AppControllerStartup, aLeftoverCaptureThatFailsToOpenStaysInTheExchangeFolder) {
    IsolatedApp app;
    const QString web = app.root() + u"/web-incoming/"_s;
    writePNG(web + u"web-capture-GOOD.png"_s);
    // The user's only copy of that page: it must outlive a failed import.
    writeFile(web + u"web-capture-BROKEN.png"_s, QByteArray("\x89PNG\r\n\x1a\n not an image at all"));
    AppController& controller = app.controller();
    ASSERT_TRUE(controller.applicationDidFinishLaunching({u"Tarnwick"_s}));
    // The good file disappears only after a successful import, and the zero count shows that the
    // broken one has been tried as well. Without both, finding the broken file still there would
    // prove little.
    ASSERT_TRUE(waitUntil([&] { return controller.importing == 0 && !exists(web + u"web-capture-GOOD.png"_s); }));
    ASSERT_EQ(controller.documents.size(), 1u);
    EXPECT_TRUE(exists(web + u"web-capture-BROKEN.png"_s));
}

TEST(AppControllerStartup, oldLeftoverCaptureIsImportedNotCleanedAway) {
    IsolatedApp app;
    const QString capture = app.root() + u"/web-incoming/web-capture-OLD.png"_s;
    writePNG(capture, 1200, 900);
    // Nine days is older than the eight-day transfer that another test expects to be cleaned away,
    // so age alone must not remove a capture that was not imported yet.
    age(capture, 9 * 86400);
    AppController& controller = app.controller();
    ASSERT_TRUE(controller.applicationDidFinishLaunching({u"Tarnwick"_s}));
    ASSERT_TRUE(waitUntil([&] { return controller.importing == 0; }));
    ASSERT_EQ(controller.documents.size(), 1u);
    EXPECT_TRUE(app.dialogs.alerts.empty());
}

TEST(AppControllerStartup, filesFromTheCommandLineAndEarlyRequestsOpenTogether) {
    IsolatedApp app;
    const QString first = app.home.path() + u"/first.png"_s;
    const QString second = app.home.path() + u"/second.png"_s;
    const QString later = app.home.path() + u"/later.png"_s;
    writePNG(first);
    writePNG(second);
    writePNG(later);
    AppController& controller = app.controller();
    // Before the launch a request is just queued, which the count of one shows.
    controller.openFiles({second});
    EXPECT_EQ(controller.launchURLs.size(), 1);
    // The program name, the `-psn_` argument and the path that does not exist are all passed over
    // without an alert, leaving `first.png` as the command line's contribution.
    ASSERT_TRUE(controller.applicationDidFinishLaunching(
        {u"Tarnwick"_s, first, u"-psn_0_1"_s, app.home.path() + u"/missing.png"_s}));
    EXPECT_TRUE(controller.launchURLs.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return controller.documents.size() == 2 && controller.importing == 0; }));
    // The request that came before start-up is opened after the command line's, in one call.
    EXPECT_EQ(controller.documents[0]->name(), u"second.png"_s);
    // Files opened in one call end up in reverse order, so the early request stands first. A later
    // call adds behind them, which puts `later.png` at index 2.
    EXPECT_EQ(controller.documents[1]->name(), u"first.png"_s);
    controller.openFiles({later});
    // After the launch a request starts importing at once, so the count is already 1 when the call
    // returns.
    EXPECT_EQ(controller.importing, 1);
    ASSERT_TRUE(waitUntil([&] { return controller.documents.size() == 3; }));
    EXPECT_EQ(controller.documents[2]->currentURL(), QUrl::fromLocalFile(later));
    EXPECT_TRUE(app.dialogs.alerts.empty());
}

TEST(AppControllerStartup, damagedRecoveryListIsKeptAsideAndNothingIsCleaned) {
    IsolatedApp app;
    // This is valid JSON but not a usable record, so the failure comes from decoding the record
    // and not from parsing.
    const QByteArray damaged = R"([{"id": "not a record"}])";
    writeFile(app.root() + u"/recovery.json"_s, damaged);
    const QString oldCopy = app.root() + u"/originals/0A3F0000-7E55-4F0A-8C3E-5A1D9E2F6B10.image"_s;
    writeFile(oldCopy, "pixels");
    // Three days exceeds the age at which the next test expects an unclaimed copy to be removed.
    // It must survive here, because an unreadable list cannot tell which copies are still needed.
    age(oldCopy, 3 * 86400);
    AppController& controller = app.controller();
    ASSERT_TRUE(controller.applicationDidFinishLaunching({u"Tarnwick"_s}));
    // The list is read off the main thread; housekeeping waits for it.
    ASSERT_TRUE(waitUntil([&] { return !controller.restoring(); }));
    EXPECT_TRUE(controller.recoveryKeptAside);
    // The damaged bytes are kept unchanged under another name, so whatever they hold is not lost.
    EXPECT_EQ(readFile(app.root() + u"/recovery.json.corrupt"_s), damaged);
    EXPECT_TRUE(exists(oldCopy));
}

TEST(AppControllerStartup, agedFilesAreCleanedButPendingRecordsKeepTheirCopies) {
    IsolatedApp app;
    const QString pending = app.root() + u"/originals/9E0D0000-7E55-4F0A-8C3E-5A1D9E2F6B10.image"_s;
    const QString stale = app.root() + u"/originals/5A1E0000-7E55-4F0A-8C3E-5A1D9E2F6B10.image"_s;
    const QString oldTransfer = app.root() + u"/transfers/01D00000-7E55-4F0A-8C3E-5A1D9E2F6B10"_s;
    writeFile(pending, "a");
    writeFile(stale, "b");
    writeFile(oldTransfer + u"/shot-处理后.png"_s, "c");
    // Ages are set after writing, since a write renews the modification time. For the transfer it
    // is the folder that is aged, and putting a file into it would have renewed its time too.
    age(pending, 2 * 86400);
    age(stale, 2 * 86400);
    age(oldTransfer, 8 * 86400);
    EditState state(ImageFormat::png, 40);
    // `pending` and `stale` have the same age and folder; the one difference is that this record
    // names the first.
    const RecoveryRecord record(QUuid::createUuid(), u"shot.png"_s, std::nullopt, std::nullopt, std::nullopt, state,
                                state, Expiration(Origin::imported, 300), u"9E0D0000-7E55-4F0A-8C3E-5A1D9E2F6B10.image"_s, true, std::nullopt,
                                std::nullopt);
    writeFile(app.root() + u"/recovery.json"_s, RecoveryRecord::encodeList({record}));
    AppController& controller = app.controller();
    ASSERT_TRUE(controller.applicationDidFinishLaunching({u"Tarnwick"_s}));
    // The list is read, and the folder cleaned, off the main thread.
    ASSERT_TRUE(waitUntil([&] { return !exists(stale) && !exists(oldTransfer); }));
    EXPECT_TRUE(exists(pending));
}

TEST(AppControllerStartup, normalStartInstallsTheExtensionAndWaitsForTheGuard) {
    // Uses a bare home with both variables unset, because the isolated helper would keep the
    // controller from behaving as in normal use.
    TestHome home;
    home.setEnvironment("TARNWICK_DATA_DIR", std::nullopt);
    home.setEnvironment("TARNWICK_WATCH_DIR", std::nullopt);
    ScriptedDialogs dialogs;
    AppController::Ports ports;
    ports.dialogs = &dialogs;
    // The controller holds a plain pointer to `dialogs`, which is declared earlier and so is
    // destroyed later.
    AppController controller(std::move(ports));
    EXPECT_FALSE(controller.isolated());
    EXPECT_EQ(controller.defaults().domain(), u"local.dovrik.tarnwick"_s);
    EXPECT_EQ(controller.root(), home.dataHome() + u"/Tarnwick"_s);
    // Chromium and Vivaldi have been started in this home; the others have not.
    writeFile(home.configHome() + u"/chromium/Local State"_s, "{}");
    ASSERT_TRUE(QDir().mkpath(home.configHome() + u"/vivaldi/Default"_s));
    ASSERT_TRUE(controller.applicationDidFinishLaunching({u"Tarnwick"_s}));
    EXPECT_TRUE(QFileInfo(controller.root() + u"/ChromeExtension/manifest.json"_s).isFile());
    const QString manifest = u"/NativeMessagingHosts/local.dovrik.vorlane.webcapture.json"_s;
    EXPECT_TRUE(QFileInfo(home.configHome() + u"/chromium"_s + manifest).isFile());
    EXPECT_TRUE(QFileInfo(home.configHome() + u"/vivaldi"_s + manifest).isFile());
    // Folders of browsers that were not started must not be created, not even as empty parents of
    // a manifest.
    for (const QString& absent : {u"/google-chrome"_s, u"/BraveSoftware"_s, u"/microsoft-edge"_s}) {
        EXPECT_FALSE(QFileInfo::exists(home.configHome() + absent)) << absent.toStdString();
    }
    // Outside isolated runs screenshots wait for the thumbnail guard and the recordings folder.
    EXPECT_FALSE(controller.receiving().imageReceivingLeaseSatisfied());
    EXPECT_FALSE(controller.inbox().directory().has_value());
    EXPECT_TRUE(dialogs.alerts.empty());
}

TEST(AppControllerStartup, appearanceIsAppliedAtStartAndStoredWhenChosen) {
    IsolatedApp app;
    writeFile(app.home.configHome() + u"/Tarnwick/preferences/local.tarnwick.qa.json"_s, R"({"appearance":"light"})");
    std::vector<AppAppearance> applied;
    // The controller is built here with its own ports to record appearance calls, while `app`
    // supplies the home and the dialogs.
    AppController::Ports ports;
    ports.dialogs = &app.dialogs;
    ports.applyAppearance = [&](AppAppearance appearance) { applied.push_back(appearance); };
    AppController controller(std::move(ports));
    ASSERT_TRUE(controller.applicationDidFinishLaunching({u"Tarnwick"_s}));
    controller.setAppearance(AppAppearance::dark);
    controller.setAppearance(AppAppearance::system);
    // The stored light is applied once by the launch, followed by one call per choice in order, so
    // starting up must not apply it twice.
    EXPECT_EQ(applied, (std::vector {AppAppearance::light, AppAppearance::dark, AppAppearance::system}));
    // Choosing system stores the word itself and does not leave the earlier dark behind.
    EXPECT_EQ(controller.defaults().stringValue(u"appearance"_s), u"system"_s);
    EXPECT_EQ(controller.appearance, AppAppearance::system);
}

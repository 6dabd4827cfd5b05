// The user's commands about the screenshot folder: choosing one of their
// own, switching between it and the screenshot tool's, revealing it, and
// picking up the screenshots of the last five minutes.
#include "PrivateBus.h"
#include "ReceivingFixture.h"

#include "App/AppSettings.h"
#include "Document/ImageDocument.h"
#include "Platform/Bookmark.h"
#include "Platform/FileManager.h"
#include "Receiving/ReceivingSettings.h"
#include "Widgets/QtDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFileDialog>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// No value means nothing is being watched. The path is returned as a string so that it compares
// directly with the folders made by the fixtures.
std::optional<QString> watchedFolder(AppController& controller) {
    const auto& folder = controller.inbox().directory();
    return folder ? std::optional(folder->toLocalFile()) : std::nullopt;
}

QUrl url(const QString& path) {
    return QUrl::fromLocalFile(path);
}

// The folder is stored as bookmark data, not as a path, and has to be resolved first. An empty
// result means either that nothing is stored or that the bookmark no longer resolves.
std::optional<QString> storedFolder(const AppController& controller) {
    const auto data = controller.defaults().dataValue(QLatin1String(ReceivingSettings::screenshotBookmarkKey));
    const auto resolution = data ? Bookmark::resolve(*data) : std::nullopt;
    return resolution ? std::optional(resolution->path) : std::nullopt;
}

// Three outcomes matter: stored true, stored false, and never stored. A plain bool would merge the
// last two.
std::optional<bool> storedAcceptAll(const AppController& controller) {
    return controller.defaults().boolValue(QLatin1String(ReceivingSettings::acceptAllImagesKey));
}

// Empty until the user's choice has been written, even though the controller already runs in
// system mode by then.
std::optional<QString> storedMode(const AppController& controller) {
    return controller.defaults().stringValue(QLatin1String(AppSettings::receivingModeKey));
}

// Keeps the controller's order, so comparisons with it also check the order in which files were
// opened.
QStringList documentNames(const AppController& controller) {
    QStringList names;
    for (const auto& document : controller.documents) {
        names.append(document->name());
    }
    return names;
}

// An isolated controller that watches its incoming folder for every image, as a launch leaves it.
struct IsolatedReceiving : ReceivingFixture {
    IsolatedReceiving() : ReceivingFixture(true) {
        // Made before the start below, so that the folder to be watched is there when the source
        // starts.
        for (const char* name : {"originals", "transfers", "incoming"}) {
            QDir().mkpath(controller().root() + u'/' + QLatin1String(name));
        }
        controller().receiving().startReceivingSource();
    }
    QString incoming() { return controller().root() + u"/incoming"_s; }
};

// Plays the desktop's file manager on a private bus and remembers what it was asked.
class FakeFileManager final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // One string per call, the method's name followed by its URIs, in order of arrival.
    QStringList calls;

public slots:
    // Qt matches a bus call to a slot by name and argument types, so the unused second string must
    // stay in the signature, and the slot names must keep their capitals.
    void ShowFolders(const QStringList& uris, const QString&) { calls.append(u"ShowFolders "_s + uris.join(u' ')); }
    void ShowItems(const QStringList& uris, const QString&) { calls.append(u"ShowItems "_s + uris.join(u' ')); }
};


}  // namespace

TEST(FolderChoice, panelOffersTheFolderAndItsCheckBoxAndAdoptsWhatIsPicked) {
    IsolatedReceiving fixture;
    AppController& controller = fixture.controller();
    ASSERT_EQ(watchedFolder(controller), fixture.incoming());
    const QString mine = fixture.folder(u"Mine"_s);

    // Cancelled: nothing changes.
    controller.chooseDirectory();
    // No answer was queued, and the fake dialogs treat that as a cancelled panel while still
    // recording the request.
    ASSERT_EQ(fixture.dialogs.folderPanels.size(), 1u);
    // Read this before the next chooseDirectory: recording another panel may move the stored ones
    // and leave the reference dangling.
    const DialogPort::FolderPanel& panel = fixture.dialogs.folderPanels[0];
    EXPECT_EQ(panel.message, keyed(u"directoryPickerNote"_s));
    // Rules out that the bare key is shown in place of its text.
    EXPECT_NE(panel.message, u"directoryPickerNote"_s);
    EXPECT_EQ(panel.directory, controller.root()) << "an isolated run starts in its data folder";
    EXPECT_EQ(panel.checkboxTitle, keyed(u"receiveAllImages"_s));
    EXPECT_NE(panel.checkboxTitle, u"receiveAllImages"_s);
    EXPECT_TRUE(panel.checkboxOn) << "the watcher takes every image now";
    EXPECT_EQ(watchedFolder(controller), fixture.incoming());
    EXPECT_EQ(controller.receiving().receivingMode, ReceivingMode::system);
    EXPECT_FALSE(storedFolder(controller));
    // The flag must be cleared after cancelling too; left set, it would block the next panel.
    EXPECT_FALSE(controller.filePanelShown);

    // The false is the state of the check box: it turns off the accept-all that the isolated start
    // had on.
    fixture.dialogs.folderPanelAnswers.push_back(DialogPort::FolderChoice {mine, false});
    controller.chooseDirectory();
    EXPECT_EQ(watchedFolder(controller), mine);
    EXPECT_FALSE(controller.inbox().acceptAllImages());
    // The status shows the folder's name, not its full path.
    EXPECT_EQ(controller.receiving().inboxStatus, shown(u"接收中：%1$@"_s, {u"Mine"_s}));
    EXPECT_FALSE(controller.receiving().receivingIssue);
    EXPECT_EQ(controller.receiving().receivingMode, ReceivingMode::custom);
    EXPECT_EQ(storedMode(controller), u"custom"_s);
    EXPECT_EQ(storedFolder(controller), mine);
    EXPECT_EQ(storedAcceptAll(controller), false);
    EXPECT_EQ(controller.receiving().directoryAccess, url(mine));
    // A successful connection counts as a check as well: the time is noted while the failures stay
    // at zero.
    EXPECT_EQ(controller.receiving().customRetry.failureCount, 0);
    EXPECT_TRUE(controller.receiving().customRetry.lastCheck);

    // Only one file panel at a time.
    controller.filePanelShown = true;
    // Returns without asking: the count stays at the two panels from above, the cancelled one and
    // the answered one.
    controller.chooseDirectory();
    EXPECT_EQ(fixture.dialogs.folderPanels.size(), 2u);
}

// Three panels in a growing setting: first there is neither a Desktop nor a watched folder, then a
// Desktop, then both, and the watched folder wins.
TEST(FolderChoice, panelStartsInTheWatchedFolderElseOnTheDesktop) {
    ReceivingFixture fixture;
    AppController& controller = fixture.controller();
    controller.chooseDirectory();
    QDir().mkpath(fixture.home.path() + u"/Desktop"_s);
    controller.chooseDirectory();
    // This local string hides the helper function of the same name for the rest of the test.
    const QString watchedFolder = fixture.folder(u"Watched"_s);
    // The second argument is the accept-all flag; the panel's check box has to mirror it, hence
    // off below.
    controller.inbox().start(url(watchedFolder), false);
    controller.chooseDirectory();
    ASSERT_EQ(fixture.dialogs.folderPanels.size(), 3u);
    EXPECT_EQ(fixture.dialogs.folderPanels[0].directory, QString()) << "no Desktop: the panel's own choice";
    EXPECT_EQ(fixture.dialogs.folderPanels[1].directory, fixture.home.path() + u"/Desktop"_s);
    EXPECT_EQ(fixture.dialogs.folderPanels[2].directory, watchedFolder);
    EXPECT_FALSE(fixture.dialogs.folderPanels[2].checkboxOn);
}

// Choosing a folder is all or nothing: when it can't be watched, the old watcher, its accept-all
// flag, the mode and the stored settings must all stay as they were.
TEST(FolderChoice, pickedFolderThatCannotBeUsedKeepsThePreviousSource) {
    struct Case {
        const char* name;
        bool makeFile;  // a file where the folder should be; else nothing there
    };
    for (const Case& c : {Case {"nothing there", false}, Case {"a file, not a folder", true}}) {
        SCOPED_TRACE(c.name);
        IsolatedReceiving fixture;
        AppController& controller = fixture.controller();
        // The false asks for the path without creating the folder, which leaves room for the file
        // in the second case.
        const QString picked = fixture.folder(u"Picked"_s, false);
        if (c.makeFile) {
            writeFile(picked, "not a folder");
        }
        // Taken beforehand, because the status must go on describing the source that still works.
        const QString status = controller.receiving().inboxStatus;
        controller.selectCustomReceivingDirectory(url(picked), false);
        EXPECT_EQ(watchedFolder(controller), fixture.incoming());
        EXPECT_TRUE(controller.inbox().acceptAllImages());
        // The failure is reported as the receiving issue, not as an alert. Fatal, since the next
        // line dereferences it.
        ASSERT_TRUE(controller.receiving().receivingIssue);
        EXPECT_FALSE(controller.receiving().receivingIssue->isEmpty());
        EXPECT_EQ(controller.receiving().inboxStatus, status);
        EXPECT_EQ(controller.receiving().receivingMode, ReceivingMode::system);
        EXPECT_FALSE(storedMode(controller));
        EXPECT_FALSE(storedFolder(controller));
        EXPECT_FALSE(storedAcceptAll(controller));
        // Nothing may interrupt the user with a dialog here.
        EXPECT_TRUE(fixture.dialogs.alerts.empty());
    }
}

TEST(FolderChoice, acceptAllImagesReachesTheWatcherButNotTheRecentScreenshots) {
    IsolatedReceiving fixture;
    AppController& controller = fixture.controller();
    const QString mine = fixture.folder(u"Mine"_s);
    QStringList offered;
    // Takes the place of the normal import, so an offered file creates no document. The completion
    // still has to be called to tell the inbox that the file is dealt with.
    controller.inbox().onImage = [&](const QUrl& file, ScreenshotInbox::Completion completion) {
        offered.append(file.fileName());
        completion(nullptr);
    };
    controller.selectCustomReceivingDirectory(url(mine), true);
    ASSERT_EQ(watchedFolder(controller), mine);
    EXPECT_TRUE(controller.inbox().acceptAllImages());
    EXPECT_EQ(storedAcceptAll(controller), true);

    // The name doesn't look like a screenshot's, so only accept-all can let it through.
    writePNG(mine + u"/holiday.png"_s);
    ASSERT_TRUE(waitUntil([&] { return offered.contains(u"holiday.png"_s); }));
    // Goes by the screenshot names whatever the flag says: no import is started, so the counter is
    // zero at once and no waiting is needed.
    controller.receiveRecentScreenshots();
    EXPECT_EQ(controller.importing, 0);
    EXPECT_TRUE(controller.documents.empty());
}

// Each file tests one reason to be taken or left: inside the window, at its edge, far too old, or
// recent but wrongly named. The 295 second file leaves five seconds for the test itself to run
// before it would drop out.
TEST(FolderChoice, recentScreenshotsOfTheLastFiveMinutesOpenOnceInNameOrder) {
    IsolatedReceiving fixture;
    AppController& controller = fixture.controller();
    const QString shots = fixture.folder(u"Shots"_s);
    const struct {
        const char* name;
        double age;
    } files[] = {
        {"Screenshot 2024-05-01 at 9.59.59.png", 20},
        {"Screenshot 2024-05-01 at 10.00.01.png", 10},
        {"Screenshot 2024-05-01 at 9.10.00.png", 295},
        {"Screenshot 2024-05-01 at 9.05.00.png", 300},
        {"Screenshot 2024-05-01 at 8.00.00.png", 4000},
        {"holiday.png", 5},
    };
    for (const auto& file : files) {
        writePNG(shots + u'/' + QString::fromUtf8(file.name));
        // Set after writing, because writing gives the file a new modification time.
        age(shots + u'/' + QString::fromUtf8(file.name), file.age);
    }
    QDir().mkpath(shots + u"/Screenshot 2024-05-01 at 9.30.00.png"_s);  // a folder, not a file
    // Accept-all is on, and still holiday.png must not appear among the documents.
    controller.inbox().start(url(shots), true);

    controller.receiveRecentScreenshots();
    // Imports finish in the background; importing counts those under way, so zero means that the
    // documents are complete.
    ASSERT_TRUE(waitUntil([&] { return controller.importing == 0; }));
    // Names compare as plain text: 10.00.01 comes before 9.10.00.
    EXPECT_EQ(documentNames(controller), (QStringList {u"Screenshot 2024-05-01 at 10.00.01.png"_s,
                                                       u"Screenshot 2024-05-01 at 9.10.00.png"_s,
                                                       u"Screenshot 2024-05-01 at 9.59.59.png"_s}));
    for (const auto& document : controller.documents) {
        // The origin goes with the document's expiration, so files opened by this command must be
        // marked just like those the watcher receives.
        EXPECT_EQ(document->expiration().origin(), Origin::screenshot);
    }

    controller.receiveRecentScreenshots();
    ASSERT_TRUE(waitUntil([&] { return controller.importing == 0; }));
    EXPECT_EQ(controller.documents.size(), 3u) << "files already open are not opened twice";
    EXPECT_TRUE(fixture.dialogs.alerts.empty());
}

// The limit is exclusive: with the clock held still, 299,999 ms is recent while 300,000 and
// 300,001 are not.
TEST(FolderChoice, aScreenshotExactlyFiveMinutesOldIsNoLongerRecent) {
    IsolatedReceiving fixture;
    AppController& controller = fixture.controller();
    const QString shots = fixture.folder(u"Shots"_s);
    // Cut to whole seconds, so the file times differ from the clock by exactly the milliseconds in
    // the table.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
    // With a running clock, the file that is one millisecond inside the limit would be too old by
    // the time the command looked at it.
    controller.wallClock = [now] { return now; };
    const struct {
        const char* name;
        qint64 ageMilliseconds;
    } files[] = {
        {"Screenshot 2024-05-01 at 9.00.00.png", 300'000},
        {"Screenshot 2024-05-01 at 9.00.01.png", 299'999},
        {"Screenshot 2024-05-01 at 9.00.02.png", 300'001},
    };
    for (const auto& file : files) {
        const QString path = shots + u'/' + QString::fromUtf8(file.name);
        writePNG(path);
        QFile handle(path);
        // Qt sets file times only on an open file, and ReadWrite opens it without truncating the
        // picture.
        ASSERT_TRUE(handle.open(QIODevice::ReadWrite));
        ASSERT_TRUE(handle.setFileTime(now.addMSecs(-file.ageMilliseconds), QFileDevice::FileModificationTime));
    }
    controller.inbox().start(url(shots), true);

    controller.receiveRecentScreenshots();
    ASSERT_TRUE(waitUntil([&] { return controller.importing == 0; }));
    EXPECT_EQ(documentNames(controller), QStringList {u"Screenshot 2024-05-01 at 9.00.01.png"_s});
}

// Two commands need the watched folder. Without one, both lead to the settings page where it is
// chosen; with one that can't be read, the user gets an error instead.
TEST(FolderChoice, withoutAFolderTheCaptureSettingsOpenAndAnUnreadableFolderIsShown) {
    IsolatedReceiving fixture;
    AppController& controller = fixture.controller();
    int settingsShown = 0;
    QObject::connect(&controller, &AppController::settingsRequested, &controller, [&] { ++settingsShown; });
    QStringList opened;
    // Records the path, so no real file manager starts during the test.
    controller.openFolder = [&](const QString& path) { opened.append(path); };

    controller.openStorageDirectory();
    EXPECT_EQ(opened, QStringList {fixture.incoming()});
    EXPECT_EQ(settingsShown, 0);

    // From here on no folder is watched, so both commands take the route to the settings.
    controller.inbox().stop();
    controller.receiveRecentScreenshots();
    EXPECT_EQ(settingsShown, 1);
    EXPECT_EQ(controller.settingsPage, AppController::SettingsPage::capture);
    // Moved away on purpose: otherwise the page left by the first command would satisfy the check
    // on the second.
    controller.settingsPage = AppController::SettingsPage::general;
    controller.openStorageDirectory();
    EXPECT_EQ(settingsShown, 2);
    EXPECT_EQ(controller.settingsPage, AppController::SettingsPage::capture);
    // Still the one folder from before the stop.
    EXPECT_EQ(opened.size(), 1);
    EXPECT_TRUE(fixture.dialogs.alerts.empty());

    // The watched folder is gone before the watcher noticed.
    const QString shots = fixture.folder(u"Shots"_s);
    controller.inbox().start(url(shots), false);
    // No event loop runs between this and the command, so the watcher gets no chance to react and
    // the command itself has to find the folder gone.
    ASSERT_TRUE(QDir(shots).removeRecursively());
    controller.receiveRecentScreenshots();
    ASSERT_EQ(fixture.dialogs.alerts.size(), 1u);
    EXPECT_FALSE(fixture.dialogs.alerts[0].informativeText.isEmpty());
    // The message is kept in the controller as well as shown.
    EXPECT_EQ(controller.errorMessage, fixture.dialogs.alerts[0].informativeText);
}

// A choice made too early must not be lost: folder and mode are stored at once, and opening the
// gate later connects them without asking again.
TEST(FolderChoice, folderPickedBeforeTheGuardIsReadyConnectsOnceItIs) {
    ReceivingFixture fixture;
    fixture.screenshotTool({{"location", fixture.folder(u"Shots"_s)}});
    AppController& controller = fixture.controller();
    const QString mine = fixture.folder(u"Mine"_s);
    ASSERT_FALSE(controller.receiving().imageReceivingLeaseSatisfied());

    // The tool's folder is configured too, so the test also shows that the user's choice wins once
    // the gate opens.
    controller.selectCustomReceivingDirectory(url(mine), true);
    // Nothing may be watched before the lease is satisfied, not even a folder picked by hand.
    EXPECT_FALSE(controller.inbox().directory());
    EXPECT_EQ(controller.receiving().inboxStatus, shown(u"系统缩略图由 macOS 提供"_s));
    EXPECT_EQ(controller.receiving().receivingIssue, shown(u"录屏目录或系统缩略图接管尚未就绪，Vorlane 自动接收保持暂停。"_s));
    EXPECT_EQ(controller.receiving().receivingMode, ReceivingMode::custom);
    EXPECT_EQ(storedFolder(controller), mine);

    // No second selection follows: the watcher starts from what was chosen before, accept-all
    // included, and the issue clears itself.
    ASSERT_TRUE(fixture.openGate());
    EXPECT_EQ(watchedFolder(controller), mine);
    EXPECT_TRUE(controller.inbox().acceptAllImages());
    EXPECT_EQ(controller.receiving().inboxStatus, shown(u"接收中：%1$@"_s, {u"Mine"_s}));
    EXPECT_FALSE(controller.receiving().receivingIssue);
}

// Walks one controller through the switch in both directions; the steps build on each other, so
// their order matters. The number of folder panels stays at one to the end, which shows that later
// switches never ask.
TEST(FolderChoice, switchingBetweenTheToolsFolderAndTheUsersKeepsTheUsersFolderStored) {
    ReceivingFixture fixture;
    const QString shots = fixture.folder(u"Shots"_s);
    fixture.screenshotTool({{"location", shots}});
    ASSERT_TRUE(fixture.openGate());
    AppController& controller = fixture.controller();
    ASSERT_EQ(watchedFolder(controller), shots);
    // The location follows the source in use: the tool's folder here, the user's own after a
    // choice, and none when receiving has no folder.
    EXPECT_EQ(controller.receivingLocation(), url(shots));
    EXPECT_EQ(controller.receivingLocationName(), u"Shots"_s);

    // No folder of one's own yet: the panel asks, and cancelling keeps the tool's folder.
    controller.setCustomReceiving(true);
    EXPECT_EQ(fixture.dialogs.folderPanels.size(), 1u);
    // The mode changes only once a folder is chosen, so a cancelled panel can't leave custom mode
    // without one.
    EXPECT_EQ(controller.receiving().receivingMode, ReceivingMode::system);
    EXPECT_EQ(watchedFolder(controller), shots);

    const QString mine = fixture.folder(u"Mine"_s);
    // Selected directly rather than through the panel, so the panel count isn't touched.
    controller.selectCustomReceivingDirectory(url(mine), true);
    EXPECT_EQ(controller.receivingLocation(), url(mine));

    controller.setCustomReceiving(false);
    EXPECT_EQ(controller.receiving().receivingMode, ReceivingMode::system);
    EXPECT_EQ(storedMode(controller), u"system"_s);
    EXPECT_EQ(watchedFolder(controller), shots);
    // Accept-all belongs to the user's own folder. In the tool's folder it is off, while the
    // stored value below stays true for the way back.
    EXPECT_FALSE(controller.inbox().acceptAllImages());
    EXPECT_EQ(controller.receivingLocation(), url(shots));
    EXPECT_EQ(storedFolder(controller), mine) << "kept for a later switch back";
    EXPECT_EQ(storedAcceptAll(controller), true);

    controller.setCustomReceiving(true);
    EXPECT_EQ(fixture.dialogs.folderPanels.size(), 1u) << "a stored folder needs no panel";
    EXPECT_EQ(controller.receiving().receivingMode, ReceivingMode::custom);
    EXPECT_EQ(watchedFolder(controller), mine);
    // Restored from the settings, as the watcher itself was running with the flag off.
    EXPECT_TRUE(controller.inbox().acceptAllImages());
    EXPECT_EQ(controller.receiving().inboxStatus, shown(u"接收中：%1$@"_s, {u"Mine"_s}));

    // The stored folder is deleted: switching on asks to choose it again, with back-off, not the panel.
    controller.setCustomReceiving(false);
    // Deleted while the tool's folder is being watched, so the loss comes to light only at the
    // next switch.
    ASSERT_TRUE(QDir(mine).removeRecursively());
    controller.setCustomReceiving(true);
    EXPECT_EQ(fixture.dialogs.folderPanels.size(), 1u);
    EXPECT_EQ(controller.receiving().inboxStatus, keyed(u"directoryAuthorizationNeeded"_s));
    // The failed attempt is counted for the retries; the earlier success had left the count at
    // zero.
    EXPECT_EQ(controller.receiving().customRetry.failureCount, 1);
    // There is no silent return to the tool's folder: the user asked for their own, so nothing is
    // watched until it is back or another is chosen.
    EXPECT_FALSE(controller.inbox().directory());
    EXPECT_FALSE(controller.receivingLocation());
    // Without a location, the name falls back to the status line, so the interface still has
    // something to show.
    EXPECT_EQ(controller.receivingLocationName(), controller.receiving().inboxStatus);

    // The tool copies to the clipboard: no location, the status line stands for it.
    controller.setCustomReceiving(false);
    fixture.screenshotTool({{"target", "clipboard"}});
    // Called directly, so the changed target is taken up now and the checks below need not wait.
    controller.receiving().refreshSystemReceiving(true, QDateTime::currentDateTime());
    EXPECT_FALSE(controller.receivingLocation());
    EXPECT_EQ(controller.receivingLocationName(), keyed(u"systemCaptureClipboard"_s));
}

// Runs the real dialog. folderPanel doesn't return until the dialog closes, so a timer started
// beforehand has to play the user from inside the dialog's own event loop.
TEST(QtDialogsFolderPanel, showsTheCheckBoxAndAnswersWithTheFolderAndItsState) {
    TestHome home;
    const QString picked = home.path() + u"/Picked"_s;
    QDir().mkpath(picked);
    QString checkboxTitle;
    QString windowTitle;
    bool checkboxWasOn = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            // The timer may fire before the dialog is up; such rounds are skipped and the next
            // one, 20 ms later, looks again.
            if (!dialog || !dialog->isVisible()) {
                continue;
            }
            // Stopped first, so a further tick can't click the check box a second time and undo
            // the change.
            poll.stop();
            windowTitle = dialog->windowTitle();
            if (auto* checkbox = dialog->findChild<QCheckBox*>()) {
                checkboxTitle = checkbox->text();
                checkboxWasOn = checkbox->isChecked();
                // Flips the box from on to off, which is why the answer below carries false
                // although true was passed in.
                checkbox->click();
            }
            // Entering the folder answers with it at once; selecting it by name
            // would wait for the panel's listing, which loads in the background.
            dialog->setDirectory(picked);
            // Queued, so the dialog closes after this callback has returned. It is invoked by name
            // because accept is protected in QFileDialog.
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            return;
        }
    });
    poll.start();
    QtDialogs dialogs;
    // The fields are the message, the starting folder, the check box's title and state, and the
    // window title.
    const auto choice =
        dialogs.folderPanel({u"Where screenshots come from"_s, home.path(), u"All images"_s, true, u"Pick a folder"_s});
    EXPECT_EQ(windowTitle, u"Pick a folder"_s) << "the title given, not Qt's own";
    EXPECT_EQ(checkboxTitle, u"All images"_s);
    EXPECT_TRUE(checkboxWasOn);
    EXPECT_EQ(choice, (DialogPort::FolderChoice {picked, false}));
}

// Covers the three routes in turn: a bus without a file manager, one that answers, and no bus at
// all. In the first and last the folder is opened through the fallback.
TEST(FileManager, asksTheFileManagerOnTheBusElseOpensTheFolderItself) {
    PrivateBus bus;
    if (bus.address().isEmpty()) {
        // Skipped rather than failed, as the bus daemon is a tool of the machine and not part of
        // the program.
        GTEST_SKIP() << "dbus-daemon is not installed or did not start";
    }
    TestHome home;
    const QString folder = home.path() + u"/My Shots"_s;
    // The spaces in both names make the test notice URIs that are sent without encoding.
    const QString file = folder + u"/a b.png"_s;
    writeFile(file, "x");
    QList<QUrl> opened;
    // Stands in for the desktop's opener and reports success.
    const FileManager::Opener fallback = [&](const QUrl& target) {
        opened.append(target);
        return true;
    };
    // Declared outside the block below, so it outlives the connection that it is registered on.
    FakeFileManager manager;
    {
        QDBusConnection managerSide = bus.connect(u"file-manager-side"_s);
        // A second connection, so the calls really travel over the bus between two separate peers.
        QDBusConnection applicationSide = bus.connect(u"file-manager-caller"_s);
        ASSERT_TRUE(managerSide.isConnected());
        ASSERT_TRUE(applicationSide.isConnected());
        // The object is registered before the service name, so it can answer as soon as the name
        // can be found.
        ASSERT_TRUE(managerSide.registerObject(u"/org/freedesktop/FileManager1"_s, &manager,
                                               QDBusConnection::ExportAllSlots));

        // Nobody owns the file manager's name yet: the folder is opened directly.
        FileManager::openFolder(folder, applicationSide, fallback);
        FileManager::reveal(file, applicationSide, fallback);
        // The refusal comes back asynchronously, so the fallback runs only while the event loop
        // does. Revealing falls back to the folder that holds the file, hence the same URL twice.
        ASSERT_TRUE(waitUntil([&] { return opened.size() == 2; }));
        EXPECT_EQ(opened, (QList<QUrl> {QUrl::fromLocalFile(folder), QUrl::fromLocalFile(folder)}));

        ASSERT_TRUE(managerSide.registerService(u"org.freedesktop.FileManager1"_s));
        FileManager::openFolder(folder, applicationSide, fallback);
        FileManager::reveal(file, applicationSide, fallback);
        // The calls having arrived doesn't yet mean that the answers were handled; the steps below
        // wait for that.
        ASSERT_TRUE(waitUntil([&] { return manager.calls.size() == 2; }));
        // The bus keeps the answers in order: once a later call is answered,
        // both answers have reached the caller and their handling is posted.
        QDBusPendingCall later = applicationSide.asyncCall(
            QDBusMessage::createMethodCall(managerSide.baseService(), u"/org/freedesktop/FileManager1"_s,
                                           u"org.freedesktop.DBus.Introspectable"_s, u"Introspect"_s));
        ASSERT_TRUE(waitUntil([&] { return later.isFinished(); }, 30000));
        // Runs the posted handlers. Without this, a wrong fallback could still be pending when the
        // count is checked.
        ASSERT_TRUE(deliverPosted());
        const QString encoded = QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded);
        EXPECT_EQ(manager.calls, (QStringList {u"ShowFolders "_s + encoded, u"ShowItems "_s + encoded + u"/a%20b.png"_s}));
        // The two are those from before the name was registered.
        EXPECT_EQ(opened.size(), 2) << "the file manager answered";
        managerSide.unregisterObject(u"/org/freedesktop/FileManager1"_s);
    }

    // Without a bus at all the folder opens at once.
    FileManager::openFolder(folder, QDBusConnection::connectToBus(u"unix:path=/nonexistent/vorlane-bus"_s, u"no-bus"_s),
                            fallback);
    // Checked without waiting: with no connection there is no reply to wait for, so the fallback
    // has run by the time the call returns.
    EXPECT_EQ(opened.size(), 3);
    // Qt keeps named connections until they are dropped by name, even one that never connected.
    QDBusConnection::disconnectFromBus(u"no-bus"_s);
}

#include "FolderChoiceTests.moc"

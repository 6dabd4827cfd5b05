// The capture page: where screenshots and recordings come from, why
// receiving is paused, and the remedies; and the texts both pages use.

#include "MouseInput.h"
#include "SettingsFixture.h"

#include "AppTestSupport.h"
#include "Appearance/AppLocalization.h"
#include "Home/ThemedLabel.h"
#include "Localization/TextTable.h"
#include "Localization/VorLocalization.h"
#include "Settings/CaptureSettingsFace.h"
#include "Settings/CaptureSettingsPage.h"
#include "Settings/ControllerSettings.h"
#include "Settings/SettingsBlocks.h"
#include "Widgets/ElidedPathLabel.h"
#include "Widgets/FlatButton.h"
#include "Widgets/ToggleSwitch.h"
#include "Windows/MainToolbarButton.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Given to CaptureSettingsFace::make as the home directory, so the face tests expect "~" for paths
// below it whatever account runs them; the page tests use the home of their fixture instead.
const QString home = u"/home/ada"_s;

QUrl folder(const QString& path) {
    return QUrl::fromLocalFile(path);
}

}  // namespace

// Each row feeds one combination of mode, location and issue to CaptureSettingsFace::make and
// checks the texts and visibility flags that come back. No widget is involved, so a failure here
// lies in the decision itself rather than in how the page shows it.
TEST(CaptureSettingsFace, screenshotSectionFollowsTheModeTheLocationAndTheIssue) {
    struct Case {
        ReceivingMode mode;
        std::optional<QString> location;
        bool issue;
        QString modeName;
        QString line;
        QString help;
        bool reveal;
        bool retry;
        bool change;
    };
    // The Chinese text is itself the lookup key. Expected values go through the same lookup as the
    // face, so the comparison does not depend on the language in use.
    const QString followSystem = VorLocalization::text(u"跟随系统"_s);
    const QString custom = VorLocalization::text(u"自定义"_s);
    const QString none = VorLocalization::text(u"未连接"_s);
    const QString status = u"status line"_s;
    // In these rows reveal needs a location, retry needs both system mode and an issue, and the
    // change button follows custom mode alone. The last row guards the path shortening:
    // "/home/adam" begins with the characters of "/home/ada" but is no child of it, so a plain
    // prefix test would wrongly give "~m/Pictures".
    const std::vector<Case> cases = {
        {ReceivingMode::system, u"/home/ada/Pictures"_s, false, followSystem, u"~/Pictures"_s, u"/home/ada/Pictures"_s, true, false, false},
        {ReceivingMode::system, u"/home/ada/Pictures"_s, true, followSystem, u"~/Pictures"_s, u"/home/ada/Pictures"_s, true, true, false},
        {ReceivingMode::system, std::nullopt, true, followSystem, none, status, false, true, false},
        {ReceivingMode::custom, u"/srv/shots"_s, true, custom, u"/srv/shots"_s, u"/srv/shots"_s, true, false, true},
        {ReceivingMode::custom, std::nullopt, true, custom, none, status, false, false, true},
        {ReceivingMode::custom, u"/home/ada"_s, false, custom, u"~"_s, u"/home/ada"_s, true, false, true},
        {ReceivingMode::system, u"/home/adam/Pictures"_s, false, followSystem, u"/home/adam/Pictures"_s, u"/home/adam/Pictures"_s, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location.value_or(u"no location"_s).toStdString() + (c.mode == ReceivingMode::custom ? " custom" : " system"));
        CaptureInputs inputs;
        inputs.mode = c.mode;
        // Without a location the field stays unset, which is what makes the line read as not
        // connected and the help text fall back to the inbox status.
        if (c.location) {
            inputs.location = folder(*c.location);
        }
        inputs.inboxStatus = status;
        if (c.issue) {
            inputs.issue = u"paused"_s;
        }
        const CaptureSettingsFace face = CaptureSettingsFace::make(inputs, home);
        EXPECT_EQ(face.modeName, c.modeName);
        EXPECT_EQ(face.locationLine, c.line);
        EXPECT_EQ(face.locationHelp, c.help);
        EXPECT_EQ(face.revealEnabled, c.reveal);
        // The issue text passes through in both modes; the mode decides only whether a retry is
        // offered beside it.
        EXPECT_EQ(face.issue, c.issue ? std::optional<QString>(u"paused"_s) : std::nullopt);
        EXPECT_EQ(face.retryShown, c.retry);
        EXPECT_EQ(face.customOn, c.mode == ReceivingMode::custom);
        EXPECT_EQ(face.changeFolderShown, c.change);
    }
}

// Covers two states of the recording section: no folder and no issue, then a folder with an issue.
// With no folder the help text falls back to the video inbox status, as the screenshot section
// does with its own.
TEST(CaptureSettingsFace, recordingSectionNamesTheFolderAndAlwaysOffersTheReconnect) {
    CaptureInputs inputs;
    inputs.videoInboxStatus = u"recordings paused"_s;
    CaptureSettingsFace face = CaptureSettingsFace::make(inputs, home);
    EXPECT_EQ(face.recordingLine, VorLocalization::text(u"未连接"_s));
    EXPECT_EQ(face.recordingHelp, u"recordings paused"_s);
    EXPECT_FALSE(face.recordingIssue);
    EXPECT_FALSE(face.reconnectShown);

    // The path ends in a slash on purpose. The displayed name must still be the last real
    // component, 录屏, and not an empty string, while the help text keeps the path exactly as given.
    inputs.recordingFolder = folder(u"/home/ada/视频/录屏/"_s);
    inputs.videoIssue = u"gone"_s;
    face = CaptureSettingsFace::make(inputs, home);
    EXPECT_EQ(face.recordingLine, u"录屏"_s + VorLocalization::text(u" · 跟随系统"_s));
    EXPECT_EQ(face.recordingHelp, u"/home/ada/视频/录屏/"_s);
    EXPECT_EQ(face.recordingIssue, u"gone"_s);
    EXPECT_TRUE(face.reconnectShown);
    // The root has no last component to name, so the path itself has to serve as its name.
    EXPECT_EQ(folderDisplayName(u"/"_s), u"/"_s);
}

// Runs the page against a port that records calls: inputs go in, widgets are read, buttons are
// clicked, and the log shows which operation each click reached and with what argument.
TEST(CaptureSettings, pageShowsTheFaceAndEveryActionCallsItsControllerOperation) {
    SettingsFixture f;
    CaptureInputs inputs;
    // The folder lies under the home of the fixture, which is why the label below can be expected
    // to read "~/Pictures" while its tooltip holds the full path.
    inputs.location = folder(f.home.path() + u"/Pictures"_s);
    inputs.issue = u"paused"_s;
    inputs.recordingFolder = folder(f.home.path() + u"/Videos"_s);
    inputs.videoIssue = u"lost"_s;
    f.port.inputs = inputs;
    f.port.setSettingsPage(SettingsPage::capture);
    f.showActive();
    CaptureSettingsPage* page = f.view.capturePage();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->modeName()->text(), VorLocalization::text(u"跟随系统"_s));
    EXPECT_EQ(page->location()->text(), u"~/Pictures"_s);
    EXPECT_EQ(page->location()->toolTip(), f.home.path() + u"/Pictures"_s);
    EXPECT_EQ(page->recordingLocation()->toolTip(), f.home.path() + u"/Videos"_s);
    EXPECT_TRUE(page->issue()->isVisible());
    EXPECT_EQ(page->issue()->text(), u"paused"_s);
    EXPECT_TRUE(page->recordingIssue()->isVisible());
    EXPECT_FALSE(page->changeFolderButton()->isVisible());
    EXPECT_EQ(page->screenshotToolButton()->accessibleName(), VorLocalization::text(u"系统截图选项…"_s));
    EXPECT_EQ(page->screenshotToolButton()->toolTip(), VorLocalization::text(u"系统截图选项…"_s));

    // Drops whatever was logged while the page was being shown, because the comparison below is
    // exact in both content and order.
    f.log->clear();
    click(page->revealButton());
    click(page->screenshotToolButton());
    click(page->retryButton());
    click(page->reconnectButton());
    // The mode is still system, so this click asks for custom receiving with true; the same switch
    // asks for false further down, once custom mode has been published.
    click(page->customSwitch());
    EXPECT_EQ(*f.log, (QStringList {u"openStorageDirectory"_s, u"showScreenshotOptions"_s,
                                    u"refreshSystemReceiving true"_s, u"refreshVideoReceiving true"_s,
                                    u"setCustomReceiving true"_s}));

    // Custom mode with an issue: no retry, the folder can be changed; without a location nothing to reveal.
    inputs.mode = ReceivingMode::custom;
    inputs.location.reset();
    // The page is already on screen, and the checks that follow read the same widgets again, so it
    // has to refresh them in place from the new inputs. The issue is still "paused", which shows
    // that the retry button disappears because of the mode and not because the issue went away.
    f.port.publish(inputs);
    EXPECT_TRUE(page->issue()->isVisible());
    EXPECT_FALSE(page->retryButton()->isVisible());
    EXPECT_TRUE(page->changeFolderButton()->isVisible());
    EXPECT_TRUE(page->customSwitch()->isChecked());
    EXPECT_FALSE(page->revealButton()->isEnabled());
    EXPECT_EQ(page->location()->text(), VorLocalization::text(u"未连接"_s));
    f.log->clear();
    click(page->changeFolderButton());
    click(page->customSwitch());
    EXPECT_EQ(*f.log, (QStringList {u"chooseDirectory"_s, u"setCustomReceiving false"_s}));
}

// Separates the two texts of the label: text() stays the whole path, while shownText() is what
// fits the line. Copying must yield the former, or a pasted path would contain an ellipsis and
// lead nowhere.
TEST(CaptureSettings, aLongLocationIsCutInTheMiddleAndStillCopiesWhole) {
    SettingsFixture f;
    const QString deep = u"/Screenshots/2026/December/a folder with a rather long name/and another one/Final"_s;
    f.port.inputs.location = folder(f.home.path() + deep);
    f.port.setSettingsPage(SettingsPage::capture);
    f.view.show();
    ElidedPathLabel* location = f.view.capturePage()->location();
    const QString whole = u"~"_s + deep;
    ASSERT_EQ(location->text(), whole);
    // The cut depends on the width the label ends up with, so the test polls for it instead of
    // reading the shown text straight after show().
    ASSERT_TRUE(waitUntil([&] { return location->shownText() != whole; })) << "the line is wide enough for all of it";
    const QString shown = location->shownText();
    // Both ends must survive the cut: the start tells where the folder lives and the end which
    // folder it is.
    EXPECT_TRUE(shown.startsWith(u"~/Screen"_s)) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(u"/Final"_s)) << shown.toStdString();
    EXPECT_TRUE(shown.contains(u"…"_s)) << shown.toStdString();

    // Emptied first, so that the final comparison cannot pass on text left over from before the
    // copy.
    QGuiApplication::clipboard()->clear();
    MouseInput::click(location, location->rect().center());
    EXPECT_TRUE(location->selected());
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, u"c"_s);
    // Sent straight to the label, so keyboard focus plays no part, and handled before sendEvent
    // returns, so the clipboard can be read on the next line.
    QCoreApplication::sendEvent(location, &copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), whole);
}

// Uses a real AppController behind the settings port, so the switch is tested together with the
// folder panel and the receiving mode. The first click finds no queued panel answer and counts as
// cancelled; the second finds one and goes through.
TEST(CaptureSettings, firstSwitchToACustomFolderOpensThePanelAndACancelledPanelLeavesItOff) {
    IsolatedApp app;
    QDir().mkpath(app.root());
    AppController& controller = app.controller();
    ControllerSettings port(controller);
    AppSettingsView view(port, std::make_shared<FakeLoginItem>(), PreferenceStore::standardDefaults());
    controller.settingsPage = SettingsPage::capture;
    // The page was set directly on the field, so the signal is emitted by hand to tell the view,
    // which already exists.
    emit controller.changed();
    view.show();
    ToggleSwitch* custom = view.capturePage()->customSwitch();
    EXPECT_FALSE(custom->isChecked());

    click(custom);
    EXPECT_EQ(app.dialogs.folderPanels.size(), 1u);
    // The click alone must not leave the switch on: it has to agree with the receiving mode, which
    // a cancelled panel leaves at system.
    EXPECT_FALSE(custom->isChecked());
    EXPECT_EQ(controller.receiving().receivingMode, ReceivingMode::system);
    EXPECT_FALSE(view.capturePage()->changeFolderButton()->isVisible());

    const QString mine = app.home.path() + u"/Mine"_s;
    ASSERT_TRUE(QDir().mkpath(mine));
    // Queued before the click because the result is checked right after it, with no wait in
    // between.
    app.dialogs.folderPanelAnswers.push_back(DialogPort::FolderChoice {mine, false});
    click(custom);
    // The count is cumulative. A second panel shows that the cancelled one left no folder behind
    // that the switch could have used silently.
    EXPECT_EQ(app.dialogs.folderPanels.size(), 2u);
    EXPECT_TRUE(custom->isChecked());
    EXPECT_EQ(controller.receiving().receivingMode, ReceivingMode::custom);
    EXPECT_TRUE(view.capturePage()->changeFolderButton()->isVisible());
}

// The keys themselves name 访达, the file manager of another platform, so the translated values have
// to replace that word in each of the five tables.
TEST(SettingsTexts, revealSaysFileManagerInEveryLanguage) {
    struct Case {
        const char* code;
        QString word;
    };
    const std::vector<Case> cases = {{"en", u"File Manager"_s},
                                     {"zh-Hans", u"文件管理器"_s},
                                     {"zh-Hant", u"檔案管理器"_s},
                                     {"ja", u"ファイルマネージャ"_s},
                                     {"ko", u"파일 관리자"_s}};
    for (const Case& c : cases) {
        // Reads each table from the source tree by its language code, so all five are checked
        // whatever language the test run uses.
        const TextTable table = TextTable::read(sourceDirectory() + u"/Resources/Tarnwick_TarnwickKit.bundle/"_s +
                                                QString::fromLatin1(c.code) + u".json"_s);
        for (const QString& key : {u"在访达中显示"_s, u"在访达中显示录屏"_s}) {
            const QString value = table.lookup(key);
            EXPECT_TRUE(value.contains(c.word)) << c.code << ": " << value.toStdString();
            // This also catches a missing entry that comes back as its own key, since both keys
            // contain 访达.
            EXPECT_FALSE(value.contains(u"访达"_s) || value.contains(u"Finder"_s)) << c.code << ": " << value.toStdString();
        }
    }
}

// A lookup that returns its key unchanged means the table has no entry, and the window would show
// a raw name such as "settingsTitle" to the user.
TEST(SettingsTexts, everyShortKeyOfTheWindowIsInTheStringTable) {
    TestHome home;
    const TextTable table = AppLocalization::stringTable(AppLocalization::chineseBundle());
    for (const QString& key : {u"settingsTitle"_s, u"general"_s, u"about"_s, u"appearance"_s, u"language"_s,
                               u"loginApproval"_s, u"openLoginSettings"_s, u"loginFailure"_s,
                               u"followSystemCaptureNote"_s, u"retryReceiving"_s, u"customCaptureDirectoryNote"_s,
                               u"changeDirectory"_s}) {
        EXPECT_NE(table.lookup(key), key) << key.toStdString();
    }
}

// The settings window's frame: the sidebar and its pages, the help links
// and buttons, and the refresh whenever it shows or the application becomes
// active.

#include "MouseInput.h"
#include "SettingsFixture.h"

#include "Appearance/AppLocalization.h"
#include "Home/ThemedLabel.h"
#include "Localization/VorLocalization.h"
#include "Settings/CaptureSettingsPage.h"
#include "Settings/GeneralSettingsPage.h"
#include "Settings/SettingsHelp.h"
#include "Settings/SettingsNavigationIcon.h"
#include "Settings/SettingsPageButton.h"
#include "Settings/LanguageMenuButton.h"
#include "Widgets/ElidedPathLabel.h"
#include "Widgets/FlatButton.h"
#include "Widgets/ToggleSwitch.h"
#include "Widgets/LinkButton.h"
#include "Windows/MainToolbarButton.h"

#include <QGuiApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Goes through mouse events at the button's centre instead of calling its slot. A failed ASSERT
// leaves only this helper, not the test that called it, so the test goes on after a null or
// disabled button.
void click(QAbstractButton* button) {
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->isEnabled());
    MouseInput::click(button, button->rect().center());
}

namespace {

// Spells out the log of one refresh in its fixed order; `refreshes(true, false)` gives
// `status|refreshSystemReceiving true|refreshVideoReceiving false`. Comparing the whole string
// also catches a step that is missing, doubled or out of turn.
QString refreshes(bool forceScreenshots, bool forceRecordings) {
    return u"status|refreshSystemReceiving %1|refreshVideoReceiving %2"_s.arg(forceScreenshots ? u"true"_s : u"false"_s,
                                                                            forceRecordings ? u"true"_s : u"false"_s);
}

}  // namespace

TEST(SettingsWindow, showingAndEveryActivationReadTheLoginItemThenCheckBothSourcesForcingOnlyWithoutAFolder) {
    struct Case {
        bool screenshotFolder;
        bool recordingFolder;
    };
    for (const Case c : {Case {false, false}, Case {true, false}, Case {false, true}, Case {true, true}}) {
        SCOPED_TRACE(testing::Message() << "screenshots " << c.screenshotFolder << ", recordings " << c.recordingFolder);
        SettingsFixture f;
        CaptureInputs inputs;
        if (c.screenshotFolder) {
            inputs.screenshotFolder = QUrl::fromLocalFile(u"/tmp/shots"_s);
        }
        if (c.recordingFolder) {
            inputs.recordingFolder = QUrl::fromLocalFile(u"/tmp/recordings"_s);
        }
        f.port.inputs = inputs;
        EXPECT_TRUE(f.log->isEmpty()) << "nothing is read before the window shows";

        f.view.show();
        // The flag is the opposite of having a folder: with screenshots set and recordings not,
        // false and true are expected.
        const QString once = refreshes(!c.screenshotFolder, !c.recordingFolder);
        EXPECT_EQ(f.log->join(u'|'), once);

        // Every activation repeats the three steps in the same order, shown or hidden.
        f.log->clear();
        // The signals are emitted by hand, so no real change of focus is needed. Of these three
        // only the two with ApplicationActive add to the log, the second of them with the window
        // hidden.
        emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        f.view.hide();
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        EXPECT_EQ(f.log->join(u'|'), once + u'|' + once);
    }
}

TEST(SettingsWindow, sidebarSwitchesPagesThroughTheControllerAndOnlyAnotherPageStartsAtTheTop) {
    SettingsFixture f;
    f.view.resize(680, 300);
    f.showActive();
    const auto& buttons = f.view.pageButtons();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->accessibleName(), AppLocalization::text(u"general"_s));
    EXPECT_EQ(buttons[1]->accessibleName(), VorLocalization::text(u"接收目录"_s));
    EXPECT_TRUE(buttons[0]->selected());
    EXPECT_FALSE(buttons[1]->selected());
    ASSERT_TRUE(f.view.generalPage());
    EXPECT_EQ(f.view.header()->text(), AppLocalization::text(u"general"_s));

    // The page that shows keeps its place.
    QScrollBar* scroll = f.view.pageArea()->verticalScrollBar();
    // The range grows only once the layout has settled, and a scroll bar cuts a value down to its
    // maximum: set too early, 40 would become less.
    ASSERT_TRUE(waitUntil([&] { return scroll->maximum() > 40; })) << "the page does not scroll at this height";
    scroll->setValue(40);
    QWidget* content = f.view.pageArea()->widget();
    click(buttons[0]);
    // A click on the page that shows stops in the window and never reaches the controller.
    EXPECT_TRUE(f.log->isEmpty()) << f.log->join(u'|').toStdString();
    EXPECT_EQ(f.view.pageArea()->widget(), content);
    EXPECT_EQ(scroll->value(), 40);

    click(buttons[1]);
    EXPECT_EQ(*f.log, QStringList {u"setSettingsPage capture"_s});
    EXPECT_EQ(f.view.shownPage(), SettingsPage::capture);
    EXPECT_TRUE(f.view.capturePage());
    // The accessor of a page that doesn't show gives null, so a page has to be asked for again
    // after a switch.
    EXPECT_FALSE(f.view.generalPage());
    EXPECT_EQ(f.view.header()->text(), VorLocalization::text(u"接收目录"_s));
    // The one scroll bar serves both pages and stood at 40, so the switch has to set it back.
    EXPECT_EQ(scroll->value(), 0);
    EXPECT_TRUE(buttons[1]->selected());
    EXPECT_FALSE(buttons[0]->selected());

    // Another part of the application chooses the page.
    f.port.page = SettingsPage::general;
    // The page was set on the port's field, which passes over `setSettingsPage`; `changed` alone
    // has to make the window follow.
    emit f.port.changed();
    EXPECT_EQ(f.view.shownPage(), SettingsPage::general);
    EXPECT_TRUE(buttons[0]->selected());
}

TEST(SettingsWindow, sidebarKeepsItsWidthAtEverySize) {
    SettingsFixture f;
    f.view.show();
    for (const QSize size : {QSize(660, 520), QSize(680, 560), QSize(1200, 900)}) {
        f.view.resize(size);
        // The page area gets what the sidebar's 164 pixels and one more leave: 495 at a width of
        // 660, 1035 at 1200. The layout may follow a resize later, hence the wait.
        ASSERT_TRUE(waitUntil([&] { return f.view.pageArea()->width() == size.width() - 164 - 1; }))
            << size.width() << ": page area " << f.view.pageArea()->width();
        EXPECT_EQ(f.view.sidebar()->width(), 164);
    }
}

TEST(SettingsWindow, helpLinksOpenTheGuidesAndTheAboutWindow) {
    SettingsFixture f;
    f.showActive();
    const auto& links = f.view.helpLinks();
    ASSERT_EQ(links.size(), 3u);
    const QStringList titles {VorLocalization::text(u"使用教程"_s), VorLocalization::text(u"网页长截图"_s),
                              AppLocalization::text(u"about"_s)};
    const QStringList calls {u"openTutorial"_s, u"openWebCaptureGuide"_s, u"about"_s};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(links[i]->text(), titles[i]);
        EXPECT_EQ(links[i]->accessibleName(), titles[i]);
        click(links[i]);
    }
    EXPECT_EQ(*f.log, calls);
}

TEST(SettingsWindow, helpButtonOpensAndClosesItsExplanation) {
    SettingsFixture f;
    f.port.setSettingsPage(SettingsPage::capture);
    f.view.show();
    SettingsHelp* help = f.view.capturePage()->modeHelp();
    const QString note = AppLocalization::text(u"followSystemCaptureNote"_s);
    // A text equal to its key would let the comparisons below pass on an untranslated note.
    EXPECT_NE(note, u"followSystemCaptureNote"_s);
    EXPECT_EQ(help->text(), note);
    EXPECT_EQ(help->toolTip(), note);
    EXPECT_EQ(help->accessibleName(), VorLocalization::text(u"%1$@说明"_s, {VorLocalization::text(u"接收目录"_s)}));
    EXPECT_FALSE(help->presented());

    click(help);
    ASSERT_TRUE(help->presented());
    EXPECT_LE(help->popover()->width(), 280);
    click(help);
    EXPECT_TRUE(waitUntil([&] { return !help->presented(); }));

    // The explanation is the same in the other mode; a new page starts with it closed.
    click(help);
    CaptureInputs custom;
    custom.mode = ReceivingMode::custom;
    f.port.publish(custom);
    EXPECT_EQ(f.view.capturePage()->modeHelp()->text(), note);
    f.port.setSettingsPage(SettingsPage::general);
    f.port.setSettingsPage(SettingsPage::capture);
    // The explanation was open when the page was left, so finding it closed means the state isn't
    // carried over.
    EXPECT_FALSE(f.view.capturePage()->modeHelp()->presented());
}

TEST(SettingsWindow, everyControlOnBothPagesCarriesItsAccessibleName) {
    SettingsFixture f;
    // These states are set before the window shows, so that controls that come with an issue or a
    // missing approval are looked at too.
    f.port.inputs.issue = u"paused"_s;
    f.port.inputs.videoIssue = u"paused"_s;
    f.item->current = LoginItem::Status::requiresApproval;
    f.view.show();
    for (const SettingsPage page : allSettingsPages) {
        f.port.setSettingsPage(page);
        // The search goes through all levels of the window and takes in hidden buttons and the
        // sidebar's, so a new button without a name fails here even when it isn't seen.
        for (const QAbstractButton* button : f.view.findChildren<QAbstractButton*>()) {
            EXPECT_FALSE(button->accessibleName().isEmpty())
                << rawValue(page).toStdString() << ": " << button->metaObject()->className() << " "
                << button->objectName().toStdString() << " \"" << button->text().toStdString() << "\"";
        }
    }
}

TEST(SettingsNavigationIcon, drawsEachPageOnItsGridScaledThenMovedOntoTheRectangle) {
    struct Case {
        SettingsPage page;
        QRectF rect;
        QRectF bounds;
    };
    // The expected bounds come from a 24 by 24 grid. In the second case x is doubled and y halved,
    // then moved by 10 and 20: left 10 + 3 × 2 = 16, top 20 + 3.5 × 0.5 = 21.75, width 36, height
    // 8.5. Moving first would double the 10 as well.
    const std::vector<Case> cases = {
        {SettingsPage::general, QRectF(0, 0, 24, 24), QRectF(3, 3.5, 18, 17)},
        {SettingsPage::general, QRectF(10, 20, 48, 12), QRectF(16, 21.75, 36, 8.5)},
        {SettingsPage::capture, QRectF(0, 0, 24, 24), QRectF(2.5, 3, 19, 18)},
        {SettingsPage::capture, QRectF(-4, 2, 12, 48), QRectF(-2.75, 8, 9.5, 36)},
    };
    for (const Case& c : cases) {
        const QPainterPath path = SettingsNavigationIcon::path(c.page, c.rect);
        const QRectF bounds = path.boundingRect();
        EXPECT_NEAR(bounds.left(), c.bounds.left(), 1e-6);
        EXPECT_NEAR(bounds.top(), c.bounds.top(), 1e-6);
        EXPECT_NEAR(bounds.width(), c.bounds.width(), 1e-6);
        EXPECT_NEAR(bounds.height(), c.bounds.height(), 1e-6);
    }
}

TEST(SettingsWindow, tabReadsTheSidebarThenEachPageInOrder) {
    SettingsFixture f;
    f.view.show();
    // The stops Tab visits from the first page button.
    const auto stops = [&f] {
        QList<QWidget*> visited;
        QWidget* widget = f.view.pageButtons().front();
        // The focus chain is a ring over the window's widgets, labels included. The walk ends back
        // at the first button; the limit of 64 stops ends it should the ring never lead there.
        do {
            // Tab stops only at widgets with the TabFocus bit, which ClickFocus lacks, and only
            // when they are visible and enabled.
            if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisible() && widget->isEnabled()) {
                visited.append(widget);
            }
            widget = widget->nextInFocusChain();
        } while (widget != f.view.pageButtons().front() && visited.size() < 64);
        return visited;
    };
    const auto& buttons = f.view.pageButtons();
    const auto& links = f.view.helpLinks();
    const QList<QWidget*> sidebar {buttons[0], buttons[1], links[0], links[1], links[2]};

    GeneralSettingsPage* general = f.view.generalPage();
    const auto& appearances = general->appearanceButtons();
    // The last two: the auto-collapse row's help button and its switch.
    QList<QWidget*> expected = sidebar + QList<QWidget*> {appearances[0], appearances[1], appearances[2],
                                                          general->languageMenu(), general->loginSwitch()};
    const QList<QWidget*> generalStops = stops();
    // Five in the sidebar and five listed here make ten, so twelve stops are expected; the
    // eleventh is covered by the count alone.
    ASSERT_EQ(generalStops.size(), expected.size() + 2);
    EXPECT_EQ(generalStops.mid(0, expected.size()), expected);
    EXPECT_EQ(generalStops.last(), static_cast<QWidget*>(general->countdownSwitch()));

    // The issue and the location are set before the page is switched to, so that the retry and
    // reveal buttons can take the focus.
    f.port.inputs.issue = u"paused"_s;
    f.port.inputs.location = QUrl::fromLocalFile(u"/tmp/shots"_s);
    f.port.setSettingsPage(SettingsPage::capture);
    CaptureSettingsPage* capture = f.view.capturePage();
    expected = sidebar + QList<QWidget*> {capture->modeHelp(), capture->location(), capture->revealButton(),
                                          capture->screenshotToolButton(), capture->retryButton()};
    const QList<QWidget*> captureStops = stops();
    // Of the stops after the first ten only index 11, the switch, is named; at least thirteen are
    // required.
    ASSERT_GE(captureStops.size(), expected.size() + 3);
    EXPECT_EQ(captureStops.mid(0, expected.size()), expected);
    EXPECT_EQ(captureStops[expected.size() + 1], static_cast<QWidget*>(capture->customSwitch()));
}

/*
 * Checks the home and editor states of the tool bar on two levels: the values computed by
 * MainToolbarModel, and the widgets MainToolbar builds from them. The model tests set fields on an
 * AppController and call make again for each state, since a model holds only what the controller
 * said at that moment. The widget tests keep one tool bar alive, change the controller and wait
 * for the bar to follow. Both use a controller whose windows port is a fake, so no real window
 * opens.
 */
#include "ControllerFixture.h"

#include "Localization/VorLocalization.h"
#include "Windows/MainToolbar.h"
#include "Windows/MainToolbarModel.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The controller of a toolbar test, with cards whose hidden state is kept.
struct ToolbarFixture {
    // The port hook is set before a test first asks for the controller. It captures this, so the
    // fixture must stay where it was built.
    ToolbarFixture() {
        app.configurePorts = [this](AppController::Ports& ports) { ports.windows = &windows; };
        QDir().mkpath(app.root());
    }
    AppController& controller() { return app.controller(); }

    IsolatedApp app;
    FakeWindows windows;
};

// Fixed text widths keep the model tests independent of the installed fonts: a title of six
// characters is 60 wide.
qreal tenPerCharacter(const QString& text) {
    return 10.0 * text.size();
}

}  // namespace

// Read out by a screen reader as well: one import is one image.
TEST(MainToolbarInEnglish, theImportCountIsSingularForOneImage) {
    TestHome language;
    // The language is chosen before the fixture and any text are made.
    language.useLanguage(u"en"_s);
    ToolbarFixture f;
    f.controller().homePresented = true;
    f.controller().importing = 1;
    EXPECT_EQ(MainToolbarModel::make(f.controller()).importHelp, u"Importing 1 image"_s);
    f.controller().importing = 2;
    EXPECT_EQ(MainToolbarModel::make(f.controller()).importHelp, u"Importing 2 images"_s);
}

TEST(MainToolbarModel, homeAndEditorItemsAndSizes) {
    ToolbarFixture f;
    // Measured with the same function that make gets below, so this checks that make passes its
    // measure on. The numbers themselves are pinned by the next test.
    const int homeWidth = MainToolbarModel::homeActionsWidth(tenPerCharacter);

    f.controller().homePresented = true;
    const MainToolbarModel home = MainToolbarModel::make(f.controller(), tenPerCharacter);
    EXPECT_EQ(home.leadingSize, QSize(72, 36));
    EXPECT_EQ(home.trailingSize, QSize(homeWidth, 36));
    EXPECT_TRUE(home.showsImportSlot);
    EXPECT_EQ(home.importHelp, std::nullopt) << "no import running: the slot stays empty";
    EXPECT_EQ(home.cardsTitle, VorLocalization::text(u"隐藏悬浮泡泡"_s));
    EXPECT_EQ(home.settingsHelp, VorLocalization::text(u"设置"_s));
    EXPECT_EQ(home.actionsName, VorLocalization::text(u"窗口操作"_s));

    f.controller().homePresented = false;
    // The controller's new mode needs a new model; the one made for home does not change.
    const MainToolbarModel editor = MainToolbarModel::make(f.controller(), tenPerCharacter);
    EXPECT_EQ(editor.leadingSize, QSize(560, 36));
    EXPECT_EQ(editor.trailingSize, QSize(36, 36));
    EXPECT_FALSE(editor.showsImportSlot);
    EXPECT_EQ(editor.cardsTitle, std::nullopt) << "elsewhere only the settings button";
    EXPECT_EQ(editor.settingsHelp, VorLocalization::text(u"设置"_s));
}

// The expected width is the longer title rounded up to a whole pixel, plus 96: 101.2 becomes 102
// and gives 198, 120.5 becomes 121 and gives 217, and 90 gives 186.
TEST(MainToolbarModel, homeActionsWidthFollowsTheLongerCardsTitle) {
    const QString show = VorLocalization::text(u"显示悬浮泡泡"_s);
    struct Case {
        const char* name;
        qreal showWidth;
        qreal hideWidth;
        int expected;
    };
    const Case cases[] {
        {"show title longer, fractional", 101.2, 80, 198},
        {"hide title longer", 70, 120.5, 217},
        {"equal and whole", 90, 90, 186},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Any text but the show title counts as the hide title, so the two must differ in the
        // language in use.
        const auto width = [&](const QString& text) { return text == show ? c.showWidth : c.hideWidth; };
        EXPECT_EQ(MainToolbarModel::homeActionsWidth(width), c.expected);
    }
}

TEST(MainToolbarModel, importSpinnerAndCardsTitleFollowTheController) {
    ToolbarFixture f;
    f.controller().homePresented = true;
    // The spinner shows from the first import on, and only while one runs.
    for (const int importing : {0, 1, 2}) {
        f.controller().importing = importing;
        // One image has a text of its own without a placeholder; from two on, the number is filled
        // in.
        const std::optional<QString> help =
            importing == 0   ? std::nullopt
            : importing == 1 ? std::optional(VorLocalization::text(u"正在导入 1 张"_s))
                             : std::optional(VorLocalization::text(u"正在导入 %1$@ 张"_s, {QString::number(importing)}));
        EXPECT_EQ(MainToolbarModel::make(f.controller()).importHelp, help) << importing << " imports";
    }

    // The title names what the next click does, so hidden cards give the show title and the second
    // toggle brings the hide title back.
    MainToolbarModel::toggleCards(f.controller());
    EXPECT_TRUE(f.controller().overlays().hidden());
    EXPECT_EQ(MainToolbarModel::make(f.controller()).cardsTitle, VorLocalization::text(u"显示悬浮泡泡"_s));
    MainToolbarModel::toggleCards(f.controller());
    EXPECT_FALSE(f.controller().overlays().hidden());
    EXPECT_EQ(MainToolbarModel::make(f.controller()).cardsTitle, VorLocalization::text(u"隐藏悬浮泡泡"_s));
}

TEST(MainToolbarWidget, homeShowsWordmarkAndActionsAndFollowsTheController) {
    ToolbarFixture f;
    f.controller().homePresented = true;
    // The mode is set before the tool bar is built. Declared after the fixture, the bar goes
    // before the controller it refers to.
    MainToolbar toolbar(f.controller());
    EXPECT_EQ(toolbar.leadingItem()->size(), QSize(72, 36));
    EXPECT_EQ(toolbar.trailingItem()->size(), QSize(MainToolbarModel::homeActionsWidth(), 36));
    EXPECT_NE(toolbar.wordmark(), nullptr);
    EXPECT_EQ(toolbar.navigation(), nullptr);
    ASSERT_NE(toolbar.cardsButton(), nullptr);
    EXPECT_EQ(toolbar.cardsButton()->text(), VorLocalization::text(u"隐藏悬浮泡泡"_s));
    ASSERT_NE(toolbar.importSlot(), nullptr);
    // The slot keeps its 16 × 16 place while the indicator in it is hidden.
    EXPECT_EQ(toolbar.importSlot()->size(), QSize(16, 16));
    EXPECT_TRUE(toolbar.importIndicator()->isHidden());

    toolbar.cardsButton()->click();
    EXPECT_TRUE(f.controller().overlays().hidden());
    ASSERT_TRUE(waitUntil(
        [&] { return toolbar.cardsButton()->text() == VorLocalization::text(u"显示悬浮泡泡"_s); }));

    f.controller().importing = 2;
    // Setting the count announces nothing by itself, so the signal is sent by hand.
    emit f.controller().changed();
    ASSERT_TRUE(waitUntil([&] { return !toolbar.importIndicator()->isHidden(); }));
    EXPECT_EQ(toolbar.importIndicator()->toolTip(), VorLocalization::text(u"正在导入 %1$@ 张"_s, {u"2"_s}));

    int settingsRequests = 0;
    QObject::connect(&f.controller(), &AppController::settingsRequested, [&] { ++settingsRequests; });
    toolbar.settingsButton()->click();
    EXPECT_EQ(settingsRequests, 1);
    EXPECT_EQ(toolbar.settingsButton()->toolTip(), VorLocalization::text(u"设置"_s));
}

TEST(MainToolbarWidget, outsideHomeShowsTheNavigationAndOnlyTheSettingsButton) {
    ToolbarFixture f;
    f.controller().homePresented = false;
    MainToolbar toolbar(f.controller());
    EXPECT_EQ(toolbar.leadingItem()->size(), QSize(560, 36));
    EXPECT_EQ(toolbar.trailingItem()->size(), QSize(36, 36));
    EXPECT_EQ(toolbar.wordmark(), nullptr);
    EXPECT_EQ(toolbar.cardsButton(), nullptr);
    EXPECT_EQ(toolbar.importSlot(), nullptr);
    ASSERT_NE(toolbar.navigation(), nullptr);
    ASSERT_NE(toolbar.settingsButton(), nullptr);
    // No image is selected, so the navigation has nothing to show in its middle.
    EXPECT_EQ(toolbar.navigation()->model().middle, EditorNavigationModel::Middle::nothing);

    toolbar.navigation()->openButton()->click();
    EXPECT_EQ(f.app.dialogs.openPanels.size(), 1u) << "the open button is always there and enabled";
}


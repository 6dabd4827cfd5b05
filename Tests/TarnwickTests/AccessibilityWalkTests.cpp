// What a screen reader meets: every place a user can reach by the keyboard or
// press through the accessibility interface has a name, and every window a
// title, walked the way the desktop's accessibility bus sees the program:
// through the accessible tree, hidden parts included.

#include "AppTestSupport.h"
#include "DocumentFixtures.h"

#include "App/AppController.h"
#include "Cards/CardPanel.h"
#include "Cards/CardView.h"
#include "Cards/OverlayCoordinator.h"
#include "Canvas/CanvasSettings.h"
#include "Document/ImageDocument.h"
#include "Editor/EditorModel.h"
#include "Editor/EditorView.h"
#include "Home/HomeView.h"
#include "Localization/VorLocalization.h"
#include "Menus/MainMenu.h"
#include "Settings/AppSettingsView.h"
#include "Settings/CaptureSettingsPage.h"
#include "Settings/SettingsPageButton.h"
#include "Windows/MainToolbar.h"
#include "Windows/MainWindow.h"
#include "Windows/QtWindows.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QDir>
#include <QMenuBar>
#include <QStringList>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// An empty unnamed list alone proves little, since a walk that met nothing has one too, which is
// why the reachable places are counted next to it.
struct Walk {
    int reachable = 0;
    // What a screen reader would meet without a name, each described by its
    // class, object name, role and tool tip, so a failure says where to look.
    QStringList unnamed;
};

// Either condition is enough: an item that takes the focus counts even without actions, and one
// that can be pressed, toggled or opened as a menu counts even if it takes no focus. Other
// actions, such as increase, do not count by themselves.
bool reachable(QAccessibleInterface& item) {
    if (item.state().focusable) {
        return true;
    }
    QAccessibleActionInterface* actions = item.actionInterface();
    if (!actions) {
        return false;
    }
    const QStringList names = actions->actionNames();
    return names.contains(QAccessibleActionInterface::pressAction()) ||
           names.contains(QAccessibleActionInterface::toggleAction()) ||
           names.contains(QAccessibleActionInterface::showMenuAction());
}

// An accessible item need not have a QObject behind it; such a one is described as "item" with an
// empty object name. qobject_cast of null gives null, so its tool tip stays empty too.
QString describe(QAccessibleInterface& item) {
    QObject* object = item.object();
    const auto* widget = qobject_cast<QWidget*>(object);
    return u"%1 '%2' role %3 (%4)"_s.arg(object ? QString::fromLatin1(object->metaObject()->className()) : u"item"_s,
                                        object ? object->objectName() : QString(), QString::number(item.role()),
                                        widget ? widget->toolTip() : QString());
}

// Goes depth first, a parent before its children. The root has depth 0 and nothing deeper than 80
// is looked at, which bounds the recursion. A null or invalid item ends only its own branch, so
// the result of child() is passed in unchecked.
void visit(QAccessibleInterface* item, Walk& result, int depth) {
    if (!item || !item->isValid() || depth > 80) {
        return;
    }
    if (reachable(*item)) {
        ++result.reachable;
        // A name made of blanks counts as no name. The walk goes on below an unnamed item, so one
        // run lists the others as well.
        if (item->text(QAccessible::Name).trimmed().isEmpty()) {
            result.unnamed.append(describe(*item));
        }
    }
    for (int i = 0; i < item->childCount(); ++i) {
        visit(item->child(i), result, depth + 1);
    }
}

// The unnamed places, one a line; empty when there are none.
std::string unnamed(const Walk& walk) {
    // One string, so that comparing it with "" prints the culprits in the failure message.
    return walk.unnamed.join(u'\n').toStdString();
}

// Everything under `root` (itself included) that a user can reach.
Walk walk(QWidget& root) {
    Walk result;
    // If the widget has no accessible interface, visit returns at once and the count stays 0;
    // nothing fails here.
    visit(QAccessible::queryAccessibleInterface(&root), result, 0);
    return result;
}

// A window is announced as a window, by its title.
void expectTitledWindow(QWidget& window, const QString& title) {
    EXPECT_EQ(window.windowTitle(), title);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&window);
    // A failed ASSERT leaves this helper only; the calling test carries on.
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Window) << "not a pane";
    EXPECT_EQ(accessible->text(QAccessible::Name), title);
}

// The program's windows with their real contents, offscreen, in front of a
// controller that was not launched, with one image listed.
struct ProgramWindows {
    // The order matters. parts() runs before appPointer is set, which works because its functions
    // read the pointer when they are called, not when they are made. attachWindows therefore comes
    // before the main window is asked for, since building that window may call them.
    ProgramWindows() : windows(parts()) {
        appPointer = &attachWindows(app, windows);
        MainMenu::install(*windows.mainWindow().menuBar(), controller());
        image = DocumentFixtures::document(clock);
        controller().documents.push_back(image);
    }

    QtWindows::Parts parts() {
        // The functions capture this, so a ProgramWindows has to stay where it was built and must
        // not be copied or moved.
        QtWindows::Parts made;
        made.main.makeToolbar = [this](QWidget* parent) { return new MainToolbar(*appPointer, parent); };
        made.main.makeHome = [this](QWidget* parent) { return new HomeView(*appPointer, parent); };
        made.main.makeEditor = [this](QWidget* parent, const std::shared_ptr<ImageDocument>& document) {
            return new EditorView(document, *appPointer, true, parent);
        };
        made.makeSettings = [this](QWidget* parent) { return new AppSettingsView(*appPointer, parent); };
        return made;
    }

    AppController& controller() { return app.controller(); }
    // Dereferenced without a check, relying on the constructor having asked for the main window
    // already.
    MainWindow& window() { return *windows.existingMainWindow(); }

    AppController* appPointer = nullptr;
    IsolatedApp app;
    // After the app: the windows and their views go first.
    QtWindows windows;
    DocumentFixtures::HandClock clock;
    std::shared_ptr<ImageDocument> image;
};

// Lets queued layouts and refreshes run.
void settle() {
    // Handling one event can post others, so a single pass might leave a refresh waiting.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
}

}  // namespace

TEST(AccessibilityWalk, everyControlOfTheHomeViewHasAName) {
    IsolatedApp app;
    QDir().mkpath(app.root());
    HomeView view(app.controller());
    view.resize(600, 380);
    view.show();
    const Walk found = walk(view);
    EXPECT_GT(found.reachable, 1);
    EXPECT_EQ(unnamed(found), "");
}

TEST(AccessibilityWalk, aCardsWindowCarriesItsTitleAndEveryControlAName) {
    IsolatedApp app;
    app.configurePorts = [](AppController::Ports& ports) {
        ports.makeCards = [](AppController& controller) {
            return std::make_unique<OverlayCoordinator>(controller,
                                                        [] { return std::optional(QRectF(0, 0, 1440, 900)); });
        };
    };
    QDir().mkpath(app.root());
    DocumentFixtures::HandClock clock;
    const auto document = DocumentFixtures::document(clock);
    app.controller().documents.push_back(document);
    // Only the id is passed on, so the document is put in the controller's list first.
    app.controller().insertOverlay(document->id(), 1);
    // The cast is valid because makeCards above returns an OverlayCoordinator.
    auto& overlays = static_cast<OverlayCoordinator&>(app.controller().overlays());
    overlays.update();
    CardPanel* panel = overlays.panels().value(document->id());
    ASSERT_NE(panel, nullptr);
    expectTitledWindow(*panel, document->name());
    const Walk found = walk(*panel);
    EXPECT_GE(found.reachable, 3) << "pin, edit and close at least";
    EXPECT_EQ(unnamed(found), "");
}

TEST(AccessibilityWalk, theMainWindowOnHomeAndInTheEditorNamesEveryControlItsMenusAndItsToolbar) {
    ProgramWindows f;
    f.controller().showHome();
    settle();
    MainWindow& window = f.window();
    EXPECT_EQ(window.windowTitle(), u"Vorlane"_s);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(&window)->text(QAccessible::Name).isEmpty());
    ASSERT_NE(window.toolbar(), nullptr);
    // The button a narrow window shows for the items it leaves out: a check box to a screen reader.
    auto* more = window.toolbar()->findChild<QToolButton*>(u"qt_toolbar_ext_button"_s);
    ASSERT_NE(more, nullptr);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(more)->text(QAccessible::Name).isEmpty());

    Walk home = walk(window);
    EXPECT_GT(home.reachable, 10) << "the menus, the toolbar and home";
    EXPECT_EQ(unnamed(home), "");

    f.controller().edit(f.image);
    settle();
    // Proves that the editor has taken the place of home, so the second walk does not simply count
    // home again.
    ASSERT_NE(qobject_cast<EditorView*>(window.content()), nullptr);
    const Walk editor = walk(window);
    EXPECT_GT(editor.reachable, home.reachable) << "the editor's bars";
    EXPECT_EQ(unnamed(editor), "");
}

TEST(AccessibilityWalk, theEditorNamesEveryControlOfEveryToolItsBarsAndItsViewBar) {
    ProgramWindows f;
    // A text mark, so that the text bar offers to edit it, on a cropped image.
    EditState state = f.image->state();
    const Mark text(QUuid::createUuid(), ShapeKind::text, QRectF(10, 10, 80, 30), 1, 0, 0, 4, std::nullopt,
                    std::nullopt, u"注释"_s, 24.0);
    state.marks.push_back(text);
    // The mark spans 10 to 90 across and 10 to 40 down, inside this crop, which reaches from 2 to
    // 102 and from 2 to 82. Both edits are made on a local copy and handed over together by
    // change().
    state.cropRect = QRectF(2, 2, 100, 80);
    f.image->change(state);
    EditorView view(f.image, f.controller(), true);
    view.resize(1020, 640);
    view.show();
    settle();
    CanvasSettings& settings = view.model().settings();
    for (const EditorTool tool : allEditorTools) {
        SCOPED_TRACE(rawValue(tool).toStdString());
        settings.setTool(tool);
        // Selection and picked colour are set on every round, to nothing where the tool has no use
        // for them, so that what one tool needed is not carried over to the next.
        settings.setSelectedID(tool == EditorTool::text ? std::optional(text.id) : std::nullopt);
        settings.setPickedHex(tool == EditorTool::eyedropper ? std::optional(u"#102030"_s) : std::nullopt);
        settle();
        const Walk found = walk(view);
        EXPECT_GT(found.reachable, 20);
        EXPECT_EQ(unnamed(found), "");
    }
    settings.setTool(EditorTool::select);
    settings.setExportPreview(true);
    settle();
    EXPECT_EQ(unnamed(walk(view)), "") << "export preview";
}

TEST(AccessibilityWalk, theSettingsWindowCarriesItsTitleAndNamesEveryControlOfEveryPage) {
    ProgramWindows f;
    f.controller().showSettings();
    QWidget* window = f.windows.settingsWindow();
    ASSERT_NE(window, nullptr);
    settle();
    // The expected title is the window's own, so this tests the role and that the accessible name
    // follows the title; the next line rules out both being empty.
    expectTitledWindow(*window, window->windowTitle());
    EXPECT_FALSE(window->windowTitle().isEmpty());
    auto* view = window->findChild<AppSettingsView*>();
    ASSERT_NE(view, nullptr);
    for (SettingsPageButton* page : view->pageButtons()) {
        SCOPED_TRACE(page->accessibleName().toStdString());
        page->click();
        settle();
        const Walk found = walk(*window);
        EXPECT_GT(found.reachable, 6);
        EXPECT_EQ(unnamed(found), "");
    }
}

TEST(AccessibilityWalk, aScreenReaderTogglingAChoiceDoesWhatAClickDoes) {
    ProgramWindows f;
    f.controller().showSettings();
    auto* view = f.windows.settingsWindow()->findChild<AppSettingsView*>();
    ASSERT_NE(view, nullptr);
    // Fixes the count before the buttons are used by index: 0 is general, 1 is capture.
    ASSERT_EQ(view->pageButtons().size(), 2u);
    // A page button is checkable: a screen reader offers to toggle it.
    QAccessibleInterface* capture = QAccessible::queryAccessibleInterface(view->pageButtons()[1]);
    ASSERT_NE(capture->actionInterface(), nullptr);
    ASSERT_TRUE(capture->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    capture->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    // The page may appear only after events have run, so the test waits for it rather than looking
    // once.
    EXPECT_TRUE(waitUntil([&] { return view->capturePage() != nullptr; })) << "the capture page shows";
    EXPECT_TRUE(capture->state().checked);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(view->pageButtons()[0])->state().checked);

    // Toggling the page that shows leaves it showing, as a click does.
    QAccessibleInterface* general = QAccessible::queryAccessibleInterface(view->pageButtons()[0]);
    capture->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    // No events are run between the two toggles, so this one has to win even if work from the
    // first is still waiting.
    general->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(waitUntil([&] { return view->generalPage() != nullptr; }));
    EXPECT_TRUE(general->state().checked);
    EXPECT_FALSE(capture->state().checked);

    // An editor's tool.
    EditorView editor(f.image, f.controller(), true);
    editor.show();
    settle();
    QAbstractButton* crop = nullptr;
    // The button is found by its accessible name, which is localised, so the tool's raw value goes
    // through the same localisation before comparing.
    for (QAbstractButton* button : editor.findChildren<QAbstractButton*>()) {
        if (button->accessibleName() == VorLocalization::text(rawValue(EditorTool::crop))) {
            crop = button;
        }
    }
    ASSERT_NE(crop, nullptr);
    QAccessibleInterface* cropTool = QAccessible::queryAccessibleInterface(crop);
    cropTool->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(waitUntil([&] { return editor.model().settings().tool() == EditorTool::crop; }));
    // The model has the new tool by now, but the button may still have to be refreshed from it.
    settle();
    EXPECT_TRUE(cropTool->state().checked);
}

/*
 * Checks the main menu first as plain data and then as a live menu bar. MainMenuModel::make turns
 * the controller's state and the focused widget into menus of items, and most tests change that
 * state, build the model again and read the enabled flag of a command. Undo, redo and the standard
 * editing commands depend on the focused widget, which is why it is passed in as the responder.
 * The last test installs the model in a QMenuBar and lets the event loop run between a change and
 * its check, because updates and chosen commands may take effect only there.
 */
#include "ControllerFixture.h"

#include "Image/ExportResult.h"
#include "Menus/MainMenu.h"
#include "Menus/MainMenuModel.h"

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using DocumentFixtures::editWithWidth;

namespace {

// The switch has no default, so a compiler that checks enum switches can point out a command added
// without a name. The question mark is left for a value outside the enum.
const char* commandName(MenuCommand command) {
    switch (command) {
    case MenuCommand::none: return "none";
    case MenuCommand::about: return "about";
    case MenuCommand::showSettings: return "showSettings";
    case MenuCommand::toggleCards: return "toggleCards";
    case MenuCommand::quit: return "quit";
    case MenuCommand::openPanel: return "openPanel";
    case MenuCommand::showBatchPanel: return "showBatchPanel";
    case MenuCommand::showScreenshotOptions: return "showScreenshotOptions";
    case MenuCommand::saveCurrent: return "saveCurrent";
    case MenuCommand::closeCurrentEditorDocument: return "closeCurrentEditorDocument";
    case MenuCommand::saveAsCurrent: return "saveAsCurrent";
    case MenuCommand::undoCurrent: return "undoCurrent";
    case MenuCommand::redoCurrent: return "redoCurrent";
    case MenuCommand::cut: return "cut";
    case MenuCommand::copy: return "copy";
    case MenuCommand::paste: return "paste";
    case MenuCommand::selectAll: return "selectAll";
    case MenuCommand::copyCurrent: return "copyCurrent";
    case MenuCommand::openTutorial: return "openTutorial";
    case MenuCommand::openWebCaptureGuide: return "openWebCaptureGuide";
    case MenuCommand::receiveRecentScreenshots: return "receiveRecentScreenshots";
    case MenuCommand::selectMenuDocument: return "selectMenuDocument";
    case MenuCommand::openMenuVideo: return "openMenuVideo";
    }
    return "?";
}

// One row per item: "text | key | command", "---" for a separator.
std::vector<std::string> rows(const MenuItem& menu) {
    std::vector<std::string> rows;
    for (const MenuItem& item : menu.items) {
        if (item.kind == MenuItem::Kind::separator) {
            rows.push_back("---");
            continue;
        }
        // PortableText writes keys the same way on every platform, such as Ctrl+Shift+S. An item
        // without a key leaves its field empty, which is why some expected rows have two spaces
        // between the bars.
        QString row = item.text + u" | "_s + item.shortcut.toString(QKeySequence::PortableText) + u" | "_s +
                      QString::fromLatin1(commandName(item.command));
        rows.push_back(row.toStdString());
    }
    return rows;
}

// Looks at the items directly inside each menu, not in deeper submenus, and returns the first
// match. The result is a copy, so it outlives a temporary list such as the one that enabled passes
// in.
std::optional<MenuItem> find(const std::vector<MenuItem>& menus, MenuCommand command) {
    for (const MenuItem& menu : menus) {
        for (const MenuItem& item : menu.items) {
            if (item.command == command) {
                return item;
            }
        }
    }
    return std::nullopt;
}

// Builds the model anew on each call, so the answer follows the state at that moment. A command
// missing from the menus fails the test and then reads as disabled, so the empty optional is not
// dereferenced.
bool enabled(const AppController& app, MenuCommand command, const QObject* responder = nullptr) {
    const std::optional<MenuItem> item = find(MainMenuModel::make(app, responder), command);
    EXPECT_TRUE(item) << commandName(command);
    return item && item->enabled;
}

// A controller whose editor shows one image with a finished export and one
// step to undo, as after a first edit.
struct EditorFixture {
    EditorFixture() {
        image = fixture.add(DocumentFixtures::document(fixture.clock));
        image->change(editWithWidth(image->asset(), 64));
        // The result is tagged with the image's state, so it has to be set after the change above.
        // In the other order the export would belong to an older edit, and saving would be
        // disabled from the start.
        image->setResult(ExportResult {{}, {}, 64, 48, image->state()});
        controller().edit(image);
    }

    AppController& controller() { return fixture.controller(); }

    // Members are destroyed in reverse order, so this fixture and its controller outlive the image
    // pointer declared below it.
    ControllerFixture fixture;
    std::shared_ptr<ImageDocument> image;
};

}  // namespace

TEST(MainMenu, listsEveryMenuWithItsItemsKeysAndCommands) {
    RUN_IN_OWN_PROCESS();
    TestHome language;
    // The language is chosen before the controller and the model exist, because the rows expected
    // below are the Simplified Chinese texts.
    language.useLanguage(u"zh-Hans"_s);
    ControllerFixture fixture;

    const std::vector<MenuItem> menus = MainMenuModel::make(fixture.controller(), nullptr);

    // This stops the test when the count is wrong, since the loop below indexes menus by the
    // positions of the expected list.
    ASSERT_EQ(menus.size(), 4u);
    // Whole rows are compared in order, so a moved item, a missing separator, a changed key or a
    // different command each fails the test.
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected {
        {"Vorlane",
         {"关于 Vorlane |  | about", "---", "设置… | Ctrl+, | showSettings", "---",
          "隐藏泡泡／重新显示 | Ctrl+H | toggleCards", "退出 Vorlane | Ctrl+Q | quit"}},
        {"文件",
         {"打开图片… | Ctrl+O | openPanel", "批量处理… | Ctrl+B | showBatchPanel",
          "系统截图工具… |  | showScreenshotOptions", "---", "保存 | Ctrl+S | saveCurrent",
          "关闭当前图片 | Ctrl+W | closeCurrentEditorDocument", "另存为… | Ctrl+Shift+S | saveAsCurrent"}},
        {"编辑",
         {"撤销 | Ctrl+Z | undoCurrent", "重做 | Ctrl+Shift+Z | redoCurrent", "---", "剪切 | Ctrl+X | cut",
          "复制 | Ctrl+C | copy", "粘贴 | Ctrl+V | paste", "全选 | Ctrl+A | selectAll", "复制当前图片 |  | copyCurrent"}},
        {"帮助",
         {"使用教程 |  | openTutorial", "网页长截图 |  | openWebCaptureGuide", "---",
          "接收最近的截图 |  | receiveRecentScreenshots"}},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(menus[i].kind, MenuItem::Kind::submenu);
        EXPECT_EQ(menus[i].text.toStdString(), expected[i].first);
        EXPECT_EQ(rows(menus[i]), expected[i].second) << expected[i].first;
    }
}

TEST(MainMenu, imageCommandsNeedTheEditorsImageOutsideCropModeAndAnyBusyState) {
    struct Case {
        const char* situation;
        // Brings a fresh fixture, whose image is ready to save and has one step to undo, into the
        // situation under test.
        std::function<void(EditorFixture&)> arrange;
        bool save;  // save, save as and copy current image share one rule
        bool close;
        bool undo;
    };
    // The three flags are listed apart because they part ways. Crop mode on another image blocks
    // only closing, and so do a close confirmation and a file panel. Saving blocks another save
    // and the close but leaves undo on. In the older-edit case the export was made for width 64
    // and the image is then changed to width 32, so the result no longer matches the state and
    // only saving is blocked.
    const Case cases[] = {
        {"the editor shows a ready image", [](EditorFixture&) {}, true, true, true},
        {"the home view is shown", [](EditorFixture& f) { f.controller().showHome(); }, false, false, false},
        {"the batch panel is shown", [](EditorFixture& f) { f.controller().batchPresented = true; }, false, false, false},
        {"no image is selected", [](EditorFixture& f) { f.controller().selected.reset(); }, false, false, false},
        {"the image is in crop mode",
         [](EditorFixture& f) { f.controller().setCropping(true, f.image->id()); }, false, false, false},
        {"another image is in crop mode",
         [](EditorFixture& f) { f.controller().setCropping(true, QUuid::createUuid()); }, true, false, true},
        // Asked for now, they wait for the export.
        {"its export is still being computed", [](EditorFixture& f) { f.image->setComputing(true); }, true, true, true},
        {"its export is of an older edit",
         [](EditorFixture& f) { f.image->change(editWithWidth(f.image->asset(), 32)); }, false, true, true},
        {"it is being saved", [](EditorFixture& f) { f.image->setSaving(true); }, false, false, true},
        {"a close confirmation is shown", [](EditorFixture& f) { f.controller().closeConfirmationShown = true; }, true,
         false, true},
        {"a file panel is shown", [](EditorFixture& f) { f.controller().filePanelShown = true; }, true, false, true},
    };
    for (const Case& c : cases) {
        // Each case gets its own fixture, so crop mode, a panel or a flag set by one case cannot
        // leak into the next.
        EditorFixture f;
        c.arrange(f);
        EXPECT_EQ(enabled(f.controller(), MenuCommand::saveCurrent), c.save) << c.situation;
        EXPECT_EQ(enabled(f.controller(), MenuCommand::saveAsCurrent), c.save) << c.situation;
        EXPECT_EQ(enabled(f.controller(), MenuCommand::copyCurrent), c.save) << c.situation;
        EXPECT_EQ(enabled(f.controller(), MenuCommand::closeCurrentEditorDocument), c.close) << c.situation;
        EXPECT_EQ(enabled(f.controller(), MenuCommand::undoCurrent), c.undo) << c.situation;
        // Nothing was undone yet: redo has no step in any of these.
        EXPECT_FALSE(enabled(f.controller(), MenuCommand::redoCurrent)) << c.situation;
        // Commands that act on no image stay available throughout.
        for (const MenuCommand other : {MenuCommand::openPanel, MenuCommand::showBatchPanel, MenuCommand::quit,
                                        MenuCommand::toggleCards, MenuCommand::receiveRecentScreenshots}) {
            EXPECT_TRUE(enabled(f.controller(), other)) << c.situation << ": " << commandName(other);
        }
    }
}

TEST(MainMenu, undoAndRedoFollowTheFocusedTextInsteadOfTheImage) {
    EditorFixture f;
    // These preconditions give the table its meaning: when the image answers, undo is on and redo
    // is off.
    ASSERT_FALSE(f.image->undoStates().empty());
    ASSERT_TRUE(f.image->redoStates().empty());

    QLineEdit empty;
    QLineEdit typed;
    // The text goes in through insert because setText clears the undo history of a QLineEdit,
    // which would leave nothing to undo.
    typed.insert(u"Vorlane"_s);
    QLineEdit undoneTyping;
    undoneTyping.insert(u"Vorlane"_s);
    undoneTyping.undo();
    QLineEdit readOnly(u"Vorlane"_s);
    readOnly.setReadOnly(true);
    QTextEdit view;
    view.insertPlainText(u"Vorlane"_s);
    QTextEdit withoutHistory;
    // Such a view still takes typing, so it must answer for itself with both commands off. Handing
    // over to the image would undo an edit while the user is working in the text.
    withoutHistory.setUndoRedoEnabled(false);
    withoutHistory.insertPlainText(u"Vorlane"_s);
    // The spin box is the object passed as the responder, but its typing and undo history live in
    // the line edit inside it.
    QDoubleSpinBox spinBox;
    QWidget plain;

    // With no widget, a read-only field or a plain widget, the image answers with undo on and redo
    // off. A field with typing gives the same pair from its own history. The rows with undo off
    // are the ones that show the image was not asked, because its own undo step is there
    // throughout.
    const struct {
        const char* responder;
        const QObject* object;
        bool undo;
        bool redo;
    } cases[] = {
        {"nothing", nullptr, true, false},
        {"an editable field with nothing typed", &empty, false, false},
        {"an editable field with typing", &typed, true, false},
        {"an editable field whose typing was undone", &undoneTyping, false, true},
        {"a read-only field", &readOnly, true, false},
        {"a text view with typing", &view, true, false},
        {"a text view without its own undo", &withoutHistory, false, false},
        {"a spin box, typing into its line edit", &spinBox, false, false},
        {"a widget that takes no typing", &plain, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(enabled(f.controller(), MenuCommand::undoCurrent, c.object), c.undo) << c.responder;
        EXPECT_EQ(enabled(f.controller(), MenuCommand::redoCurrent, c.object), c.redo) << c.responder;
    }
}

TEST(MainMenu, standardEditingItemsGoToTheFocusedWidget) {
    ControllerFixture fixture;
    QLineEdit editable(u"Vorlane"_s);
    QLineEdit readOnly(u"Vorlane"_s);
    readOnly.setReadOnly(true);
    QWidget plain;

    // Nothing is selected in either field, yet copy is on for both and cut for the editable one.
    // These flags follow what kind of widget has the focus, not whether there is a selection at
    // that moment.
    const struct {
        const char* responder;
        QObject* object;
        bool cut, copy, paste, selectAll;
    } cases[] = {
        {"nothing", nullptr, false, false, false, false},
        {"an editable field", &editable, true, true, true, true},
        {"a read-only field", &readOnly, false, true, false, true},
        {"a widget without editing", &plain, false, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(enabled(fixture.controller(), MenuCommand::cut, c.object), c.cut) << c.responder;
        EXPECT_EQ(enabled(fixture.controller(), MenuCommand::copy, c.object), c.copy) << c.responder;
        EXPECT_EQ(enabled(fixture.controller(), MenuCommand::paste, c.object), c.paste) << c.responder;
        EXPECT_EQ(enabled(fixture.controller(), MenuCommand::selectAll, c.object), c.selectAll) << c.responder;
    }

    // Choosing them acts on the focused field itself.
    fixture.controller().firstResponderOverride = [&editable] { return &editable; };
    // The order matters: cut takes the selection, so without selectAll first the field would keep
    // its text. Both commands act before performMenuCommand returns, so no event loop run is
    // needed.
    fixture.controller().performMenuCommand(MenuCommand::selectAll);
    EXPECT_EQ(editable.selectedText(), u"Vorlane"_s);
    fixture.controller().performMenuCommand(MenuCommand::cut);
    EXPECT_TRUE(editable.text().isEmpty());
}

TEST(MainMenu, menuBarShowsTheModelAndFollowsTheController) {
    ControllerFixture fixture;
    AppController& controller = fixture.controller();
    QMenuBar bar;
    MainMenu::install(bar, controller);

    ASSERT_EQ(bar.actions().size(), 4);
    // Collects the actions of each top-level menu by the command stored in their menuCommand
    // property. An action without that property reads as 0, and actions with equal values share
    // one key, where the last one stays.
    const auto shown = [&bar] {
        std::map<MenuCommand, QAction*> actions;
        for (QAction* top : bar.actions()) {
            if (auto* menu = top->menu<QMenu*>()) {
                for (QAction* action : menu->actions()) {
                    actions[MenuCommand(action->property("menuCommand").toInt())] = action;
                }
            }
        }
        return actions;
    };
    // Keeps the action pointers from before any change. The later comparison with a new map is by
    // pointer, so it fails if the menus were rebuilt instead of updated in place.
    const std::map<MenuCommand, QAction*> actions = shown();
    QAction* open = actions.at(MenuCommand::openPanel);
    QAction* save = actions.at(MenuCommand::saveCurrent);
    QAction* undo = actions.at(MenuCommand::undoCurrent);
    EXPECT_EQ(open->shortcut(), QKeySequence(u"Ctrl+O"_s));
    EXPECT_FALSE(save->isEnabled()) << "the home view is shown";
    EXPECT_FALSE(undo->isEnabled());

    // Showing an edited image enables its commands in the same items.
    auto image = fixture.add(DocumentFixtures::document(fixture.clock));
    image->change(editWithWidth(image->asset(), 64));
    // As in EditorFixture, the result is set after the edit so that it matches the current state
    // and saving can be enabled.
    image->setResult(ExportResult {{}, {}, 64, 48, image->state()});
    controller.edit(image);
    // Lets queued work run before the items are read, so the check does not depend on whether the
    // bar is updated at once or later.
    QCoreApplication::processEvents();
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_EQ(shown(), actions) << "the same items, brought up to date";

    // A change of the image alone, without a word from the controller, reaches the menu.
    image->setSaving(true);
    QCoreApplication::processEvents();
    // Saving is the state that turns save off but leaves undo on, so the undo action can still be
    // triggered below. QAction ignores a trigger while it is disabled.
    EXPECT_FALSE(save->isEnabled());
    image->setSaving(false);

    // A chosen item runs once the menu is done, not inside it.
    undo->trigger();
    // The undo step is still there straight after the trigger, which shows that the command has
    // been queued. The next run of the event loop performs it, and the image's one edit moves from
    // the undo list to the redo list.
    EXPECT_FALSE(image->undoStates().empty());
    QCoreApplication::processEvents();
    EXPECT_TRUE(image->undoStates().empty());
    EXPECT_EQ(image->redoStates().size(), 1u);

    // Opening the file panel follows the same path: none has been asked for when trigger returns,
    // and exactly one after the event loop has run.
    open->trigger();
    EXPECT_TRUE(fixture.app.dialogs.openPanels.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(fixture.app.dialogs.openPanels.size(), 1u);
}

/*
 * Checks the file menu from its shortened title down to the widget, in three stages. The text
 * tests measure with a fake font, so pixel budgets turn into character counts. The model tests put
 * images into a controller, build a FileMenuModel from it and compare the entries flattened to
 * strings; perform then takes an entry's action and subject back to the same controller. The
 * widget test needs no controller: it hands FileMenuButton a ready model and records what comes
 * out. The order of edit calls matters throughout, because it decides both the selected image and
 * the order of the recent list.
 */
#include "ControllerFixture.h"

#include "Localization/VorLocalization.h"
#include "Recent/RecentImage.h"
#include "Windows/FileMenuButton.h"
#include "Windows/FileMenuModel.h"

#include <QMenu>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Qt::StringLiterals;
using DocumentFixtures::editWithWidth;
using Action = FileMenuEntry::Action;
using EntryKind = FileMenuEntry::Kind;

namespace {

// Every user-perceived character 10 px wide, "…" included.
qreal tenPerCharacter(const QString& text) {
    qsizetype characters = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (!text.at(at).isLowSurrogate() && !text.at(at).isMark()) {
            ++characters;
        }
    }
    return 10.0 * characters;
}

// The menu as lines: "kind text [checked] [off]", submenus indented.
std::vector<std::string> lines(const std::vector<FileMenuEntry>& entries, const std::string& indent = {}) {
    // Flattening lets a whole menu, order and nesting included, be compared in one assertion whose
    // failure prints readable text.
    std::vector<std::string> result;
    for (const FileMenuEntry& entry : entries) {
        std::string line = indent;
        switch (entry.kind) {
        case EntryKind::separator:
            // The continue belongs to the for loop, not the switch: a separator has no text, state
            // or children to add.
            result.push_back(indent + "---");
            continue;
        case EntryKind::text:
            line += "text ";
            break;
        case EntryKind::action:
            line += "item ";
            break;
        case EntryKind::submenu:
            line += "menu ";
            break;
        }
        line += entry.text.toStdString();
        if (entry.checked) {
            line += " [checked]";
        }
        // The enabled flag is reported for actions alone, so a disabled text or submenu entry
        // leaves no trace in these lines.
        if (!entry.enabled && entry.kind == EntryKind::action) {
            line += " [off]";
        }
        result.push_back(line);
        // Children follow their parent directly, two spaces deeper per level; entries without
        // children add nothing here.
        const auto inner = lines(entry.entries, indent + "  ");
        result.insert(result.end(), inner.begin(), inner.end());
    }
    return result;
}

// Expected texts go through the localization lookup, so the comparisons don't depend on the
// language the tests run in.
std::string t(const char* key) {
    return VorLocalization::text(QString::fromUtf8(key)).toStdString();
}

// Returns a reference into model.entries, so the model must outlive its use: pass a named model,
// not a temporary. The first submenu found is taken as the recent one.
const FileMenuEntry& recentMenu(const FileMenuModel& model) {
    const auto found = std::find_if(model.entries.begin(), model.entries.end(),
                                    [](const FileMenuEntry& entry) { return entry.kind == EntryKind::submenu; });
    EXPECT_NE(found, model.entries.end());
    return *found;
}

}  // namespace

// A measure that is never satisfied forces the search through all its steps. With n characters
// kept, the head gets the larger half: 5 kept gives abc…fg, 4 gives ab…fg. The lone "…" is
// returned even though it doesn't fit either, so the search ends.
TEST(FileMenuDisplayName, removesOneCharacterAtATimeTailFirst) {
    std::vector<QString> tried;
    const auto neverFits = [&](const QString& text) {
        tried.push_back(text);
        return 1000.0;
    };
    EXPECT_EQ(FileMenuModel::displayName(u"abcdefg"_s, false, neverFits), u"…"_s);
    EXPECT_EQ(tried, (std::vector<QString> {u"abcdefg"_s, u"abc…efg"_s, u"abc…fg"_s, u"ab…fg"_s, u"ab…g"_s,
                                            u"a…g"_s, u"a…"_s, u"…"_s}));
}

// Pins the limits at 228 px for a saved image and 214 px for an unsaved one. 23 letters need 230
// px; dropping one still needs 230, as "…" takes its place, so two go: 11 + 10 letters and "…"
// make 220. Unsaved, 22 letters shrink to 10 + 10 and "…", which is 210.
TEST(FileMenuDisplayName, fitsTheBudgetOfTheSavedOrUnsavedImage) {
    struct Case {
        const char* name;
        int characters;  // 10 px each
        bool unsaved;
        const char* shown;
    };
    const std::vector<Case> cases {
        {"fits whole", 22, false, "abcdefghijklmnopqrstuv"},
        {"a character too many", 23, false, "abcdefghijk…nopqrstuvw"},
        {"unsaved: fits its smaller budget", 21, true, "abcdefghijklmnopqrstu"},
        {"unsaved: the dot takes room", 22, true, "abcdefghij…mnopqrstuv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = u"abcdefghijklmnopqrstuvwxyz"_s.left(c.characters);
        const QString shown = FileMenuModel::displayName(name, c.unsaved, tenPerCharacter);
        EXPECT_EQ(shown, QString::fromUtf8(c.shown));
        EXPECT_LE(tenPerCharacter(shown), c.unsaved ? 214 : 228);
    }
    // An empty name stays empty; it must not turn into a lone "…".
    EXPECT_EQ(FileMenuModel::displayName(QString(), false, tenPerCharacter), QString());
}

TEST(FileMenuDisplayName, neverSplitsACharacter) {
    // Letters with combining accents: characters of two and of three UTF-16 units.
    const QString unit = u"e\u0301o\u0308\u0304"_s;
    // That is 75 UTF-16 units and 300 px, well over the budget, so the cut falls among the
    // accented letters.
    const QString name = unit.repeated(15);  // 30 characters
    const QString shown = FileMenuModel::displayName(name, false, tenPerCharacter);
    // 21 characters and "…": the head keeps 11 of them (27 units, remainder 2), the tail 10 (25
    // units, remainder 0).
    EXPECT_EQ(tenPerCharacter(shown), 220);
    const qsizetype gap = shown.indexOf(u'…');
    // Fatal, because without a gap the split into head and tail below would mean nothing.
    ASSERT_GT(gap, 0);
    const QString head = shown.left(gap);
    const QString tail = shown.mid(gap + 1);
    EXPECT_TRUE(name.startsWith(head));
    EXPECT_TRUE(name.endsWith(tail));
    // Whole characters end after 2 or 5 units of each repetition, and begin at 0 or 2.
    EXPECT_TRUE(head.size() % 5 == 0 || head.size() % 5 == 2) << head.size();
    EXPECT_TRUE(tail.size() % 5 == 0 || tail.size() % 5 == 3) << tail.size();
}

TEST(FileMenuModel, oneImageHasNoListOfImages) {
    ControllerFixture f;
    const auto image = f.linkedImage();
    f.controller().edit(image);
    // Editing the image has put it on the recent list; emptying the list brings out the
    // placeholder line, and with it the absence of the item that clears the list.
    f.controller().recentImages.clear();
    const FileMenuModel model = FileMenuModel::make(f.controller(), *image, tenPerCharacter);
    EXPECT_EQ(lines(model.entries), (std::vector<std::string> {
                                        "text " + image->name().toStdString(),
                                        "item " + t("在 Finder 中显示"),
                                        "---",
                                        "menu " + t("最近使用"),
                                        "  text " + t("暂无最近使用的图片"),
                                        "---",
                                        "item " + t("打开图片…"),
                                    }));
    // The help carries the full name, since the title may be shortened.
    EXPECT_EQ(model.help, image->name());
    EXPECT_FALSE(model.unsaved);
}

TEST(FileMenuModel, severalImagesAreListedWithTheCurrentOneChecked) {
    ControllerFixture f;
    const auto a = f.linkedImage();
    const auto b = f.linkedImage();
    const auto c = f.linkedImage();
    f.controller().includeInEditor({a, b, c});
    f.controller().edit(b);
    const FileMenuModel model = FileMenuModel::make(f.controller(), *b, tenPerCharacter);
    const std::vector<std::string> all = lines(model.entries);
    // Must be fatal: the range below reads five elements from the start.
    ASSERT_GE(all.size(), 5u);
    // What follows the first separator has its own tests, so only the list of images is compared.
    const std::vector<std::string> head(all.begin(), all.begin() + 5);
    EXPECT_EQ(head, (std::vector<std::string> {
                        VorLocalization::text(u"正在编辑 · %1$@ 张"_s, {u"3"_s}).prepend(u"text "_s).toStdString(),
                        "item " + a->name().toStdString(),
                        "item " + b->name().toStdString() + " [checked]",
                        "item " + c->name().toStdString(),
                        "---",
                    }));
    // Index 0 is the line with the count, so the first image is entry 1. Its subject is the
    // document's id, which showDocument looks up later.
    EXPECT_EQ(model.entries[1].subject, a->id());
    EXPECT_EQ(model.entries[1].action, Action::showDocument);
}

TEST(FileMenuModel, blockedNavigationDisablesOnlyTheImageEntries) {
    // Three independent states that forbid leaving the current image. The crop blocker reads
    // app.selected, so it may run only after an image is being edited.
    const std::vector<std::pair<const char*, std::function<void(AppController&)>>> blockers {
        {"crop", [](AppController& app) { app.cropEditingDocumentID = app.selected->id(); }},
        {"close confirmation", [](AppController& app) { app.closeConfirmationShown = true; }},
        {"file panel", [](AppController& app) { app.filePanelShown = true; }},
    };
    for (const auto& [name, block] : blockers) {
        SCOPED_TRACE(name);
        // A fresh controller for each blocker, so that one block can't hide the failure of
        // another.
        ControllerFixture f;
        const auto a = f.linkedImage();
        const auto b = f.linkedImage();
        f.controller().includeInEditor({a, b});
        f.controller().edit(a);
        block(f.controller());
        const FileMenuModel model = FileMenuModel::make(f.controller(), *a, tenPerCharacter);
        for (const FileMenuEntry& entry : model.entries) {
            if (entry.kind != EntryKind::action) {
                continue;
            }
            // Equality in both directions: image entries must be off, and the other actions, such
            // as reveal, must stay on.
            EXPECT_EQ(entry.enabled, entry.action != Action::showDocument) << entry.text.toStdString();
        }
        // The recent entries stay enabled even while switching through the image list is blocked.
        for (const FileMenuEntry& entry : recentMenu(model).entries) {
            EXPECT_TRUE(entry.enabled || entry.kind != EntryKind::action) << entry.text.toStdString();
        }

        // A menu drawn before the block cannot switch images either.
        FileMenuModel::perform(f.controller(), a, Action::showDocument, b->id());
        EXPECT_EQ(f.controller().selected, a);
    }
}

TEST(FileMenuModel, unsavedImagesShowTheDotAndAShorterName) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<ImageDocument>(ControllerFixture&)> make;
        bool unsaved;
        bool revealable;
    };
    const std::vector<Case> cases {
        {"saved, with its file", [](ControllerFixture& f) { return f.linkedImage(); }, false, true},
        {"edited since saved",
         [](ControllerFixture& f) {
             const auto image = f.linkedImage();
             // The edit makes the image differ from its saved file without detaching it, so the
             // dot appears while reveal stays enabled.
             image->change(editWithWidth(image->asset(), 60));
             return image;
         },
         true, true},
        {"never saved, no file of its own", [](ControllerFixture& f) { return f.pageCapture(); }, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerFixture f;
        const auto image = c.make(f);
        // Set after the image is made, so the cases share one long name. Renaming isn't an unsaved
        // edit: the saved case still expects no dot.
        image->setName(u"a-rather-long-screenshot-name.png"_s);  // 33 characters
        f.controller().edit(image);
        const FileMenuModel model = FileMenuModel::make(f.controller(), *image, tenPerCharacter);
        EXPECT_EQ(model.unsaved, c.unsaved);
        // Filled in for saved images too; whether the dot is shown depends on model.unsaved alone.
        EXPECT_EQ(model.unsavedHelp, VorLocalization::text(u"未保存"_s));
        // 21 letters and "…" when saved, 20 and "…" when unsaved.
        EXPECT_EQ(tenPerCharacter(model.title), c.unsaved ? 210 : 220);
        const auto reveal = std::find_if(model.entries.begin(), model.entries.end(),
                                         [](const FileMenuEntry& entry) { return entry.action == Action::reveal; });
        ASSERT_NE(reveal, model.entries.end());
        EXPECT_EQ(reveal->enabled, c.revealable);
    }
}

TEST(FileMenuModel, recentImagesListTheirPathsAndCheckTheMenusImage) {
    ControllerFixture f;
    const auto older = f.linkedImage();
    const auto current = f.linkedImage();
    const auto unsavedCapture = f.pageCapture();
    // The list is newest first, so these calls come out reversed: current, capture, older.
    f.controller().edit(older);
    f.controller().edit(unsavedCapture);
    f.controller().edit(current);

    const FileMenuModel model = FileMenuModel::make(f.controller(), *current, tenPerCharacter);
    const FileMenuEntry& recent = recentMenu(model);
    EXPECT_EQ(recent.text, VorLocalization::text(u"最近使用"_s));
    EXPECT_EQ(lines(recent.entries), (std::vector<std::string> {
                                         "item " + current->name().toStdString() + " [checked]",
                                         "item " + unsavedCapture->name().toStdString(),
                                         "item " + older->name().toStdString(),
                                         "---",
                                         "item " + t("清除最近使用记录"),
                                     }));
    EXPECT_EQ(recent.entries[0].help, current->currentURL()->toLocalFile());
    // A capture that was never saved has no path to show, so a fixed phrase stands in.
    EXPECT_EQ(recent.entries[1].help, VorLocalization::text(u"尚未保存的图片"_s));
    EXPECT_EQ(recent.entries[2].help, older->currentURL()->toLocalFile());
    EXPECT_EQ(recent.entries[2].action, Action::openRecent);
    // Recent entries are addressed by the id of the record, not of the document as in
    // showDocument; mixing the two would find nothing.
    EXPECT_EQ(recent.entries[2].subject, f.controller().recentImages[2].id);
}

TEST(FileMenuModel, chosenEntriesReachTheController) {
    ControllerFixture f;
    const auto a = f.linkedImage();
    const auto b = f.linkedImage();
    const auto capture = f.pageCapture();
    f.controller().includeInEditor({a, b});
    f.controller().edit(a);
    QStringList revealed;
    // Replaces the real call to the desktop, so revealing just records the path.
    f.controller().revealFile = [&](const QString& path) { revealed.append(path); };

    FileMenuModel::perform(f.controller(), a, Action::showDocument, b->id());
    EXPECT_EQ(f.controller().selected, b);
    // The capture exists as a document but was not included in the editor, and being known isn't
    // enough.
    FileMenuModel::perform(f.controller(), b, Action::showDocument, capture->id());
    EXPECT_EQ(f.controller().selected, b) << "an image outside the editor's list is not switched to";

    FileMenuModel::perform(f.controller(), b, Action::reveal, {});
    // A capture without a file adds no path, which is why one entry is expected below for two
    // calls.
    FileMenuModel::perform(f.controller(), capture, Action::reveal, {});
    EXPECT_EQ(revealed, QStringList {b->currentURL()->toLocalFile()});

    // A copy, since the list changes while the entry is still in use. Switching from a to b left b
    // at index 0 and a at 1.
    const RecentImage entryOfA = f.controller().recentImages.at(1);
    ASSERT_EQ(entryOfA.documentID, a->id());
    FileMenuModel::perform(f.controller(), b, Action::openRecent, entryOfA.id);
    EXPECT_EQ(f.controller().selected, a);
    FileMenuModel::perform(f.controller(), a, Action::openRecent, QUuid::createUuid());
    EXPECT_EQ(f.controller().selected, a) << "an entry gone meanwhile opens nothing";

    FileMenuModel::perform(f.controller(), a, Action::clearRecent, {});
    EXPECT_TRUE(f.controller().recentImages.empty());
    // Clearing must reach the stored list as well, or the entries would return at the next launch.
    EXPECT_TRUE(RecentImage::decodeList(readFile(f.app.root() + u"/recent-images.json"_s)).empty());

    FileMenuModel::perform(f.controller(), a, Action::openImages, {});
    EXPECT_EQ(f.app.dialogs.openPanels.size(), 1u);
}

TEST(FileMenuWidget, menuShowsTheModelAndRunsChosenEntriesAfterClosing) {
    std::vector<std::pair<Action, QUuid>> chosen;
    FileMenuModel model;
    FileMenuEntry document;
    document.text = u"one.png"_s;
    document.action = Action::showDocument;
    document.subject = QUuid::createUuid();
    document.checked = true;
    // Copied from the first entry and then switched off, so the two differ in text, check mark and
    // enabled state.
    FileMenuEntry off = document;
    off.text = u"two.png"_s;
    off.checked = false;
    off.enabled = false;
    FileMenuEntry line;
    line.kind = EntryKind::text;
    line.text = u"one.png"_s;
    model.entries = {document, off, line};

    FileMenuButton button([&] { return model; },
                          [&](Action action, const QUuid& subject) { chosen.emplace_back(action, subject); });
    // Made without a parent, so the test owns the menu and has to delete it.
    std::unique_ptr<QMenu> menu(button.makeMenu(model, nullptr));
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_TRUE(actions[0]->isChecked());
    EXPECT_TRUE(actions[0]->isEnabled());
    EXPECT_FALSE(actions[1]->isEnabled());
    EXPECT_FALSE(actions[2]->isEnabled()) << "a line of text cannot be chosen";

    actions[0]->trigger();
    EXPECT_TRUE(chosen.empty()) << "the action waits for the menu to close";
    // Waiting runs the event loop, which the postponed callback needs in order to arrive.
    ASSERT_TRUE(waitUntil([&] { return !chosen.empty(); }));
    EXPECT_EQ(chosen[0].first, Action::showDocument);
    EXPECT_EQ(chosen[0].second, document.subject);
}

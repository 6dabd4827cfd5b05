/*
 * Checks how a QMenu is brought in line with a list of `MenuItem`, and how the tray item follows
 * the controller. Tests of `MenuView::show` fill one menu again and again and compare it with a
 * new one filled from the same list, or compare QAction pointers to see which entries were kept.
 * Tests of `StatusItem` change the controller and then run the event loop, since menu updates and
 * chosen entries take effect on later turns. A `StatusItem` refers to its controller, so it must
 * go first.
 */
#include "ControllerFixture.h"

#include "Appearance/AppLocalization.h"
#include "Localization/VorLocalization.h"
#include "Menus/MenuView.h"
#include "Menus/StatusItem.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMap>
#include <QSet>
#include <QMenu>

#include <random>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Every new image is announced, as the controller does when one arrives.
struct ItemFixture : HidingCardsApp {
    // Hides the base's `image`, which adds the document without this announcement; a test that
    // adds many calls the base directly and emits `changed()` once.
    std::shared_ptr<ImageDocument> image(const QString& name) {
        auto document = HidingCardsApp::image(name);
        emit controller().changed();
        return document;
    }
};

// Searches depth first and gives the first entry with this command, or null. Before a list is in,
// null is the expected answer, and the waits below rely on it.
QAction* entry(QMenu& menu, MenuCommand command) {
    for (QAction* action : menu.actions()) {
        if (action->property("menuCommand").toInt() == int(command)) {
            return action;
        }
        if (auto* submenu = action->menu<QMenu*>()) {
            if (QAction* inside = entry(*submenu, command)) {
                return inside;
            }
        }
    }
    return nullptr;
}

// What a menu shows, entry by entry and into its submenus.
QStringList shownEntries(const QWidget& menu) {
    // One line per entry: separator flag, text, shortcut, enabled flag, command and subject, so an
    // enabled Open begins `0|Open|Ctrl+O|1|`. Each level of submenu puts one more `>` in front,
    // which keeps two menus with the same entries at different depths apart.
    QStringList shown;
    for (const QAction* action : menu.actions()) {
        shown.append(u"%1|%2|%3|%4|%5|%6"_s.arg(action->isSeparator())
                         .arg(action->text(), action->shortcut().toString())
                         .arg(action->isEnabled())
                         .arg(action->property("menuCommand").toInt())
                         .arg(action->property("menuSubject").toUuid().toString()));
        if (const auto* submenu = action->menu<QMenu*>()) {
            for (const QString& inside : shownEntries(*submenu)) {
                shown.append(u">"_s + inside);
            }
        }
    }
    return shown;
}

}  // namespace

TEST(StatusItem, menuViewAfterChangesInAnyOrderShowsWhatAFreshMenuShows) {
    // A fixed seed gives the same numbers in each run, so a failing round can be repeated.
    std::mt19937 random(20261213);
    const auto chance = [&](int percent) { return int(random() % 100) < percent; };
    // The same nine ids serve all rounds, so an image leaves, returns and changes place instead of
    // being new each time.
    std::vector<QUuid> subjects;
    for (int i = 0; i < 9; ++i) {
        subjects.push_back(QUuid::createUuid());
    }
    // Some of the images, in any order, each counting down.
    const auto images = [&] {
        std::vector<QUuid> chosen = subjects;
        std::shuffle(chosen.begin(), chosen.end(), random);
        chosen.resize(random() % (chosen.size() + 1));
        std::vector<MenuItem> items;
        for (const QUuid& subject : chosen) {
            // The text carries a `&` and a tab, two characters a menu gives a meaning of its own.
            MenuItem item = MenuItem::action(u"0%1:00  Tom & Jerry\t%2"_s.arg(random() % 3).arg(subject.toString()),
                                             MenuCommand::selectMenuDocument);
            item.subject = subject;
            item.enabled = chance(90);
            items.push_back(item);
            if (chance(15)) {
                items.push_back(MenuItem::separator());
            }
        }
        return items;
    };
    const MenuView::Trigger trigger = [](MenuCommand, const QUuid&) {};
    // This menu lives through all 300 rounds, so what one update leaves behind would show in a
    // later comparison.
    QMenu kept;
    for (int round = 0; round < 300; ++round) {
        std::vector<MenuItem> items;
        if (chance(80)) {
            items.push_back(MenuItem::action(u"Open"_s, MenuCommand::openPanel, chance(50) ? QKeySequence(u"Ctrl+O"_s) : QKeySequence()));
        }
        items.push_back(MenuItem::separator());
        if (chance(70)) {
            items.push_back(MenuItem::submenu(u"Images (%1)"_s.arg(round), images()));
        }
        // Drawn separately from the submenu's list, so one image can stand in both; a subject
        // tells entries apart only within its own menu.
        std::vector<MenuItem> loose = images();
        items.insert(items.end(), loose.begin(), loose.end());
        if (chance(50)) {
            items.push_back(MenuItem::line(u"Error %1"_s.arg(random() % 2)));
        }
        items.push_back(MenuItem::separator());
        items.push_back(MenuItem::action(u"Quit"_s, MenuCommand::quit));

        MenuView::show(kept, items, trigger);
        QMenu fresh;
        MenuView::show(fresh, items, trigger);
        ASSERT_EQ(shownEntries(kept), shownEntries(fresh)) << "round " << round;
    }
}

TEST(StatusItem, menuFollowsImagesAsTheyArriveAndCountDownWithoutBeingOpened) {
    ItemFixture f;
    StatusItem item(f.controller());
    EXPECT_EQ(entry(item.menu(), MenuCommand::selectMenuDocument), nullptr);

    const auto image = f.image(u"Tom & Jerry.png"_s);
    // A long list is brought up to date less often than every turn.
    ASSERT_TRUE(waitUntil([&] { return entry(item.menu(), MenuCommand::selectMenuDocument); }));
    QAction* listed = entry(item.menu(), MenuCommand::selectMenuDocument);
    // The name shows as written: "&" is no mnemonic there.
    EXPECT_EQ(listed->text(), u"05:00  Tom && Jerry.png"_s);

    // The countdown moves the entry's text in place: an open menu stays open.
    f.clock.advance(1);
    // The clock has to move first: this call brings the time left up to date with it, here 5:00
    // less one second.
    image->advanceExpiration();
    EXPECT_TRUE(waitUntil([&] { return listed->text() == u"04:59  Tom && Jerry.png"_s; }));
    EXPECT_EQ(entry(item.menu(), MenuCommand::selectMenuDocument), listed);

    // Choosing it shows the image, once the menu has closed.
    listed->trigger();
    EXPECT_EQ(f.controller().selected, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.controller().selected, image);

    // Closed images leave the menu.
    f.controller().documents.clear();
    // The list was emptied directly, so the change has to be announced here. The entry held above
    // may be gone after this.
    emit f.controller().changed();
    EXPECT_TRUE(waitUntil([&] { return !entry(item.menu(), MenuCommand::selectMenuDocument); }));
}

TEST(StatusItem, aClickOpensTheHomeViewEvenWhileAnImageIsEdited) {
    ItemFixture f;
    StatusItem item(f.controller());
    const auto image = f.image(u"a.png"_s);
    f.controller().edit(image);
    ASSERT_FALSE(f.controller().homePresented);
    // Counted after `edit`, which may have shown the window itself, so the click must add exactly
    // one.
    const int shown = f.windows.editorShown;

    // The context menu opens by itself and changes nothing.
    item.activate(QSystemTrayIcon::Context, Qt::NoModifier);
    EXPECT_FALSE(f.controller().homePresented);
    EXPECT_EQ(f.windows.editorShown, shown);

    item.activate(QSystemTrayIcon::Trigger, Qt::NoModifier);
    EXPECT_TRUE(f.controller().homePresented);
    EXPECT_EQ(f.windows.editorShown, shown + 1);
}

TEST(StatusItem, aClickWithCtrlHeldOpensTheStatusMenuInsteadOfTheHomeView) {
    ItemFixture f;
    StatusItem item(f.controller());
    const auto image = f.image(u"a.png"_s);
    f.controller().edit(image);
    const int shown = f.windows.editorShown;

    // Ctrl makes a click ask for the menu. It has to be visible and filled when the call returns,
    // without waiting for a refresh.
    item.activate(QSystemTrayIcon::Trigger, Qt::ControlModifier);
    EXPECT_TRUE(item.menu().isVisible());
    EXPECT_FALSE(f.controller().homePresented);
    EXPECT_EQ(f.windows.editorShown, shown);
    // The menu popped up is the status menu of now, with the open image in it.
    EXPECT_NE(entry(item.menu(), MenuCommand::selectMenuDocument), nullptr);
    // Closed again, or the check after the next click couldn't tell a menu that stayed from one
    // that opened.
    item.menu().hide();

    // Other modifiers leave a click a click.
    item.activate(QSystemTrayIcon::Trigger, Qt::ShiftModifier);
    EXPECT_FALSE(item.menu().isVisible());
    EXPECT_TRUE(f.controller().homePresented);
}

namespace {

// A tray item that the start-up makes, as the program's windows do.
class StatusItemWindows final : public WindowsPort {
public:
    void createMenus() override {}
    // Called during start-up, so `app` has to point at the current controller by then.
    void createStatusItem() override { item = std::make_unique<StatusItem>(*app); }
    void showEditor() override {}

    // Not owned, and set again for each run because every run has a new controller.
    AppController* app = nullptr;
    std::unique_ptr<StatusItem> item;
};

}  // namespace

TEST(StatusItem, cardsHiddenInAnEarlierRunStayHiddenAndTheItemLooksHiddenFromTheStart) {
    IsolatedApp app;
    bool hidden = false;
    StatusItemWindows windows;
    // Used for each controller this test makes; the cards are new every time but share the same
    // `hidden`.
    app.configurePorts = [&](AppController::Ports& ports) {
        ports.windows = &windows;
        ports.makeCards = [&hidden](AppController&) { return std::make_unique<HidingCards>(hidden); };
    };
    QDir().mkpath(app.root());
    app.controller().setCardsHidden(true);
    // Ends the first run. No start-up took place in it, so there's no item to drop; only what was
    // stored goes on to the next.
    app.dropController();

    // A new run starts with every card shown until the stored choice is read.
    hidden = false;
    windows.app = &app.controller();
    ASSERT_TRUE(app.controller().applicationDidFinishLaunching({u"Tarnwick"_s}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(hidden);
    ASSERT_TRUE(windows.item);
    EXPECT_TRUE(windows.item->cardsHidden());
    EXPECT_EQ(windows.item->trayIcon().toolTip(),
              VorLocalization::text(u"Vorlane：泡泡已隐藏，点击打开首页可重新显示"_s));
    // The menu's text may follow on a later turn than the icon and tooltip. `displayText` puts the
    // expected text in the form a menu entry holds.
    EXPECT_TRUE(waitUntil([&] {
        return entry(windows.item->menu(), MenuCommand::toggleCards)->text() ==
               MenuView::displayText(AppLocalization::text(u"showCards"_s));
    }));

    // Shown again, the next run starts shown.
    app.controller().setCardsHidden(false);
    windows.item.reset();
    app.dropController();
    // Set to the opposite of what is expected, so the start-up itself has to bring it to false.
    hidden = true;
    windows.app = &app.controller();
    ASSERT_TRUE(app.controller().applicationDidFinishLaunching({u"Tarnwick"_s}));
    QCoreApplication::processEvents();
    EXPECT_FALSE(hidden);
    EXPECT_FALSE(windows.item->cardsHidden());
    windows.item.reset();
}

TEST(StatusItem, hiddenCardsGiveTheItemItsSecondDrawingAndTooltip) {
    ItemFixture f;
    StatusItem item(f.controller());
    EXPECT_FALSE(item.cardsHidden());
    // The tray takes no drops, so its tooltip offers none.
    EXPECT_EQ(item.trayIcon().toolTip(), VorLocalization::text(u"Vorlane — 点击打开首页"_s));
    // Kept as pixels to compare with: the hidden state must change them, and showing the cards
    // again must bring back the very same.
    const QImage usual = item.trayIcon().icon().pixmap(22, 22).toImage();
    // Our own drawing, not the style's stand-in.
    EXPECT_TRUE(StatusItem::icon(false).availableSizes().contains(QSize(22, 22)));
    EXPECT_FALSE(usual.isNull());

    f.controller().setCardsHidden(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(item.cardsHidden());
    EXPECT_EQ(item.trayIcon().toolTip(), VorLocalization::text(u"Vorlane：泡泡已隐藏，点击打开首页可重新显示"_s));
    EXPECT_NE(item.trayIcon().icon().pixmap(22, 22).toImage(), usual);
    EXPECT_TRUE(waitUntil([&] {
        return entry(item.menu(), MenuCommand::toggleCards)->text() ==
               MenuView::displayText(AppLocalization::text(u"showCards"_s));
    }));

    f.controller().setCardsHidden(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(item.trayIcon().icon().pixmap(22, 22).toImage(), usual);
}

TEST(StatusItem, menuViewRebuildsOnlyWhenTheEntriesChangeKind) {
    QMenu menu;
    int chosen = 0;
    const MenuView::Trigger trigger = [&chosen](MenuCommand, const QUuid&) { ++chosen; };
    std::vector<MenuItem> items {MenuItem::action(u"A"_s, MenuCommand::openPanel), MenuItem::separator(),
                                 MenuItem::line(u"status"_s)};
    MenuView::show(menu, items, trigger);
    ASSERT_EQ(menu.actions().size(), 3);
    QAction* first = menu.actions()[0];
    EXPECT_TRUE(menu.actions()[1]->isSeparator());
    EXPECT_FALSE(menu.actions()[2]->isEnabled());

    // A tab in a menu text starts the shortcut column, so it's shown as a space. The kinds and
    // their order are as before, so the same action is kept.
    items[0].text = u"B\tC"_s;
    items[0].enabled = false;
    MenuView::show(menu, items, trigger);
    EXPECT_EQ(menu.actions()[0], first);
    EXPECT_EQ(first->text(), u"B C"_s);
    EXPECT_FALSE(first->isEnabled());

    // A submenu at the front makes the kinds differ from position 0 on. Its entries use the same
    // trigger as the outer ones.
    items.insert(items.begin(), MenuItem::submenu(u"S"_s, {MenuItem::action(u"D"_s, MenuCommand::about)}));
    MenuView::show(menu, items, trigger);
    ASSERT_EQ(menu.actions().size(), 4);
    auto* submenu = menu.actions()[0]->menu<QMenu*>();
    ASSERT_TRUE(submenu);
    submenu->actions()[0]->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(chosen, 1);
}

TEST(StatusItem, menuViewKeepsTheEntriesAroundOneThatComesOrGoes) {
    QMenu menu;
    QUuid chosen;
    const MenuView::Trigger trigger = [&chosen](MenuCommand, const QUuid& subject) { chosen = subject; };
    const auto image = [](const QUuid& id) {
        MenuItem item = MenuItem::action(id.toString(), MenuCommand::selectMenuDocument);
        item.subject = id;
        return item;
    };
    const QList<QUuid> ids {QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid()};
    const auto show = [&](const QList<QUuid>& listed) {
        std::vector<MenuItem> images;
        for (const QUuid& id : listed) {
            images.push_back(image(id));
        }
        MenuView::show(menu, {MenuItem::action(u"open"_s, MenuCommand::openPanel), MenuItem::submenu(u"images"_s, images),
                              MenuItem::separator(), MenuItem::action(u"quit"_s, MenuCommand::quit)},
                       trigger);
        QMap<QUuid, QAction*> entries;
        auto* submenu = menu.actions()[1]->menu<QMenu*>();
        QList<QUuid> shown;
        for (QAction* action : submenu->actions()) {
            shown.append(action->property("menuSubject").toUuid());
            entries.insert(shown.back(), action);
        }
        EXPECT_EQ(shown, listed);
        return entries;
    };

    // The comma runs `show` for its effect only, then takes the outer actions of the filled menu.
    const QList<QAction*> outer = (show({ids[0], ids[1], ids[2]}), menu.actions());
    const auto before = show({ids[0], ids[1], ids[2]});
    // One comes between the others, one goes at the front: the rest stay as they were.
    const auto after = show({ids[1], ids[3], ids[2]});
    // The images changed inside their submenu, so the four outer actions must be the same objects.
    EXPECT_EQ(menu.actions(), outer);
    EXPECT_EQ(after.value(ids[1]), before.value(ids[1]));
    EXPECT_EQ(after.value(ids[2]), before.value(ids[2]));
    // An entry made in the middle of a list must carry its own subject, not that of a neighbour.
    after.value(ids[3])->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(chosen, ids[3]);
    // The last one goes too, and the list ends empty.
    show({ids[1], ids[3]});
    show({});
    // A submenu with no entries still keeps its place: four outer entries as before.
    EXPECT_EQ(menu.actions().size(), outer.size());
}

TEST(StatusItem, menuViewMakesAtMostItsBudgetOfEntriesAPassAndEndsAsTheWholeMenu) {
    const MenuView::Trigger trigger = [](MenuCommand, const QUuid&) {};
    const auto images = [](int count) {
        std::vector<MenuItem> items;
        for (int i = 0; i < count; ++i) {
            MenuItem item = MenuItem::action(u"image %1"_s.arg(i), MenuCommand::selectMenuDocument);
            item.subject = QUuid::createUuid();
            items.push_back(item);
        }
        return items;
    };
    const auto menuOf = [](std::vector<MenuItem> listed) {
        return std::vector<MenuItem> {MenuItem::action(u"open"_s, MenuCommand::openPanel),
                                      MenuItem::submenu(u"images"_s, std::move(listed)), MenuItem::separator(),
                                      MenuItem::action(u"quit"_s, MenuCommand::quit)};
    };
    const auto everyAction = [](const QWidget& menu) {
        QSet<const QAction*> actions;
        // A std::function, since a lambda held in `auto` can't call itself by name. Submenu
        // entries count too, as the budget covers the whole menu.
        std::function<void(const QWidget&)> gather = [&](const QWidget& widget) {
            for (const QAction* action : widget.actions()) {
                actions.insert(action);
                if (const auto* submenu = action->menu<QMenu*>()) {
                    gather(*submenu);
                }
            }
        };
        gather(menu);
        return actions;
    };
    const std::vector<MenuItem> shown = images(40);
    std::vector<MenuItem> grown = shown;
    const std::vector<MenuItem> arrived = images(700);
    // The 700 new images land between the first 20 and the last 20 shown, so kept entries lie on
    // both sides.
    grown.insert(grown.begin() + 20, arrived.begin(), arrived.end());
    struct Case {
        const char* name;
        std::vector<MenuItem> before;  // shown in full first; empty: a new menu
        std::vector<MenuItem> after;
        int budget;
        // The default sets no time limit; 0 is spent at once.
        std::chrono::milliseconds making = std::chrono::milliseconds::max();
    };
    const std::vector<Case> cases {
        {"a new menu of many images", {}, menuOf(images(1000)), 300},
        {"many images arrive amid those shown", menuOf(shown), menuOf(grown), 300},
        {"a budget of one", menuOf(shown), menuOf(grown), 1},
        {"a budget the change fits in", menuOf(shown), menuOf(grown), 5000},
        // Its time spent at once: one entry a pass still gets on.
        {"no time to make more than the first", menuOf(shown), menuOf(grown), 300, std::chrono::milliseconds(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMenu menu;
        if (!c.before.empty()) {
            MenuView::show(menu, c.before, trigger);
        }
        const QSet<const QAction*> kept = everyAction(menu);
        bool complete = false;
        // The limit ends a menu that never completes. A budget of one needs about 700 passes, 300
        // needs at least four for the 1000 images and their outer entries.
        for (int pass = 0; !complete && pass < 5000; ++pass) {
            const QSet<const QAction*> earlier = everyAction(menu);
            complete = MenuView::show(menu, c.after, trigger, c.budget, c.making);
            const QSet<const QAction*> made = everyAction(menu) - earlier;
            // New pointers are counted, those in submenus included. With no time only one may be
            // made.
            ASSERT_LE(made.size(), c.making.count() == 0 ? 1 : c.budget);
            if (!complete) {
                // Each unfinished pass has to get on by at least one entry, or repeating it would
                // never end.
                ASSERT_GE(made.size(), 1);
            }
        }
        ASSERT_TRUE(complete);
        QMenu fresh;
        MenuView::show(fresh, c.after, trigger);
        EXPECT_EQ(shownEntries(menu), shownEntries(fresh));
        // What was shown already stays, however many passes it took.
        const QSet<const QAction*> now = everyAction(menu);
        for (const QAction* action : kept) {
            EXPECT_TRUE(now.contains(action));
        }
    }
}

TEST(StatusItem, aClosedMenuListsEveryImageOfAManyOnceTheyAreIn) {
    ItemFixture f;
    StatusItem item(f.controller());
    QStringList names;
    // More than two refreshes can make, so the list needs at least three and can be caught
    // halfway.
    for (int i = 0; i < StatusItem::newEntriesPerRefresh * 2 + 50; ++i) {
        names.append(u"shot %1.png"_s.arg(i));
        f.HidingCardsApp::image(names.back());
    }
    emit f.controller().changed();
    const auto listed = [&item] {
        QStringList shown;
        for (QAction* action : item.menu().actions()) {
            if (auto* submenu = action->menu<QMenu*>()) {
                for (QAction* inside : submenu->actions()) {
                    if (inside->property("menuCommand").toInt() == int(MenuCommand::selectMenuDocument)) {
                        // The text is time, two spaces, name: `05:00  shot 3.png` gives `shot
                        // 3.png`.
                        shown.append(inside->text().section(u"  "_s, 1));
                    }
                }
            }
        }
        return shown;
    };
    // Images that come and go while the list comes in are in step once it is in.
    QDeadlineTimer deadline(60000);
    while (listed().isEmpty() && !deadline.hasExpired()) {
        // One turn at a time: the rest of the list comes on later turns.
        QCoreApplication::processEvents();
    }
    ASSERT_FALSE(listed().isEmpty());
    // The list must be only partly in here; otherwise the changes below wouldn't meet it halfway.
    ASSERT_LT(listed().size(), names.size());
    auto& documents = f.controller().documents;
    // The first image may already have its entry, the late one can't. The removal isn't announced
    // by itself; `image` emits `changed()` for both.
    documents.erase(documents.begin());
    names.removeFirst();
    names.append(u"shot late.png"_s);
    f.image(names.back());
    ASSERT_TRUE(waitUntil([&] { return listed() == names; }, 60000)) << listed().size() << " of " << names.size();
}

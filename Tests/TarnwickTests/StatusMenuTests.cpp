/*
 * Sets controller state directly, builds the status menu from it, and checks the result either as
 * rows of text or by running a command found in it. The helpers flatten nested items into
 * comparable rows and search them by command, while the fixture supplies fixed status texts and
 * recordings. A built menu is a snapshot, so a test asks for a new one after each change, or keeps
 * an old one on purpose to choose an entry whose image has since gone. The tests of the screenshot
 * tool replace the program lookup or the PATH, so their results do not depend on what the machine
 * has installed.
 */
#include "ControllerFixture.h"

#include "App/AppSettings.h"
#include "Appearance/AppLocalization.h"
#include "Document/VideoDocument.h"
#include "Localization/VorLocalization.h"
#include "Menus/MainMenuModel.h"
#include "Menus/StatusMenuModel.h"
#include "Platform/ScreenshotTool.h"
#include "Video/VideoDescriptor.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct StatusFixture : HidingCardsApp {
    // Both status texts are literals because the listing test expects them back word for word,
    // whatever the interface language.
    StatusFixture() {
        controller().receiving().inboxStatus = u"截图接收中：Desktop"_s;
        controller().receiving().videoInboxStatus = u"录屏接收中：Desktop"_s;
    }

    // Adds a recording to the controller without creating a file at its path. The controller and
    // the caller share one object, so a test can later erase it by comparing pointers. The
    // duration is in seconds.
    std::shared_ptr<VideoDocument> recording(const QString& name, double duration) {
        VideoDescriptor descriptor {QUrl::fromLocalFile(app.home.path() + u"/"_s + name), duration, QSizeF(1920, 1080),
                                    QImage(), VideoFileVersion {4096, 736'000'000.25, 77}};
        auto video = std::make_shared<VideoDocument>(QUuid::createUuid(), descriptor, clock.function());
        controller().videos.push_back(video);
        return video;
    }

    // Builds the menu anew at each call, so the result shows the controller's state at that moment
    // and does not follow later changes.
    std::vector<MenuItem> menu() { return StatusMenuModel::make(controller()); }
};

// One row per item: "text > command", "[text]" for a status line, "---" for
// a separator, a submenu's entries indented under it.
void describe(const std::vector<MenuItem>& items, std::vector<std::string>& rows, const std::string& indent = {}) {
    for (const MenuItem& item : items) {
        switch (item.kind) {
        case MenuItem::Kind::separator:
            rows.push_back(indent + "---");
            break;
        case MenuItem::Kind::line:
            // Only the unexpected state is spelled out: a status line is normally disabled and a
            // command enabled. A wrong state therefore makes the row differ from its plain
            // expected text.
            rows.push_back(indent + "[" + item.text.toStdString() + "]" + (item.enabled ? " enabled" : ""));
            break;
        case MenuItem::Kind::submenu:
            rows.push_back(indent + item.text.toStdString() + " >");
            // Two more spaces for each level keep a submenu's entries distinct from items of the
            // same text above them.
            describe(item.items, rows, indent + "  ");
            break;
        case MenuItem::Kind::command:
            rows.push_back(indent + item.text.toStdString() + (item.enabled ? "" : " disabled") +
                           (item.shortcut.isEmpty() ? "" : " with a key"));
            break;
        }
    }
}

std::vector<std::string> rows(const std::vector<MenuItem>& items) {
    std::vector<std::string> rows;
    describe(items, rows);
    return rows;
}

// The first entry of the command, copied out of the menu.
std::optional<MenuItem> findCommand(const std::vector<MenuItem>& items, MenuCommand command) {
    for (const MenuItem& item : items) {
        // The kind is compared too, because separators, lines and submenus also have a command
        // field, whose value must not count as a match.
        if (item.command == command && item.kind == MenuItem::Kind::command) {
            return item;
        }
        if (std::optional<MenuItem> inside = findCommand(item.items, command)) {
            return inside;
        }
    }
    return std::nullopt;
}

}  // namespace

TEST(StatusMenu, listsItsItemsAndGrowsTheImageAndRecordingListsOnlyWhenThereAreSome) {
    RUN_IN_OWN_PROCESS();
    // The expected rows are Chinese literals, so the language has to be set before any menu is
    // built.
    TestHome language;
    language.useLanguage(u"zh-Hans"_s);
    StatusFixture f;

    const std::vector<std::string> fixedTop {"打开图片…", "批量处理…", "系统截图工具…", "---", "隐藏泡泡"};
    const std::vector<std::string> fixedBottom {
        "---", "[截图接收中：Desktop]", "[录屏接收中：Desktop]", "设置…", "帮助 >", "  使用教程", "  网页长截图",
        "  接收最近的截图", "  ---", "  关于 Vorlane", "---", "退出 Vorlane"};
    // Puts the variable rows between the two fixed parts, so each check also proves that the rest
    // of the menu stayed unchanged.
    const auto with = [&](const std::vector<std::string>& middle) {
        std::vector<std::string> all = fixedTop;
        all.insert(all.end(), middle.begin(), middle.end());
        all.insert(all.end(), fixedBottom.begin(), fixedBottom.end());
        return all;
    };
    EXPECT_EQ(rows(f.menu()), with({})) << "no submenus without images and recordings";

    const auto first = f.image(u"截屏 1.png"_s);
    EXPECT_EQ(rows(f.menu()), with({"当前图片（1） >", "  05:00  截屏 1.png"}));

    const auto second = f.image(u"web-capture-page.png"_s);
    // The pinned image shows a word in place of its remaining time. The other one starts at 05:00
    // and, 61 seconds later, shows 03:59.
    second->togglePin(QRectF(0, 0, 216, 158), QRectF(0, 0, 1440, 900));
    f.clock.advance(61);
    first->advanceExpiration();
    // 65.4 seconds appear as 01:05, without the fraction. The next one, 3725 seconds, is 3600 +
    // 120 + 5 and gains an hour field: 1:02:05.
    f.recording(u"Screen Recording.mov"_s, 65.4);
    f.recording(u"Long.mov"_s, 3725);
    EXPECT_EQ(rows(f.menu()), with({"当前图片（2） >", "  03:59  截屏 1.png", "  已固定  web-capture-page.png",
                                    "当前录屏（2） >", "  01:05  Screen Recording.mov", "  1:02:05  Long.mov"}));

    // Each entry names its own image or recording.
    const std::vector<MenuItem> menu = f.menu();
    // The five fixed top rows are all top-level items, so the images' submenu has index 5 and the
    // recordings' submenu index 6.
    EXPECT_EQ(menu[5].items[0].command, MenuCommand::selectMenuDocument);
    EXPECT_EQ(menu[5].items[1].subject, second->id());
    EXPECT_EQ(menu[6].items[0].command, MenuCommand::openMenuVideo);
    EXPECT_EQ(menu[6].items[1].subject, f.controller().videos[1]->id());
}

TEST(StatusMenu, offersToShowTheCardsWhileHiddenAndBothMenusToggleTheSameState) {
    StatusFixture f;
    f.hidden = true;
    // Rebuilds the menu at each call, so the label is read after the latest toggle.
    const auto toggleText = [&f] { return findCommand(f.menu(), MenuCommand::toggleCards)->text; };
    EXPECT_EQ(toggleText(), AppLocalization::text(u"showCards"_s));

    f.controller().performMenuCommand(findCommand(f.menu(), MenuCommand::toggleCards)->command);
    EXPECT_FALSE(f.hidden);
    // The toggle must reach the stored setting as well as the live flag.
    EXPECT_EQ(AppSettings::overlaysHidden(f.controller().defaults()), false);
    EXPECT_EQ(toggleText(), AppLocalization::text(u"hideCards"_s));

    // Ctrl+H of the application menu is the same command on the same state.
    const std::optional<MenuItem> ctrlH = findCommand(MainMenuModel::make(f.controller(), nullptr), MenuCommand::toggleCards);
    ASSERT_TRUE(ctrlH);
    EXPECT_EQ(ctrlH->shortcut, QKeySequence(Qt::CTRL | Qt::Key_H));
    f.controller().performMenuCommand(ctrlH->command);
    EXPECT_TRUE(f.hidden);
    EXPECT_EQ(AppSettings::overlaysHidden(f.controller().defaults()), true);
    EXPECT_EQ(toggleText(), AppLocalization::text(u"showCards"_s));
}

TEST(StatusMenu, showsTheLastErrorAsADisabledLineUntilItIsCleared) {
    StatusFixture f;
    // The size without an error is the baseline; an error may add exactly one item to it.
    const size_t plain = f.menu().size();
    f.controller().errorMessage = u"最近使用记录无法保存：磁盘已满"_s;

    std::vector<MenuItem> menu = f.menu();
    ASSERT_EQ(menu.size(), plain + 1);
    // It sits right above the separator before quit.
    const MenuItem& error = menu[menu.size() - 3];
    // Counted from the end: quit is last, the separator second to last, the error third. With 12
    // plain items the menu has 13, and the error is at index 10.
    EXPECT_EQ(error.kind, MenuItem::Kind::line);
    EXPECT_EQ(error.text, u"最近使用记录无法保存：磁盘已满"_s);
    EXPECT_FALSE(error.enabled);
    EXPECT_EQ(menu.back().command, MenuCommand::quit);

    f.controller().errorMessage = u"另一个错误"_s;
    // A newer error replaces the line instead of adding another, so the index taken from the
    // earlier menu still fits.
    EXPECT_EQ(f.menu()[menu.size() - 3].text, u"另一个错误"_s);
    f.controller().errorMessage.reset();
    EXPECT_EQ(f.menu().size(), plain);
}

TEST(StatusMenu, choosingAnImageShowsItInTheEditorAndAGoneOneDoesNothing) {
    StatusFixture f;
    const auto shown = f.image(u"a.png"_s);
    const auto gone = f.image(u"b.png"_s);
    const std::vector<MenuItem> menu = f.menu();  // built before b.png closes
    // The controller drops the image, but the local pointer keeps it alive, so its id can still be
    // sent below.
    std::erase(f.controller().documents, gone);

    const std::optional<MenuItem> entry = findCommand(menu, MenuCommand::selectMenuDocument);
    ASSERT_TRUE(entry);
    // The command alone does not say which image is meant; the entry's subject carries the id.
    f.controller().performMenuCommand(entry->command, entry->subject);
    EXPECT_EQ(f.controller().selected, shown);
    EXPECT_FALSE(f.controller().homePresented);
    EXPECT_EQ(f.windows.editorShown, 1);

    // Neither the id of a closed image nor a null id may change the selection or show the editor
    // again, so the count stays at 1.
    f.controller().performMenuCommand(MenuCommand::selectMenuDocument, gone->id());
    f.controller().performMenuCommand(MenuCommand::selectMenuDocument, QUuid());
    EXPECT_EQ(f.controller().selected, shown);
    EXPECT_EQ(f.windows.editorShown, 1);

    // A recording gone since the menu was built: no alert, nothing opened.
    const auto video = f.recording(u"gone.mov"_s, 3);
    const QUuid videoID = video->id();
    std::erase(f.controller().videos, video);
    f.controller().performMenuCommand(MenuCommand::openMenuVideo, videoID);
    EXPECT_TRUE(f.app.dialogs.alerts.empty());
}

TEST(StatusMenu, screenshotToolIsTheFirstInstalledDesktopProgram) {
    // The installed programs are listed out of preference order on purpose: with
    // xfce4-screenshooter before flameshot, flameshot still wins and brings its "config" argument.
    // No program at all gives no command.
    const struct {
        std::vector<const char*> installed;
        std::optional<QStringList> command;
    } cases[] = {
        {{}, std::nullopt},
        {{"xfce4-screenshooter"}, QStringList {u"/bin/xfce4-screenshooter"_s}},
        {{"spectacle", "xfce4-screenshooter"}, QStringList {u"/bin/spectacle"_s}},
        {{"xfce4-screenshooter", "flameshot"}, QStringList {u"/bin/flameshot"_s, u"config"_s}},
        {{"gnome-screenshot", "spectacle"}, QStringList {u"/bin/gnome-screenshot"_s, u"--interactive"_s}},
    };
    for (const auto& c : cases) {
        // Stands in for the search of the PATH: a listed name gives a path such as /bin/spectacle,
        // and an empty string means not installed.
        const auto found = ScreenshotTool::command([&c](const QString& name) {
            for (const char* program : c.installed) {
                if (name == QLatin1String(program)) {
                    return u"/bin/"_s + name;
                }
            }
            return QString();
        });
        EXPECT_EQ(found, c.command) << c.installed.size();
    }
}

TEST(StatusMenu, screenshotItemStartsTheProgramOnThePath) {
    StatusFixture f;
    const QString bin = f.app.home.path() + u"/bin"_s;
    const QString marker = f.app.home.path() + u"/started"_s;
    QDir().mkpath(bin);
    QFile script(bin + u"/spectacle"_s);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script writes its arguments to the marker file, so the marker's existence proves that
    // the program was started.
    script.write(QStringLiteral("#!/bin/sh\necho \"$@\" > '%1'\n").arg(marker).toUtf8());
    // Closing flushes the text to disk, and Linux refuses to execute a file that is still open for
    // writing.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The PATH holds this directory alone, which hides the machine's own screenshot tools. The
    // script still runs, since its shell is named by an absolute path and echo is built into the
    // shell.
    f.app.home.setEnvironment("PATH", bin);

    f.controller().performMenuCommand(findCommand(f.menu(), MenuCommand::showScreenshotOptions)->command);
    // The program runs in a process of its own, so the marker can appear after the command has
    // returned.
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(marker); }));

    EXPECT_TRUE(f.app.dialogs.alerts.empty());

    // Without any such program one alert, and only the alert, names the tools that would do.
    f.app.home.setEnvironment("PATH", f.app.home.path() + u"/empty"_s);
    // Nothing here creates the directory the PATH now names, so the lookup finds no program.
    f.controller().performMenuCommand(MenuCommand::showScreenshotOptions);
    // Stops the test unless there is one alert, because front() needs a non-empty list.
    ASSERT_EQ(f.app.dialogs.alerts.size(), 1u);
    const DialogPort::Alert& alert = f.app.dialogs.alerts.front();
    EXPECT_EQ(alert.message, VorLocalization::text(u"没有找到截图工具"_s));
    ASSERT_EQ(ScreenshotTool::toolNames().size(), 4);
    for (const QString& tool : ScreenshotTool::toolNames()) {
        EXPECT_TRUE(alert.informativeText.contains(u"• "_s + tool)) << tool.toStdString();
    }
    for (const char* named : {"GNOME Screenshot", "Spectacle", "Flameshot"}) {
        EXPECT_TRUE(alert.informativeText.contains(QLatin1String(named))) << named;
    }
    // The status menu shows this same field as its error line, so setting it would repeat what the
    // alert already said.
    EXPECT_FALSE(f.controller().errorMessage) << "said a second time in the main window";
}

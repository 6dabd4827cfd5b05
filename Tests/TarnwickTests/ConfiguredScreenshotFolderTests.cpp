// A screenshot folder named by the desktop tool's configuration (or the
// tool's location) that cannot be used: the next folder is watched, the user
// is told once why, and the named folder is followed again once it can be.
#include "ReceivingFixture.h"

#include "Files/DisplayPath.h"
#include "Receiving/RefusedScreenshotFolder.h"
#include "Receiving/SystemDestinationWatch.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The inbox may have no directory, so this gives an empty optional instead of a path; comparing
// that with an expected folder then fails as a plain mismatch.
std::optional<QString> watched(AppController& controller) {
    const auto& folder = controller.inbox().directory();
    return folder ? std::optional(folder->toLocalFile()) : std::nullopt;
}

// The three places are filled in order by the refused folder as the user would read it, the
// reason, and the folder watched in its stead.
const QString notice = u"截图工具设置的保存文件夹 %1$@ 无法使用：%2$@。Vorlane 改为从 %3$@ 接收截图。"_s;

// KDE's screenshot tool saving to `folder`, given as the file's bytes.
void spectacleSavesTo(ReceivingFixture& fixture, const QByteArray& folder) {
    // The value is spliced in as raw bytes and not as a QString, because some cases below write
    // bytes that are not valid UTF-8 and a string would replace them.
    writeFile(fixture.home.configHome() + u"/spectaclerc"_s, "[General]\nlaunchAction=TakeFullscreenScreenshot\n"
                                                             "[ImageSave]\nimageSaveLocation=" + folder + "\n");
}

// symlink() does not ask that the target exist, which the loop case needs: its first link points
// at a name made only by the second. A failed assertion leaves this helper alone, and the calling
// test runs on.
void makeLink(const QString& target, const QString& link) {
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
}

}  // namespace

// Every case goes through the same round on a fixture of its own: spoil, start, dismiss the
// message, mend, spoil again. Since spoil runs twice, it has to work both on a bare home and on
// one where mend has already made the folder.
TEST(ConfiguredScreenshotFolder, anUnusableOneIsPassedOverSaidOnceAndFollowedAgainOnceUsable) {
    struct Case {
        const char* name;
        const char* reason;
        // Points the tool at a folder that cannot be used; returns how the message names it.
        std::function<QString(ReceivingFixture&)> spoil;
        // Makes that setting usable; returns the folder then watched.
        std::function<QString(ReceivingFixture&)> mend;
    };
    // The file removal comes first because it also unlinks a symbolic link; the recursive removal
    // after it then meets a real folder or nothing, and cannot empty a folder through a link.
    // Either step may find nothing to do.
    const auto removeAll = [](const QString& path) {
        QFile::remove(path);
        QDir(path).removeRecursively();
    };
    const Case cases[] = {
        {"missing", "文件夹不存在",
         [&](ReceivingFixture& f) {
             // Passing false asks for the path without making the folder. The first time nothing
             // is there to remove; the second time the folder made by mend has to go.
             removeAll(f.folder(u"Captures"_s, false));
             // The setting is a file URL ending in a slash, yet the message is expected to name
             // the plain path, ~/Captures.
             spectacleSavesTo(f, "file://" + f.home.path().toUtf8() + "/Captures/");
             return u"~/Captures"_s;
         },
         [](ReceivingFixture& f) { return f.folder(u"Captures"_s); }},
        {"a regular file", "这是一个文件，不是文件夹",
         [&](ReceivingFixture& f) {
             removeAll(f.folder(u"Captures"_s, false));
             writeFile(f.folder(u"Captures"_s, false), "not a folder");
             // This spelling leaves the home folder as a variable, so the expected ~/Captures
             // holds only if the variable is expanded before the folder is judged.
             spectacleSavesTo(f, "$HOME/Captures");
             return u"~/Captures"_s;
         },
         [&](ReceivingFixture& f) {
             // A folder cannot be made where a file of that name still lies, so the file goes
             // first.
             QFile::remove(f.folder(u"Captures"_s, false));
             return f.folder(u"Captures"_s);
         }},
        {"a link loop", "符号链接构成了循环",
         [&](ReceivingFixture& f) {
             removeAll(f.folder(u"Captures"_s, false));
             // Mending takes away just one of the two links, so Other is still there at the second
             // spoiling, and symlink() fails on a name already taken.
             QFile::remove(f.folder(u"Other"_s, false));
             // Captures points to Other and Other back to Captures, so resolving either one never
             // reaches a folder.
             makeLink(f.folder(u"Other"_s, false), f.folder(u"Captures"_s, false));
             makeLink(f.folder(u"Captures"_s, false), f.folder(u"Other"_s, false));
             spectacleSavesTo(f, f.home.path().toUtf8() + "/Captures");
             return u"~/Captures"_s;
         },
         [&](ReceivingFixture& f) {
             // Breaking one link is enough: Captures becomes a real folder and Other is left as an
             // ordinary link to it.
             QFile::remove(f.folder(u"Captures"_s, false));
             return f.folder(u"Captures"_s);
         }},
        {"longer than the system allows", "路径超出了系统允许的长度",
         [](ReceivingFixture& f) {
             // Linux file systems commonly allow 255 bytes in one name, so 300 letters are refused
             // by the system itself and not merely found missing.
             const QString name = QString(300, u'a');
             spectacleSavesTo(f, f.home.path().toUtf8() + '/' + name.toUtf8());
             const QString shown = u"~/"_s + name;
             // The full text has 302 characters, "~/" and 300 letters. The message keeps the first
             // 80 and the last 80 around an ellipsis, 161 in all.
             return shown.left(80) + u'…' + shown.right(80);
         },
         [](ReceivingFixture& f) {
             // No folder of the old name can ever be made, so here the setting changes instead.
             // The next tick must therefore notice a rewritten configuration as well as a folder
             // that appears.
             spectacleSavesTo(f, f.home.path().toUtf8() + "/Captures");
             return f.folder(u"Captures"_s);
         }},
        {"not UTF-8", "路径不是有效的 UTF-8",
         [](ReceivingFixture& f) {
             spectacleSavesTo(f, f.home.path().toUtf8() + "/Bilder\xff\xfe");
             // The bytes FF and FE never occur in UTF-8; decoding puts replacement characters in
             // their place, and that is how the message is expected to show the name.
             return u"~/"_s + QString::fromUtf8("Bilder\xff\xfe");
         },
         [](ReceivingFixture& f) {
             spectacleSavesTo(f, f.home.path().toUtf8() + "/Captures");
             return f.folder(u"Captures"_s);
         }},
        {"a file URL whose escapes are not UTF-8", "路径不是有效的 UTF-8",
         [](ReceivingFixture& f) {
             // The URL itself is plain ASCII; the bad byte appears only once %FF is decoded. No
             // name is returned, so the loop below looks for the reason alone in the message.
             spectacleSavesTo(f, "file://" + f.home.path().toUtf8() + "/Bilder%FF");
             return QString();
         },
         [](ReceivingFixture& f) {
             spectacleSavesTo(f, "file://" + f.home.path().toUtf8() + "/Captures");
             return f.folder(u"Captures"_s);
         }},
        {"the data folder's own originals", "它位于 Vorlane 自己的数据文件夹中",
         [](ReceivingFixture& f) {
             // The folder has to exist, or it would be refused as missing and not for where it
             // lies.
             QDir().mkpath(f.home.dataHome() + u"/Tarnwick/originals"_s);
             spectacleSavesTo(f, "file://" + f.home.dataHome().toUtf8() + "/Tarnwick/originals/");
             return DisplayPath::abbreviatingHome(f.home.dataHome() + u"/Tarnwick/originals"_s);
         },
         [](ReceivingFixture& f) {
             spectacleSavesTo(f, f.home.path().toUtf8() + "/Captures");
             return f.folder(u"Captures"_s);
         }},
        {"the tool's own location inside the data folder", "它位于 Vorlane 自己的数据文件夹中",
         [](ReceivingFixture& f) {
             QDir().mkpath(f.home.dataHome() + u"/Tarnwick"_s);
             // This time the folder comes from the screenshot tool's own location and not from
             // spectaclerc, and it is the data folder itself, not one within it.
             f.screenshotTool({{"location", f.home.dataHome() + u"/Tarnwick"_s}});
             return DisplayPath::abbreviatingHome(f.home.dataHome() + u"/Tarnwick"_s);
         },
         [](ReceivingFixture& f) {
             f.screenshotTool({{"location", f.folder(u"Captures"_s)}});
             return f.folder(u"Captures"_s);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReceivingFixture fixture;
        // Made before anything is spoilt, so that there is a usable folder to fall back on.
        const QString fallback = fixture.folder(u"Pictures/Screenshots"_s);
        const QString named = c.spoil(fixture);
        AppController& controller = fixture.controller();
        ASSERT_TRUE(fixture.openGate());

        // Screenshots still come, from the next folder, and the user reads why.
        EXPECT_EQ(watched(controller), fallback);
        EXPECT_EQ(controller.receiving().inboxStatus, shown(u"接收中：%1$@"_s, {u"Screenshots"_s}));
        // A refused folder is told through errorMessage; it does not count as a receiving issue
        // while another folder is being watched.
        EXPECT_FALSE(controller.receiving().receivingIssue);
        ASSERT_TRUE(controller.errorMessage);
        if (!named.isEmpty()) {
            EXPECT_EQ(*controller.errorMessage, shown(notice, {named, shown(QString::fromUtf8(c.reason)),
                                                               u"~/Pictures/Screenshots"_s}));
        } else {
            EXPECT_TRUE(controller.errorMessage->contains(shown(QString::fromUtf8(c.reason))));
        }
        EXPECT_TRUE(fixture.dialogs.alerts.empty()) << "no alert";

        // Said once: dismissed, it does not come back while nothing changes.
        controller.errorMessage.reset();
        // Times are handed to the refreshes, so ticks a second apart need no waiting. Neither
        // value of the flag may bring the dismissed message back.
        QDateTime now = QDateTime::currentDateTime();
        controller.receiving().refreshSystemReceiving(true, now);
        controller.receiving().refreshSystemReceiving(false, now.addSecs(1));
        EXPECT_FALSE(controller.errorMessage);
        EXPECT_EQ(watched(controller), fallback);

        // Made usable: the next tick follows the configured folder, without a word.
        const QString mended = c.mend(fixture);
        controller.receiving().refreshSystemReceiving(false, now.addSecs(2));
        EXPECT_EQ(watched(controller), mended);
        EXPECT_FALSE(controller.errorMessage);
        EXPECT_FALSE(controller.receiving().receivingIssue);

        // Spoilt again: passed over again, and said again.
        const QString again = c.spoil(fixture);
        // Folder and reason are the same as at first, so whatever remembers that the user was told
        // has to forget it once the folder is usable; otherwise this second refusal would pass in
        // silence.
        controller.receiving().refreshSystemReceiving(false, now.addSecs(3));
        EXPECT_EQ(watched(controller), fallback);
        ASSERT_TRUE(controller.errorMessage);
        EXPECT_TRUE(controller.errorMessage->contains(shown(QString::fromUtf8(c.reason))));
    }
}

TEST(RefusedScreenshotFolder, onlyTheDataFolderAndWhatLiesInsideItAreTheDataFolders) {
    TestHome home;
    const QString data = home.dataHome() + u"/Tarnwick"_s;
    // All of these exist, so check() has no other reason to refuse them. Two names begin with the
    // data folder's name and one is a beginning of it, which a bare comparison of string prefixes
    // would get wrong.
    for (const QString& folder : {data + u"/originals"_s, home.dataHome() + u"/Tarnwick Screenshots"_s,
                                  home.dataHome() + u"/Tarnwick2"_s, home.dataHome() + u"/Tarn"_s}) {
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    // The two links set path and target at odds: Shots lies outside but leads in, outside lies
    // within but leads out. The expected answers follow the target.
    makeLink(data + u"/originals"_s, home.path() + u"/Shots"_s);
    makeLink(home.dataHome() + u"/Tarnwick Screenshots"_s, data + u"/outside"_s);
    struct Case {
        QString path;
        bool inside;
    };
    const Case cases[] = {
        {data, true},
        {data + u"/originals"_s, true},
        {home.path() + u"/Shots"_s, true},  // a link into it
        {home.dataHome() + u"/Tarnwick Screenshots"_s, false},
        {home.dataHome() + u"/Tarnwick2"_s, false},
        {home.dataHome() + u"/Tarn"_s, false},
        {home.dataHome(), false},
        {data + u"/outside"_s, false},  // a link out of it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(RefusedScreenshotFolder::insideDataFolder(c.path, data), c.inside);
        const auto refused = RefusedScreenshotFolder::check(c.path, true, data);
        // Folders not inside must pass check() altogether, not just escape this one reason.
        EXPECT_EQ(refused.has_value(), c.inside);
        if (refused) {
            EXPECT_EQ(refused->reason, RefusedScreenshotFolder::Reason::insideDataFolder);
        }
    }
}

TEST(ConfiguredScreenshotFolder, oneBesideTheDataFolderWhoseNameBeginsWithItsNameIsWatched) {
    ReceivingFixture fixture;
    // The fallback exists too, so watching the other folder is a real choice and not the last one
    // left.
    fixture.folder(u"Pictures/Screenshots"_s);
    const QString beside = fixture.home.dataHome() + u"/Tarnwick Screenshots"_s;
    ASSERT_TRUE(QDir().mkpath(beside));
    // A space is written %20 in a file URL; the watched path must come back decoded and without
    // the closing slash.
    spectacleSavesTo(fixture, "file://" + beside.toUtf8().replace(' ', "%20") + "/");
    AppController& controller = fixture.controller();
    ASSERT_TRUE(fixture.openGate());
    EXPECT_EQ(watched(controller), beside);
    EXPECT_EQ(controller.receiving().inboxStatus, shown(u"接收中：%1$@"_s, {u"Tarnwick Screenshots"_s}));
    EXPECT_FALSE(controller.errorMessage) << controller.errorMessage.value_or(QString()).toStdString();
    EXPECT_FALSE(controller.receiving().receivingIssue);
}

// The folder the tool names lies where nothing is watched yet, its parents
// missing too: each folder made on the way is followed until it is there.
TEST(ConfiguredScreenshotFolder, oneWhoseParentsAreMissingIsFollowedOnceMade) {
    struct Case {
        const char* name;
        QStringList steps;  // folders made in turn, below the temporary folder
    };
    const Case cases[] = {
        {"one level at a time", {u"a"_s, u"a/b"_s, u"a/b/shots"_s}},
        {"all at once", {u"a/b/shots"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHome home;
        const QString fallback = home.path() + u"/Pictures/Screenshots"_s;
        ASSERT_TRUE(QDir().mkpath(fallback));
        // Apart from every folder watched for other reasons.
        QTemporaryDir elsewhere;
        const QString configured = elsewhere.path() + u"/a/b/shots"_s;
        writeFile(home.configHome() + u"/spectaclerc"_s, "[ImageSave]\nimageSaveLocation=" + configured.toUtf8() + "\n");
        // The watch starts while not even the first parent, a, exists; only the temporary folder
        // above it does.
        SystemDestinationWatch watch;
        EXPECT_EQ(watch.current().folder, QUrl::fromLocalFile(fallback));
        EXPECT_TRUE(watch.current().refused) << "passed over while missing";
        for (const QString& step : c.steps) {
            SCOPED_TRACE(step.toStdString());
            ASSERT_TRUE(QDir().mkpath(elsewhere.path() + u'/' + step));
            // Only the last step completes the path. After a and a/b the fallback must still be in
            // use and the refusal still stand.
            const bool made = step == u"a/b/shots"_s;
            // No event loop runs between making the folder and asking, so current() has to be
            // right without waiting for a signal to be delivered.
            EXPECT_EQ(watch.current().folder, QUrl::fromLocalFile(made ? configured : fallback));
            EXPECT_EQ(watch.current().refused.has_value(), !made);
        }
    }
}

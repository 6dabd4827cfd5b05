/*
 * Checks start at login at three levels: the text of a desktop entry, the file that holds it, and
 * the switch that a user turns. AutostartEntry makes and parses the text, AutostartLoginItem
 * writes that text below a temporary folder and reads it back to tell its status, and
 * LoginItemSettings drives an item and publishes the outcome. The programPaths table feeds the
 * tests that quote, start and validate an entry. The settings tests mostly run against a fake item
 * that logs its calls; the last one joins the switch to the real item. A change through the
 * settings ends later than the call, so those tests wait for busy to drop before they read the
 * result.
 */
#include "Appearance/AppLocalization.h"
#include "Platform/AutostartEntry.h"
#include "Platform/AutostartLoginItem.h"
#include "Platform/FileError.h"
#include "Settings/LoginItemSettings.h"

#include "SettingsFakes.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace Qt::StringLiterals;

namespace {

// The readable state of LoginItemSettings as one value, so a single comparison covers the whole
// switch and a test notices a field that changed when it should not have.
struct Fields {
    bool enabled;
    bool busy;
    bool needsApproval;
    std::optional<QString> error;
    friend bool operator==(const Fields&, const Fields&) = default;
};

Fields fields(const LoginItemSettings& login) {
    return {login.enabled(), login.busy(), login.needsApproval(), login.error()};
}

// GoogleTest finds this function by its name and argument type, so it must stay in the namespace
// of Fields. Without it a failed comparison would print raw bytes instead of the values.
void PrintTo(const Fields& f, std::ostream* out) {
    *out << "{enabled " << f.enabled << ", busy " << f.busy << ", needsApproval " << f.needsApproval << ", error "
         << (f.error ? f.error->toStdString() : "none") << "}";
}

// Paths a program may live at, with every character the entry must quote or escape.
struct ProgramPath {
    QString path;
    // Two layers of escaping lie over each other here. For $HOME the file holds two backslashes
    // before the dollar sign: reading the value as a desktop string leaves one, and removing the
    // quotes then leaves the bare dollar sign. One backslash in a path becomes four in the file
    // for the same reason.
    QString exec;  // as written after "Exec="
};

// A space, an apostrophe, a double quote, a dollar sign, a backtick or a backslash puts the whole
// path in quotes. A percent sign is doubled but needs no quotes by itself, so /opt/100%/Tarnwick
// becomes /opt/100%%/Tarnwick, and letters outside ASCII stay as they are.
const std::vector<ProgramPath> programPaths = {
    {u"/usr/lib/vorlane/bin/Tarnwick"_s, u"/usr/lib/vorlane/bin/Tarnwick"_s},
    {u"/opt/My Apps/Tarnwick"_s, u"\"/opt/My Apps/Tarnwick\""_s},
    {u"/opt/say \"hi\"/Tarnwick"_s, u"\"/opt/say \\\\\"hi\\\\\"/Tarnwick\""_s},
    {u"/opt/$HOME/Tarnwick"_s, u"\"/opt/\\\\$HOME/Tarnwick\""_s},
    {u"/opt/back\\slash/Tarnwick"_s, u"\"/opt/back\\\\\\\\slash/Tarnwick\""_s},
    {u"/opt/100%/Tarnwick"_s, u"/opt/100%%/Tarnwick"_s},
    {u"/opt/100% sure/Tarnwick"_s, u"\"/opt/100%% sure/Tarnwick\""_s},
    {u"/opt/`tick`/Tarnwick"_s, u"\"/opt/\\\\`tick\\\\`/Tarnwick\""_s},
    {u"/home/用户/アプリ/Tarnwick"_s, u"/home/用户/アプリ/Tarnwick"_s},
    {u"/opt/it's/Tarnwick"_s, u"\"/opt/it's/Tarnwick\""_s},
};

// Gives an empty path when the tool is not found, which the test that uses it takes as the sign to
// skip.
QString validator() {
    return QStandardPaths::findExecutable(u"desktop-file-validate"_s);
}

// The keys of an entry's main group as written, one value per key.
std::map<QString, QString> mainGroupKeys(const QByteArray& entry) {
    std::map<QString, QString> keys;
    bool inMainGroup = false;
    for (const QString& line : QString::fromUtf8(entry).split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(u'[')) {
            // Each group header sets the flag anew, so keys that follow another group's header are
            // left out even when they come after the main group.
            inMainGroup = line == u"[Desktop Entry]"_s;
        } else if (inMainGroup && line.contains(u'=')) {
            // A map would hide a key written twice by keeping the last value, so the repeat is
            // reported here. The value is all that follows the first equals sign: a line "Exec=/a
            // --x=1" gives the key Exec and the value "/a --x=1".
            EXPECT_FALSE(keys.contains(line.section(u'=', 0, 0))) << line.toStdString();
            keys[line.section(u'=', 0, 0)] = line.section(u'=', 1);
        }
    }
    return keys;
}

const QString background = u"--background"_s;

// An entry as the version before the background start wrote it.
QByteArray earlierEntry(const QString& program) {
    // The Exec value is the program alone, without --background. That missing argument is what
    // sets this entry apart from the one that make writes now.
    return "[Desktop Entry]\nType=Application\nName=Vorlane\nExec=" + AutostartEntry::execValue(program).toUtf8()
        + "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
}

}  // namespace

TEST(AutostartEntry, execQuotesAndEscapesThePathAndReadsBackTheSamePath) {
    for (const ProgramPath& program : programPaths) {
        SCOPED_TRACE(program.path.toStdString());
        EXPECT_EQ(AutostartEntry::execValue(program.path), program.exec);
        EXPECT_EQ(AutostartEntry::programOf(program.exec), program.path);
        const AutostartEntry::Contents read = AutostartEntry::parse(AutostartEntry::make(program.path));
        // The two flags stand for Hidden=true and X-GNOME-Autostart-enabled=false, in that order,
        // and the list holds the arguments after the program. A fresh entry therefore has both
        // flags false and --background as its one argument.
        EXPECT_EQ(read, (AutostartEntry::Contents {program.path, false, false, {background}}));
    }
    // The program is the first argument; broken quoting names nothing.
    EXPECT_EQ(AutostartEntry::programOf(u"/usr/bin/tarnwick --hidden %U"_s), u"/usr/bin/tarnwick"_s);
    // The space inside the quotes belongs to the path, while the one after the closing quote ends
    // it.
    EXPECT_EQ(AutostartEntry::programOf(u"\"/opt/a b/tarnwick\" --x"_s), u"/opt/a b/tarnwick"_s);
    EXPECT_EQ(AutostartEntry::programOf(u"\"/opt/a b/tarnwick"_s), std::nullopt);
    EXPECT_EQ(AutostartEntry::programOf(u""_s), std::nullopt);
}

// What a desktop runs at login: the program in the background, no terminal.
TEST(AutostartEntry, startsTheProgramInTheBackgroundWithoutATerminal) {
    for (const ProgramPath& program : programPaths) {
        SCOPED_TRACE(program.path.toStdString());
        const std::map<QString, QString> keys = mainGroupKeys(AutostartEntry::make(program.path));
        // The maps are compared whole, so an extra key in the entry fails the test just as a
        // missing or changed one does.
        const std::map<QString, QString> expected {
            {u"Type"_s, u"Application"_s},
            {u"Name"_s, u"Vorlane"_s},
            {u"Exec"_s, program.exec + u" --background"_s},
            {u"Terminal"_s, u"false"_s},
            {u"X-GNOME-Autostart-enabled"_s, u"true"_s},
        };
        EXPECT_EQ(keys, expected);
        EXPECT_EQ(AutostartEntry::commandOf(keys.at(u"Exec"_s)), (QStringList {program.path, background}));
    }
}

// Exec split and unquoted as a desktop does before it starts the program.
TEST(AutostartEntry, execSplitsIntoTheProgramAndItsArguments) {
    struct Case {
        QString exec;
        std::optional<QStringList> command;
    };
    // A run of spaces and tabs counts as one separator, and blanks at either end add no argument.
    // A quoted empty word is kept as an argument after the program but is refused as the program
    // itself. A quote left open makes the whole line unusable, so no partial command is returned.
    const std::vector<Case> cases {
        {u"/usr/bin/tarnwick --background"_s, QStringList {u"/usr/bin/tarnwick"_s, background}},
        {u"  /a/b \t --x   --y "_s, QStringList {u"/a/b"_s, u"--x"_s, u"--y"_s}},
        {u"\"/opt/a b/t\" \"two words\" 100%%"_s, QStringList {u"/opt/a b/t"_s, u"two words"_s, u"100%"_s}},
        {u"\"/opt/say \\\\\"hi\\\\\"\" \"\\\\$HOME\""_s, QStringList {u"/opt/say \"hi\""_s, u"$HOME"_s}},
        {u"/a/b \"\""_s, QStringList {u"/a/b"_s, u""_s}},
        {u"/a/b \"open"_s, std::nullopt},
        {u"\"\" --background"_s, std::nullopt},
        {u"   "_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exec.toStdString());
        EXPECT_EQ(AutostartEntry::commandOf(c.exec), c.command);
    }
    // Whatever the arguments hold, they read back as written.
    const QStringList arguments {u"two words"_s, u"it's \"quoted\" $x `y` \\z"_s, u"100%"_s, u""_s};
    // Goes the full way round: execValue quotes each argument by the same rules as the path, and
    // commandOf must undo that without joining, splitting or dropping one.
    EXPECT_EQ(AutostartEntry::commandOf(AutostartEntry::execValue(u"/opt/my app/t"_s, arguments)),
              QStringList {u"/opt/my app/t"_s} + arguments);
}

TEST(AutostartEntry, readsTheKeysThatTurnAnEntryOffOnlyFromTheMainGroup) {
    struct Case {
        const char* text;
        AutostartEntry::Contents expected;
    };
    // The entries are as a person or another tool might write them: with CRLF line ends, with
    // spaces around the equals sign, with a comment first. In the entry with an action group, the
    // second Exec and Hidden=true belong to that group, so the program stays /a/b and the entry
    // stays on. Without a main group there is no program at all.
    const std::vector<Case> cases = {
        {"[Desktop Entry]\nExec=/a/b\n", {u"/a/b"_s, false, false, {}}},
        {"[Desktop Entry]\r\nExec = /a/b\r\nHidden=true\r\n", {u"/a/b"_s, true, false, {}}},
        {"# note\n[Desktop Entry]\nX-GNOME-Autostart-enabled=false\nExec=/a/b\n", {u"/a/b"_s, false, true, {}}},
        {"[Desktop Entry]\nHidden=false\nX-GNOME-Autostart-enabled=true\nExec=/a/b\n", {u"/a/b"_s, false, false, {}}},
        {"[Desktop Entry]\nExec=/a/b\n[Desktop Action x]\nExec=/c\nHidden=true\n", {u"/a/b"_s, false, false, {}}},
        {"[Desktop Entry]\nExec=\"/a b\" --background x\n", {u"/a b"_s, false, false, {background, u"x"_s}}},
        {"[Other]\nExec=/a/b\n", {std::nullopt, false, false, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AutostartEntry::parse(QByteArray(c.text)), c.expected);
    }
}

TEST(AutostartLoginItem, registersNamesThisProgramAndRemovesOnlyItsOwnEntry) {
    QTemporaryDir home;
    // Neither config nor autostart exists yet, so registering has to make both levels.
    const QString folder = home.filePath(u"config/autostart"_s);
    // The space in the folder name forces quotes in the entry, so the status is right only if the
    // path is unquoted before it is compared.
    const QString program = home.filePath(u"Vorlane Apps/bin/Tarnwick"_s);
    AutostartLoginItem item(folder, program);
    EXPECT_EQ(item.entryPath(), folder + u"/local.dovrik.tarnwick.desktop"_s);
    EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);

    // The folder is made as needed, and no temporary file stays behind.
    item.registerItem();
    EXPECT_EQ(item.status(), LoginItem::Status::enabled);
    // Hidden files are listed too, so a leftover temporary file whose name starts with a dot would
    // show up.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList {u"local.dovrik.tarnwick.desktop"_s});
    EXPECT_EQ(AutostartEntry::parse(readFile(item.entryPath())).program, program);

    // Entries the desktop skips count as off, and registering rewrites them.
    for (const QByteArray& off : {QByteArray("Hidden=true\n"), QByteArray("X-GNOME-Autostart-enabled=false\n")}) {
        SCOPED_TRACE(off.toStdString());
        // The line is added to an entry that already says X-GNOME-Autostart-enabled=true. In the
        // second round the key is therefore there twice, and the later false must count.
        writeFile(item.entryPath(), AutostartEntry::make(program) + off);
        EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);
        item.registerItem();
        EXPECT_EQ(item.status(), LoginItem::Status::enabled);
    }

    item.unregisterItem();
    EXPECT_FALSE(QFile::exists(item.entryPath()));
    EXPECT_NO_THROW(item.unregisterItem()) << "nothing to remove is no failure";

    // Another program's entry under the same name is neither ours nor removed.
    const QByteArray other = AutostartEntry::make(u"/usr/bin/other"_s);
    writeFile(item.entryPath(), other);
    // The file name matches but the program inside it does not. Ownership is decided by the
    // program, so the entry reads as not registered and unregisterItem must leave its bytes alone.
    EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);
    item.unregisterItem();
    EXPECT_EQ(readFile(item.entryPath()), other);
}

// An entry the earlier version wrote is still this program's, and the next
// start rewrites it to start in the background; nothing else is touched.
TEST(AutostartLoginItem, anEarlierEntryCountsAsRegisteredAndIsRewrittenInStep) {
    QTemporaryDir home;
    const QString program = home.filePath(u"Vorlane 100%/bin/Tarnwick"_s);
    AutostartLoginItem item(home.filePath(u"autostart"_s), program);
    EXPECT_NO_THROW(item.keepInStep()) << "no entry, nothing to do";
    EXPECT_FALSE(QFile::exists(item.entryPath()));

    writeFile(item.entryPath(), earlierEntry(program));
    EXPECT_EQ(item.status(), LoginItem::Status::enabled);
    item.keepInStep();
    EXPECT_EQ(readFile(item.entryPath()), AutostartEntry::make(program));
    EXPECT_EQ(item.status(), LoginItem::Status::enabled);

    // Named through a link, the program keeps that name.
    const QString link = home.filePath(u"tarnwick-link"_s);
    ASSERT_TRUE(QFile::link(program, link));
    writeFile(program, "#!/bin/sh\n");
    writeFile(item.entryPath(), earlierEntry(link));
    // The entry names the link while the item was given the real path, so comparing the two as
    // text would not match. The target has been written by now, so the link leads to a file.
    EXPECT_EQ(item.status(), LoginItem::Status::enabled);
    item.keepInStep();
    EXPECT_EQ(readFile(item.entryPath()), AutostartEntry::make(link));

    // An entry already in step is left as it is (a hand-made comment stays).
    const QByteArray current = AutostartEntry::make(program) + "Comment=mine\n";
    writeFile(item.entryPath(), current);
    item.keepInStep();
    EXPECT_EQ(readFile(item.entryPath()), current);

    // Switched off by the desktop, or another program's: not ours to turn on.
    for (const QByteArray& other : {earlierEntry(program) + "Hidden=true\n",
                                    earlierEntry(program) + "X-GNOME-Autostart-enabled=false\n",
                                    earlierEntry(u"/usr/bin/other"_s)}) {
        SCOPED_TRACE(other.toStdString());
        writeFile(item.entryPath(), other);
        // Each of these entries also lacks --background, so it would be due for a rewrite if it
        // were switched on and named this program. Unchanged bytes show that those two conditions
        // are checked as well.
        item.keepInStep();
        EXPECT_EQ(readFile(item.entryPath()), other);
    }
}

TEST(AutostartLoginItem, aFolderThatCannotBeMadeFailsWithAFileError) {
    QTemporaryDir home;
    // A file where the folder would go stops even a privileged user.
    writeFile(home.filePath(u"config"_s), "not a folder");
    AutostartLoginItem item(home.filePath(u"config/autostart"_s), u"/usr/bin/tarnwick"_s);
    EXPECT_THROW(item.registerItem(), FileError);
    // Asking for the status must still work after the failure, and must not report an entry that
    // was never written.
    EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);
}

TEST(AutostartLoginItem, desktopFileValidateAcceptsTheEntryForEveryKindOfPath) {
    const QString program = validator();
    if (program.isEmpty()) {
        GTEST_SKIP() << "desktop-file-validate (desktop-file-utils) is not installed";
    }
    QTemporaryDir home;
    for (const ProgramPath& path : programPaths) {
        SCOPED_TRACE(path.path.toStdString());
        AutostartLoginItem item(home.filePath(u"autostart"_s), path.path);
        item.registerItem();
        QProcess validate;
        // Merging the channels lets the one readAll below collect what the tool says on standard
        // output and on standard error.
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(program, {item.entryPath()});
        ASSERT_TRUE(validate.waitForFinished(30000));
        const QByteArray said = validate.readAll();
        EXPECT_EQ(validate.exitCode(), 0) << said.toStdString();
        // The tool can print a warning and still exit with 0, so its output has to be empty as
        // well.
        EXPECT_TRUE(said.trimmed().isEmpty()) << said.toStdString();
    }
}

TEST(LoginItemSettings, refreshMapsEveryStatusAndLeavesBusyAndErrorAlone) {
    struct Case {
        LoginItem::Status status;
        bool enabled;
        bool needsApproval;
    };
    // requiresApproval counts as on: the user has asked for the start at login and the desktop has
    // yet to agree, so both fields are true. A status of notFound looks the same as notRegistered.
    const std::vector<Case> cases = {
        {LoginItem::Status::notRegistered, false, false},
        {LoginItem::Status::enabled, true, false},
        {LoginItem::Status::requiresApproval, true, true},
        {LoginItem::Status::notFound, false, false},
    };
    auto item = std::make_shared<FakeLoginItem>();
    LoginItemSettings login(item);
    EXPECT_EQ(fields(login), (Fields {false, false, false, std::nullopt})) << "nothing is asked before a refresh";
    EXPECT_TRUE(item->log->isEmpty());
    for (const Case& c : cases) {
        item->current = c.status;
        // The new status is visible as soon as refresh returns, unlike a change through
        // setEnabled, so no wait is needed here.
        login.refresh();
        EXPECT_EQ(fields(login), (Fields {c.enabled, false, c.needsApproval, std::nullopt}));
    }
}

TEST(LoginItemSettings, aChangeRunsLaterOnceAndEndsWithWhatTheItemReadsBack) {
    TestHome home;
    auto item = std::make_shared<FakeLoginItem>();
    LoginItemSettings login(item);
    int changes = 0;
    QObject::connect(&login, &LoginItemSettings::changed, [&changes] { ++changes; });

    // Two quick flips: the second is dropped while the first is under way.
    login.setEnabled(true);
    login.setEnabled(true);
    login.setEnabled(false);
    EXPECT_EQ(fields(login), (Fields {false, true, false, std::nullopt})) << "the setter returns at once";
    EXPECT_TRUE(item->log->isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !login.busy(); }));
    // One register and one status call prove that the two later setter calls were dropped, not
    // queued: a queued setEnabled(false) would have left an unregister step and turned the switch
    // off again.
    EXPECT_EQ(*item->log, (QStringList {u"register"_s, u"status"_s}));
    EXPECT_EQ(fields(login), (Fields {true, false, false, std::nullopt}));
    // At least one signal is due when busy goes on and one when the result arrives. The test sets
    // no upper limit, so further signals are allowed.
    EXPECT_GE(changes, 2);

    // The desktop wants approval: the switch stays on with the note.
    item->log->clear();
    item->afterRegister = LoginItem::Status::requiresApproval;
    login.setEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return !login.busy(); }));
    EXPECT_EQ(fields(login), (Fields {true, false, true, std::nullopt}));

    // A failure snaps the switch back to what reads back, with the reason.
    item->current = LoginItem::Status::enabled;
    // Puts the switch back to plainly on, without the approval note, so that the failed attempt to
    // turn it off has a known state to return to.
    login.refresh();
    item->failure = u"Read-only file system"_s;
    login.setEnabled(false);
    ASSERT_TRUE(waitUntil([&] { return !login.busy(); }));
    // The expected message is built through the same lookup as the real one, so the comparison
    // does not depend on the language in use.
    const QString reason = AppLocalization::text(u"loginFailure"_s, {u"Read-only file system"_s});
    EXPECT_EQ(fields(login), (Fields {true, false, false, reason}));

    // The next change clears the message as it starts.
    item->failure.reset();
    login.setEnabled(false);
    // The switch still shows the old value while the change is under way; it moves to off only
    // once the item has been read back.
    EXPECT_EQ(fields(login), (Fields {true, true, false, std::nullopt}));
    ASSERT_TRUE(waitUntil([&] { return !login.busy(); }));
    EXPECT_EQ(fields(login), (Fields {false, false, false, std::nullopt}));
}

TEST(LoginItemSettings, aFolderThatCannotBeWrittenSnapsTheRealSwitchBackWithTheReason) {
    TestHome home;
    const QString blocked = home.path() + u"/blocked"_s;
    writeFile(blocked, "not a folder");
    // The real item replaces the fake here, so the reason comes from an actual failure to make a
    // folder below a plain file.
    auto item = std::make_shared<AutostartLoginItem>(blocked + u"/autostart"_s, u"/usr/bin/tarnwick"_s);
    LoginItemSettings login(item);
    login.setEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return !login.busy(); }));
    EXPECT_FALSE(login.enabled());
    ASSERT_TRUE(login.error());
    // The message must be a real text: neither the lookup key itself nor a text whose %1 was left
    // unfilled. It must also name the path that failed, so the user can tell what is in the way.
    EXPECT_NE(*login.error(), u"loginFailure"_s);
    EXPECT_FALSE(login.error()->contains(u"%1"_s));
    EXPECT_TRUE(login.error()->contains(u"blocked"_s)) << login.error()->toStdString();
}

// The program as the desktop starts it at login: the autostart entry's own
// Exec line, split as a desktop splits it, starts the real program headless.
// Which windows it shows is read from its controls trace.
#include "AppTestSupport.h"
#include "FolderWatches.h"

#include "Platform/AutostartEntry.h"
#include "Platform/AutostartLoginItem.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

QByteArray shownWindow(const QString& title) {
    return "Tarnwick window: " + title.toUtf8() + '\t';
}

// The Exec value of the entry, as written in the file.
QString execOf(const QByteArray& entry) {
    for (const QByteArray& line : entry.split('\n')) {
        if (line.startsWith("Exec=")) {
            return QString::fromUtf8(line.mid(5));
        }
    }
    return {};
}

}  // namespace

TEST(LoginStart, theEntrysCommandStartsWithoutTheMainWindowAndASecondLaunchShowsIt) {
    TestHome home;
    const QString root = home.path() + u"/app-data"_s;
    // A program folder whose path the entry must quote and escape.
    const QString folder = home.path() + u"/My Apps \"100%\" $HOME"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString program = folder + u"/Tarnwick"_s;
    ASSERT_TRUE(QFile::link(vorlaneDirectory() + u"/bin/Tarnwick"_s, program));
    AutostartLoginItem item(home.configHome() + u"/autostart"_s, program);
    item.registerItem();
    const std::optional<QStringList> command = AutostartEntry::commandOf(execOf(readFile(item.entryPath())));
    ASSERT_TRUE(command);
    ASSERT_EQ(command->front(), program);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"TARNWICK_DATA_DIR"_s, root);
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    environment.insert(u"TARNWICK_TRACE"_s, u"1"_s);
    environment.remove(u"TARNWICK_WATCH_DIR"_s);
    environment.remove(u"TARNWICK_ENABLE_THUMBNAIL_LEASE"_s);
    const QString logPath = home.path() + u"/application.log"_s;
    const auto log = [&] { return readFile(logPath); };

    QProcess atLogin;
    atLogin.setProcessEnvironment(environment);
    atLogin.setStandardErrorFile(logPath);
    atLogin.start(command->front(), command->mid(1));
    ASSERT_TRUE(atLogin.waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&] { return folderWatches(atLogin.processId(), root + u"/incoming"_s) > 0; }, 30000))
        << log().toStdString();

    // A screenshot still becomes a card. Without a tray the main window
    // would have shown at the end of start-up, before any card.
    writePNG(home.path() + u"/login-shot.png"_s, 64, 48);
    ASSERT_TRUE(QFile::rename(home.path() + u"/login-shot.png"_s, root + u"/incoming/login-shot.png"_s));
    ASSERT_TRUE(waitUntil([&] { return log().contains(shownWindow(u"login-shot.png"_s)); }, 30000))
        << log().toStdString();
    EXPECT_FALSE(log().contains(shownWindow(u"Vorlane"_s))) << log().toStdString();

    // Launched again, as from the applications menu: the user asks for the program.
    QProcess again;
    again.setProcessEnvironment(environment);
    again.start(program, {});
    ASSERT_TRUE(again.waitForFinished(30000));
    EXPECT_EQ(again.exitCode(), 0);
    EXPECT_TRUE(waitUntil([&] { return log().contains(shownWindow(u"Vorlane"_s)); }, 30000)) << log().toStdString();

    ::kill(static_cast<pid_t>(atLogin.processId()), SIGTERM);
    ASSERT_TRUE(atLogin.waitForFinished(20000));
    EXPECT_EQ(atLogin.exitCode(), 0);
}

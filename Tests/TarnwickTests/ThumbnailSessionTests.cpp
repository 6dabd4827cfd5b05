// The application's side of the thumbnail guard, run against the real
// TarnwickSentry and against small shell scripts that play a guard that
// misbehaves.
#include "Receiving/ThumbnailSession.h"

#include "AppTestSupport.h"
#include "Capture/ThumbnailPreferenceLease.h"
#include "Localization/VorLocalization.h"
#include "Platform/AppPaths.h"
#include "Platform/FileError.h"
#include "Receiving/ChildProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <ostream>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString qaDomain = u"local.dovrik.tarnwick.qa.thumbnail"_s;
const QString systemDomain = u"com.apple.screencapture"_s;

QString localized(const QString& key, const QStringList& arguments = {}) {
    QList<TextArgument> filled;
    for (const QString& argument : arguments) {
        filled.append(argument);
    }
    return VorLocalization::text(key, filled);
}

const QString unconfirmed = u"系统缩略图接管未确认；Vorlane 自动接收保持暂停。"_s;
const QString ended = u"系统缩略图接管已停止；为避免丢失录屏入口，系统缩略图已恢复。"_s;

QString sentryPath() {
    return vorlaneDirectory() + u"/Helpers/TarnwickSentry"_s;
}

// Gone for good: exited and collected, not a zombie waiting for a parent.
bool reaped(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

std::optional<QJsonValue> thumbnail(const QString& domain) {
    return ThumbnailPreferenceLease::read(domain);
}

class ThumbnailSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        home.setEnvironment("TARNWICK_THUMBNAIL_GUARD", std::nullopt);
        root = home.path() + u"/app-data"_s;
        lease = root + u"/system-thumbnail-lease"_s;
        ASSERT_TRUE(QDir().mkpath(root));
        session->onError = [this](const QString& message) { errors.push_back(message); };
    }

    // A shell script standing in for the guard; it receives the same two
    // arguments and the same three pipes.
    QString useStandIn(const QByteArray& body) {
        const QString path = home.path() + u"/guards/guard-"_s + QString::number(++standIns) + u".sh"_s;
        writeFile(path, "#!/bin/sh\n" + body + "\n");
        ::chmod(QFile::encodeName(path).constData(), 0755);
        home.setEnvironment("TARNWICK_THUMBNAIL_GUARD", path);
        return path;
    }

    void useRealGuard() { home.setEnvironment("TARNWICK_THUMBNAIL_GUARD", sentryPath()); }

    void startIsolated(std::function<void()> onReady = {}) { session->start(root, true, {}, std::move(onReady)); }

    bool waitUntilReady() { return waitUntil([&] { return session->isReady || !errors.empty(); }, 30000) && session->isReady; }

    // Every result of every guard launched so far (its handshake, its end)
    // has been handed back, and every release has finished: a report
    // expected not to come would be here now.
    bool allResultsIn() {
        return waitUntil([&] { return session->resultsPending() == 0 && session->releasesPending() == 0; }, 30000);
    }

    TestHome home;
    QString root;
    QString lease;
    std::vector<QString> errors;
    int standIns = 0;
    std::optional<ThumbnailSession> session {std::in_place};
};

TEST_F(ThumbnailSessionTest, realGuardHoldsTheThumbnailOffUntilReleased) {
    useRealGuard();
    ThumbnailPreferenceLease::write(QJsonValue(true), qaDomain);
    int readyCalls = 0;
    startIsolated([&] { ++readyCalls; });
    EXPECT_TRUE(session->processRunning());
    ASSERT_TRUE(waitUntilReady()) << (errors.empty() ? std::string() : errors[0].toStdString());
    EXPECT_EQ(readyCalls, 1);
    EXPECT_EQ(thumbnail(qaDomain), QJsonValue(false));
    EXPECT_FALSE(thumbnail(systemDomain)) << "an isolated run never touches the real setting";
    const pid_t pid = session->processId();
    // A Ctrl-C for the application's process group must not reach the guard.
    EXPECT_EQ(::getpgid(pid), pid);

    // A confirmed guard answers a second start at once, without a second guard.
    const int generation = session->generation;
    int laterReady = 0;
    startIsolated([&] { ++laterReady; });
    EXPECT_EQ(laterReady, 1);
    EXPECT_EQ(session->processId(), pid);
    EXPECT_EQ(session->generation, generation);

    session->stop();
    EXPECT_FALSE(session->isReady);
    EXPECT_EQ(session->processId(), 0);
    EXPECT_FALSE(session->restoreIfOrphaned);
    // The guard exits as soon as its input ends, putting the setting back
    // first; a busy machine may take it past the time stop() waits.
    EXPECT_TRUE(waitUntil([&] { return reaped(pid); }, 30000));
    ASSERT_TRUE(allResultsIn());
    EXPECT_EQ(thumbnail(qaDomain), QJsonValue(true));
    EXPECT_FALSE(QFileInfo::exists(lease + u"/restore.json"_s));
    EXPECT_TRUE(errors.empty()) << "a guard released by stop() is not a failure";
    EXPECT_EQ(readyCalls, 1);
}

TEST_F(ThumbnailSessionTest, killedGuardIsReportedAndItsSettingPutBack) {
    useRealGuard();
    ThumbnailPreferenceLease::write(QJsonValue(true), qaDomain);
    startIsolated();
    ASSERT_TRUE(waitUntilReady());
    const pid_t pid = session->processId();
    ASSERT_EQ(::kill(pid, SIGKILL), 0);

    ASSERT_TRUE(waitUntil([&] { return !errors.empty(); }));
    EXPECT_EQ(errors, std::vector {localized(ended)}) << "a killed guard writes nothing on its error output";
    EXPECT_FALSE(session->isReady);
    EXPECT_FALSE(session->processRunning());
    EXPECT_EQ(thumbnail(qaDomain), QJsonValue(true));
    EXPECT_FALSE(QFileInfo::exists(lease + u"/restore.json"_s));
    EXPECT_TRUE(reaped(pid));
    // The recovery stays bound for the next stop().
    EXPECT_TRUE(session->restoreIfOrphaned);
}

// The guard gets exactly the lease folder and the domain; isolated runs use
// the test domain, an override wins over both.
TEST_F(ThumbnailSessionTest, guardGetsTheLeaseFolderAndTheDomain) {
    struct Case {
        bool isolated;
        QString domainOverride;
        QString domain;
    };
    const Case cases[] = {
        {true, {}, qaDomain},
        {false, {}, systemDomain},
        {true, u"local.test.other"_s, u"local.test.other"_s},
    };
    const QString record = home.path() + u"/arguments"_s;
    home.setEnvironment("STAND_IN_RECORD", record);
    useStandIn(R"(printf '%s\n' "$#" "$@" > "$STAND_IN_RECORD"; printf 'ready\n'; cat > /dev/null)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.domain.toStdString());
        QFile::remove(record);
        session->start(root, c.isolated, c.domainOverride, {});
        ASSERT_TRUE(waitUntilReady());
        EXPECT_EQ(readFile(record), u"2\n%1\n%2\n"_s.arg(lease, c.domain).toUtf8());
        session->stop();
    }
    EXPECT_TRUE(errors.empty());
}

struct HandshakeCase {
    const char* name;
    const char* script;
    bool confirmed;
    friend void PrintTo(const HandshakeCase& c, std::ostream* os) { *os << c.name; }
};

class ThumbnailSessionHandshake : public ThumbnailSessionTest, public ::testing::WithParamInterface<HandshakeCase> {};

// Every stand-in keeps running until its input ends, so the answer alone decides.
TEST_P(ThumbnailSessionHandshake, onlyExactlyReadyAndANewlineConfirms) {
    useStandIn(GetParam().script + QByteArray("\ncat > /dev/null"));
    bool readyRan = false;
    startIsolated([&] { readyRan = true; });
    const pid_t pid = session->processId();
    ASSERT_TRUE(waitUntil([&] { return session->isReady || !errors.empty(); }));
    if (GetParam().confirmed) {
        EXPECT_TRUE(session->isReady);
        EXPECT_TRUE(readyRan);
        EXPECT_TRUE(errors.empty());
        session->stop();
    } else {
        EXPECT_EQ(errors, std::vector {localized(unconfirmed)});
        EXPECT_FALSE(readyRan);
        EXPECT_FALSE(session->isReady);
        EXPECT_EQ(session->processId(), 0) << "an unconfirmed guard is released";
    }
    EXPECT_TRUE(waitUntil([&] { return reaped(pid); }, 30000));
    ASSERT_TRUE(allResultsIn());
    EXPECT_LE(errors.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ThumbnailSessionHandshake,
    ::testing::Values(HandshakeCase {"ready", "printf 'ready\\n'", true},
                      HandshakeCase {"readyInPieces", "printf 're'; sleep 0.2; printf 'ad'; sleep 0.2; printf 'y\\n'", true},
                      HandshakeCase {"capitals", "printf 'READY\\n'", false},
                      HandshakeCase {"noNewlineThenOutputClosed", "printf 'ready'; exec 1>&-", false},
                      HandshakeCase {"carriageReturn", "printf 'ready\\r\\n'", false},
                      HandshakeCase {"somethingElseFirst", "printf ' ready\\n'", false},
                      HandshakeCase {"nothingThenOutputClosed", "exec 1>&-", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ThumbnailSessionTest, guardThatNeverAnswersKeepsTheSessionWaiting) {
    useStandIn("cat > /dev/null");
    int firstReady = 0;
    int secondReady = 0;
    startIsolated([&] { ++firstReady; });
    const pid_t pid = session->processId();
    ASSERT_NE(pid, 0);
    const int generation = session->generation;
    startIsolated([&] { ++secondReady; });
    EXPECT_EQ(session->processId(), pid) << "no second guard while one waits for its answer";
    EXPECT_EQ(session->generation, generation);
    // The claim is that nothing happens however long it takes: no time-out,
    // no report. Some time has to pass to show it.
    waitUntil([] { return false; }, 800);
    EXPECT_TRUE(session->processRunning());
    EXPECT_FALSE(session->isReady);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(session->resultsPending(), 2) << "the guard has neither answered nor ended";

    session->stop();
    EXPECT_TRUE(waitUntil([&] { return reaped(pid); }, 30000));
    ASSERT_TRUE(allResultsIn());
    EXPECT_TRUE(errors.empty()) << "its end after stop() is not reported";
    EXPECT_EQ(firstReady + secondReady, 0);
}

TEST_F(ThumbnailSessionTest, guardThatEndsByItselfIsReportedWithItsErrorOutput) {
    useStandIn(R"(printf 'ready\n'
mkdir -p "$1"
while [ ! -e "$1/go" ]; do sleep 0.05; done
printf '  \n lease lost: 系统没有接受截图缩略图设置 \n\n' >&2
exit 1)");
    startIsolated();
    ASSERT_TRUE(waitUntilReady());
    const pid_t pid = session->processId();
    writeFile(lease + u"/go"_s, {});
    ASSERT_TRUE(waitUntil([&] { return !errors.empty(); }));
    EXPECT_EQ(errors, std::vector {localized(ended) + u"\nlease lost: 系统没有接受截图缩略图设置"_s});
    EXPECT_FALSE(session->isReady);
    EXPECT_EQ(session->processId(), 0);
    EXPECT_TRUE(reaped(pid));
}

// Whichever of the two notices comes first decides; either way exactly one
// failure, the session idle and the process collected.
TEST_F(ThumbnailSessionTest, guardThatExitsAtOnceGivesOneFailure) {
    useStandIn("echo 'no lease' >&2; exit 3");
    startIsolated();
    const pid_t pid = session->processId();
    ASSERT_NE(pid, 0);
    ASSERT_TRUE(waitUntil([&] { return !errors.empty(); }));
    ASSERT_TRUE(allResultsIn());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0] == localized(ended) + u"\nno lease"_s || errors[0] == localized(unconfirmed)) << errors[0].toStdString();
    EXPECT_FALSE(session->isReady);
    EXPECT_EQ(session->processId(), 0);
    EXPECT_TRUE(waitUntil([&] { return reaped(pid); }, 30000));
}

TEST_F(ThumbnailSessionTest, guardThatCannotBeStartedIsALaunchFailure) {
    struct Case {
        const char* name;
        std::function<QString(const QString& folder)> make;
        int posixError;
    };
    const Case cases[] = {
        {"missing", [](const QString& folder) { return folder + u"/nowhere"_s; }, ENOENT},
        {"notExecutable",
         [](const QString& folder) {
             writeFile(folder + u"/plain"_s, "#!/bin/sh\nprintf 'ready\\n'\n");
             return folder + u"/plain"_s;
         },
         EACCES},
        {"folder",
         [](const QString& folder) {
             QDir().mkpath(folder + u"/folder"_s);
             return folder + u"/folder"_s;
         },
         EACCES},
        {"notAProgram",
         [](const QString& folder) {
             writeFile(folder + u"/garbage"_s, "printf 'ready\\n'\n");
             ::chmod(QFile::encodeName(folder + u"/garbage"_s).constData(), 0755);
             return folder + u"/garbage"_s;
         },
         ENOEXEC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        const QString guard = c.make(home.path());
        // Named by the variable, the guard in the application folder is not tried instead.
        home.setEnvironment("TARNWICK_THUMBNAIL_GUARD", guard);
        const int generation = session->generation;
        bool readyRan = false;
        startIsolated([&] { readyRan = true; });
        const QString description = FileError::reading(c.posixError, guard).localizedDescription();
        EXPECT_EQ(errors, std::vector {localized(u"无法临时关闭系统缩略图：%1$@"_s, {description})});
        EXPECT_EQ(session->generation, generation + 1);
        EXPECT_EQ(session->processId(), 0);
        EXPECT_FALSE(session->isReady);
        EXPECT_FALSE(session->restoreIfOrphaned);
        EXPECT_EQ(session->resultsPending(), 0) << "no guard, so nothing can report later";
        EXPECT_FALSE(readyRan);
        EXPECT_EQ(errors.size(), 1u);
    }
    EXPECT_TRUE(localized(u"无法临时关闭系统缩略图：%1$@"_s, {FileError::reading(ENOENT, u"/a/nowhere"_s).localizedDescription()})
                    .contains(u"nowhere"_s));
}

// A guard that stopped answering (SIGSTOP) would hold its lock, and the
// setting off, until it were continued. The release ends it after its wait
// and puts the setting back under the lease's rules: the value from before,
// unless the user chose another meanwhile.
TEST_F(ThumbnailSessionTest, aGuardThatStoppedAnsweringIsEndedAndTheSettingPutBack) {
    struct Case {
        const char* name;
        std::optional<QJsonValue> before;
        std::optional<QJsonValue> chosenMeanwhile;
        std::optional<QJsonValue> after;
    };
    const Case cases[] = {
        {"on before", QJsonValue(true), std::nullopt, QJsonValue(true)},
        {"never set before", std::nullopt, std::nullopt, std::nullopt},
        {"chosen by the user meanwhile", std::nullopt, QJsonValue(true), QJsonValue(true)},
    };
    useRealGuard();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThumbnailPreferenceLease::write(c.before, qaDomain);
        startIsolated();
        ASSERT_TRUE(waitUntilReady()) << (errors.empty() ? std::string() : errors[0].toStdString());
        ASSERT_EQ(thumbnail(qaDomain), QJsonValue(false));
        if (c.chosenMeanwhile) {
            ThumbnailPreferenceLease::write(c.chosenMeanwhile, qaDomain);
        }
        const pid_t pid = session->processId();
        ASSERT_EQ(::kill(pid, SIGSTOP), 0);

        OwnTime released(QCoreApplication::applicationPid());
        session->stop();
        released.sample();
        // Waiting for the guard would take its whole grace.
        EXPECT_LT(released.elapsed(), ThumbnailSession::releaseGraceMilliseconds)
            << "the main thread does not wait for the guard";
        EXPECT_FALSE(session->processRunning());
        ASSERT_TRUE(waitUntil([&] { return reaped(pid); }, 20000));
        // The grace runs on the wall clock, so it is awaited in full however
        // long this thread waited for a core; the bound on the end is the
        // program's own time.
        const qint64 ended = released.elapsed();
        EXPECT_GE(ended + released.waited(), ThumbnailSession::releaseGraceMilliseconds - 50)
            << "the guard was given its time to answer";
        EXPECT_LE(ended, 2000) << "a guard is stopped within 2 s";
        ASSERT_TRUE(allResultsIn());
        EXPECT_EQ(thumbnail(qaDomain), c.after);
        EXPECT_FALSE(QFileInfo::exists(lease + u"/restore.json"_s));
        EXPECT_TRUE(errors.empty()) << "a guard ended by stop() is not a failure";
    }
}

// A guard that puts the setting back within the wait is never signalled,
// and its reaper collects it after the session is gone.
TEST_F(ThumbnailSessionTest, sessionGoingAwayReleasesAGuardThatEndsInTimeWithoutASignal) {
    const QString mark = home.path() + u"/mark"_s;
    home.setEnvironment("STAND_IN_MARK", mark);
    useStandIn(R"(trap 'echo signalled > "$STAND_IN_MARK"; exit 1' HUP INT TERM
printf 'ready\n'
cat > /dev/null
sleep 0.3
echo restored > "$STAND_IN_MARK")");
    startIsolated();
    ASSERT_TRUE(waitUntilReady());
    const pid_t pid = session->processId();

    session.reset();
    EXPECT_TRUE(waitUntil([&] { return reaped(pid); }, 20000));
    EXPECT_EQ(readFile(mark), "restored\n");
    EXPECT_TRUE(errors.empty());
}

// The guard's input must reach its end when the session lets go, even while
// another child of the application, started later, is still running.
TEST_F(ThumbnailSessionTest, otherChildrenDoNotKeepTheGuardsPipesOpen) {
    useStandIn("printf 'ready\\n'\ncat > /dev/null");
    startIsolated();
    ASSERT_TRUE(waitUntilReady());
    const pid_t pid = session->processId();
    QProcess other;
    other.start(u"sleep"_s, {u"30"_s});
    ASSERT_TRUE(other.waitForStarted());

    // Were the other child holding the guard's input open, the guard would
    // run until that child ends.
    session->stop();
    EXPECT_TRUE(waitUntil([&] { return reaped(pid); }, 20000));
    EXPECT_EQ(other.state(), QProcess::Running);
    other.kill();
    other.waitForFinished();
}

TEST_F(ThumbnailSessionTest, guardIsFoundInTheApplicationFolderThenBesideTheExecutable) {
    const QString withGuard = home.path() + u"/WithGuard"_s;
    writeFile(withGuard + u"/Helpers/TarnwickSentry"_s, "#!/bin/sh\n");
    ::chmod(QFile::encodeName(withGuard + u"/Helpers/TarnwickSentry"_s).constData(), 0755);
    const QString plainFile = home.path() + u"/PlainFile"_s;
    writeFile(plainFile + u"/Helpers/TarnwickSentry"_s, "#!/bin/sh\n");
    const QString beside = AppPaths::executableDirectory() + u"/TarnwickSentry"_s;
    struct Case {
        const char* name;
        std::optional<QString> variable;
        QString bundle;
        QString guard;
    };
    const Case cases[] = {
        {"variableWins", u"/nowhere/guard"_s, withGuard, u"/nowhere/guard"_s},
        {"applicationFolder", std::nullopt, withGuard, withGuard + u"/Helpers/TarnwickSentry"_s},
        {"notExecutable", std::nullopt, plainFile, beside},
        {"absent", std::nullopt, home.path() + u"/Empty"_s, beside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        home.setEnvironment("TARNWICK_THUMBNAIL_GUARD", c.variable);
        home.setEnvironment("VORLANE_BUNDLE_DIR", c.bundle);
        EXPECT_EQ(ThumbnailSession::guardExecutable(), c.guard);
    }
}

TEST_F(ThumbnailSessionTest, leftoverLeaseIsUndoneAtLaunch) {
    const QString agent = home.path() + u"/Library/LaunchAgents/local.dovrik.tarnwick.thumbnail-recovery.plist"_s;
    struct Case {
        const char* name;
        bool isolated;
        QString domainOverride;
        QString domain;           // whose setting was left off
        bool journal;
        bool agent;
        bool restored;            // the setting comes back
        bool agentRemoved;
    };
    const Case cases[] = {
        {"isolatedJournal", true, {}, qaDomain, true, false, true, false},
        {"systemJournal", false, {}, systemDomain, true, false, true, false},
        {"overrideJournal", false, u"local.test.other"_s, u"local.test.other"_s, true, false, true, false},
        {"lockWithoutJournal", true, {}, qaDomain, false, false, false, false},
        {"legacyAgentOnly", false, {}, systemDomain, false, true, false, true},
        {"isolatedLeavesTheAgent", true, {}, qaDomain, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(lease).removeRecursively();
        QFile::remove(agent);
        ThumbnailPreferenceLease::write(QJsonValue(false), c.domain);
        if (!c.agent) {
            writeFile(lease + u"/lease.lock"_s, {});
        }
        if (c.journal) {
            writeFile(lease + u"/restore.json"_s, ThumbnailPreferenceLease::Journal {c.domain, QJsonValue(true)}.encoded());
        }
        if (c.agent) {
            writeFile(agent, "<plist/>");
        }
        session->recoverOrphaned(root, c.isolated, c.domainOverride);
        EXPECT_EQ(thumbnail(c.domain), QJsonValue(c.restored));
        EXPECT_FALSE(QFileInfo::exists(lease + u"/restore.json"_s));
        EXPECT_EQ(QFileInfo::exists(agent), c.agent && !c.agentRemoved);
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(ThumbnailSessionTest, unreadableLeftoverIsReportedAndKept) {
    writeFile(lease + u"/restore.json"_s, "{not json");
    ThumbnailPreferenceLease::write(QJsonValue(false), qaDomain);
    session->recoverOrphaned(root, true);
    ASSERT_EQ(errors.size(), 1u);
    const QString prefix = localized(u"无法恢复上次运行前的系统缩略图设置：%1$@"_s, {QString()});
    EXPECT_TRUE(errors[0].startsWith(prefix) && errors[0].size() > prefix.size()) << errors[0].toStdString();
    EXPECT_EQ(readFile(lease + u"/restore.json"_s), "{not json");
    EXPECT_EQ(thumbnail(qaDomain), QJsonValue(false));
}

TEST_F(ThumbnailSessionTest, nothingLeftBehindMeansNothingDone) {
    session->recoverOrphaned(root, false);
    EXPECT_FALSE(QFileInfo::exists(lease));
    EXPECT_FALSE(thumbnail(systemDomain));
    EXPECT_TRUE(errors.empty());
    // Stopping a session that never ran is harmless.
    session->stop();
    EXPECT_EQ(session->generation, 1);
    EXPECT_TRUE(errors.empty());
}

}  // namespace

namespace {

// Running or stopped, not gone and not a zombie.
bool alive(pid_t pid) {
    QFile stat(u"/proc/"_s + QString::number(pid) + u"/stat"_s);
    if (!stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && line.size() > close + 2 && line[close + 2] != 'Z';
}

}  // namespace

// A group is signalled through its leader's id only while that id cannot
// belong to anyone else: until the leader has been collected, exited or not.
TEST(ChildProcessGroup, isKilledUntilItsLeaderIsCollectedAndNeverAfter) {
    struct Case {
        const char* name;
        bool collectFirst;
        bool leftoverKilled;
    };
    const Case cases[] = {
        {"leader exited, not collected", false, true},
        {"leader collected", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The leader leaves a process behind in its group and exits.
        const ChildProcess::Launch launched = ChildProcess::launch(
            u"/bin/sh"_s, {u"-c"_s, u"sleep 60 </dev/null >/dev/null 2>&1 & echo $!"_s});
        const pid_t leftover = launched.output->readUpTo(32).trimmed().toInt();
        ASSERT_GT(leftover, 0);
        ASSERT_TRUE(waitUntil([&] { return !launched.process->isRunning(); }, 20000));
        ASSERT_EQ(::getpgid(leftover), launched.process->pid());
        if (c.collectFirst) {
            launched.process->reap(*launched.error, 1024);
        }
        launched.process->killGroup();
        if (c.leftoverKilled) {
            EXPECT_TRUE(waitUntil([&] { return !alive(leftover); }, 20000));
        } else {
            // A signal, had one been sent, is delivered at once; give it a moment to show.
            EXPECT_FALSE(waitUntil([&] { return !alive(leftover); }, 300));
            ::kill(leftover, SIGKILL);
        }
        if (!c.collectFirst) {
            launched.process->reap(*launched.error, 1024);
        }
    }
}

// The guard run as the application runs it: a child process whose standard
// input is its lifeline and whose standard output says "ready".
#include "TestSupport.h"

#include "Capture/ThumbnailPreferenceLease.h"
#include "Localization/VorLocalization.h"
#include "Platform/PreferenceStore.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Passed to the guard and used by the tests' own reads and writes, so both sides look at the same
// key.
const QString domain = QStringLiteral("local.dovrik.tarnwick.qa.thumbnail");

QString sentryPath() {
    return vorlaneDirectory() + "/Helpers/TarnwickSentry";
}

// Writes to the guard's lifeline and waits until the guard has read it all,
// looking at the pipe through the guard's own descriptor in /proc. A guard
// that reads is watching its lifeline; one that reads a second message held
// on after the first.
bool sendAndWaitUntilRead(QProcess& process, const QByteArray& bytes) {
    // The bytes must have reached the pipe before it is examined; otherwise a still empty pipe
    // would pass for one already read.
    if (process.write(bytes) != bytes.size() || !process.waitForBytesWritten(30000)) {
        return false;
    }
    const QByteArray input = QFile::encodeName(QStringLiteral("/proc/%1/fd/0").arg(process.processId()));
    return waitUntil(
        [&] {
            // Opening the /proc entry makes a separate descriptor on the same pipe, so O_NONBLOCK
            // does not change the guard's own. If the guard has gone, the open fails and the wait
            // runs to its limit.
            const int pipe = ::open(input.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (pipe < 0) {
                return false;
            }
            int unread = -1;
            // FIONREAD counts the bytes waiting without taking them from the guard. A failed call
            // counts as not yet read.
            const bool read = ::ioctl(pipe, FIONREAD, &unread) == 0 && unread == 0;
            ::close(pipe);
            return read;
        },
        30000);
}

class SentryFixture : public ::testing::Test {
protected:
    // Sets only the path. The folder is not created here, which lets the usage tests check that
    // the guard did not create it either.
    void SetUp() override { lease = home.path() + "/lease"; }

    // The domain's thumbnail key as the guard and the application see it.
    std::optional<QJsonValue> thumbnail() const { return ThumbnailPreferenceLease::read(domain); }

    // A failed ASSERT leaves only this helper, not the test that called it; the same holds for
    // finish.
    void start(QProcess& process, const QStringList& arguments) {
        process.start(sentryPath(), arguments);
        ASSERT_TRUE(process.waitForStarted(10000)) << process.errorString().toStdString();
    }

    // Reads standard output until "ready\n" or the time is up.
    static bool waitForReady(QProcess& process, int milliseconds = 20000) {
        QByteArray seen;
        QDeadlineTimer deadline(milliseconds);
        while (!seen.contains("ready\n") && !deadline.hasExpired()) {
            if (process.bytesAvailable() == 0) {
                // The deadline can pass between the loop's test and this call, so at least one
                // millisecond is asked for.
                process.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
            }
            seen += process.readAllStandardOutput();
            if (process.state() == QProcess::NotRunning) {
                // Takes output that arrived between the read above and the end of the process.
                seen += process.readAllStandardOutput();
                break;
            }
        }
        // Equality, not contains: text before the line, or after it in the same read, makes the
        // result false.
        return seen == "ready\n";
    }

    static void finish(QProcess& process, int status) {
        ASSERT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        // The message after << is evaluated only on failure, so after a pass standard error is
        // still there for the test to read.
        EXPECT_EQ(process.exitCode(), status) << process.readAllStandardError().toStdString();
    }

    TestHome home;
    QString lease;
};

struct UsageCase {
    const char* name;
    QStringList arguments;
    friend void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }
};

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class SentryUsage : public SentryFixture, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(SentryUsage, wrongParameterCountExitsWith64Silently) {
    QStringList arguments;
    for (const QString& argument : GetParam().arguments) {
        // The table is built before any fixture exists, so LEASE stands in it for a path known
        // only now.
        arguments.append(argument == "LEASE" ? lease : argument);
    }
    QProcess process;
    start(process, arguments);
    finish(process, 64);
    EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
    EXPECT_TRUE(process.readAllStandardError().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(lease));
}

INSTANTIATE_TEST_SUITE_P(Cases, SentryUsage,
                         ::testing::Values(UsageCase{"none", {}}, UsageCase{"recoverAlone", {"--recover"}},
                                           UsageCase{"one", {"LEASE"}},
                                           UsageCase{"three", {"LEASE", "local.dovrik.tarnwick.qa.thumbnail", "a"}},
                                           UsageCase{"five", {"LEASE", "d", "a", "b", "c"}},
                                           UsageCase{"recoverWithOne", {"--recover", "LEASE"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Follows one lease from start to end: key off and journal written by the time of "ready", both
// unchanged by input, and both undone at end of input. The key starts as true so that switching it
// off and restoring it are both visible.
TEST_F(SentryFixture, holdsTheThumbnailOffUntilItsInputEnds) {
    ThumbnailPreferenceLease::write(QJsonValue(true), domain);
    QProcess guard;
    start(guard, {lease, domain});
    ASSERT_TRUE(waitForReady(guard)) << guard.readAllStandardError().toStdString();
    EXPECT_EQ(thumbnail(), QJsonValue(false));
    EXPECT_TRUE(QFile::exists(lease + "/restore.json"));

    // Bytes on the lifeline are read and dropped; the lease goes on.
    ASSERT_TRUE(sendAndWaitUntilRead(guard, "keep holding\n"));
    ASSERT_TRUE(sendAndWaitUntilRead(guard, "keep holding\n"));
    EXPECT_EQ(guard.state(), QProcess::Running);
    EXPECT_EQ(thumbnail(), QJsonValue(false));

    guard.closeWriteChannel();
    finish(guard, 0);
    EXPECT_EQ(thumbnail(), QJsonValue(true));
    EXPECT_FALSE(QFile::exists(lease + "/restore.json"));
    // waitForReady has already consumed the ready line, so anything found here came later.
    EXPECT_TRUE(guard.readAllStandardOutput().isEmpty()) << "nothing after ready";
    EXPECT_TRUE(guard.readAllStandardError().isEmpty());
}

TEST_F(SentryFixture, inputAlreadyClosedLeavesEverythingAsItWas) {
    QProcess guard;
    // The null device reports end of input at the first read, so the guard's lifeline is over
    // before it starts.
    guard.setStandardInputFile(QProcess::nullDevice());
    start(guard, {lease, domain});
    finish(guard, 0);
    EXPECT_TRUE(guard.readAllStandardOutput().isEmpty());
    EXPECT_FALSE(thumbnail());
    EXPECT_FALSE(QFile::exists(lease + "/restore.json"));
}

// SIGKILL cannot be caught, so the guard has no chance to restore anything: the key stays false
// and the journal stays behind. A second process with the same folder and domain then has to
// finish the job, and removes the key instead of setting it to true, since it had no value before.
TEST_F(SentryFixture, aKilledGuardIsUndoneByRecovery) {
    QProcess guard;
    start(guard, {lease, domain});
    ASSERT_TRUE(waitForReady(guard));
    ::kill(static_cast<pid_t>(guard.processId()), SIGKILL);
    // finish does not fit here, because it demands a normal exit and this process died of a
    // signal.
    ASSERT_TRUE(guard.waitForFinished(10000));
    EXPECT_EQ(thumbnail(), QJsonValue(false));
    ASSERT_TRUE(QFile::exists(lease + "/restore.json"));

    QProcess recovery;
    start(recovery, {"--recover", lease, domain});
    finish(recovery, 0);
    EXPECT_FALSE(thumbnail()) << "the key had no value before the lease";
    EXPECT_FALSE(QFile::exists(lease + "/restore.json"));
    EXPECT_TRUE(recovery.readAllStandardOutput().isEmpty());
}

// Recovery finds a journal here too, but its guard is still running. It must exit with 0 and touch
// neither key nor journal, so that the guard can still restore the value itself.
TEST_F(SentryFixture, recoveryLeavesALiveGuardAlone) {
    ThumbnailPreferenceLease::write(QJsonValue(true), domain);
    QProcess guard;
    start(guard, {lease, domain});
    ASSERT_TRUE(waitForReady(guard));
    QProcess recovery;
    start(recovery, {"--recover", lease, domain});
    finish(recovery, 0);
    EXPECT_EQ(thumbnail(), QJsonValue(false));
    EXPECT_TRUE(QFile::exists(lease + "/restore.json"));
    guard.closeWriteChannel();
    finish(guard, 0);
    EXPECT_EQ(thumbnail(), QJsonValue(true));
}

// The order matters for the value saved. The user's true becomes false under the first guard; a
// second guard that recorded the key at that moment would later restore false. It must therefore
// wait until the first has put true back, and only then take its own lease.
TEST_F(SentryFixture, aSecondGuardAnswersOnlyAfterTheFirstReleased) {
    ThumbnailPreferenceLease::write(QJsonValue(true), domain);
    QProcess first;
    start(first, {lease, domain});
    ASSERT_TRUE(waitForReady(first));
    QProcess second;
    start(second, {lease, domain});
    // Reading its lifeline while it waits for the lease, and silent: a guard
    // that had the lease would have said so before it read anything.
    ASSERT_TRUE(sendAndWaitUntilRead(second, "waiting\n"));
    // A timeout of 0 only looks, without waiting. The next check covers output that was already
    // buffered before this call.
    EXPECT_FALSE(second.waitForReadyRead(0));
    EXPECT_EQ(second.bytesAvailable(), 0);
    first.closeWriteChannel();
    finish(first, 0);
    ASSERT_TRUE(waitForReady(second));
    EXPECT_EQ(thumbnail(), QJsonValue(false));
    second.closeWriteChannel();
    finish(second, 0);
    EXPECT_EQ(thumbnail(), QJsonValue(true)) << "the user's value, not the first guard's false";
}

TEST_F(SentryFixture, aWaitingGuardWhoseInputClosesLeavesSilently) {
    QProcess first;
    start(first, {lease, domain});
    ASSERT_TRUE(waitForReady(first));
    QProcess second;
    start(second, {lease, domain});
    // The input may close before or after the second guard has begun to wait; the outcome must be
    // the same. The first guard's lease has to survive it, so the key is still false below.
    second.closeWriteChannel();
    finish(second, 0);
    EXPECT_TRUE(second.readAllStandardOutput().isEmpty());
    EXPECT_EQ(thumbnail(), QJsonValue(false));
    first.closeWriteChannel();
    finish(first, 0);
}

// The test domain has no legacy agent of its own, so the file goes only because the third
// parameter names it. The TarnwickMend folder inside the lease folder must go as well.
TEST_F(SentryFixture, removesTheLegacyAgentNamedByTheThirdParameter) {
    const QString agent = home.path() + "/agent.plist";
    QFile file(agent);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(QDir().mkpath(lease + "/TarnwickMend"));
    QProcess guard;
    guard.setStandardInputFile(QProcess::nullDevice());
    start(guard, {"--recover", lease, domain, agent, "ignored"});
    finish(guard, 0);
    EXPECT_FALSE(QFile::exists(agent));
    EXPECT_FALSE(QFileInfo::exists(lease + "/TarnwickMend"));
}

TEST_F(SentryFixture, systemDomainWithTwoParametersRemovesTheUsersLegacyAgent) {
    const QString agent = LegacyThumbnailRecovery::currentUser().agent;
    // Stops the test before it creates or deletes an agent file outside the test home.
    ASSERT_TRUE(agent.startsWith(home.path()));
    // The test domain comes first and must leave the agent in place; the system domain must remove
    // it. The file is written again in each round, so the second does not depend on the first.
    for (const QString& otherDomain : {domain, QString(ThumbnailPreferenceLease::systemDomain)}) {
        QDir().mkpath(QFileInfo(agent).absolutePath());
        QFile file(agent);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        QProcess recovery;
        start(recovery, {"--recover", lease, otherDomain});
        finish(recovery, 0);
        EXPECT_EQ(QFile::exists(agent), otherDomain == domain) << otherDomain.toStdString();
    }
}

// By the time "ready" is written the setting is already off, so a failure there must undo the
// lease before the exit. The error has to be exactly one line, ended by a newline.
TEST_F(SentryFixture, aFailedReadyWriteRestoresAndExitsWithOne) {
    ThumbnailPreferenceLease::write(QJsonValue(true), domain);
    QProcess guard;
    // Every write to /dev/full fails, as a write to a closed pipe does.
    guard.setStandardOutputFile("/dev/full");
    start(guard, {lease, domain});
    finish(guard, 1);
    const QByteArray error = guard.readAllStandardError();
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(error.endsWith('\n'));
    EXPECT_EQ(error.count('\n'), 1);
    EXPECT_EQ(thumbnail(), QJsonValue(true));
    EXPECT_FALSE(QFile::exists(lease + "/restore.json"));
}

TEST_F(SentryFixture, aFullDiskKeepsTheUsersScreenshotSettingsWhole) {
    PreferenceStore preferences(domain);
    ASSERT_TRUE(preferences.setValue("location", home.path() + "/Screenshots"));
    // 6000 characters make the settings file larger than the 4096-byte limit set below, so
    // rewriting it must fail.
    ASSERT_TRUE(preferences.setValue("recent", QString(6000, u'r')));
    ThumbnailPreferenceLease::write(QJsonValue(true), domain);
    const QByteArray before = readFile(preferences.filePath());

    // The guard can write its small journal but no file as large as the
    // settings; past the limit the kernel sends SIGXFSZ, which the guard must
    // not die of, whether or not its parent ignored it.
    for (const bool parentIgnores : {true, false}) {
        SCOPED_TRACE(parentIgnores ? "SIGXFSZ ignored by the parent" : "SIGXFSZ at its default");
        QProcess guard;
        // Runs in the child between fork and exec. The size limit and an ignored or default signal
        // both survive exec, so the guard starts with them while the test process keeps its own.
        guard.setChildProcessModifier([parentIgnores] {
            FileSizeLimit::applyInChild(4096);
            if (!parentIgnores) {
                ::signal(SIGXFSZ, SIG_DFL);
            }
        });
        start(guard, {lease, domain});
        finish(guard, 1);
        EXPECT_TRUE(guard.readAllStandardOutput().isEmpty()) << "ready without the setting off";
        EXPECT_EQ(QString::fromUtf8(guard.readAllStandardError()),
                  VorLocalization::text(QStringLiteral("无法保存系统截图设置；恢复记录已保留")) + "\n");
        // Compares the whole file, not just the thumbnail key, so a truncated or partly written
        // file would show.
        EXPECT_EQ(readFile(preferences.filePath()), before);
        EXPECT_FALSE(QFile::exists(lease + "/restore.json"));
        // Hidden files are listed too, since a leftover temporary file might start with a dot. The
        // lock file is expected to remain.
        EXPECT_EQ(QDir(QFileInfo(preferences.filePath()).path()).entryList(QDir::Files | QDir::Hidden),
                  (QStringList {".local.dovrik.tarnwick.qa.thumbnail.lock", "local.dovrik.tarnwick.qa.thumbnail.json"}))
            << "a temporary file stayed behind";
    }
}

// The parent of the lease folder is a regular file, so creating the folder fails whatever rights
// the user has; removed permissions would not stop root.
TEST_F(SentryFixture, aLeaseFolderThatCannotBeMadeFailsWithADescription) {
    QFile blocker(home.path() + "/blocker");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QProcess guard;
    start(guard, {home.path() + "/blocker/lease", domain});
    finish(guard, 1);
    EXPECT_TRUE(guard.readAllStandardOutput().isEmpty());
    const QByteArray error = guard.readAllStandardError();
    // More than one byte, so a bare newline does not count as a description.
    EXPECT_GT(error.size(), 1);
    EXPECT_TRUE(error.endsWith('\n'));
}

}  // namespace

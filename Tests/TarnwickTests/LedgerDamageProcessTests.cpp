// The real program with its receiving ledger damaged, read-only, deleted or
// locked by another process: a burst cut by a kill is received whole at the
// next start all the same.
#include "ApplicationProcessFixture.h"
#include "FolderWatches.h"

#include "Capture/ReceivingLedger.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "LedgerLocker.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray digest(const QString& path) {
    return QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256);
}

QByteArray randomBytes(qsizetype size) {
    std::mt19937 random(66);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes) {
        byte = char(random());
    }
    return bytes;
}

class LedgerDamage : public ApplicationProcess {
protected:
    QString incoming() const { return root() + u"/incoming"_s; }
    QString ledger() const { return root() + u"/receiving-ledger.sqlite"_s; }

    // A ledger as an earlier run left it, of a folder the test never watches.
    void earlierLedger() const {
        ASSERT_TRUE(QDir().mkpath(root()));
        ReceivingLedger earlier(ledger());
        std::vector<std::pair<QString, ReceivingLedger::File>> rows;
        for (int number = 0; number < 600; ++number) {
            rows.emplace_back(u"1:%1"_s.arg(number), ReceivingLedger::File {u"fingerprint"_s, true});
        }
        earlier.hold(home.path() + u"/elsewhere"_s, rows);
        earlier.listed(home.path() + u"/elsewhere"_s, 100);
    }

    void startWatching(QProcess& process) {
        ASSERT_TRUE(QDir().mkpath(incoming()));
        ASSERT_NO_FATAL_FAILURE(start(process));
        ASSERT_TRUE(waitUntil([&] { return folderWatches(process.processId(), incoming()) > 0; }, 60000));
    }

    // A burst into the watched folder, cut by SIGKILL once `copiesBefore`
    // private copies are made; then `between`, and the next start must
    // receive every screenshot of the burst.
    void burstKillAndStartAgain(QProcess& first, const std::function<void()>& between = {}) {
        QStringList burst;
        ASSERT_NO_FATAL_FAILURE(burstInto(incoming(), burstSize, QSize(96, 64), burst));
        ASSERT_TRUE(waitUntil([&] { return privateCopies() >= copiesBefore; }, 60000)) << privateCopies();
        ::kill(pid_t(first.processId()), SIGKILL);
        ASSERT_TRUE(first.waitForFinished(20000));
        SCOPED_TRACE(testing::Message() << privateCopies() << " copies of " << burstSize << " when killed");
        if (between) {
            ASSERT_NO_FATAL_FAILURE(between());
        }

        QProcess next;
        ASSERT_NO_FATAL_FAILURE(startWatching(next));
        EXPECT_TRUE(waitUntil([&] { return settled(incoming(), burst); }, 120000)) << "every screenshot dealt with";
        std::set<QByteArray> copies;
        for (const QString& name : QDir(root() + u"/originals"_s).entryList({u"*.image"_s}, QDir::Files)) {
            copies.insert(digest(root() + u"/originals/"_s + name));
        }
        int lost = 0;
        for (const QString& name : std::as_const(burst)) {
            lost += copies.contains(digest(incoming() + u'/' + name)) ? 0 : 1;
        }
        EXPECT_EQ(lost, 0) << "of " << burstSize;
        ASSERT_NO_FATAL_FAILURE(terminate(next));
    }

    static constexpr int burstSize = 120;
    static constexpr int copiesBefore = 12;
};

}  // namespace

// One that cannot be read at the start is set aside beside it, and the run
// keeps a new one from its start on.
TEST_F(LedgerDamage, anUnreadableLedgerIsSetAsideAndTheRunKeepsANewOne) {
    struct Damage {
        const char* name;
        std::function<void(const QString&)> apply;
    };
    const Damage damages[] = {
        {"random bytes", [](const QString& file) { writeFile(file, randomBytes(64 * 1024)); }},
        {"cut to half",
         [](const QString& file) {
             ASSERT_EQ(::truncate(QFile::encodeName(file).constData(), QFileInfo(file).size() / 2), 0);
         }},
        {"a folder in its place",
         [](const QString& file) {
             ASSERT_TRUE(QFile::remove(file));
             ASSERT_TRUE(QDir().mkpath(file + u"/inside"_s));
         }},
        {"garbage after the header",
         [](const QString& file) {
             writeFile(file, readFile(file).left(100) + randomBytes(QFileInfo(file).size() - 100));
         }},
        {"a log of garbage", [](const QString& file) { writeFile(file + u"-wal"_s, randomBytes(32 * 1024)); }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        QDir(root()).removeRecursively();
        ASSERT_NO_FATAL_FAILURE(earlierLedger());
        ASSERT_NO_FATAL_FAILURE(damage.apply(ledger()));
        QProcess first;
        ASSERT_NO_FATAL_FAILURE(startWatching(first));
        ASSERT_NO_FATAL_FAILURE(burstKillAndStartAgain(first));
        const QStringList aside =
            QDir(root()).entryList({u"receiving-ledger.damaged-*.sqlite"_s}, QDir::Files | QDir::Dirs);
        // A log of garbage is not read at all: the file itself is whole.
        EXPECT_EQ(aside.size(), QByteArray(damage.name) == "a log of garbage" ? 0 : 1) << aside.join(u' ').toStdString();
    }
}

TEST_F(LedgerDamage, aLedgerReadOnlyAtTheStartIsWrittenAnew) {
    ASSERT_NO_FATAL_FAILURE(earlierLedger());
    ASSERT_EQ(::chmod(QFile::encodeName(ledger()).constData(), 0444), 0);
    QProcess first;
    // As a user without root's right to write any file.
    if (::geteuid() == 0) {
        const QString program = vorlaneDirectory() + u"/bin/Tarnwick"_s;
        first.setProcessEnvironment(environment);
        first.setProgram(u"setpriv"_s);
        first.setArguments({u"--bounding-set=-dac_override,-dac_read_search"_s, u"--"_s, program});
        first.start();
        ASSERT_TRUE(first.waitForStarted(10000));
        ASSERT_TRUE(waitUntil([&] { return folderWatches(first.processId(), incoming()) > 0; }, 60000));
    } else {
        ASSERT_NO_FATAL_FAILURE(startWatching(first));
    }
    ASSERT_NO_FATAL_FAILURE(burstKillAndStartAgain(first));
}

TEST_F(LedgerDamage, aLedgerDeletedWhileTheProgramRunsIsWrittenAnew) {
    QProcess first;
    ASSERT_NO_FATAL_FAILURE(startWatching(first));
    ASSERT_TRUE(waitUntil([&] { return ledgerFolder(root(), incoming()).has_value(); }));
    for (const char* suffix : {"", "-wal", "-shm"}) {
        QFile::remove(ledger() + QLatin1String(suffix));
    }
    ASSERT_NO_FATAL_FAILURE(burstKillAndStartAgain(first));
}

TEST_F(LedgerDamage, aLedgerLockedByAnotherProcessHoldsReceivingUpNotAndLosesNothing) {
    QProcess first;
    ASSERT_NO_FATAL_FAILURE(startWatching(first));
    ASSERT_TRUE(waitUntil([&] { return ledgerFolder(root(), incoming()).has_value(); }));
    auto locker = std::make_unique<LedgerLocker>(ledger());
    ASSERT_TRUE(locker->held());
    // Copies go on being made while the lock is held. Killed before it goes,
    // the run loses what it still owed: the next start may receive some
    // captures again, but loses none.
    ASSERT_NO_FATAL_FAILURE(burstKillAndStartAgain(first, [&] { ASSERT_TRUE(locker->release()); }));
}

// The real program, run after run on one watched folder: what was received is
// never received again and what was not is never lost, whatever happens to
// the files' times, names, links or volumes between the runs.
#include "ApplicationProcessFixture.h"
#include "FolderWatches.h"

#include "Capture/ScreenshotInbox.h"
#include "Platform/FileIdentity.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <set>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

QByteArray digest(const QString& path) {
    return QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256);
}

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

// The file's own times set again: only its status time moves.
void giveTimesBack(const QString& path) {
    struct stat status {};
    ASSERT_EQ(::stat(encoded(path).constData(), &status), 0);
    const timespec times[2] = {status.st_atim, status.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, encoded(path).constData(), times, 0), 0);
}

void touchNow(const QString& path) {
    ASSERT_EQ(::utimensat(AT_FDCWD, encoded(path).constData(), nullptr, 0), 0);
}

void giveAttribute(const QString& path) {
    ASSERT_EQ(::setxattr(encoded(path).constData(), "user.vorlane-test", "1", 1, 0), 0) << std::strerror(errno);
}

void changeRights(const QString& path) {
    ASSERT_EQ(::chmod(encoded(path).constData(), 0600), 0);
}

// Waits until `done`, after which the run's creation times lie clearly behind.
void clearlyLater() {
    const double now = realNow();
    ASSERT_TRUE(waitUntil([&] { return realNow() > now + 0.1; }));
}

// libfaketime as the `faketime` package installs it; empty without the package.
QString fakeTimeLibrary() {
    if (QStandardPaths::findExecutable(u"faketime"_s).isEmpty()) {
        return {};
    }
    const QDir libraries(u"/usr/lib"_s);
    for (const QString& folder : QStringList {u"."_s} + libraries.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // The thread-safe build: the program reads the clock from several threads.
        const QString library = libraries.filePath(folder + u"/faketime/libfaketimeMT.so.1"_s);
        if (QFileInfo::exists(library)) {
            return QDir::cleanPath(library);
        }
    }
    return {};
}

// The AddressSanitizer runtime this test program loaded, which a sanitizer
// build of the program loads too; empty in other builds.
QString sanitizerRuntime() {
    QFile maps(u"/proc/self/maps"_s);
    if (!maps.open(QIODevice::ReadOnly)) {
        return {};
    }
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const int path = line.indexOf('/');
        if (path >= 0 && line.contains("/libasan.so")) {
            return QString::fromLocal8Bit(line.mid(path));
        }
    }
    return {};
}

bool loaded(qint64 process, const QString& library) {
    QFile maps(u"/proc/%1/maps"_s.arg(process));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(QFile::encodeName(library));
}

class ReceivingAcrossRuns : public ApplicationProcess {
protected:
    QString incoming() const { return root() + u"/incoming"_s; }

    // Starts the program watching `folder` (its own incoming folder when
    // empty) and waits until it does.
    void startWatching(QProcess& process, const QString& folder = {}) {
        if (!folder.isEmpty()) {
            environment.insert(u"TARNWICK_WATCH_DIR"_s, folder);
        }
        ASSERT_NO_FATAL_FAILURE(start(process));
        const QString watched = folder.isEmpty() ? incoming() : folder;
        ASSERT_TRUE(waitUntil([&] { return folderWatches(process.processId(), watched) > 0; }, 60000));
    }

    // A capture of noise, written in `staging` (on the folder's volume) and
    // renamed into `folder` whole; its path.
    QString moveIn(const QString& folder, const QString& name, const QString& staging = {}) {
        const QString aside = staging.isEmpty() ? home.path() + u"/staging"_s : staging;
        QDir().mkpath(aside);
        EXPECT_TRUE(noise(96, 64).save(aside + u'/' + name, "PNG"));
        EXPECT_TRUE(QFile::rename(aside + u'/' + name, folder + u'/' + name));
        return folder + u'/' + name;
    }

    std::multiset<QByteArray> copies() const {
        std::multiset<QByteArray> found;
        const QDir originals(root() + u"/originals"_s);
        for (const QString& name : originals.entryList({u"*.image"_s}, QDir::Files)) {
            found.insert(digest(originals.filePath(name)));
        }
        return found;
    }

    QString identityOf(const QString& path) const {
        const auto status = FileIdentity::tryStatus(path);
        return status ? status->resourceIdentifier() : QString();
    }

    // What the runs so far delivered from `folder`, and the transfer folders
    // they left, before the next run starts.
    struct Before {
        QSet<QString> delivered;
        QStringList transfers;
    };
    Before before(const QString& folder) const {
        Before state;
        const auto held = ledgerFiles(root(), folder);
        for (auto it = held.begin(); it != held.end(); ++it) {
            if (it->dealtWith) {
                state.delivered.insert(it.key());
            }
        }
        state.transfers = QDir(root() + u"/transfers"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        return state;
    }

    // The captures in `folder` the run since `start` received, by identity,
    // as many times as it opened each: every image it opens gets a transfer copy.
    std::multiset<QString> receivedSince(const Before& start, const QString& folder) const {
        std::multiset<QString> received;
        const QDir transfers(root() + u"/transfers"_s);
        for (const QString& made : transfers.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (start.transfers.contains(made)) {
                continue;
            }
            // "<name>-<the language's word for edited>.png"
            for (const QString& file : QDir(transfers.filePath(made)).entryList({u"*.png"_s}, QDir::Files)) {
                received.insert(identityOf(folder + u'/' + file.left(file.lastIndexOf(u'-')) + u".png"_s));
            }
        }
        return received;
    }

    // The run since `start` receives exactly the captures `arrived` (paths in
    // `folder`) that no earlier run delivered, each once, and no other file,
    // and then every file of the folder is dealt with: nothing is lost and
    // nothing comes twice or from the folder's past.
    void expectEachOnce(const QString& folder, const Before& start, const QStringList& arrived,
                        int milliseconds = 60000) {
        std::multiset<QString> expected;
        for (const QString& path : arrived) {
            const QString identity = identityOf(path);
            ASSERT_FALSE(identity.isEmpty()) << path.toStdString();
            if (!start.delivered.contains(identity)) {
                expected.insert(identity);
            }
        }
        const auto settled = [&] {
            return receivedSince(start, folder).size() >= expected.size()
                && ledgerDealtWith(root(), folder, QDir(folder).entryList({u"*.png"_s}, QDir::Files));
        };
        EXPECT_TRUE(waitUntil(settled, milliseconds)) << receivedSince(start, folder).size() << " received, "
                                                << expected.size() << " expected";
        EXPECT_TRUE(receivedSince(start, folder) == expected)
            << receivedSince(start, folder).size() << " received, " << expected.size() << " expected";
    }

    static void pause(QProcess& process) { ::kill(pid_t(process.processId()), SIGSTOP); }

    // The run ends by SIGTERM, right as it is let go again, or by SIGKILL.
    static void end(QProcess& process, bool killed) {
        if (killed) {
            ::kill(pid_t(process.processId()), SIGKILL);
            ::kill(pid_t(process.processId()), SIGCONT);
            ASSERT_TRUE(process.waitForFinished(20000));
            return;
        }
        ::kill(pid_t(process.processId()), SIGCONT);
        ASSERT_NO_FATAL_FAILURE(terminate(process));
    }

    // What a first run over the incoming folder met: screenshots there before
    // it began, those it delivered, and those left over when it ended.
    struct FirstRun {
        QStringList old;
        double oldMade = 0;  // when the old ones were written
        QStringList delivered;
        QStringList leftOver;
    };
    // In a fresh data folder, `oldCount` screenshots are there before a run
    // begins; it delivers two, then `leftOverCount` come while it cannot look,
    // and it ends by SIGTERM or, when `killed`, by SIGKILL.
    void runFirst(bool killed, int oldCount, int leftOverCount, FirstRun& run) {
        QDir(root()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(incoming()));
        for (int number = 0; number < oldCount; ++number) {
            run.old.append(incoming() + u'/' + shot("08.00", number + 10 * int(killed)));
            writePNG(run.old.last(), 40 + number, 30);
        }
        run.oldMade = realNow();
        ASSERT_NO_FATAL_FAILURE(clearlyLater());

        QProcess first;
        const Before start = before(incoming());
        ASSERT_NO_FATAL_FAILURE(startWatching(first));
        for (int number = 0; number < 2; ++number) {
            run.delivered.append(moveIn(incoming(), shot("09.00", number + 10 * int(killed))));
        }
        ASSERT_NO_FATAL_FAILURE(expectEachOnce(incoming(), start, run.delivered));
        pause(first);
        for (int number = 0; number < leftOverCount; ++number) {
            run.leftOver.append(moveIn(incoming(), shot("10.00", number + 10 * int(killed))));
        }
        ASSERT_NO_FATAL_FAILURE(end(first, killed));
    }

    // The next runs read a wall clock `seconds` behind the system's, as after
    // a step back; the monotonic clocks go on untouched, as they do then.
    void stepClockBack(const QString& library, int seconds) {
        // The sanitizer's runtime must come first among the libraries loaded.
        QStringList preload {library};
        if (const QString runtime = sanitizerRuntime(); !runtime.isEmpty()) {
            preload.prepend(runtime);
        }
        if (environment.contains(u"LD_PRELOAD"_s)) {
            preload.append(environment.value(u"LD_PRELOAD"_s));
        }
        environment.insert(u"LD_PRELOAD"_s, preload.join(u':'));
        environment.insert(u"FAKETIME"_s, QString::number(-seconds));
        environment.insert(u"FAKETIME_DONT_FAKE_MONOTONIC"_s, u"1"_s);
    }

    static QString shot(const char* stem, int number) {
        return u"Screenshot 2026-12-14 at %1.%2.png"_s.arg(QLatin1String(stem)).arg(number, 2, 10, QChar(u'0'));
    }
};

}  // namespace

// Old screenshots and delivered ones have their rights, attributes, links or
// times changed, or are renamed, between two runs: none comes as a card. The
// same changes to captures the first run left over lose none of them.
TEST_F(ReceivingAcrossRuns, statusChangesBetweenRunsNeitherBringBackNorLoseACapture) {
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "the first run is killed" : "the first run quits");
        FirstRun run;
        ASSERT_NO_FATAL_FAILURE(runFirst(killed, 3, 5, run));
        QStringList& old = run.old;
        QStringList& delivered = run.delivered;
        QStringList& leftOver = run.leftOver;

        const QString elsewhere = home.path() + u"/elsewhere"_s;
        QDir().mkpath(elsewhere);
        changeRights(old[0]);
        giveAttribute(old[1]);
        ASSERT_EQ(::link(encoded(old[2]).constData(), encoded(elsewhere + u"/linked.png"_s).constData()), 0);
        giveTimesBack(old[2]);
        changeRights(delivered[0]);
        giveTimesBack(delivered[0]);
        const QString renamed = incoming() + u"/renamed-"_s + QFileInfo(delivered[1]).fileName();
        ASSERT_TRUE(QFile::rename(delivered[1], renamed));
        delivered[1] = renamed;
        changeRights(leftOver[0]);
        touchNow(leftOver[1]);
        giveTimesBack(leftOver[2]);
        const QString moved = incoming() + u"/renamed-"_s + QFileInfo(leftOver[3]).fileName();
        ASSERT_TRUE(QFile::rename(leftOver[3], moved));
        leftOver[3] = moved;
        giveAttribute(leftOver[4]);
        QFile::remove(elsewhere + u"/linked.png"_s);

        QProcess next;
        const Before again = before(incoming());
        ASSERT_NO_FATAL_FAILURE(startWatching(next));
        ASSERT_NO_FATAL_FAILURE(expectEachOnce(incoming(), again, delivered + leftOver));
        ASSERT_NO_FATAL_FAILURE(terminate(next));
    }
}

// The wall clock stepped back between two runs, by at least 10 s and by a
// minute more than the first run took, so that the old screenshots and
// those the first run delivered look made after the second began: still
// none of them comes again, and what the first run left over and what comes
// during the second are received once.
TEST_F(ReceivingAcrossRuns, aClockSteppedBackBetweenRunsBringsNothingBackAndLosesNothing) {
    const QString library = fakeTimeLibrary();
    if (library.isEmpty()) {
        GTEST_SKIP() << "the faketime package is not installed";
    }
#if defined(__clang__)
#if __has_feature(address_sanitizer)
    // libfaketime 0.9.10 never finishes its set-up under clang's AddressSanitizer
    // (its clock_gettime is reached again from the runtime's interceptor); the
    // optimised build runs this test.
    GTEST_SKIP() << "libfaketime hangs under clang's AddressSanitizer";
#endif
#endif
    const QProcessEnvironment realClock = environment;
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "the first run is killed" : "the first run quits");
        environment = realClock;
        FirstRun run;
        ASSERT_NO_FATAL_FAILURE(runFirst(killed, 5, 3, run));

        // A minute to spare: the second run may take a while to start on a busy machine,
        // and its listing must still be stamped before the files were made.
        stepClockBack(library, std::max(10, int(std::ceil(realNow() - run.oldMade)) + 60));
        QProcess next;
        const Before again = before(incoming());
        ASSERT_NO_FATAL_FAILURE(startWatching(next));
        ASSERT_TRUE(loaded(next.processId(), library)) << "the program runs on the real clock";
        // Its listing is written a moment after the folder is watched.
        EXPECT_TRUE(waitUntil([&] {
            const auto watch = ledgerFolder(root(), incoming());
            return watch && watch->listed < run.oldMade;
        }, 30000)) << "the program's clock is not behind the files' times";
        const QStringList during {moveIn(incoming(), shot("11.00", 10 * int(killed)))};
        // Only these, and none of the others, whose times now all lie ahead of the clock.
        ASSERT_NO_FATAL_FAILURE(expectEachOnce(incoming(), again, run.leftOver + during));
        ASSERT_NO_FATAL_FAILURE(terminate(next));
    }
}

// A burst of the size its parameter gives, killed once that many private
// copies were made: at the first, amid the burst, at the last.
class KilledBurst : public ReceivingAcrossRuns, public ::testing::WithParamInterface<std::pair<int, int>> {};

// Killed at a chosen moment of a burst: the next run receives exactly what
// the killed one had not delivered, each once, and none of the captures the
// killed one had opened.
TEST_P(KilledBurst, isReceivedWholeAndNothingTwice) {
    const auto [count, killAt] = GetParam();
    // Every capture may be waited for one after the other.
    const int bound = 60000 + 200 * count;
    QProcess first;
    ASSERT_NO_FATAL_FAILURE(startWatching(first));
    const Before empty = before(incoming());
    // Written aside first, so that the kill can land anywhere in the burst.
    QStringList burst;
    ASSERT_NO_FATAL_FAILURE(burstInto(incoming(), count, QSize(96, 64), burst));
    for (QString& name : burst) {
        name.prepend(incoming() + u'/');
    }
    ASSERT_TRUE(waitUntil([&, killAt = killAt] { return privateCopies() >= killAt; }, bound));
    ASSERT_NO_FATAL_FAILURE(end(first, true));
    const Before start = before(incoming());
    // What the killed run opened, whatever it had written down of it.
    const std::multiset<QString> opened = receivedSince(empty, incoming());
    SCOPED_TRACE(testing::Message() << start.delivered.size() << " delivered, " << opened.size() << " opened and "
                                    << privateCopies() << " copied of " << count << " when the run was killed");
    EXPECT_EQ(std::set<QString>(opened.begin(), opened.end()).size(), opened.size()) << "opened twice";

    QProcess next;
    ASSERT_NO_FATAL_FAILURE(startWatching(next));
    ASSERT_NO_FATAL_FAILURE(expectEachOnce(incoming(), start, burst, bound));
    // A card whose transfer copy was there to be dragged out was delivered.
    for (const QString& identity : receivedSince(start, incoming())) {
        EXPECT_FALSE(opened.contains(identity)) << identity.toStdString() << " opened by both runs";
    }
    // One private copy of each capture: the copies the killed run made of
    // captures it had not delivered yet are not kept beside the new ones.
    std::multiset<QByteArray> each;
    for (const QString& path : burst) {
        each.insert(digest(path));
    }
    EXPECT_TRUE(waitUntil([&] { return copies() == each; }, bound))
        << copies().size() << " private copies of " << each.size() << " captures";
    ASSERT_NO_FATAL_FAILURE(terminate(next));
}

INSTANTIATE_TEST_SUITE_P(Sizes, KilledBurst,
                         ::testing::Values(std::pair {100, 1}, std::pair {100, 99}, std::pair {1000, 500}));

// A killed run left a private copy of a capture it had not delivered yet: the
// next start receives the capture once, and keeps one copy of it, not two.
// What the killed run held of a folder it saved into and never watched goes.
TEST_F(ReceivingAcrossRuns, whatAKilledRunLeftOfCopiesAndSavesIsNotKept) {
    ASSERT_TRUE(QDir().mkpath(incoming()));
    ASSERT_TRUE(QDir().mkpath(root() + u"/originals"_s));
    const QString capture = moveIn(incoming(), shot("14.00", 0));
    const QString copy =
        root() + u"/originals/"_s + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u".image"_s;
    const QString saved = home.path() + u"/Documents"_s;
    ASSERT_TRUE(QFile::copy(capture, copy));
    {
        // As the killed run left it: the capture seen, its copy named, nothing delivered, no end.
        const QString folder = QDir::cleanPath(incoming());
        ReceivingLedger ledger(root() + u"/receiving-ledger.sqlite"_s);
        ledger.listed(folder, realNow() - 10);
        const auto fingerprint = ScreenshotInbox::fingerprint(QUrl::fromLocalFile(capture));
        ASSERT_TRUE(fingerprint);
        ledger.hold(folder, identityOf(capture), ReceivingLedger::File {*fingerprint, false});
        ledger.copying(folder, identityOf(capture), copy);
        ledger.hold(saved, u"1:1"_s, ReceivingLedger::File {u"10:810000000.5"_s, true});
        ledger.beginWrite(saved, u"edited.png"_s);
        ASSERT_FALSE(ledger.owesWrites());
    }
    QProcess next;
    const Before start = before(incoming());
    ASSERT_NO_FATAL_FAILURE(startWatching(next));
    ASSERT_NO_FATAL_FAILURE(expectEachOnce(incoming(), start, {capture}));
    const std::multiset<QByteArray> one {digest(capture)};
    EXPECT_TRUE(waitUntil([&] { return copies() == one; })) << copies().size() << " private copies";
    ASSERT_NO_FATAL_FAILURE(terminate(next));
    const ReceivingLedger ledger(root() + u"/receiving-ledger.sqlite"_s);
    EXPECT_TRUE(ledger.undeliveredCopies().isEmpty());
    EXPECT_TRUE(ledger.files(saved).isEmpty());
    EXPECT_TRUE(ledger.unfinishedWrites(saved).isEmpty());
    EXPECT_TRUE(ledger.files(QDir::cleanPath(incoming())).value(identityOf(capture)).dealtWith);
}

// A volume without creation times (ext4 with 128-byte inodes): what a quit
// left over still comes at the next start, and nothing old does.
TEST_F(ReceivingAcrossRuns, aVolumeWithoutCreationTimesLosesNothingLeftOver) {
    const QString volume = home.path() + u"/volume"_s;
    ASSERT_NO_FATAL_FAILURE(mountWholeSecondVolume(home.path() + u"/volume.img"_s, volume, 32));
    if (IsSkipped()) {
        return;
    }
    struct Unmount {
        QByteArray path;
        ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
    } unmount {encoded(volume)};
    const QString folder = volume + u"/shots"_s;
    const QString staging = volume + u"/staging"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString old = folder + u"/"_s + shot("07.00", 0);
    writePNG(old);
    const FileStatus status = FileIdentity::status(old);
    ASSERT_FALSE(status.created) << "the volume keeps creation times";
    // Its times are whole seconds: a file is clearly older than a start only
    // once the second it is stamped with is over; within it, it could be
    // either, and is taken as new.
    const double stamped = status.changed.secondsSinceReferenceDate();
    ASSERT_TRUE(waitUntil([&] { return realNow() > std::floor(stamped) + 1.1; }));

    QProcess first;
    const Before start = before(folder);
    ASSERT_NO_FATAL_FAILURE(startWatching(first, folder));
    ASSERT_NO_FATAL_FAILURE(expectEachOnce(folder, start, {moveIn(folder, shot("12.00", 0), staging)}));
    pause(first);
    QStringList leftOver;
    for (int number = 1; number <= 4; ++number) {
        leftOver.append(moveIn(folder, shot("12.00", number), staging));
    }
    ASSERT_NO_FATAL_FAILURE(end(first, false));

    QProcess next;
    const Before again = before(folder);
    ASSERT_NO_FATAL_FAILURE(startWatching(next, folder));
    ASSERT_NO_FATAL_FAILURE(expectEachOnce(folder, again, leftOver));
    ASSERT_NO_FATAL_FAILURE(terminate(next));
}

// A volume mounted over the watched folder and unmounted again: what it
// covered was dealt with before and stays so.
TEST_F(ReceivingAcrossRuns, aVolumeMountedOverTheFolderAndUnmountedBringsNothingBack) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting needs root";
    }
    ASSERT_TRUE(QDir().mkpath(incoming()));
    QStringList old;
    for (int number = 0; number < 3; ++number) {
        old.append(incoming() + u'/' + shot("06.00", number));
        writePNG(old.last(), 40 + number, 30);
    }
    ASSERT_NO_FATAL_FAILURE(clearlyLater());
    QProcess process;
    const Before start = before(incoming());
    ASSERT_NO_FATAL_FAILURE(startWatching(process));
    QStringList arrived {moveIn(incoming(), shot("13.00", 0))};
    ASSERT_NO_FATAL_FAILURE(expectEachOnce(incoming(), start, arrived));

    SCOPED_TRACE("mounted");
    if (::mount("vorlane-test", encoded(incoming()).constData(), "tmpfs", 0, "size=8m") != 0) {
        GTEST_SKIP() << "no tmpfs mount here: " << std::strerror(errno);
    }
    struct Unmount {
        QByteArray path;
        bool mounted = true;
        void now() {
            if (std::exchange(mounted, false)) {
                ::umount2(path.constData(), MNT_DETACH);
            }
        }
        ~Unmount() { now(); }
    } unmount {encoded(incoming())};
    // Taken before the capture comes: a run quicker than the test may have
    // made its copy by the time the capture's move returns.
    const Before mounted = before(incoming());
    const QString onTheMount = moveIn(incoming(), shot("13.00", 1), incoming() + u"/.staging"_s);
    ASSERT_NO_FATAL_FAILURE(expectEachOnce(incoming(), mounted, {onTheMount}));
    unmount.now();
    SCOPED_TRACE("unmounted");
    // Seen only once the watch is back on the folder underneath.
    const Before unmounted = before(incoming());
    ASSERT_NO_FATAL_FAILURE(expectEachOnce(incoming(), unmounted, {moveIn(incoming(), shot("13.00", 2))}));
    ASSERT_NO_FATAL_FAILURE(terminate(process));
}

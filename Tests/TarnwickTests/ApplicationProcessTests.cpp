#include "ApplicationProcessFixture.h"
#include "FolderWatches.h"

#include "Capture/ScreenshotInbox.h"
#include "Document/ImageDocument.h"
#include "Files/RecoveryRecord.h"
#include "Platform/FileIdentity.h"
#include "Platform/PosixFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <optional>
#include <set>

#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {


// What can be seen of a running program from outside, through /proc.
namespace Outside {

QByteArray procFile(qint64 pid, const QString& name) {
    QFile file(u"/proc/%1/%2"_s.arg(pid).arg(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The first child of `parent` running `program`; 0 when there is none.
qint64 child(qint64 parent, const QByteArray& program) {
    for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || procFile(pid, u"comm"_s).trimmed() != program) {
            continue;
        }
        // "pid (comm) state ppid ...": the name may hold spaces, the parenthesis may not follow it.
        const QByteArray stat = procFile(pid, u"stat"_s);
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == parent) {
            return pid;
        }
    }
    return 0;
}

// The memory the process holds in RAM, in MiB.
qint64 residentMiB(qint64 pid) {
    for (const QByteArray& line : procFile(pid, u"status"_s).split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toLongLong() / 1024;
        }
    }
    return 0;
}

// Gone, or ended and waiting to be reaped by whoever inherited it.
bool ended(qint64 pid) {
    const QByteArray stat = procFile(pid, u"stat"_s);
    return stat.isEmpty() || stat.mid(stat.lastIndexOf(')') + 2, 1) == "Z";
}

}  // namespace Outside

}  // namespace

TEST_F(ApplicationProcess, secondLaunchHandsItsFilesOverAndTerminationEndsCleanly) {
    QProcess first;
    ASSERT_NO_FATAL_FAILURE(startPrepared(first));
    EXPECT_FALSE(QFileInfo::exists(root() + u"/ChromeExtension"_s));

    const QString image = home.path() + u"/handed.png"_s;
    writePNG(image);
    QProcess second;
    start(second, {image});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(waitUntil([&] { return privateCopies() == 1; }, 20000));

    ASSERT_NO_FATAL_FAILURE(terminate(first));
}

TEST_F(ApplicationProcess, aSecondLaunchReachesTheRunningOneAfterItsDataFolderWasDeleted) {
    QProcess first;
    ASSERT_NO_FATAL_FAILURE(startPrepared(first));
    // The lock file goes with the folder; the folder is made again by someone else.
    // The program writes its ledger anew once it finds it gone, so one pass can
    // leave the folder not empty: removed again until it is gone, as a user would.
    ASSERT_TRUE(waitUntil([&] { return QDir(root()).removeRecursively(); }, 20000));
    ASSERT_TRUE(QDir().mkpath(root()));

    QProcess second;
    start(second);
    ASSERT_TRUE(second.waitForFinished(20000)) << "the second launch started beside the first";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    ASSERT_NO_FATAL_FAILURE(terminate(first));
}

TEST_F(ApplicationProcess, dataFolderThatCannotBePreparedEndsWithStatusOne) {
    writeFile(root() + u"/transfers"_s, "a file where a folder should be");
    QProcess process;
    start(process);
    // The folders before the obstacle are made, then the alert waits for its
    // reader; ending the program from outside must still say start-up failed.
    // Once the first folder is there the start-up is failing already: the
    // signal is read by the event loop, which next runs under the alert.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(root() + u"/originals"_s).isDir(); }, 30000));
    ASSERT_NO_FATAL_FAILURE(terminate(process, 1));
    EXPECT_EQ(readFile(root() + u"/transfers"_s), "a file where a folder should be");
    EXPECT_FALSE(QFileInfo::exists(root() + u"/incoming"_s));
}

TEST_F(ApplicationProcess, terminationBySignalKeepsANeverSavedPageCaptureForTheNextStart) {
    QProcess process;
    ASSERT_NO_FATAL_FAILURE(startPrepared(process));
    const QString capture = exchange() + u"/web-capture-page.png"_s;
    ASSERT_NO_FATAL_FAILURE(deliverPageCapture(u"web-capture-page.png"_s));
    // Imported: the exchange file has served and the image's only copy is the private one.
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(capture) && privateCopies() == 1; }, 30000));

    ASSERT_NO_FATAL_FAILURE(terminate(process));
    std::vector<RecoveryRecord> records;
    ASSERT_NO_THROW(records = RecoveryRecord::decodeList(readFile(root() + u"/recovery.json"_s)));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, u"web-capture-page.png"_s);
    EXPECT_EQ(records[0].requiresInitialSave, std::optional(true));
    EXPECT_EQ(privateCopies(), 1);

    // The next start brings the image back, still waiting for its first save.
    useTheProgramsDataFolder();
    ScriptedDialogs dialogs;
    AppController::Ports ports;
    ports.dialogs = &dialogs;
    AppController next(std::move(ports));
    ASSERT_TRUE(next.applicationDidFinishLaunching({u"Tarnwick"_s}));
    // Start-up does not wait for the images of the last run.
    ASSERT_TRUE(waitUntil([&] { return !next.restoring(); }));
    ASSERT_EQ(next.documents.size(), 1u);
    EXPECT_EQ(next.documents[0]->id(), records[0].id);
    EXPECT_EQ(next.documents[0]->name(), u"web-capture-page.png"_s);
    EXPECT_TRUE(next.documents[0]->requiresInitialSave());
    EXPECT_TRUE(dialogs.alerts.empty());
}

// The same page captured twice: a second capture equal in every byte to one
// the last run kept comes at the next start as an image of its own, while the
// kept capture's own exchange file, found there again as a killed run would
// leave it, does not.
TEST_F(ApplicationProcess, theSamePageCapturedTwiceAcrossRunsKeepsBothAndNeitherTwice) {
    const QString page = home.path() + u"/page.png"_s;
    ASSERT_TRUE(noise(64, 48).save(page, "PNG"));
    const auto bringIn = [&](const QString& name) {
        const QString aside = home.path() + u'/' + name;
        ASSERT_TRUE(QFile::copy(page, aside));
        ASSERT_TRUE(QFile::rename(aside, exchange() + u'/' + name));
    };
    const QString first = u"web-capture-first.png"_s;
    const QString second = u"web-capture-second.png"_s;
    QProcess process;
    ASSERT_NO_FATAL_FAILURE(startPrepared(process));
    ASSERT_NO_FATAL_FAILURE(bringIn(first));
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(exchange() + u'/' + first) && privateCopies() == 1; }));
    ASSERT_NO_FATAL_FAILURE(terminate(process));

    ASSERT_NO_FATAL_FAILURE(bringIn(first));
    ASSERT_NO_FATAL_FAILURE(bringIn(second));
    QProcess next;
    ASSERT_NO_FATAL_FAILURE(startPrepared(next));
    EXPECT_TRUE(waitUntil([&] {
        return !QFileInfo::exists(exchange() + u'/' + first) && !QFileInfo::exists(exchange() + u'/' + second);
    }));
    ASSERT_NO_FATAL_FAILURE(terminate(next));
    std::vector<RecoveryRecord> records;
    ASSERT_NO_THROW(records = RecoveryRecord::decodeList(readFile(root() + u"/recovery.json"_s)));
    QStringList names;
    for (const RecoveryRecord& record : records) {
        names.append(record.name);
    }
    names.sort();
    EXPECT_EQ(names, (QStringList {first, second})) << names.join(u", "_s).toStdString();
    EXPECT_EQ(privateCopies(), 2);
}

TEST_F(ApplicationProcess, aDamagedRecoveryListIsKeptAsideAndASignalStillKeepsTheWorkOfTheRun) {
    const QByteArray damaged = "[{\"id\": \"cut short";
    writeFile(root() + u"/recovery.json"_s, damaged);
    QProcess process;
    ASSERT_NO_FATAL_FAILURE(startPrepared(process));
    const QString capture = exchange() + u"/web-capture-page.png"_s;
    ASSERT_NO_FATAL_FAILURE(deliverPageCapture(u"web-capture-page.png"_s));
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(capture) && privateCopies() == 1; }, 30000));

    ASSERT_NO_FATAL_FAILURE(terminate(process));
    // The damaged bytes beside the new list, which holds the never-saved capture.
    EXPECT_EQ(readFile(root() + u"/recovery.json.corrupt"_s), damaged);
    std::vector<RecoveryRecord> records;
    ASSERT_NO_THROW(records = RecoveryRecord::decodeList(readFile(root() + u"/recovery.json"_s)));
    ASSERT_EQ(records.size(), 1u);

    useTheProgramsDataFolder();
    ScriptedDialogs dialogs;
    AppController::Ports ports;
    ports.dialogs = &dialogs;
    AppController next(std::move(ports));
    ASSERT_TRUE(next.applicationDidFinishLaunching({u"Tarnwick"_s}));
    // Start-up does not wait for the images of the last run.
    ASSERT_TRUE(waitUntil([&] { return !next.restoring(); }));
    ASSERT_EQ(next.documents.size(), 1u);
    EXPECT_EQ(next.documents[0]->id(), records[0].id);
    EXPECT_TRUE(next.documents[0]->requiresInitialSave());
    EXPECT_EQ(readFile(root() + u"/recovery.json.corrupt"_s), damaged);
}

TEST_F(ApplicationProcess, aScreenshotBecomesAPrivateCopyAndATransferCopy) {
    // The transfer copy's suffix is a user text; its source form is the Chinese one.
    environment.insert(u"VORLANE_LANGUAGE"_s, u"zh-Hans"_s);
    QProcess process;
    start(process);
    const QString incoming = root() + u"/incoming"_s;
    // Files already there when the watch starts are the folder's past, not captures.
    ASSERT_TRUE(waitUntil([&] { return folderWatches(process.processId(), incoming) > 0; }, 30000));
    const QString name = u"Screenshot 2026-12-12 at 10.00.00.png"_s;
    writePNG(home.path() + u'/' + name, 320, 200);
    const QByteArray original = readFile(home.path() + u'/' + name);
    ASSERT_TRUE(QFile::rename(home.path() + u'/' + name, incoming + u'/' + name));

    QStringList transfers;
    ASSERT_TRUE(waitUntil(
        [&] {
            transfers = QDir(root() + u"/transfers"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            return privateCopies() == 1 && transfers.size() == 1
                && QFileInfo::exists(root() + u"/transfers/"_s + transfers[0] + u"/Screenshot 2026-12-12 at 10.00.00-处理后.png"_s);
        },
        30000));
    const QString copy = QDir(root() + u"/originals"_s).entryList({u"*.image"_s}, QDir::Files).first();
    EXPECT_EQ(readFile(root() + u"/originals/"_s + copy), original);
    // The capture itself is never moved or changed.
    EXPECT_EQ(readFile(incoming + u'/' + name), original);
    const QImage transfer(root() + u"/transfers/"_s + transfers[0] + u"/Screenshot 2026-12-12 at 10.00.00-处理后.png"_s);
    EXPECT_EQ(transfer.size(), QSize(320, 200));

    ASSERT_NO_FATAL_FAILURE(terminate(process));
}

// A screenshot made the moment the program is launched, long before its
// controller exists, was made during its start-up: it is received.
TEST_F(ApplicationProcess, aScreenshotMadeAsTheProgramIsLaunchedIsReceived) {
    const QString incoming = root() + u"/incoming"_s;
    ASSERT_TRUE(QDir().mkpath(incoming));
    const QString name = u"Screenshot 2026-12-15 at 10.00.00.png"_s;
    QProcess process;
    start(process);
    writePNG(home.path() + u'/' + name, 320, 200);
    ASSERT_TRUE(QFile::rename(home.path() + u'/' + name, incoming + u'/' + name));
    ASSERT_TRUE(waitUntil([&] { return privateCopies() == 1; }, 30000));
    ASSERT_NO_FATAL_FAILURE(terminate(process));
}

TEST_F(ApplicationProcess, aPageCaptureSurvivesAKilledRunAndTakesOverItsTransferCopy) {
    QProcess process;
    ASSERT_NO_FATAL_FAILURE(startPrepared(process));
    const QString name = u"web-capture-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u".png"_s;
    ASSERT_NO_FATAL_FAILURE(deliverPageCapture(name));
    auto records = [&] {
        try {
            return RecoveryRecord::decodeList(readFile(root() + u"/recovery.json"_s));
        } catch (...) {
            return std::vector<RecoveryRecord> {};
        }
    };
    // The folder holding the copy and what it was made from, both written.
    auto transferCount = [&] {
        const QStringList folders = QDir(root() + u"/transfers"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        const auto complete = [&](const QString& folder) {
            return QDir(root() + u"/transfers/"_s + folder).entryList(QDir::Files | QDir::Hidden).size() == 2;
        };
        return std::count_if(folders.begin(), folders.end(), complete);
    };
    ASSERT_TRUE(waitUntil(
        [&] { return !QFileInfo::exists(exchange() + u'/' + name) && records().size() == 1 && transferCount() == 1; },
        30000));
    EXPECT_EQ(records()[0].requiresInitialSave, std::optional(true));
    EXPECT_TRUE(readFile(root() + u"/recovery.json"_s).contains("\"requiresInitialSave\":true")
                || readFile(root() + u"/recovery.json"_s).contains("\"requiresInitialSave\": true"));

    ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
    ASSERT_TRUE(process.waitForFinished(20000));

    const QStringList earlier = QDir(root() + u"/transfers"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);

    QProcess again;
    start(again);
    // Back from its record once the run watches its folder; the earlier run's
    // copy was never handed out and nothing changed, so it serves again.
    ASSERT_TRUE(waitUntil([&] { return folderWatches(again.processId(), root() + u"/incoming"_s) > 0; }, 30000));
    EXPECT_EQ(QDir(root() + u"/transfers"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot), earlier);
    EXPECT_EQ(records().size(), 1u);
    EXPECT_EQ(privateCopies(), 1);
    ASSERT_NO_FATAL_FAILURE(terminate(again));
    EXPECT_EQ(records().size(), 1u);
}

// A run ended while it writes a private copy (here by the file size limit,
// whose signal ends it mid-write) leaves nothing under a copy's name; the
// next start clears what is left and copies the capture whole.
TEST_F(ApplicationProcess, aRunEndedWhileItWritesAPrivateCopyLeavesNoStubAndTheNextStartCopiesTheCaptureWhole) {
    constexpr rlim_t limit = 256 * 1024;
    QProcess process;
    process.setChildProcessModifier([] {
        const rlimit size {limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &size);
        const rlimit core {0, 0};
        ::setrlimit(RLIMIT_CORE, &core);
    });
    ASSERT_NO_FATAL_FAILURE(startPrepared(process));
    const QString name = u"web-capture-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u".png"_s;
    ASSERT_TRUE(noise(700, 500).save(home.path() + u'/' + name, "PNG"));
    const QByteArray capture = readFile(home.path() + u'/' + name);
    ASSERT_GT(capture.size(), qsizetype(limit));
    ASSERT_TRUE(QFile::rename(home.path() + u'/' + name, exchange() + u'/' + name));
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_EQ(process.exitStatus(), QProcess::CrashExit) << "the copy was written within the limit";
    const QDir originals(root() + u"/originals"_s);
    const auto everything = [&] { return originals.entryList(QDir::Files | QDir::Hidden | QDir::System); };
    EXPECT_EQ(privateCopies(), 0) << everything().join(u", "_s).toStdString();
    EXPECT_TRUE(QFileInfo::exists(exchange() + u'/' + name));

    QProcess again;
    ASSERT_NO_FATAL_FAILURE(startPrepared(again));
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(exchange() + u'/' + name) && privateCopies() == 1; }, 60000));
    ASSERT_NO_FATAL_FAILURE(terminate(again));
    const QStringList left = everything();
    ASSERT_EQ(left.size(), 1) << left.join(u", "_s).toStdString();
    EXPECT_EQ(readFile(originals.filePath(left[0])), capture);
}

// A full disk, really: the data folder, where the records go, on a small file
// system filled up, the private copies and the exchange folder on others
// with room. Mounting needs root; the test is skipped without it.
TEST_F(ApplicationProcess, aRecordAFullDiskRefusedIsWrittenByItselfOnceThereIsRoomAndTheFailureIsToldOnce) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting a small file system needs root";
    }
    std::vector<QByteArray> mounted;
    const auto unmount = qScopeGuard([&] {
        for (auto path = mounted.rbegin(); path != mounted.rend(); ++path) {
            ::umount2(path->constData(), MNT_DETACH);
        }
    });
    const auto mountSized = [&](const QString& path, const QByteArray& size) {
        const QByteArray place = QFile::encodeName(path);
        if (!QDir().mkpath(path) || ::mount("tmpfs", place.constData(), "tmpfs", 0, ("size=" + size).constData()) != 0) {
            return false;
        }
        mounted.push_back(place);
        return true;
    };
    if (!mountSized(root(), "256k")) {
        GTEST_SKIP() << "a file system cannot be mounted here";
    }
    for (const char* folder : {"originals", "transfers", "incoming", "web-incoming"}) {
        ASSERT_TRUE(mountSized(root() + u'/' + QLatin1String(folder), "64m"));
    }
    // In the texts' own language, whatever language this process settled on.
    environment.insert(u"VORLANE_LANGUAGE"_s, u"zh-Hans"_s);
    const QByteArray unwritten = "草稿恢复数据无法保存";

    QProcess process;
    ASSERT_NO_FATAL_FAILURE(start(process));
    ASSERT_TRUE(waitUntil([&] { return folderWatches(process.processId(), exchange()) > 0; }, 30000));
    // Full: every write of a record from now on fails for want of room.
    {
        QFile filler(root() + u"/filler"_s);
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    // Each attempt to write a record makes a temporary in the data folder first.
    const PosixFile::Descriptor events(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    ASSERT_GE(::inotify_add_watch(events.get(), QFile::encodeName(root()).constData(), IN_CREATE), 0);
    int temporaries = 0;
    const auto countTemporaries = [&] {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t length; (length = ::read(events.get(), buffer, sizeof buffer)) > 0;) {
            for (const char* at = buffer; at < buffer + length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                temporaries += event->len > 0 && QByteArray(event->name).startsWith(".tarnwick-") ? 1 : 0;
                at += sizeof(inotify_event) + event->len;
            }
        }
    };

    const QString name = u"web-capture-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u".png"_s;
    const QString staged = exchange() + u"/.staging/"_s + name;
    writePNG(staged, 64, 48);
    ASSERT_TRUE(QFile::rename(staged, exchange() + u'/' + name));
    QByteArray told;
    ASSERT_TRUE(waitUntil(
        [&] {
            told += process.readAllStandardError();
            return privateCopies() == 1 && told.contains(unwritten);
        },
        30000))
        << told.toStdString();
    EXPECT_TRUE(QFileInfo::exists(exchange() + u'/' + name)) << "the capture's only copy a next start would find";
    // Written again and again without any change: three tries of its two
    // records each. More tries only wait out a pause that doubles each time.
    ASSERT_TRUE(waitUntil([&] { countTemporaries(); return temporaries >= 6; }, 30000)) << temporaries;
    EXPECT_TRUE(QFileInfo::exists(exchange() + u'/' + name));

    // Room again: the record is written by itself, and the exchange file has served.
    ASSERT_TRUE(QFile::remove(root() + u"/filler"_s));
    const auto recorded = [&] {
        try {
            const auto records = RecoveryRecord::decodeList(readFile(root() + u"/recovery.json"_s));
            return records.size() == 1 && records[0].name == name;
        } catch (...) {
            return false;
        }
    };
    ASSERT_TRUE(waitUntil([&] { return recorded() && !QFileInfo::exists(exchange() + u'/' + name); }, 30000));
    ASSERT_NO_FATAL_FAILURE(terminate(process));
    told += process.readAllStandardError();
    EXPECT_EQ(told.count(unwritten), 1) << told.toStdString();
    EXPECT_TRUE(recorded());
}

// A page capture taken while the program still reads a long list of the
// last run, killed the moment its exchange file is gone: by then its record
// is on disk beside every one of the last run, and nothing comes back twice.
TEST_F(ApplicationProcess, aPageCaptureTakenWhileAThousandRecordsAreReadSurvivesAKillTheMomentItIsTaken) {
    constexpr int recorded = 1000;
    ASSERT_TRUE(QDir().mkpath(root() + u"/originals"_s));
    ASSERT_TRUE(QDir().mkpath(exchange()));
    std::vector<RecoveryRecord> records;
    for (int i = 0; i < recorded; ++i) {
        const QUuid id = QUuid::createUuid();
        const QString copy = id.toString(QUuid::WithoutBraces).toUpper() + u".image"_s;
        writePNG(root() + u"/originals/"_s + copy, 16 + i % 50, 12);
        const EditState state(ImageFormat::png, 16 + i % 50);
        records.emplace_back(id, u"web-capture-"_s + id.toString(QUuid::WithoutBraces).toUpper() + u".png"_s,
                             std::nullopt, std::nullopt, std::nullopt, state, state, Expiration(Origin::imported, 300),
                             copy, true, std::nullopt, std::nullopt);
    }
    writeFile(root() + u"/recovery.json"_s, RecoveryRecord::encodeList(records));
    // One more waits in the exchange folder as the program starts.
    const QString name = u"web-capture-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u".png"_s;
    const QString capture = exchange() + u'/' + name;
    writePNG(capture, 64, 48);
    const auto written = [&] {
        try {
            return RecoveryRecord::decodeList(readFile(root() + u"/recovery.json"_s));
        } catch (...) {
            return std::vector<RecoveryRecord> {};
        }
    };
    const auto holdsEveryCaptureOnce = [&](const std::vector<RecoveryRecord>& list) {
        std::set<QUuid> ids;
        std::set<QString> names;
        for (const RecoveryRecord& record : list) {
            ids.insert(record.id);
            names.insert(record.name);
        }
        std::set<QString> expected {name};
        for (const RecoveryRecord& record : records) {
            expected.insert(record.name);
        }
        return list.size() == records.size() + 1 && ids.size() == list.size() && names == expected;
    };

    QProcess process;
    ASSERT_NO_FATAL_FAILURE(start(process));
    QElapsedTimer waited;
    waited.start();
    while (QFileInfo::exists(capture) && waited.elapsed() < 60000) {
        QThread::usleep(200);
    }
    ASSERT_FALSE(QFileInfo::exists(capture));
    ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_TRUE(holdsEveryCaptureOnce(written())) << written().size() << " records after the kill";

    // The next run brings them all back and ends with every one recorded once.
    QProcess again;
    ASSERT_NO_FATAL_FAILURE(start(again));
    ASSERT_TRUE(waitUntil([&] { return folderWatches(again.processId(), root() + u"/incoming"_s) > 0; }, 60000));
    ASSERT_NO_FATAL_FAILURE(terminate(again));
    EXPECT_TRUE(holdsEveryCaptureOnce(written())) << written().size() << " records after the restart";
    EXPECT_EQ(privateCopies(), recorded + 1);
    EXPECT_TRUE(QDir(exchange()).entryList(QDir::Files).isEmpty());
}

// Normal mode, as a user runs it: no data folder given, the screenshot tool
// saving to a folder, recordings coming from the desktop recorders' folder.
TEST_F(ApplicationProcess, normalRunHoldsTheThumbnailThroughTheRealGuardAndGivesItBack) {
    for (const QString& name : {u"TARNWICK_DATA_DIR"_s, u"TARNWICK_THUMBNAIL_GUARD"_s, u"TARNWICK_VIDEO_WATCH_DIR"_s}) {
        environment.remove(name);
    }
    environment.insert(u"VORLANE_LANGUAGE"_s, u"zh-Hans"_s);
    const QString data = home.dataHome() + u"/Tarnwick"_s;
    const QString shots = home.path() + u"/Shots"_s;
    ASSERT_TRUE(QDir().mkpath(shots));
    const QString screencasts = home.path() + u"/Videos/Screencasts"_s;
    ASSERT_TRUE(QDir().mkpath(screencasts));
    const QString preferences = home.configHome() + u"/Tarnwick/preferences/com.apple.screencapture.json"_s;
    writeFile(preferences, QJsonDocument(QJsonObject{{u"location"_s, shots}, {u"show-thumbnail"_s, true}}).toJson());
    const auto thumbnail = [&]() -> std::optional<QJsonValue> {
        const QJsonObject values = QJsonDocument::fromJson(readFile(preferences)).object();
        return values.contains(u"show-thumbnail"_s) ? std::optional(values[u"show-thumbnail"_s]) : std::nullopt;
    };
    const auto privateCopies = [&] {
        return QDir(data + u"/originals"_s).entryList({u"*.image"_s}, QDir::Files).size();
    };

    QProcess process;
    start(process);
    const qint64 application = process.processId();
    // The guard has switched the thumbnail off, and then screenshots are
    // watched beside recordings.
    ASSERT_TRUE(waitUntil([&] { return thumbnail() == QJsonValue(false); }, 30000)) << readFile(preferences).constData();
    ASSERT_TRUE(waitUntil([&] { return folderWatches(application, shots) == 1; }, 30000));
    EXPECT_EQ(folderWatches(application, screencasts), 1);
    const qint64 guard = Outside::child(application, "TarnwickSentry");
    ASSERT_GT(guard, 0);

    const QString name = u"Screenshot from 2026-12-12 10-00-00.png"_s;
    writePNG(home.path() + u'/' + name, 320, 200);
    const QByteArray original = readFile(home.path() + u'/' + name);
    ASSERT_TRUE(QFile::rename(home.path() + u'/' + name, shots + u'/' + name));
    const QString transferName = u"Screenshot from 2026-12-12 10-00-00-处理后.png"_s;
    QStringList transfers;
    ASSERT_TRUE(waitUntil(
        [&] {
            transfers = QDir(data + u"/transfers"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            return privateCopies() == 1 && transfers.size() == 1
                && QFileInfo::exists(data + u"/transfers/"_s + transfers[0] + u'/' + transferName);
        },
        30000));
    const QString copy = QDir(data + u"/originals"_s).entryList({u"*.image"_s}, QDir::Files).first();
    EXPECT_EQ(readFile(data + u"/originals/"_s + copy), original);
    EXPECT_EQ(readFile(shots + u'/' + name), original);
    EXPECT_EQ(QImage(data + u"/transfers/"_s + transfers[0] + u'/' + transferName).size(), QSize(320, 200));

    // A guard killed outright cannot give the setting back: the application
    // starts another, which takes it again. Screenshots streaming in around
    // the kill are each received during the run, and once.
    constexpr int stream = 30;
    for (int index = 0; index < stream; ++index) {
        if (index == stream / 3) {
            ASSERT_EQ(::kill(static_cast<pid_t>(guard), SIGKILL), 0);
        }
        const QString during = u"Screenshot from 2026-12-12 10-01-%1.png"_s.arg(index, 2, 10, QLatin1Char('0'));
        writePNG(home.path() + u'/' + during, 320, 200);
        ASSERT_TRUE(QFile::rename(home.path() + u'/' + during, shots + u'/' + during));
    }
    ASSERT_TRUE(waitUntil([&] {
        const qint64 next = Outside::child(application, "TarnwickSentry");
        return next > 0 && next != guard && thumbnail() == QJsonValue(false);
    }, 20000)) << readFile(preferences).constData();
    // Each is listed as an image with its transfer copy, once.
    const auto listed = [&] { return QDir(data + u"/transfers"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); };
    ASSERT_TRUE(waitUntil([&] { return listed() >= 1 + stream; }, 60000)) << listed();
    EXPECT_EQ(folderWatches(application, shots), 1);
    EXPECT_EQ(folderWatches(application, screencasts), 1);
    EXPECT_EQ(process.state(), QProcess::Running);
    // Still running, and in order: it ends normally when asked.
    ASSERT_NO_FATAL_FAILURE(terminate(process));
    EXPECT_EQ(thumbnail(), QJsonValue(true));
    EXPECT_EQ(privateCopies(), 1 + stream);
    EXPECT_EQ(listed(), 1 + stream);

    // A fresh start takes the thumbnail again; ending it by a signal leaves
    // the setting as the user had it once its guard has gone.
    QProcess again;
    start(again);
    ASSERT_TRUE(waitUntil([&] { return thumbnail() == QJsonValue(false); }, 30000));
    ASSERT_TRUE(waitUntil([&] { return folderWatches(again.processId(), shots) == 1; }, 30000));
    const qint64 secondGuard = Outside::child(again.processId(), "TarnwickSentry");
    ASSERT_GT(secondGuard, 0);
    ASSERT_NO_FATAL_FAILURE(terminate(again));
    ASSERT_TRUE(waitUntil([&] { return Outside::ended(secondGuard); }, 20000));
    EXPECT_EQ(thumbnail(), QJsonValue(true)) << readFile(preferences).constData();
    EXPECT_EQ(privateCopies(), 1);
}

// A run killed in the middle of a burst: what it had not delivered comes at
// the next start, so every screenshot of the burst becomes an image once.
TEST_F(ApplicationProcess, aBurstCutShortByAKillIsDeliveredWholeAtTheNextStart) {
    environment.insert(u"VORLANE_LANGUAGE"_s, u"zh-Hans"_s);
    QProcess process;
    start(process);
    const QString incoming = root() + u"/incoming"_s;
    ASSERT_TRUE(waitUntil([&] { return folderWatches(process.processId(), incoming) > 0; }, 30000));

    // Noise, so that each import takes a while and the kill lands mid-burst.
    constexpr int count = 12;
    QStringList names;
    ASSERT_NO_FATAL_FAILURE(burstInto(incoming, count, QSize(900, 600), names));
    // Killed as soon as the first has its private copy.
    ASSERT_TRUE(waitUntil([&] { return privateCopies() > 0; }, 60000));
    ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
    ASSERT_TRUE(process.waitForFinished(20000));
    const int copiesBefore = privateCopies();

    // What the ledger says the killed run dealt with.
    const auto watch = ledgerFolder(root(), incoming);
    ASSERT_TRUE(watch);
    EXPECT_FALSE(watch->ended) << "a killed run never says when it ended";
    const auto held = ledgerFiles(root(), incoming);
    std::set<QString> deliveredBefore;
    std::set<QString> expected;
    for (const QString& name : names) {
        const auto status = FileIdentity::tryStatus(incoming + u'/' + name);
        ASSERT_TRUE(status && status->created);
        if (held.value(status->resourceIdentifier()).dealtWith) {
            deliveredBefore.insert(name);
        } else {
            expected.insert(name);
        }
    }
    SCOPED_TRACE(testing::Message() << "delivered before the kill: " << deliveredBefore.size() << " of " << count);
    // Each one it claims had its private copy made.
    EXPECT_LE(int(deliveredBefore.size()), copiesBefore);

    // The new run exports a transfer copy of every image it opens; the old
    // run's copies were never handed out and go at its start.
    QProcess again;
    start(again);
    const QString suffix = u"-处理后.png"_s;
    std::set<QString> transferred;
    ASSERT_TRUE(waitUntil(
        [&] {
            transferred.clear();
            const QDir transfers(root() + u"/transfers"_s);
            for (const QString& folder : transfers.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                for (const QString& file : QDir(transfers.filePath(folder)).entryList(QDir::Files)) {
                    if (file.endsWith(suffix)) {
                        transferred.insert(file.chopped(suffix.size()) + u".png"_s);
                    }
                }
            }
            // One delivered just before the kill may come again; none may be missing.
            return std::includes(transferred.begin(), transferred.end(), expected.begin(), expected.end());
        },
        60000))
        << transferred.size() << " images in the new run, " << expected.size() << " expected";
    for (const QString& name : transferred) {
        EXPECT_TRUE(names.contains(name)) << name.toStdString();
    }

    ::kill(static_cast<pid_t>(again.processId()), SIGTERM);
    ASSERT_TRUE(again.waitForFinished(20000));
    EXPECT_EQ(again.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(again.exitCode(), 0);
    // A run that ends as it should says when: what comes after is the folder's past.
    const auto ended = ledgerFolder(root(), incoming);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ended->ended);
}

// A run ended by SIGTERM half way through a burst: what it listed keeps its
// one private copy, what it had not listed comes at the next start, and no
// screenshot is copied twice.
TEST_F(ApplicationProcess, aBurstEndedBySIGTERMHalfWayLeavesOnePrivateCopyPerScreenshotAfterARestart) {
    QProcess process;
    start(process);
    const QString incoming = root() + u"/incoming"_s;
    ASSERT_TRUE(waitUntil([&] { return folderWatches(process.processId(), incoming) > 0; }, 30000));

    // Noise, so that the imports take a while and the signal lands mid-burst.
    constexpr int count = 100;
    QStringList names;
    ASSERT_NO_FATAL_FAILURE(burstInto(incoming, count, QSize(160, 120), names));
    ASSERT_TRUE(waitUntil([&] { return privateCopies() >= count / 4; }, 120000));
    ASSERT_NO_FATAL_FAILURE(terminate(process));
    const int listedBefore = privateCopies();
    SCOPED_TRACE(testing::Message() << listedBefore << " of " << count << " listed before the signal");

    QProcess again;
    start(again);
    // Its own mark is written as its watch starts.
    ASSERT_TRUE(waitUntil([&] { return folderWatches(again.processId(), incoming) > 0; }, 30000));
    ASSERT_TRUE(waitUntil([&] { return privateCopies() >= count && settled(incoming, names); }, 120000))
        << privateCopies();
    EXPECT_EQ(privateCopies(), count);
    ASSERT_NO_FATAL_FAILURE(terminate(again));
    EXPECT_EQ(privateCopies(), count);
}

// A backlog of thousands does not hold a quit up: SIGTERM ends the run within
// 3 s, and the next start receives every screenshot the run had not listed,
// so that each has exactly one private copy in the end.
TEST_F(ApplicationProcess, aSignalEndsARunWithinThreeSecondsWhateverItsBacklogAndNothingIsLostOrCopiedTwice) {
    // Thousands of captures allocate millions of times; the sanitizer's full
    // unwinding of every allocation would cost more than the work itself.
    // Leaks are looked for in the other runs of the program.
    environment.insert(u"LSAN_OPTIONS"_s, u"detect_leaks=0:fast_unwind_on_malloc=1"_s);
    environment.insert(u"ASAN_OPTIONS"_s, (environment.value(u"ASAN_OPTIONS"_s) + u":detect_leaks=0"_s));
    QProcess process;
    start(process);
    const QString incoming = root() + u"/incoming"_s;
    ASSERT_TRUE(waitUntil([&] { return folderWatches(process.processId(), incoming) > 0; }, 30000));

    constexpr int count = 2000;
    QStringList names;
    ASSERT_NO_FATAL_FAILURE(burstInto(incoming, count, QSize(64, 48), names));
    ASSERT_TRUE(waitUntil([&] { return privateCopies() > 0; }, 120000));
    ASSERT_NO_FATAL_FAILURE(terminateWithinAQuitsBound(process));
    const int listedBefore = privateCopies();
    EXPECT_LT(listedBefore, count) << "the signal was meant to land while the backlog was worked off";

    QProcess again;
    start(again);
    ASSERT_TRUE(waitUntil([&] { return privateCopies() >= count && settled(incoming, names); }, 300000))
        << privateCopies();
    ASSERT_NO_FATAL_FAILURE(terminate(again));

    // The screenshots are noise, never two alike: the private copies are
    // exactly the screenshots, each once.
    const auto digest = [](const QString& path) {
        return QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256);
    };
    std::multiset<QByteArray> screenshots;
    for (const QString& name : std::as_const(names)) {
        screenshots.insert(digest(incoming + u'/' + name));
    }
    std::multiset<QByteArray> copies;
    const QDir originals(root() + u"/originals"_s);
    for (const QString& name : originals.entryList({u"*.image"_s}, QDir::Files)) {
        copies.insert(digest(originals.filePath(name)));
    }
    SCOPED_TRACE(testing::Message() << listedBefore << " of " << count << " listed before the signal");
    EXPECT_EQ(copies.size(), screenshots.size());
    EXPECT_TRUE(copies == screenshots) << "a screenshot was lost or copied twice";
}

// Normal mode with the desktop tool saving into the data folder, then into a
// folder that does not exist: the user's screenshots there are never the
// clean-up's, and screenshots still come from the pictures folder.
TEST_F(ApplicationProcess, aScreenshotFolderTheToolNamesThatCannotBeUsedIsPassedOverAndItsFilesKept) {
    for (const QString& name : {u"TARNWICK_DATA_DIR"_s, u"TARNWICK_THUMBNAIL_GUARD"_s, u"TARNWICK_VIDEO_WATCH_DIR"_s}) {
        environment.remove(name);
    }
    environment.insert(u"VORLANE_LANGUAGE"_s, u"en"_s);
    const QString data = home.dataHome() + u"/Tarnwick"_s;
    const QString originals = data + u"/originals"_s;
    const QString pictures = home.path() + u"/Pictures/Screenshots"_s;
    ASSERT_TRUE(QDir().mkpath(originals));
    ASSERT_TRUE(QDir().mkpath(pictures));
    ASSERT_TRUE(QDir().mkpath(home.path() + u"/Videos/Screencasts"_s));
    const auto toolSavesTo = [&](const QString& folder) {
        writeFile(home.configHome() + u"/spectaclerc"_s, "[ImageSave]\nimageSaveLocation=file://" + folder.toUtf8() + "/\n");
    };
    const QString userShot = originals + u"/Screenshot_20261201_100000.png"_s;
    writePNG(userShot, 64, 48);
    age(userShot, 8 * 86400);
    toolSavesTo(originals);

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        // An aged copy of this program's own, to see the clean-up happen.
        const QString ownCopy = originals + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u".image"_s;
        writePNG(ownCopy, 20 + run, 10);
        age(ownCopy, 8 * 86400);
        QProcess process;
        start(process);
        ASSERT_TRUE(waitUntil([&] { return folderWatches(process.processId(), pictures) == 1; }, 30000));
        ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(ownCopy); }, 30000));
        EXPECT_EQ(folderWatches(process.processId(), originals), 0) << "the data folder is never a screenshot folder";
        ASSERT_NO_FATAL_FAILURE(terminate(process));
        const QString said = QString::fromUtf8(process.readAllStandardError());
        EXPECT_TRUE(said.contains(u"can’t be used: it lies inside Vorlane’s own data folder"_s)) << said.toStdString();
        EXPECT_TRUE(QFileInfo::exists(userShot));
    }

    // The folder the tool names is missing: screenshots come from the pictures folder.
    toolSavesTo(home.path() + u"/Gone"_s);
    QProcess process;
    start(process);
    ASSERT_TRUE(waitUntil([&] { return folderWatches(process.processId(), pictures) == 1; }, 30000));
    const int before = int(QDir(originals).entryList({u"*.image"_s}, QDir::Files).size());
    const QString name = u"Screenshot_20261212_100000.png"_s;
    writePNG(home.path() + u'/' + name, 320, 200);
    ASSERT_TRUE(QFile::rename(home.path() + u'/' + name, pictures + u'/' + name));
    EXPECT_TRUE(waitUntil([&] { return int(QDir(originals).entryList({u"*.image"_s}, QDir::Files).size()) == before + 1; },
                          30000));
    ASSERT_NO_FATAL_FAILURE(terminate(process));
    const QString said = QString::fromUtf8(process.readAllStandardError());
    EXPECT_TRUE(said.contains(u"the folder does not exist"_s)) << said.toStdString();
    EXPECT_TRUE(QFileInfo::exists(userShot));
}

// Screenshots of the largest screens, with alpha, take the decode bound's
// whole room one after the other: a signal while they decode still ends the
// run within 3 s, and the next start receives each of them once.
TEST_F(ApplicationProcess, aSignalWhileLargeScreenshotsDecodeEndsTheRunWithinThreeSecondsAndLosesNone) {
    QProcess process;
    start(process);
    const QString incoming = root() + u"/incoming"_s;
    ASSERT_TRUE(waitUntil([&] { return folderWatches(process.processId(), incoming) > 0; }, 30000));

    // Gradients are quick to write and take the bound's room as any picture
    // of their size does; the number in the blue channel keeps them apart.
    constexpr int count = 4;
    const QString staging = home.path() + u"/staging"_s;
    ASSERT_TRUE(QDir().mkpath(staging));
    QStringList names;
    for (int number = 0; number < count; ++number) {
        QImage image(7680, 4320, QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                line[x] = qRgba(x & 0xff, y & 0xff, number * 31, 0x80 | ((x ^ y) & 0x7f));
            }
        }
        names.append(u"Screenshot 2026-12-12 at 11.00.%1.png"_s.arg(number, 2, 10, QChar(u'0')));
        // Quickly compressed: the test writes them, the program only reads
        // them. A chunk of their own keeps them from being their own
        // transfer copies, so that each is decoded whole.
        writeFile(staging + u'/' + names.last(), withChunkAfterHeader(encodedImage(image, "PNG", 80), "prVt", "x"));
    }
    const qint64 before = Outside::residentMiB(process.processId());
    for (const QString& name : std::as_const(names)) {
        ASSERT_TRUE(QFile::rename(staging + u'/' + name, incoming + u'/' + name));
    }
    // Each decode takes nearly the whole bound, so they run one at a time:
    // the signal comes once the first holds its pixels, the others waiting.
    ASSERT_TRUE(waitUntil([&] { return Outside::residentMiB(process.processId()) > before + 100; }, 120000));
    ASSERT_NO_FATAL_FAILURE(terminateWithinAQuitsBound(process));
    const int listedBefore = privateCopies();
    EXPECT_LT(listedBefore, count) << "the signal was meant to land while screenshots were decoded";
    SCOPED_TRACE(testing::Message() << listedBefore << " of " << count << " listed before the signal");

    QProcess again;
    start(again);
    ASSERT_TRUE(waitUntil([&] { return privateCopies() >= count && settled(incoming, names); }, 300000))
        << privateCopies();
    ASSERT_NO_FATAL_FAILURE(terminate(again));
    EXPECT_EQ(privateCopies(), count);
}

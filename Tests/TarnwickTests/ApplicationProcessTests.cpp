#include "AppTestSupport.h"
#include "FolderWatches.h"

#include "Capture/DeliveryMark.h"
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

// Random pixels: slow to encode and decode, and never two alike.
QImage noise(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            line[x] = 0xff000000u | (QRandomGenerator::global()->generate() & 0xffffffu);
        }
    }
    return image;
}

// The real program, headless, on an isolated data folder.
class ApplicationProcess : public ::testing::Test {
protected:
    void SetUp() override {
        environment.insert(u"TARNWICK_DATA_DIR"_s, root());
        environment.insert(u"XDG_CONFIG_HOME"_s, home.configHome());
        environment.insert(u"XDG_DATA_HOME"_s, home.dataHome());
        environment.insert(u"HOME"_s, home.path());
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        environment.remove(u"TARNWICK_WATCH_DIR"_s);
        environment.remove(u"TARNWICK_ENABLE_THUMBNAIL_LEASE"_s);
    }

    QString root() const { return home.path() + u"/app-data"_s; }
    // Where the browser bridge leaves page captures.
    QString exchange() const { return root() + u"/web-incoming"_s; }

    void start(QProcess& process, const QStringList& arguments = {}) {
        process.setProcessEnvironment(environment);
        process.setProgram(vorlaneDirectory() + u"/bin/Tarnwick"_s);
        process.setArguments(arguments);
        process.start();
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    // Starts the program and waits until it has prepared its data folder,
    // whose exchange folder comes last.
    void startPrepared(QProcess& process, const QStringList& arguments = {}) {
        ASSERT_NO_FATAL_FAILURE(start(process, arguments));
        ASSERT_TRUE(waitUntil([&] { return QFileInfo(exchange()).isDir(); }, 30000));
    }

    // A page capture arrives whole in the exchange folder, as the browser bridge delivers it.
    void deliverPageCapture(const QString& name) {
        writePNG(home.path() + u'/' + name, 64, 48);
        ASSERT_TRUE(QFile::rename(home.path() + u'/' + name, exchange() + u'/' + name));
    }

    // Ends the program with SIGTERM and waits until it has ended with `status`.
    static void terminate(QProcess& process, int status = 0) {
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        ASSERT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), status);
    }

    // A controller in this process that starts on the data folder the program used.
    void useTheProgramsDataFolder() {
        home.setEnvironment("TARNWICK_DATA_DIR", root());
        for (const char* name : {"TARNWICK_WATCH_DIR", "TARNWICK_ENABLE_THUMBNAIL_LEASE", "TARNWICK_VIDEO_WATCH_DIR"}) {
            home.setEnvironment(name, std::nullopt);
        }
    }

    // Screenshots of noise, written aside and then renamed into `folder` one
    // right after the other, as a burst of captures arrives; `names` gets their names.
    void burstInto(const QString& folder, int count, QSize size, QStringList& names) {
        const QString staging = home.path() + u"/staging"_s;
        ASSERT_TRUE(QDir().mkpath(staging));
        for (int number = 0; number < count; ++number) {
            names.append(u"Screenshot 2026-12-12 at 10.%1.%2.png"_s.arg(number / 60, 2, 10, QChar(u'0'))
                             .arg(number % 60, 2, 10, QChar(u'0')));
            ASSERT_TRUE(noise(size.width(), size.height()).save(staging + u'/' + names.last(), "PNG"));
        }
        for (const QString& name : names) {
            ASSERT_TRUE(QFile::rename(staging + u'/' + name, folder + u'/' + name));
        }
    }

    // Whether the watcher's mark covers every one of `names` in `folder`: each
    // came before the mark's start or is listed as delivered, which the
    // program writes only once the records naming them are on disk.
    bool settled(const QString& folder, const QStringList& names) const {
        const std::optional<DeliveryMark> written = mark();
        return written && std::all_of(names.begin(), names.end(), [&](const QString& name) {
            const auto status = FileIdentity::tryStatus(folder + u'/' + name);
            return status && covers(*written, *status);
        });
    }

    // Whether the mark says the file was dealt with.
    static bool covers(const DeliveryMark& mark, const FileStatus& status) {
        const std::optional<double> arrived = ScreenshotInbox::arrival(status);
        return arrived && (*arrived <= mark.since - ScreenshotInbox::fileTimeTolerance
                           || mark.delivered.contains(status.resourceIdentifier()));
    }

    // The delivery mark on disk; nothing while there is none or it cannot be read.
    std::optional<DeliveryMark> mark() const {
        try {
            return DeliveryMark::decode(readFile(root() + u"/delivery-mark.json"_s));
        } catch (...) {
            return std::nullopt;
        }
    }

    int privateCopies() const {
        return static_cast<int>(QDir(root() + u"/originals"_s).entryList({u"*.image"_s}, QDir::Files).size());
    }

    TestHome home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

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
    ASSERT_TRUE(QDir(root()).removeRecursively());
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
    // Written again and again without any change: three tries of three records each.
    ASSERT_TRUE(waitUntil([&] { countTemporaries(); return temporaries >= 9; }, 30000)) << temporaries;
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

    // A guard killed outright cannot give the setting back; the application
    // does, stops watching for screenshots and keeps running.
    ASSERT_EQ(::kill(static_cast<pid_t>(guard), SIGKILL), 0);
    EXPECT_TRUE(waitUntil([&] { return thumbnail() == QJsonValue(true); }, 20000)) << readFile(preferences).constData();
    EXPECT_TRUE(waitUntil([&] { return folderWatches(application, shots) == 0; }, 20000));
    EXPECT_EQ(folderWatches(application, screencasts), 1);
    EXPECT_EQ(process.state(), QProcess::Running);
    EXPECT_EQ(thumbnail(), QJsonValue(true));
    // Still running, and in order: it ends normally when asked.
    ASSERT_NO_FATAL_FAILURE(terminate(process));
    EXPECT_EQ(thumbnail(), QJsonValue(true));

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

    // What the mark says the killed run dealt with: everything that came up
    // to its start, and what it lists as delivered after that.
    const std::optional<DeliveryMark> left = mark();
    ASSERT_TRUE(left);
    EXPECT_FALSE(left->until) << "a killed run never says when it ended";
    std::set<QString> deliveredBefore;
    std::set<QString> expected;
    for (const QString& name : names) {
        const auto status = FileIdentity::tryStatus(incoming + u'/' + name);
        ASSERT_TRUE(status && status->created);
        if (covers(*left, *status)) {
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
    ASSERT_TRUE(mark());
    EXPECT_TRUE(mark()->until);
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
    QElapsedTimer sinceSignal;
    sinceSignal.start();
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(20000));
    const qint64 took = sinceSignal.elapsed();
    EXPECT_LT(took, 3000) << "from the signal to the end of the process";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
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

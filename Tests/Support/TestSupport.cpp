/*
 * Gives the test programs their main and the helpers they share: a home of their own, process
 * limits, waits, image bytes, and readings of other processes from /proc. main settles the
 * platform and the leak options before it creates the application, then adds the deadline listener
 * and runs the tests. The waits run the application's events, so they need the application that
 * main creates. TestHome and FileSizeLimit change state of the whole process and put it back in
 * their destructors.
 */
#include "TestSupport.h"
#include "TestDeadline.h"

#include "Localization/VorLocalization.h"

#include <QApplication>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <cstdlib>
#include <memory>

#include <unistd.h>

// Every change goes through setEnvironment, which is what lets the destructor undo it; a plain
// qputenv here would leak into the next test.
TestHome::TestHome() {
    QDir().mkpath(configHome());
    QDir().mkpath(dataHome());
    setEnvironment("HOME", path());
    setEnvironment("XDG_CONFIG_HOME", configHome());
    setEnvironment("XDG_DATA_HOME", dataHome());
    setEnvironment("TARNWICK_DATA_DIR", std::nullopt);
    setEnvironment("VORLANE_BUNDLE_DIR", vorlaneDirectory());
    // The user folders come from this home's user-dirs file, or its defaults.
    setEnvironment("XDG_PICTURES_DIR", std::nullopt);
    setEnvironment("XDG_VIDEOS_DIR", std::nullopt);
}

TestHome::~TestHome() {
    for (const auto& [name, value] : saved_) {
        // No saved value means the variable did not exist before, so it is removed rather than
        // left set but empty.
        if (value) {
            qputenv(name.c_str(), *value);
        } else {
            qunsetenv(name.c_str());
        }
    }
}

void TestHome::setEnvironment(const char* name, const std::optional<QString>& value) {
    // Only the first change of a name saves its value. After A is changed to B and then to C, the
    // destructor still restores A.
    if (!saved_.contains(name)) {
        saved_[name] = qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
    }
    if (value) {
        qputenv(name, value->toLocal8Bit());
    } else {
        qunsetenv(name);
    }
}

void TestHome::clearLanguageEnvironment() {
    for (const char* name : {"VORLANE_LANGUAGE", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        setEnvironment(name, std::nullopt);
    }
}

// A failed ASSERT returns from this function only; the calling test goes on unless it checks for a
// fatal failure.
void TestHome::useLanguage(const QString& code) {
    clearLanguageEnvironment();
    setEnvironment("VORLANE_LANGUAGE", code);
    ASSERT_EQ(VorLocalization::language(), code) << "the language was fixed before this test";
}

// By default SIGXFSZ ends a process that writes past its file size limit. With the signal ignored
// the write fails with EFBIG instead, so the code under test can meet the error.
FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &savedAction_);
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // Only the soft limit is lowered. The hard limit stays, because a process without privileges
    // could not raise it again in the destructor.
    const rlimit limited {bytes, saved_.rlim_max};
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
}

FileSizeLimit::~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::sigaction(SIGXFSZ, &savedAction_, nullptr);
}

// Keeps nothing to restore. Both the ignored signal and the limit last through exec, so they also
// hold for a program the process then becomes.
void FileSizeLimit::applyInChild(rlim_t bytes) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

// True means that a child process has run the current test and the caller should return; a failure
// there is already reported here. The child is filtered to one test, so its own call gets false
// and goes on into the test body, which also stops it from starting children in turn.
bool runTestInOwnProcess() {
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    if (unit.test_to_run_count() <= 1) {
        return false;
    }
    const ::testing::TestInfo& test = *unit.current_test_info();
    const QString name = QString::fromUtf8(test.test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(test.name());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child runs exactly this test and writes no report of its own.
    for (const char* variable : {"GTEST_FILTER", "GTEST_OUTPUT", "GTEST_SHARD_INDEX", "GTEST_TOTAL_SHARDS",
                                 "GTEST_SHARD_STATUS_FILE", "GTEST_REPEAT"}) {
        environment.remove(QString::fromLatin1(variable));
    }
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + name});
    const bool finished = child.waitForStarted(30000) && child.waitForFinished(300000);
    const QByteArray output = child.readAll();
    // An exit code of 0 is not enough: a filter that matches nothing, or code that calls _exit(0),
    // gives it too. The summary line shows that one test ran to its end and passed.
    if (!finished || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0
        || !output.contains("[  PASSED  ] 1 test")) {
        ADD_FAILURE() << "run alone in a process of its own, " << name.toStdString() << " failed:\n"
                      << output.toStdString();
    }
    return true;
}

// The condition is tested before the deadline, so it runs at least once even with 0 milliseconds.
// It runs between rounds of event processing on the calling thread.
bool waitUntil(const std::function<bool()>& condition, int milliseconds) {
    const QDeadlineTimer deadline(milliseconds);
    for (;;) {
        QElapsedTimer poll;
        poll.start();
        if (condition()) {
            return true;
        }
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Sleeps as long as the check and the events just took, but at least 2 ms, so a slow
        // condition fills about half the time: a round of 40 ms is followed by 40 ms of sleep.
        QThread::msleep(static_cast<unsigned long>(std::max<qint64>(2, poll.elapsed())));
    }
}

// Each round posts a marker behind what is already queued for the application's thread and waits
// for it to arrive. Further rounds reach work that the delivered events posted in their turn.
bool deliverPosted(int rounds, int milliseconds) {
    for (int round = 0; round < rounds; ++round) {
        // Shared with the posted call, which may still run after a time-out has ended this
        // function.
        auto delivered = std::make_shared<bool>(false);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [delivered] { *delivered = true; }, Qt::QueuedConnection);
        if (!waitUntil([&] { return *delivered; }, milliseconds)) {
            return false;
        }
    }
    return true;
}

// A missing file and an empty one look the same. The /proc readers below build on this: a process
// or thread that has gone reads as empty.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size()) << path.toStdString();
}

// A skip or a failed ASSERT returns from this function only, so the caller must check for both
// before it uses the mount point. The mount stays after the call returns.
void mountWholeSecondVolume(const QString& image, const QString& mountPoint, int megabytes) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting needs root";
    }
    ASSERT_TRUE(QDir().mkpath(mountPoint)) << mountPoint.toStdString();
    {
        QFile file(image);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << image.toStdString();
        ASSERT_TRUE(file.resize(qint64(megabytes) * 1024 * 1024)) << image.toStdString();
    }
    QProcess make;
    // Inodes of 128 bytes have no room for ext4's extra time fields, so this volume keeps file
    // times in whole seconds.
    make.start(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-I"),
                                             QStringLiteral("128"), image});
    if (!make.waitForFinished(60000) || make.exitCode() != 0) {
        GTEST_SKIP() << "no mkfs.ext4 here";
    }
    QProcess mount;
    mount.start(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), image, mountPoint});
    if (!mount.waitForFinished(60000) || mount.exitCode() != 0) {
        GTEST_SKIP() << "no loop mount here: " << mount.readAllStandardError().toStdString();
    }
}

QByteArray encodedImage(const QImage& image, const char* format, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// Builds length, type, data and CRC. The length counts the data alone, while the CRC covers type
// and data; with no data the chunk is 12 bytes. `type` must point to at least four characters.
QByteArray pngChunk(const char* type, const QByteArray& data) {
    // Highest byte first, as PNG stores numbers: 13 becomes 00 00 00 0D.
    const auto appendU32 = [](QByteArray& out, quint32 value) {
        out.append(char(value >> 24)).append(char(value >> 16)).append(char(value >> 8)).append(char(value));
    };
    // The CRC-32 table for bits taken lowest first, built once on first use.
    static const auto table = [] {
        std::array<quint32, 256> entries {};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            entries[n] = c;
        }
        return entries;
    }();
    const QByteArray body = QByteArray(type, 4) + data;
    // PNG's CRC starts with all bits set and is inverted at the end, hence the exclusive or below.
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : body) {
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    }
    QByteArray out;
    appendU32(out, quint32(data.size()));
    out += body;
    appendU32(out, crc ^ 0xFFFFFFFFu);
    return out;
}

// The header ends at 8 + 4 + 4 + 13 + 4 = 33 bytes, so the new chunk comes before any palette or
// pixel data. The input must be a PNG that starts with IHDR.
QByteArray withChunkAfterHeader(const QByteArray& png, const char* type, const QByteArray& data) {
    // Signature (8 bytes), then IHDR: length, type, 13 bytes of fields, CRC.
    constexpr int headerEnd = 33;
    return png.left(headerEnd) + pngChunk(type, data) + png.mid(headerEnd);
}

QString vorlaneDirectory() {
    return QStringLiteral(VORLANE_DIR);
}

// A table that is missing or is not a JSON object gives an empty object.
QJsonObject readTextTable(const QString& code) {
    QFile file(vorlaneDirectory() + QStringLiteral("/Resources/Tarnwick_TarnwickKit.bundle/") + code + QStringLiteral(".json"));
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

QString sourceDirectory() {
    return QStringLiteral(TARNWICK_SOURCE_DIR);
}

namespace {

// Allocation stacks are unwound by frame pointers, the sanitizer's default:
// unwinding every allocation in full through the libraries made the
// sanitised tests several times slower. The suppressions name functions the
// fast unwinder still reaches; LSAN_OPTIONS=fast_unwind_on_malloc=0 gives a
// leak report the whole path when one is needed.
constexpr char leakOptions[] = "suppressions=" TARNWICK_SOURCE_DIR "/Tests/lsan.supp:print_suppressions=0";

}  // namespace

// The leak checker's options, under those LSAN_OPTIONS gives (ctest gives the
// suppressions; a test program run by hand gets them from here).
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_options() {
    // The sanitizer's runtime calls this itself, before main, so the text has to be a compile-time
    // constant.
    return leakOptions;
}

int main(int argc, char** argv) {
    // Widgets and fonts need a platform; tests never need a display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        // Must come before the QApplication, which picks its platform when it is constructed. A
        // platform set by the caller wins.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The helper programs the tests start check their leaks the same way.
    if (!qEnvironmentVariableIsSet("LSAN_OPTIONS")) {
        qputenv("LSAN_OPTIONS", leakOptions);
    }
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // Below the suite's time-out, above the longest a test takes under the
    // sanitizers on a busy machine.
    ::testing::UnitTest::GetInstance()->listeners().Append(new TestDeadline(std::chrono::seconds(480)));
    return RUN_ALL_TESTS();
}

QList<qint64> childProcesses(qint64 pid, const QByteArray& name) {
    QList<qint64> found;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    // The kernel lists children under the thread that started them, so every thread's list is
    // read.
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        for (const QByteArray& child : readFile(tasks + u'/' + task + QStringLiteral("/children")).split(' ')) {
            if (child.trimmed().isEmpty()) {
                continue;
            }
            // The command name in the status line is kept until the child is collected.
            const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(child.trimmed())));
            // The name stands in parentheses and may hold some itself, so it ends at the last one:
            // "42 (my (x) y) S" gives "my (x) y". The kernel keeps 15 bytes of a name, hence the
            // cut of the wanted one.
            if (stat.mid(stat.indexOf('(') + 1, stat.lastIndexOf(')') - stat.indexOf('(') - 1) == name.left(15)) {
                found << child.trimmed().toLongLong();
            }
        }
    }
    return found;
}

QStringList mappedFiles(qint64 pid, const QString& fragment) {
    QStringList files;
    for (const QByteArray& line : readFile(QStringLiteral("/proc/%1/maps").arg(pid)).split('\n')) {
        // The path is the only field with a slash. Anonymous memory and entries such as [heap]
        // have none and become an empty string.
        const qsizetype slash = line.indexOf('/');
        const QString file = slash < 0 ? QString() : QString::fromLocal8Bit(line.mid(slash));
        // A library is mapped in several pieces, one line each, but is listed once.
        if (file.contains(fragment) && !files.contains(file)) {
            files << file;
        }
    }
    return files;
}

double realNow() {
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Counts from a point 978307200 s after the Unix epoch: a system time of 978307201.5 gives
    // 1.5.
    return double(now.tv_sec - 978307200) + double(now.tv_nsec) / 1.0e9;
}

namespace {

// Nanoseconds a thread has waited for a core since it began, from its
// `schedstat` file.
std::optional<qint64> runQueueWait(const QString& schedstat) {
    // The second field is the wait: "5000 300 7" gives 300. A thread that has ended reads as empty
    // and gives no value rather than 0.
    const QList<QByteArray> fields = readFile(schedstat).simplified().split(' ');
    bool read = false;
    const qint64 waited = fields.size() >= 2 ? fields[1].toLongLong(&read) : 0;
    return read ? std::optional(waited) : std::nullopt;
}

}  // namespace

// waits() reads pid_ and counted_, so the class must declare both before firstWaitsNs_: members
// are initialised in that order.
OwnTime::OwnTime(qint64 pid, Waits waits)
    : pid_(pid)
    , counted_(waits)
    , firstWaitsNs_(this->waits()) {
    wall_.start();
}

QHash<qint64, qint64> OwnTime::waits() const {
    QHash<qint64, qint64> found;
    // On Linux the main thread's id is the process id.
    const QStringList threads = counted_ == Waits::mainThread
        ? QStringList {QString::number(pid_)}
        : QDir(QStringLiteral("/proc/%1/task").arg(pid_)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& thread : threads) {
        if (const auto waited = runQueueWait(QStringLiteral("/proc/%1/task/%2/schedstat").arg(pid_).arg(thread))) {
            found.insert(thread.toLongLong(), *waited);
        }
    }
    return found;
}

void OwnTime::sample() {
    // Keeps the longest wait of a single thread, not the sum, since threads can wait at the same
    // time: 30 ms and 50 ms leave 50 ms. A thread that ends keeps what its last sample showed; its
    // waiting after that is not counted.
    const QHash<qint64, qint64> now = waits();
    for (auto thread = now.cbegin(); thread != now.cend(); ++thread) {
        // A thread begun since construction counts from its start.
        waitedNs_ = std::max(waitedNs_, thread.value() - firstWaitsNs_.value(thread.key(), 0));
    }
}

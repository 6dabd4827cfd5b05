#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include <signal.h>
#include <sys/resource.h>

// A temporary home for one test: XDG_CONFIG_HOME, XDG_DATA_HOME, HOME and
// VORLANE_BUNDLE_DIR point into it or at the build's application folder, and
// are put back when the object goes away.
class TestHome {
public:
    TestHome();
    ~TestHome();
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    QString path() const { return directory_.path(); }
    QString configHome() const { return path() + QStringLiteral("/config"); }
    QString dataHome() const { return path() + QStringLiteral("/data"); }

    // Sets (or with nullopt unsets) a variable until the object goes away.
    void setEnvironment(const char* name, const std::optional<QString>& value);

    // Unsets VORLANE_LANGUAGE and the locale variables the language is read from.
    void clearLanguageEnvironment();

    // Fixes the process's interface language to `code`, whatever the locale
    // says; the language is resolved once per process, so call it first.
    void useLanguage(const QString& code);

private:
    QTemporaryDir directory_;
    std::map<std::string, std::optional<QByteArray>> saved_;
};

// Every write that would take a file of this process past `bytes` fails with
// EFBIG, as writes fail on a full disk, until the object goes away; SIGXFSZ
// is ignored meanwhile. The limit holds for every thread of the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // For a child process: applies the same limit (call between fork and exec).
    static void applyInChild(rlim_t bytes);

private:
    rlimit saved_ {};
    struct sigaction savedAction_ {};
};

// A test that fixes what a process fixes only once (the interface language)
// must be the first in its process to ask. ctest gives every test a process
// of its own; when the test program runs many tests in one process, the test
// is run again alone in a new process of the program, its outcome counts
// here, and the test returns at once:
//
//     TEST(Suite, name) {
//         RUN_IN_OWN_PROCESS();
//         ...
//     }
#define RUN_IN_OWN_PROCESS()          \
    do {                              \
        if (runTestInOwnProcess()) {  \
            return;                   \
        }                             \
    } while (false)

// False when the current test is the only one this process runs; otherwise
// runs it alone in a child process, records a failure when that run fails,
// and returns true.
bool runTestInOwnProcess();

// The wall clock now, in seconds since 2001-01-01 as the records write it.
double realNow();

// Polls `condition`, letting the event loop run, until it holds or the time is
// up. Between polls it waits as long as the last poll took (at least 2 ms), so
// that a condition that starts a program does not keep a core busy.
bool waitUntil(const std::function<bool()>& condition, int milliseconds = 30000);

// Lets the event loop run until everything posted to the main thread before
// the call (queued calls, deferred layouts) has been delivered; `rounds` times
// over, so that what a delivery posts in turn arrives too. The way for a test
// to see that nothing further comes of what it did, without waiting a while.
bool deliverPosted(int rounds = 1, int milliseconds = 30000);

// The whole file; empty when it cannot be read.
QByteArray readFile(const QString& path);

// Creates missing folders and replaces the file; a failure fails the test.
void writeFile(const QString& path, const QByteArray& bytes);

// Makes an ext4 volume of `megabytes` with 128-byte inodes (file times in
// whole seconds, no creation times) in the file `image` and mounts it on
// the folder `mountPoint`, made if missing. Skips the test where that cannot
// be done here (not root, no mkfs.ext4, no loop mount); the caller checks
// IsSkipped() and unmounts what was mounted.
void mountWholeSecondVolume(const QString& image, const QString& mountPoint, int megabytes);

// The image encoded in memory as the named format ("png", "jpeg", "bmp"...);
// quality -1 is the writer's default.
QByteArray encodedImage(const QImage& image, const char* format, int quality = -1);

// One PNG chunk: length, type, data and CRC.
QByteArray pngChunk(const char* type, const QByteArray& data);

// The PNG with one more chunk right after its header (IHDR).
QByteArray withChunkAfterHeader(const QByteArray& png, const char* type, const QByteArray& data);

// The application folder the build produced (bin/, Helpers/, Resources/).
QString vorlaneDirectory();

// The text table of one language ("en", "zh-Hans"...) as the build ships it; empty when unreadable.
QJsonObject readTextTable(const QString& code);

// The root of the source tree.
QString sourceDirectory();

// The ids of the running children of process `pid` whose program is `name`.
QList<qint64> childProcesses(qint64 pid, const QByteArray& name);

// The files mapped into process `pid` whose name contains `fragment`.
QStringList mappedFiles(qint64 pid, const QString& fragment);

// The time a program itself answers for: the wall clock since construction,
// less what a thread of process `pid` spent ready to run but waiting for a
// core, as the kernel counts it. A bound on a program's own speed is
// measured in it, so that a busy machine does not fail it; a thread that
// sleeps, or waits for a lock or a disk, still counts in full. By default
// the main thread's wait is taken; `anyThread` takes the longest wait of any
// one thread, for work the main thread hands to others and waits for. Waits
// of several threads are never added up: they may have overlapped.
class OwnTime {
public:
    enum class Waits { mainThread, anyThread };

    explicit OwnTime(qint64 pid, Waits waits = Waits::mainThread);

    // Reads the waits so far. The count goes with the thread: call it while
    // the threads are still there, as late as possible.
    void sample();

    // Milliseconds since construction, less the wait of the last sample.
    qint64 elapsed() const { return wall_.elapsed() - waited(); }
    qint64 waited() const { return waitedNs_ / 1000000; }

private:
    // Each thread's wait so far, by thread id.
    QHash<qint64, qint64> waits() const;

    qint64 pid_;
    Waits counted_;
    QHash<qint64, qint64> firstWaitsNs_;
    qint64 waitedNs_ = 0;
    QElapsedTimer wall_;
};

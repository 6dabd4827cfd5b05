// The screenshot watcher's two costs that a user can feel: the delay from the
// moment a finished 3840 x 2160 PNG is renamed into the watched folder until
// onImage is called (the 0.05 s debounce, the recognition and the full test
// decode), and one scan of a folder holding 5,000 files, both on the first
// scan (every file examined) and on a sweep (every file known).
//
// Then what the folder's old screenshots cost: 1,000, 10,000 and 100,000 of
// them, each beside the empty folder in the same run, with the record of seen
// files on disk: the start, the longest the main thread is held, a new
// screenshot's arrival, the memory added (once the heap is handed back, as the
// program does when work goes idle), the CPU at rest over a minute and the
// record's size.

#include "BenchmarkGoal.h"

#include "Capture/ReceivingLedger.h"
#include "Platform/MemoryRelease.h"
#include "Capture/ScreenshotInbox.h"
#include "Platform/FileIdentity.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <random>
#include <malloc.h>
#include <unistd.h>

namespace {

// The heap as the program's main() sets it up, before any thread starts.
[[maybe_unused]] const bool heapSetUp = (MemoryRelease::keepBuffersForReuse(), true);

// Flat panels, lines of text-like strokes and one noisy photo area, so the
// PNG is about as large and as slow to decode as a real screenshot.
QByteArray screenshotPng()
{
    QImage image(3840, 2160, QImage::Format_RGB32);
    image.fill(QColor(246, 246, 248));
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, 3840, 56), QColor(222, 224, 230));
    painter.fillRect(QRect(0, 56, 520, 2104), QColor(236, 238, 242));
    std::mt19937 random(7);
    for (int y = 120; y < 2100; y += 38)
        for (int x = 560; x < 2600; x += 24 + int(random() % 40))
            painter.fillRect(QRect(x, y, 12 + int(random() % 30), 18), QColor(40 + int(random() % 60), 40, 50));
    painter.end();
    for (int y = 300; y < 1300; ++y)
        for (int x = 2700; x < 3700; ++x)
            image.setPixel(x, y, qRgb(int(random() % 256), 120 + int(random() % 60), 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool spinUntil(const std::function<bool()>& done, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return done();
}

void RenameIntoFolderUntilOnImage(benchmark::State& run)
{
    static const QByteArray png = screenshotPng();
    QTemporaryDir dir;
    const QString watched = dir.path() + "/watched";
    const QString staging = dir.path() + "/staging";
    QDir().mkpath(watched);
    QDir().mkpath(staging);
    const QString name = QStringLiteral("Screenshot 2024-05-01 at 10.00.00.png");

    ScreenshotInbox inbox;
    bool delivered = false;
    inbox.onImage = [&](const QUrl&, ScreenshotInbox::Completion completion) {
        delivered = true;
        completion(nullptr);
    };
    inbox.start(QUrl::fromLocalFile(watched), false);

    for (auto _ : run) {
        // A new file each time, written completely before it enters the folder.
        const QString ready = staging + "/" + name;
        QFile file(ready);
        file.open(QIODevice::WriteOnly);
        file.write(png);
        file.close();
        const QString identity = FileIdentity::status(ready).resourceIdentifier();
        delivered = false;

        QElapsedTimer timer;
        timer.start();
        QFile::rename(ready, watched + "/" + name);
        if (!spinUntil([&] { return delivered; }, 10000)) {
            run.SkipWithError("onImage was never called");
            break;
        }
        run.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);

        // Out of the folder again, and forgotten by the next scan.
        QFile::remove(watched + "/" + name);
        spinUntil([&] { return !inbox.known().contains(identity); }, 5000);
    }
    run.counters["png_bytes"] = double(png.size());
}

const QString& folderOf5000()
{
    static QTemporaryDir dir;
    static const bool filled = [] {
        for (int i = 0; i < 5000; ++i) {
            QFile file(dir.path() + QStringLiteral("/photo-%1.png").arg(i, 4, 10, QLatin1Char('0')));
            file.open(QIODevice::WriteOnly);
            file.write("x");
        }
        return true;
    }();
    (void)filled;
    static const QString path = dir.path();
    return path;
}

// Every file is new to the inbox: listed, and tested for a screenshot attribute and name.
void FirstScanOf5000Files(benchmark::State& run)
{
    const QString folder = folderOf5000();
    ScreenshotInbox inbox;
    for (auto _ : run) {
        run.PauseTiming();
        inbox.start(QUrl::fromLocalFile(folder), false, QDateTime::fromSecsSinceEpoch(0));
        run.ResumeTiming();
        inbox.scan();
    }
    run.counters["known"] = double(inbox.known().size());
}

// The 30 s sweep over a folder whose files are all known already.
void SweepOf5000KnownFiles(benchmark::State& run)
{
    const QString folder = folderOf5000();
    ScreenshotInbox inbox;
    inbox.start(QUrl::fromLocalFile(folder), false);
    inbox.scan();
    for (auto _ : run)
        inbox.scan();
    run.counters["known"] = double(inbox.known().size());
}

double processSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double residentMB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// What one folder cost, in milliseconds and megabytes.
struct FolderCost {
    double startMs = 0;       // the call to start
    double readyMs = 0;       // until its listing is taken whole
    double longestBlockMs = 0;
    double arrivalMs = 0;     // median of a few
    double addedMB = 0;       // once the heap is handed back
    double addedWhileWorkingMB = 0;
    double inUseAddedMB = 0;  // allocated and not freed, once the heap is handed back
    double restCpuShare = 0;  // of one core
    double ledgerBytesPerFile = 0;
    bool received = true;
};

// Runs the event loop until `done`, noting the longest single turn.
bool spinNoting(const std::function<bool()>& done, int milliseconds, double& longestMs)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired()) {
        QElapsedTimer turn;
        turn.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        longestMs = std::max(longestMs, double(turn.nsecsElapsed()) / 1e6);
        // Events handled after the wait hold the thread as long: at most
        // the millisecond waited is counted with them.
        turn.restart();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
        longestMs = std::max(longestMs, double(turn.nsecsElapsed()) / 1e6);
    }
    return done();
}

FolderCost costOf(const QString& root, int old, double restSeconds)
{
    static const QByteArray png = screenshotPng();
    FolderCost cost;
    const QString watched = root + "/watched";
    const QString staging = root + "/staging";
    QDir().mkpath(watched);
    QDir().mkpath(staging);
    for (int i = 0; i < old; ++i) {
        QFile file(watched + QStringLiteral("/Screenshot 2020-01-01 at 10.00.%1.png").arg(i, 6, 10, QLatin1Char('0')));
        file.open(QIODevice::WriteOnly);
        file.write("old");
    }
    const QString ledgerPath = root + "/receiving-ledger.sqlite";
    const double residentBefore = residentMB();
    const double inUseBefore = double(mallinfo2().uordblks) / 1048576.0;
    {
        auto ledger = std::make_shared<ReceivingLedger>(ledgerPath);
        ScreenshotInbox inbox;
        inbox.setLedger(ledger);
        int delivered = 0;
        inbox.onImage = [&](const QUrl&, ScreenshotInbox::Completion completion) {
            ++delivered;
            completion(nullptr);
        };
        QElapsedTimer timer;
        timer.start();
        inbox.start(QUrl::fromLocalFile(watched), false);
        cost.startMs = double(timer.nsecsElapsed()) / 1e6;
        cost.longestBlockMs = cost.startMs;
        spinNoting([&] { return !inbox.listingAside() && inbox.known().size() >= old; }, 600000, cost.longestBlockMs);
        cost.readyMs = double(timer.nsecsElapsed()) / 1e6;

        std::vector<double> arrivals;
        for (int i = 0; i < 5; ++i) {
            const QString name = QStringLiteral("Screenshot 2026-12-15 at 10.00.%1.png").arg(i, 2, 10, QLatin1Char('0'));
            QFile file(staging + "/" + name);
            file.open(QIODevice::WriteOnly);
            file.write(png);
            file.close();
            const int before = delivered;
            QElapsedTimer arrival;
            arrival.start();
            QFile::rename(staging + "/" + name, watched + "/" + name);
            cost.received = spinNoting([&] { return delivered > before; }, 30000, cost.longestBlockMs) && cost.received;
            arrivals.push_back(double(arrival.nsecsElapsed()) / 1e6);
        }
        std::sort(arrivals.begin(), arrivals.end());
        cost.arrivalMs = arrivals[arrivals.size() / 2];
        // The decodes' buffers stay for the next capture while work goes on;
        // what stays once the program hands them back, as it does when work
        // goes idle, is what the folder costs.
        cost.addedWhileWorkingMB = residentMB() - residentBefore;
        MemoryRelease::handBack();
        cost.addedMB = residentMB() - residentBefore;
        // What the heap holds in use, against what stays resident: the rest
        // is free room the allocator cannot give back between live blocks.
        cost.inUseAddedMB = double(mallinfo2().uordblks) / 1048576.0 - inUseBefore;

        // At rest: nothing arrives; the sweeps go on.
        const double cpuBefore = processSeconds();
        QEventLoop rest;
        QTimer::singleShot(int(restSeconds * 1000), &rest, &QEventLoop::quit);
        rest.exec();
        cost.restCpuShare = (processSeconds() - cpuBefore) / restSeconds;
    }
    qint64 bytes = 0;
    for (const char* suffix : {"", "-wal", "-shm"})
        bytes += QFileInfo(ledgerPath + suffix).size();
    cost.ledgerBytesPerFile = old > 0 ? double(bytes) / old : 0;
    return cost;
}

std::string figure(double value)
{
    return std::to_string(value);
}

// Old screenshots in the watched folder, beside the empty folder in the same run.
void OldScreenshotsBesideTheEmptyFolder(benchmark::State& run)
{
    const int old = int(run.range(0));
    // Two sweeps fall in the window at rest, as in the goal's minute.
    const double restSeconds = old >= 100000 ? 2 * ScreenshotInbox::sweepInterval : 2;
    FolderCost empty;
    FolderCost full;
    for (auto _ : run) {
        QTemporaryDir anchorRoot;
        QTemporaryDir root;
        empty = costOf(anchorRoot.path(), 0, restSeconds);
        full = costOf(root.path(), old, restSeconds);
        run.SetIterationTime(full.arrivalMs / 1e3);
    }
    run.counters["start_ms"] = full.startMs;
    run.counters["anchor_start_ms"] = empty.startMs;
    run.counters["ready_ms"] = full.readyMs;
    run.counters["anchor_ready_ms"] = empty.readyMs;
    run.counters["arrival_ms"] = full.arrivalMs;
    run.counters["anchor_arrival_ms"] = empty.arrivalMs;
    run.counters["longest_block_ms"] = full.longestBlockMs;
    run.counters["added_mb"] = full.addedMB;
    run.counters["added_before_hand_back_mb"] = full.addedWhileWorkingMB;
    run.counters["anchor_added_mb"] = empty.addedMB;
    run.counters["in_use_added_mb"] = full.inUseAddedMB;
    run.counters["rest_cpu_percent"] = full.restCpuShare * 100;
    run.counters["anchor_rest_cpu_percent"] = empty.restCpuShare * 100;
    run.counters["ledger_bytes_per_file"] = full.ledgerBytesPerFile;
    std::fprintf(stderr, "%d old: start %.1f ms (empty %.1f), listing taken %.1f ms (empty %.1f), arrival %.1f ms "
                 "(empty %.1f), longest block %.1f ms, added %.1f MB (%.1f MB before the heap is handed back; %.1f MB allocated after; empty %.1f MB), at rest %.2f %% of a core over %.0f s "
                 "(empty %.2f %%), record %.1f bytes a file\n",
                 old, full.startMs, empty.startMs, full.readyMs, empty.readyMs, full.arrivalMs, empty.arrivalMs,
                 full.longestBlockMs, full.addedMB, full.addedWhileWorkingMB, full.inUseAddedMB, empty.addedMB, full.restCpuShare * 100, restSeconds, empty.restCpuShare * 100,
                 full.ledgerBytesPerFile);
    goal(run, "every_arrival_received", full.received && empty.received, "a new screenshot was not received");
    goal(run, "arrival_within_1_5x_empty", full.arrivalMs <= 1.5 * empty.arrivalMs,
         figure(full.arrivalMs) + " ms against " + figure(empty.arrivalMs) + " ms");
    // The start returns at once: what the window waits for.
    goal(run, "start_within_1_5x_empty", full.startMs <= std::max(1.5 * empty.startMs, 5.0),
         figure(full.startMs) + " ms against " + figure(empty.startMs) + " ms");
    goal(run, "main_thread_block_under_50ms", full.longestBlockMs < 50, figure(full.longestBlockMs) + " ms");
    if (old >= 100000) {
        goal(run, "memory_added_under_30mb", full.addedMB < 30, figure(full.addedMB) + " MB");
        goal(run, "rest_under_1_percent", full.restCpuShare < 0.01, figure(full.restCpuShare * 100) + " %");
    }
    goal(run, "record_under_100_bytes_a_file", full.ledgerBytesPerFile < 100, figure(full.ledgerBytesPerFile) + " bytes");
}

}  // namespace

BENCHMARK(OldScreenshotsBesideTheEmptyFolder)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(RenameIntoFolderUntilOnImage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(FirstScanOf5000Files)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(SweepOf5000KnownFiles)->Unit(benchmark::kMillisecond)->Iterations(20);

// The receiving ledger locked by another process for 15 s (a backup tool, a
// second copy of a database browser) while a burst of 200 small screenshots
// comes into the real program's folder, watched from outside on a virtual X
// server of its own: the time until every one has its private copy, which
// must come while the lock is still held and within 1.5 times (plus 0.5 s)
// the same burst's time without the lock, in the same run; and the longest
// the program's main thread kept a window manager's ping waiting meanwhile
// (at most 50 ms). Once the lock goes, every screenshot must be held as
// delivered in the ledger on disk.

#include "BenchmarkGoal.h"
#include "FolderWatches.h"
#include "ProgramRun.h"
#include "XWindows.h"

#include "Capture/ReceivingLedger.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <csignal>
#include <optional>
#include <random>

namespace {

constexpr int burstSize = 200;
constexpr int lockMilliseconds = 15000;

// What one burst measured.
struct Burst {
    double copiedMs = -1;   // until every private copy; none: not within the lock
    double longestBlockMs = 0;
    bool heldOnDisk = false;
};

int privateCopies(const QString& data) {
    return int(QDir(data + QStringLiteral("/originals")).entryList({QStringLiteral("*.image")}, QDir::Files).size());
}

// Small screenshots of noise, never two alike, written whole in `staging`.
QStringList stageBurst(const QString& staging, unsigned seed) {
    QDir().mkpath(staging);
    std::mt19937 random(seed);
    QStringList paths;
    for (int number = 0; number < burstSize; ++number) {
        QImage image(64, 48, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                line[x] = 0xff000000u | (random() & 0xffffffu);
            }
        }
        paths.append(staging + QStringLiteral("/Screenshot 2026-12-15 at 10.%1.%2.png")
                                   .arg(number / 60, 2, 10, QChar(u'0'))
                                   .arg(number % 60, 2, 10, QChar(u'0')));
        image.save(paths.last(), "PNG");
    }
    return paths;
}

// The program in a home of its own, started and settled, a burst moved into
// its folder with the ledger locked by another process when `locked`.
std::optional<Burst> burst(benchmark::State& run, bool locked) {
    QTemporaryDir home;
    QProcess server;
    const std::optional<QString> display = startDisplay(run, server);
    if (!display) {
        return std::nullopt;
    }
    const QString data = home.filePath(QStringLiteral("data"));
    const QString incoming = data + QStringLiteral("/incoming");
    const QString ledger = data + QStringLiteral("/receiving-ledger.sqlite");
    const QStringList staged = stageBurst(home.filePath(QStringLiteral("staging")), locked ? 2 : 1);
    XWindows windows(*display);
    QProcess application;
    application.setProcessChannelMode(QProcess::MergedChannels);
    application.setStandardOutputFile(home.filePath(QStringLiteral("application.log")));
    startTied(application, QStringLiteral(TARNWICK_PROGRAM), {}, isolatedProgramEnvironment(home.path(), *display));
    const qint64 pid = application.processId();
    const std::optional<xcb_window_t> window =
        application.waitForStarted(10000) ? windows.waitForMapped("_NET_WM_WINDOW_TYPE_NORMAL", 120000) : std::nullopt;
    if (!window || !waitFor([&] { return folderWatches(pid, incoming) > 0 && QFileInfo::exists(ledger); }, 60000)) {
        run.SkipWithError("the program did not start receiving");
        return std::nullopt;
    }
    // Start-up is over once a few pings in a row come back at once.
    for (int quick = 0; quick < 3;) {
        const std::optional<double> answer = windows.ping(*window, 120000);
        if (!answer) {
            run.SkipWithError("the program did not settle");
            return std::nullopt;
        }
        quick = *answer < 10 ? quick + 1 : 0;
    }
    QProcess locker;
    if (locked) {
        startTied(locker, QStringLiteral(LEDGER_LOCK_PROGRAM), {ledger}, QProcessEnvironment::systemEnvironment());
        if (!locker.waitForStarted(10000) || !locker.waitForReadyRead(10000) || !locker.readLine().startsWith("held")) {
            run.SkipWithError("the ledger could not be locked");
            return std::nullopt;
        }
    }
    QElapsedTimer lockHeld;
    lockHeld.start();
    QElapsedTimer timer;
    timer.start();
    for (const QString& path : staged) {
        QFile::rename(path, incoming + u'/' + QFileInfo(path).fileName());
    }
    Burst result;
    // Pinged without pause until every copy is made, or the lock would go.
    while (lockHeld.elapsed() < lockMilliseconds - 200) {
        const std::optional<double> answer = windows.ping(*window, 60000);
        if (!answer) {
            run.SkipWithError("the program stopped answering");
            return std::nullopt;
        }
        result.longestBlockMs = std::max(result.longestBlockMs, *answer);
        if (privateCopies(data) >= burstSize) {
            result.copiedMs = double(timer.nsecsElapsed()) / 1e6;
            break;
        }
    }
    if (locked) {
        // Held the whole 15 s, as the other program would.
        while (lockHeld.elapsed() < lockMilliseconds) {
            if (const std::optional<double> answer = windows.ping(*window, 60000)) {
                result.longestBlockMs = std::max(result.longestBlockMs, *answer);
            }
        }
        locker.closeWriteChannel();
        locker.waitForFinished(30000);
    }
    QStringList names;
    for (const QString& path : staged) {
        names.append(QFileInfo(path).fileName());
    }
    // What the run owed is written once the lock goes.
    result.heldOnDisk = waitFor(
        [&] {
            const auto held = ReceivingLedger(ledger).files(QDir::cleanPath(incoming));
            int dealt = 0;
            for (const auto& file : held) {
                dealt += file.dealtWith ? 1 : 0;
            }
            return dealt >= burstSize;
        },
        30000);
    ::kill(pid_t(pid), SIGTERM);
    application.waitForFinished(30000);
    server.terminate();
    server.waitForFinished(10000);
    return result;
}

void BurstWhileAnotherProcessLocksTheLedger(benchmark::State& run) {
    for (auto _ : run) {
        run.counters["load"] = loadAverage();
        const std::optional<Burst> free = burst(run, false);
        if (!free) {
            return;
        }
        const std::optional<Burst> locked = burst(run, true);
        if (!locked) {
            return;
        }
        run.SetIterationTime(std::max(locked->copiedMs, 0.0) / 1e3);
        run.counters["copied_locked_ms"] = locked->copiedMs;
        run.counters["anchor_copied_unlocked_ms"] = free->copiedMs;
        run.counters["longest_block_locked_ms"] = locked->longestBlockMs;
        run.counters["anchor_longest_block_unlocked_ms"] = free->longestBlockMs;
        goal(run, "every_copy_while_locked", locked->copiedMs >= 0 && free->copiedMs >= 0,
             "not every screenshot had its private copy while the ledger was locked");
        goal(run, "copies_within_1_5x_unlocked", locked->copiedMs >= 0 && locked->copiedMs <= 1.5 * free->copiedMs + 500,
             std::to_string(locked->copiedMs) + " ms locked against " + std::to_string(free->copiedMs) + " ms");
        goal(run, "block_within_50ms_while_locked", locked->longestBlockMs <= 50,
             std::to_string(locked->longestBlockMs) + " ms the longest block of the main thread");
        goal(run, "ledger_written_once_unlocked", locked->heldOnDisk && free->heldOnDisk,
             "the ledger on disk did not hold every screenshot as delivered");
    }
}

}  // namespace

BENCHMARK(BurstWhileAnotherProcessLocksTheLedger)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

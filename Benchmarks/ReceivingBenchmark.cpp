// How soon a screenshot made while the program starts is received, at any
// moment of its start-up, beside one made once it runs.
//
// What the record of seen files costs as a folder grows: a burst of 1, 100,
// 1,000 and 10,000 captures delivered through the watcher with the record on
// disk, beside the same burst with the record in memory only (the anchor, in
// the same run; bursts under 1,000 seven times each, the middle kept); then
// the next start's watch of the same folder, which reads the record back,
// beside the same listing with nothing to read. The record is written a row
// at a time, so its cost per capture must not grow with the folder, and what
// it keeps per capture must stay small.

#include "BenchmarkGoal.h"
#include "FolderWatches.h"
#include "ProgramRun.h"

#include "Capture/ReceivingLedger.h"
#include "Capture/ScreenshotInbox.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

namespace {

double processSeconds() {
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

bool spinUntil(const std::function<bool()>& done, int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return done();
}

QByteArray smallPng() {
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 160));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Writes `count` captures aside and moves them into `folder` at once.
void burstInto(const QString& folder, const QString& aside, int count) {
    static const QByteArray png = smallPng();
    QDir().mkpath(aside);
    for (int index = 0; index < count; ++index) {
        QFile file(aside + QStringLiteral("/capture-%1.png").arg(index, 5, 10, QLatin1Char('0')));
        file.open(QIODevice::WriteOnly);
        file.write(png);
    }
    for (const QString& name : QDir(aside).entryList(QDir::Files)) {
        QFile::rename(aside + u'/' + name, folder + u'/' + name);
    }
}

struct Burst {
    double cpuPerCapture = 0;  // seconds
    bool whole = false;
};

// Each capture handed on is counted and marked delivered at once.
void countDeliveries(ScreenshotInbox& inbox, const std::shared_ptr<ReceivingLedger>& ledger, int& delivered) {
    inbox.setLedger(ledger);
    inbox.onImage = [&delivered](const QUrl&, ScreenshotInbox::Completion completion) {
        ++delivered;
        completion(nullptr);
    };
}

// Every capture of the burst handed on.
Burst deliver(const QString& folder, const std::shared_ptr<ReceivingLedger>& ledger, int count) {
    ScreenshotInbox inbox;
    int delivered = 0;
    countDeliveries(inbox, ledger, delivered);
    QDir().mkpath(folder);
    inbox.start(QUrl::fromLocalFile(folder), true, QDateTime::fromSecsSinceEpoch(0));
    const double before = processSeconds();
    burstInto(folder, folder + QStringLiteral("-aside"), count);
    const bool whole = spinUntil([&] { return delivered == count; }, 600000);
    return {(processSeconds() - before) / count, whole};
}

// The middle processor time of several bursts; whole only if every one was.
Burst middleOf(std::vector<Burst> bursts) {
    const bool whole = std::all_of(bursts.begin(), bursts.end(), [](const Burst& burst) { return burst.whole; });
    std::sort(bursts.begin(), bursts.end(),
              [](const Burst& a, const Burst& b) { return a.cpuPerCapture < b.cpuPerCapture; });
    return {bursts[bursts.size() / 2].cpuPerCapture, whole};
}

// The next start's watch: from its start until every file is known again.
double nextStart(const QString& folder, const std::shared_ptr<ReceivingLedger>& ledger, int count) {
    ScreenshotInbox inbox;
    int delivered = 0;
    countDeliveries(inbox, ledger, delivered);
    const double before = processSeconds();
    inbox.start(QUrl::fromLocalFile(folder), true);
    spinUntil([&] { return inbox.known().size() >= count && inbox.inFlight().isEmpty(); }, 600000);
    const double spent = processSeconds() - before;
    return delivered == 0 ? spent : -1;
}

void BurstBesideTheRecordInMemory(benchmark::State& run) {
    const int count = int(run.range(0));
    Burst onDisk;
    Burst inMemory;
    double restartOnDisk = 0;
    double restartInMemory = 0;
    double bytesPerCapture = 0;
    // A burst of 100 takes tens of milliseconds, and two of them differ by
    // about what the record adds: smaller bursts are delivered several times,
    // each with a record of its own, and the middle figures kept.
    const int rounds = count < 1000 ? 7 : 1;
    for (auto _ : run) {
        QTemporaryDir root;
        std::vector<Burst> onDiskRounds;
        std::vector<Burst> inMemoryRounds;
        QString path;
        QString anchorFolder;
        QString watchedFolder;
        for (int round = 0; round < rounds; ++round) {
            const QString suffix = QString::number(round);
            path = root.path() + QStringLiteral("/receiving-ledger-") + suffix + QStringLiteral(".sqlite");
            anchorFolder = root.path() + QStringLiteral("/anchor-") + suffix;
            watchedFolder = root.path() + QStringLiteral("/watched-") + suffix;
            inMemoryRounds.push_back(deliver(anchorFolder, std::make_shared<ReceivingLedger>(QString()), count));
            onDiskRounds.push_back(deliver(watchedFolder, std::make_shared<ReceivingLedger>(path), count));
        }
        inMemory = middleOf(inMemoryRounds);
        onDisk = middleOf(onDiskRounds);
        restartInMemory = nextStart(anchorFolder, std::make_shared<ReceivingLedger>(QString()), count);
        restartOnDisk = nextStart(watchedFolder, std::make_shared<ReceivingLedger>(path), count);
        qint64 bytes = 0;
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            bytes += QFileInfo(path + suffix).size();
        }
        bytesPerCapture = double(bytes) / count;
        run.SetIterationTime(onDisk.cpuPerCapture * count);
    }
    run.counters["cpu_ms_per_capture"] = onDisk.cpuPerCapture * 1e3;
    run.counters["anchor_memory_cpu_ms_per_capture"] = inMemory.cpuPerCapture * 1e3;
    run.counters["next_start_ms"] = restartOnDisk * 1e3;
    run.counters["anchor_next_start_ms"] = restartInMemory * 1e3;
    run.counters["record_bytes_per_capture"] = bytesPerCapture;
    goal(run, "every_capture_delivered", onDisk.whole && inMemory.whole, "a burst was not delivered whole");
    goal(run, "nothing_delivered_again", restartOnDisk >= 0, "the next start delivered a capture again");
    // From 100 on, where fixed costs no longer hide it: what the record adds to
    // a capture stays small beside the ~20 ms a full-HD capture's road takes,
    // and does not grow with the folder; the next start reads it quickly.
    static double addedAt100 = 0;
    const double added = (onDisk.cpuPerCapture - inMemory.cpuPerCapture) * 1e3;
    run.counters["record_added_ms_per_capture"] = added;
    if (count >= 100) {
        goal(run, "record_adds_under_0_5ms_per_capture", added <= 0.5,
             std::to_string(added) + " ms added to a capture by the record");
        if (count == 100) {
            addedAt100 = std::max(added, 0.02);
        } else if (addedAt100 > 0) {
            goal(run, "record_cost_flat_from_100", added <= 3 * addedAt100,
                 std::to_string(added) + " ms per capture against " + std::to_string(addedAt100) + " at 100");
        }
        const double perFile = restartOnDisk / count * 1e6;
        goal(run, "next_start_within_50us_per_file", perFile <= 50, std::to_string(perFile) + " us per file");
    }
    // No database is small for one row; with many, a row is what a capture costs.
    if (count >= 1000) {
        goal(run, "record_under_256_bytes_per_capture", bytesPerCapture <= 256,
             std::to_string(bytesPerCapture) + " bytes per capture");
    }
}

struct Arrival {
    double afterLaunchMs = 0;
    double receivedAfterMs = -1;  // none: never received
};

// Launches the program on an isolated data folder and moves a screenshot into
// its incoming folder `offset` after the launch: how long from the move until
// its private copy is whole. Also when the folder was first watched.
Arrival arriveDuringStartUp(std::chrono::milliseconds offset, double* watchedAfterMs) {
    static const QByteArray png = fullHdScreenshotPng(3);
    QTemporaryDir home;
    const QString data = home.path() + QStringLiteral("/data");
    const QString incoming = data + QStringLiteral("/incoming");
    QDir().mkpath(incoming);
    const QString staged = home.path() + QStringLiteral("/Screenshot from 2026-12-15 10-00-00.png");
    QProcessEnvironment environment = isolatedProgramEnvironment(home.path(), QString());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.remove(QStringLiteral("DISPLAY"));
    QProcess program;
    const auto launched = std::chrono::steady_clock::now();
    const auto since = [&launched] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - launched).count();
    };
    startTied(program, QStringLiteral(TARNWICK_PROGRAM), {}, environment);
    bool watched = false;
    const auto noteWatch = [&] {
        if (!watched && program.processId() > 0 && folderWatches(program.processId(), incoming) > 0) {
            watched = true;
            if (watchedAfterMs) {
                *watchedAfterMs = since();
            }
        }
    };
    while (std::chrono::steady_clock::now() < launched + offset) {
        noteWatch();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Made as a screenshot tool makes it: written whole, then moved in.
    {
        QFile file(staged);
        file.open(QIODevice::WriteOnly);
        file.write(png);
    }
    const auto moved = std::chrono::steady_clock::now();
    QFile::rename(staged, incoming + QStringLiteral("/Screenshot from 2026-12-15 10-00-00.png"));
    const auto copied = [&] {
        return !QDir(data + QStringLiteral("/originals")).entryList({QStringLiteral("*.image")}, QDir::Files).isEmpty();
    };
    Arrival arrival {std::chrono::duration<double, std::milli>(moved - launched).count(), -1};
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        noteWatch();
        if (copied()) {
            arrival.receivedAfterMs =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - moved).count();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    program.waitForFinished(20000);
    return arrival;
}

void ScreenshotDuringStartUpBesideOneAfter(benchmark::State& run) {
    // When the first watch begins, from a launch left alone.
    double watchedAfter = 0;
    const Arrival settled = arriveDuringStartUp(std::chrono::milliseconds(3000), &watchedAfter);
    std::vector<Arrival> during;
    for (auto _ : run) {
        // From the launch to well past the first watch, evenly: the steps
        // after it (restoring, recordings, the clock) are start-up too.
        constexpr int moments = 16;
        const double span = std::max(watchedAfter * 3, 300.0);
        for (int index = 0; index < moments; ++index) {
            const auto offset = std::chrono::milliseconds(int(span * index / (moments - 1)));
            during.push_back(arriveDuringStartUp(offset, nullptr));
        }
        double slowest = 0;
        for (const Arrival& arrival : during) {
            slowest = std::max(slowest, arrival.receivedAfterMs < 0 ? 30000.0 : arrival.receivedAfterMs);
        }
        run.SetIterationTime(slowest / 1e3);
    }
    double slowest = 0;
    bool every = true;
    std::string figures;
    for (const Arrival& arrival : during) {
        every = every && arrival.receivedAfterMs >= 0;
        slowest = std::max(slowest, arrival.receivedAfterMs);
        figures += std::to_string(int(arrival.afterLaunchMs)) + "ms:" + std::to_string(int(arrival.receivedAfterMs)) + " ";
    }
    std::fprintf(stderr, "moved after launch : received after (ms): %s\n", figures.c_str());
    run.counters["first_watch_after_launch_ms"] = watchedAfter;
    run.counters["slowest_during_start_up_ms"] = slowest;
    run.counters["anchor_after_start_up_ms"] = settled.receivedAfterMs;
    goal(run, "every_start_up_screenshot_received", every && settled.receivedAfterMs >= 0,
         "a screenshot made during start-up was not received within 30 s");
    goal(run, "received_within_1s_at_any_moment", every && slowest <= 1000,
         std::to_string(slowest) + " ms at the slowest moment");
}

}  // namespace

BENCHMARK(ScreenshotDuringStartUpBesideOneAfter)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BurstBesideTheRecordInMemory)
    ->Arg(1)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

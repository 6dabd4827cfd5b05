// Resident memory through a burst of captures and after every card of it has
// run out. The application runs as it does for a user (the real cards on the
// platform the benchmark runs on, an isolated data folder), except that the
// countdown clock of its images is moved by hand, so that 500 cards, shown 14
// at a time, run out in seconds instead of hours. 500 screenshots of
// 1920 x 1080 are renamed into the watched folder one right after the other;
// once each has its card and transfer copy, the clock is moved on until every
// card has run out. Counters: resident memory before the burst, at its peak,
// once every image is open, and 5 s after the last card went; the growth
// after the burst must stay under 100 MB.

#include "App/AppController.h"
#include "Capture/ScreenshotInbox.h"
#include "Cards/OverlayCoordinator.h"
#include "Document/ImageDocument.h"
#include "Platform/MemoryRelease.h"
#include "Ports/DialogPort.h"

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

#include "ControllerRun.h"
#include "ProgramRun.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <random>

namespace {

constexpr int burst = 500;

bool spinUntil(const std::function<bool()>& done, int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

void spinFor(int milliseconds) {
    spinUntil([] { return false; }, milliseconds);
}

qint64 statusKilobytes(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(QByteArray(field) + ':')) {
            return line.mid(qsizetype(qstrlen(field)) + 1).trimmed().split(' ').front().toLongLong();
        }
    }
    return 0;
}

double residentMB() {
    return double(statusKilobytes("VmRSS")) / 1024.0;
}

void BurstOf500UntilEveryCardRanOut(benchmark::State& run) {
    // As the program's main() sets it before any image.
    MemoryRelease::mapLargeBlocksApart();
    QTemporaryDir home;
    isolate(home.path());
    // Ten different screenshots, each delivered fifty times under its own name.
    std::vector<QByteArray> pictures;
    for (int seed = 1; seed <= 10; ++seed) {
        pictures.push_back(fullHdScreenshotPng(seed));
    }
    const QString staging = home.path() + QStringLiteral("/staging");
    QDir().mkpath(staging);
    for (int i = 0; i < burst; ++i) {
        QFile file(staging + QStringLiteral("/Screenshot 2024-05-01 at 10.%1.png").arg(i, 4, 10, QChar(u'0')));
        file.open(QIODevice::WriteOnly);
        file.write(pictures[std::size_t(i) % pictures.size()]);
    }

    auto now = std::make_shared<std::atomic<double>>(1000.0);
    SilentDialogs dialogs;
    AppController::Ports ports;
    ports.dialogs = &dialogs;
    ports.makeCards = [](AppController& app) { return std::make_unique<OverlayCoordinator>(app); };
    AppController controller(std::move(ports));
    controller.documentClock = [now] { return now->load(); };
    if (!controller.applicationDidFinishLaunching({QStringLiteral("Tarnwick")}) ||
        !spinUntil([&] { return controller.inbox().directory().has_value(); }, 10000)) {
        run.SkipWithError("the application did not start watching");
        return;
    }
    const QString watched = controller.inbox().directory()->toLocalFile();
    spinFor(2000);
    const double start = residentMB();

    for (auto _ : run) {
        QElapsedTimer timer;
        timer.start();
        double peak = start;
        for (const QString& name : QDir(staging).entryList(QDir::Files, QDir::Name)) {
            QFile::rename(staging + u'/' + name, watched + u'/' + name);
        }
        const bool arrived = spinUntil(
            [&] {
                peak = std::max(peak, residentMB());
                return controller.documents.size() == std::size_t(burst) &&
                       std::all_of(controller.documents.begin(), controller.documents.end(),
                                   [](const auto& document) { return document->ready(); });
            },
            600000);
        if (!arrived) {
            run.SkipWithError("not every capture got its card and transfer copy");
            return;
        }
        const double imported = double(timer.nsecsElapsed()) / 1e9;
        const double open = residentMB();
        // Cards show 14 at a time; each lot runs out on the next tick after the clock moved on.
        const bool expired = spinUntil(
            [&] {
                *now = now->load() + 301;
                spinFor(1100);
                peak = std::max(peak, residentMB());
                return controller.documents.empty();
            },
            600000);
        if (!expired) {
            run.SkipWithError("the cards did not run out");
            return;
        }
        spinFor(5000);
        const double after = residentMB();
        run.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        run.counters["start_MB"] = start;
        run.counters["peak_MB"] = std::max(peak, double(statusKilobytes("VmHWM")) / 1024.0);
        run.counters["all_open_MB"] = open;
        run.counters["after_expiry_MB"] = after;
        run.counters["growth_MB"] = after - start;
        run.counters["within_100MB"] = after - start <= 100 ? 1 : 0;
        run.counters["import_s"] = imported;
    }
}

}  // namespace

BENCHMARK(BurstOf500UntilEveryCardRanOut)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

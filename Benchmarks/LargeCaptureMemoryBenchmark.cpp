// Resident memory while many large captures arrive at once, beside what
// ImageMagick needs for one of them. The application runs in this process as
// it does for a user (the real cards, an isolated data folder); the captures
// are renamed into the watched folder together, and the peak counts until
// every one has its card and transfer copy.
//
// 12 screenshots of 8000 x 8000 (64 megapixels): the peak should stay within
// 1.5 times the peak of ImageMagick's `convert` of one of them (measured with
// /usr/bin/time -v in the same run). With argument 0 the files are plain RGB,
// which an untouched image hands on as its copy; with 1 they carry an alpha
// channel, so every copy is decoded, drawn and encoded.
//
// 500 screenshots of 3840 x 2160: the peak should stay under 400 MB.
//
// A goal that is not met is said on standard error and in the counters
// (`within_*` 0).

#include "App/AppController.h"
#include "Capture/ScreenshotInbox.h"
#include "Cards/OverlayCoordinator.h"
#include "Document/ImageDocument.h"
#include "Platform/MemoryRelease.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include "ControllerRun.h"
#include "ProgramRun.h"
#include "ScreenshotLike.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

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

// From here on the kernel's high-water mark (VmHWM) counts from the memory resident now.
void resetPeakMemory() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
}

double peakMB() {
    return double(statusKilobytes("VmHWM")) / 1024.0;
}

std::unique_ptr<AppController> watchingController(DialogPort& dialogs) {
    AppController::Ports ports;
    ports.dialogs = &dialogs;
    ports.makeCards = [](AppController& app) { return std::make_unique<OverlayCoordinator>(app); };
    auto controller = std::make_unique<AppController>(std::move(ports));
    if (!controller->applicationDidFinishLaunching({QStringLiteral("Tarnwick")})) {
        return nullptr;
    }
    QDeadlineTimer deadline(10000);
    while (!controller->inbox().directory() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return controller->inbox().directory() ? std::move(controller) : nullptr;
}

// Renames every file of `staging` into the watched folder and waits until
// `count` images are open, each with its transfer copy, noting the resident
// memory meanwhile.
bool deliverAndWait(AppController& controller, const QString& staging, std::size_t count, double& peak) {
    const QString watched = controller.inbox().directory()->toLocalFile();
    for (const QString& name : QDir(staging).entryList(QDir::Files, QDir::Name)) {
        QFile::rename(staging + u'/' + name, watched + u'/' + name);
    }
    return waitUntil(
        [&] {
            peak = std::max(peak, residentMB());
            return controller.documents.size() == count &&
                   std::all_of(controller.documents.begin(), controller.documents.end(),
                               [](const auto& document) { return document->ready(); });
        },
        1200000);
}

// ImageMagick's peak resident memory converting the file to PNG, in MB;
// nothing when ImageMagick or GNU time is missing.
std::optional<double> imageMagickPeakMB(const QString& file, const QString& output) {
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (convert.isEmpty() || !QFile::exists(QStringLiteral("/usr/bin/time"))) {
        return std::nullopt;
    }
    QProcess time;
    time.start(QStringLiteral("/usr/bin/time"), {QStringLiteral("-v"), convert, file, output});
    if (!time.waitForFinished(1200000) || time.exitCode() != 0) {
        return std::nullopt;
    }
    const auto match = QRegularExpression(QStringLiteral("Maximum resident set size \\(kbytes\\): (\\d+)"))
                           .match(QString::fromLocal8Bit(time.readAllStandardError()));
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return match.captured(1).toDouble() / 1024.0;
}

void TwelveCapturesOf64Megapixels(benchmark::State& run) {
    const bool withAlpha = run.range(0) == 1;
    MemoryRelease::mapLargeBlocksApart();
    QTemporaryDir home;
    isolate(home.path());
    constexpr int count = 12;
    const QString staging = home.path() + QStringLiteral("/staging");
    QDir().mkpath(staging);
    const QString anchor = home.path() + QStringLiteral("/anchor.png");
    {
        QImage picture = screenshotLike(8000, 8000, 7);
        picture = picture.convertToFormat(withAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        picture.save(anchor, "PNG");
    }
    for (int i = 0; i < count; ++i) {
        QFile::copy(anchor, staging + QStringLiteral("/Screenshot 2024-05-01 at 12.%1.png").arg(i, 4, 10, QChar(u'0')));
    }

    SilentDialogs dialogs;
    const std::unique_ptr<AppController> started = watchingController(dialogs);
    if (!started) {
        run.SkipWithError("the application did not start watching");
        return;
    }
    AppController& controller = *started;
    waitUntil([] { return false; }, 1000);

    for (auto _ : run) {
        run.counters["load"] = readFile(QStringLiteral("/proc/loadavg")).split(' ').front().toDouble();
        const std::optional<double> magick = imageMagickPeakMB(anchor, home.path() + QStringLiteral("/converted.png"));
        const double start = residentMB();
        resetPeakMemory();
        QElapsedTimer timer;
        timer.start();
        double peak = start;
        if (!deliverAndWait(controller, staging, std::size_t(count), peak)) {
            run.SkipWithError("not every capture got its card and transfer copy");
            return;
        }
        run.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        peak = std::max(peak, peakMB());
        run.counters["start_MB"] = start;
        run.counters["peak_MB"] = peak;
        run.counters["seconds"] = double(timer.nsecsElapsed()) / 1e9;
        if (!magick) {
            std::fprintf(stderr, "ImageMagick's convert or GNU time is missing: no anchor for 12 captures of 64 MP.\n");
            continue;
        }
        run.counters["imagemagick_peak_MB"] = *magick;
        run.counters["peak_to_imagemagick"] = peak / *magick;
        const bool met = peak <= 1.5 * *magick;
        run.counters["within_1.5"] = met ? 1 : 0;
        if (!met) {
            std::fprintf(stderr, "Goal not met: 12 captures of 64 MP peaked at %.0f MB, past 1.5 x ImageMagick's %.0f MB.\n",
                         peak, *magick);
        }
    }
}

void BurstOf500CapturesOf4K(benchmark::State& run) {
    MemoryRelease::mapLargeBlocksApart();
    QTemporaryDir home;
    isolate(home.path());
    constexpr int burst = 500;
    const QString staging = home.path() + QStringLiteral("/staging");
    QDir().mkpath(staging);
    // Ten different screenshots, each delivered fifty times under its own name.
    QStringList pictures;
    for (int seed = 1; seed <= 10; ++seed) {
        pictures << home.path() + QStringLiteral("/picture-%1.png").arg(seed);
        screenshotLike(3840, 2160, unsigned(seed)).convertToFormat(QImage::Format_RGB32).save(pictures.back(), "PNG");
    }
    for (int i = 0; i < burst; ++i) {
        QFile::copy(pictures[i % pictures.size()],
                    staging + QStringLiteral("/Screenshot 2024-05-01 at 13.%1.png").arg(i, 4, 10, QChar(u'0')));
    }

    SilentDialogs dialogs;
    const std::unique_ptr<AppController> started = watchingController(dialogs);
    if (!started) {
        run.SkipWithError("the application did not start watching");
        return;
    }
    AppController& controller = *started;
    waitUntil([] { return false; }, 1000);

    for (auto _ : run) {
        run.counters["load"] = readFile(QStringLiteral("/proc/loadavg")).split(' ').front().toDouble();
        run.counters["cores"] = QThread::idealThreadCount();
        const double start = residentMB();
        resetPeakMemory();
        QElapsedTimer timer;
        timer.start();
        double peak = start;
        if (!deliverAndWait(controller, staging, std::size_t(burst), peak)) {
            run.SkipWithError("not every capture got its card and transfer copy");
            return;
        }
        run.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        peak = std::max(peak, peakMB());
        run.counters["start_MB"] = start;
        run.counters["peak_MB"] = peak;
        run.counters["seconds"] = double(timer.nsecsElapsed()) / 1e9;
        const bool met = peak < 400;
        run.counters["within_400MB"] = met ? 1 : 0;
        if (!met) {
            std::fprintf(stderr, "Goal not met: a burst of 500 captures of 4K peaked at %.0f MB, past 400 MB.\n", peak);
        }
    }
}

}  // namespace

BENCHMARK(TwelveCapturesOf64Megapixels)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BurstOf500CapturesOf4K)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

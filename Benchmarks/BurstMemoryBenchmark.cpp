// Resident memory through a burst of captures and after every card of it has
// run out. The application runs as it does for a user (the real cards on the
// platform the benchmark runs on, an isolated data folder), except that the
// countdown clock of its images is moved by hand, so that 500 cards, shown 14
// at a time, run out in seconds instead of hours. 500 screenshots of
// 1920 x 1080 are renamed into the watched folder one right after the other;
// once each has its card and transfer copy, the clock is moved on until every
// card has run out. Counters: resident memory before the burst, at its peak
// (under 400 MB), once every image is open, and 5 s after the last card went;
// the growth after the burst must stay under 100 MB; the seconds until every
// card and copy stands (under 15); the CPU each capture cost, of the whole
// process and of the main thread, which stays comparable on a busy machine,
// beside the CPU of a plain decode of each file with a card's thumbnail in
// the same run (at most twice that). Each burst's peak counts from its own start.
//
// Beside it, a burst of 60 different screenshots of 1920 x 1080: the seconds
// until every one has its transfer copy, and, in the same run, ImageMagick
// converting the same 60 files on every core (`xargs -P$(nproc) convert`);
// the burst should take at most 1.5 times as long. Where the copies are the
// files themselves (plain RGB), a capture's CPU is at most twice that of a
// plain decode of it with a card's thumbnail, measured in the same run.
//
// Large captures: 12 screenshots of 8000 x 8000 (64 megapixels) at once peak
// within 1.5 times the peak of ImageMagick's `convert` of one of them
// (/usr/bin/time -v, same run), plain RGB and with alpha, and those with
// alpha take at most 1.5 times as long as the opaque ones of the same run;
// 500 screenshots of 3840 x 2160 at once peak under 400 MB.

#include "App/AppController.h"
#include "Capture/ScreenshotInbox.h"
#include "Cards/OverlayCoordinator.h"
#include "Document/ImageDocument.h"
#include "Image/ImageAsset.h"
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
#include <QProcess>
#include <QImageReader>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include "Anchors.h"
#include "BenchmarkGoal.h"
#include "ControllerRun.h"
#include "ProgramRun.h"
#include "ScreenshotLike.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <memory>
#include <random>

#include <time.h>
#include <zlib.h>

namespace {

constexpr int burst = 500;

// The heap as the program's main() sets it up, before any thread starts.
[[maybe_unused]] const bool heapSetUp = (MemoryRelease::keepBuffersForReuse(), true);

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

// CPU seconds so far, of the whole process and of the calling thread alone.
double processCpuSeconds() {
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double threadCpuSeconds() {
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// From here on the kernel's high-water mark (VmHWM) counts this burst alone.
void resetPeakMemory() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
}

double residentMB() {
    return double(statusKilobytes("VmRSS")) / 1024.0;
}

// The anchor of a capture's CPU: each file of `folder` decoded plainly with a
// card's thumbnail, on every core; the process's CPU milliseconds per file.
double plainDecodeCpuMs(const QString& folder) {
    const QStringList names = QDir(folder).entryList(QDir::Files);
    QThreadPool pool;
    pool.setMaxThreadCount(QThread::idealThreadCount());
    std::atomic<qint64> widths {0};
    const double before = processCpuSeconds();
    for (const QString& name : names) {
        pool.start([&widths, path = folder + u'/' + name] {
            QImageReader reader(path);
            const QImage thumbnail = reader.read().scaled(300, 300, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            widths += thumbnail.width();
        });
    }
    pool.waitForDone();
    benchmark::DoNotOptimize(widths.load());
    const double perFile = (processCpuSeconds() - before) * 1000 / double(std::max<qsizetype>(1, names.size()));
    // What the decodes kept for reuse goes, so that the burst's memory is its own.
    MemoryRelease::handBack();
    return perFile;
}

// The PNG with an ancillary chunk of another program's after its header,
// as some screenshot tools write: decoders skip it, but the engine does not
// hand such a file on as its own copy.
QByteArray withPrivateChunk(const QByteArray& png) {
    // Signature (8 bytes), then IHDR: length, type, 13 bytes of fields, CRC.
    constexpr qsizetype headerEnd = 33;
    const QByteArray body = QByteArrayLiteral("prVt") + QByteArrayLiteral("shot");
    const quint32 crc = quint32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size())));
    QByteArray chunk;
    const auto appendU32 = [&chunk](quint32 value) {
        chunk.append(char(value >> 24)).append(char(value >> 16)).append(char(value >> 8)).append(char(value));
    };
    appendU32(quint32(body.size() - 4));
    chunk += body;
    appendU32(crc);
    return png.left(headerEnd) + chunk + png.mid(headerEnd);
}

// A controller with the real cards, launched and watching its folder; nothing when it did not start.
std::unique_ptr<AppController> watchingController(DialogPort& dialogs, ContinuousClockFunction clock = {}) {
    AppController::Ports ports;
    ports.dialogs = &dialogs;
    ports.makeCards = [](AppController& app) { return std::make_unique<OverlayCoordinator>(app); };
    auto controller = std::make_unique<AppController>(std::move(ports));
    if (clock) {
        controller->documentClock = std::move(clock);
    }
    if (!controller->applicationDidFinishLaunching({QStringLiteral("Tarnwick")}) ||
        !spinUntil([&] { return controller->inbox().directory().has_value(); }, 10000)) {
        return nullptr;
    }
    return controller;
}

// A watching controller given `settleMs` to finish its start-up work, so
// that the measure is the burst's own; null, and the run skipped, when it
// did not start watching.
std::unique_ptr<AppController> settledWatching(benchmark::State& run, DialogPort& dialogs, int settleMs = 1000,
                                               ContinuousClockFunction clock = {}) {
    std::unique_ptr<AppController> controller = watchingController(dialogs, std::move(clock));
    if (!controller) {
        run.SkipWithError("the application did not start watching");
        return nullptr;
    }
    spinFor(settleMs);
    return controller;
}

// Renames every file of `staging` into the watched folder, then waits until
// `count` images are open, each with its transfer copy; `poll` runs meanwhile.
bool deliverAndWait(AppController& controller, const QString& staging, std::size_t count,
                    const std::function<void()>& poll = {}) {
    const QString watched = controller.inbox().directory()->toLocalFile();
    for (const QString& name : QDir(staging).entryList(QDir::Files, QDir::Name)) {
        QFile::rename(staging + u'/' + name, watched + u'/' + name);
    }
    // Sleeping between events: a loop that polled would take a core from the burst.
    return waitUntil(
        [&] {
            if (poll) {
                poll();
            }
            return controller.documents.size() == count &&
                   std::all_of(controller.documents.begin(), controller.documents.end(),
                               [](const auto& document) { return document->ready(); });
        },
        600000);
}

void BurstOf500UntilEveryCardRanOut(benchmark::State& run) {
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
    const std::unique_ptr<AppController> started = settledWatching(run, dialogs, 2000, [now] { return now->load(); });
    if (!started) {
        return;
    }
    AppController& controller = *started;
    const double start = residentMB();

    for (auto _ : run) {
        const double anchorCpu = plainDecodeCpuMs(staging);
        resetPeakMemory();
        QElapsedTimer timer;
        timer.start();
        const double processBefore = processCpuSeconds();
        const double mainBefore = threadCpuSeconds();
        double peak = start;
        const bool arrived =
            deliverAndWait(controller, staging, std::size_t(burst), [&] { peak = std::max(peak, residentMB()); });
        if (!arrived) {
            run.SkipWithError("not every capture got its card and transfer copy");
            return;
        }
        const double imported = double(timer.nsecsElapsed()) / 1e9;
        const double cpu = (processCpuSeconds() - processBefore) * 1000 / burst;
        run.counters["cpu_ms_per_capture"] = cpu;
        run.counters["anchor_plain_decode_cpu_ms"] = anchorCpu;
        goal(run, "cpu_within_2x_plain_decode", cpu <= 2 * anchorCpu,
             std::to_string(cpu) + " ms CPU per capture, plain decode " + std::to_string(anchorCpu) + " ms");
        run.counters["main_thread_ms_per_capture"] = (threadCpuSeconds() - mainBefore) * 1000 / burst;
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
        goal(run, "within_100MB", after - start <= 100, std::to_string(after - start) + " MB grown after the burst");
        run.counters["import_s"] = imported;
        goal(run, "import_within_15s", imported <= 15, std::to_string(imported) + " s until every card and copy");
        goal(run, "peak_within_400MB", run.counters["peak_MB"] <= 400,
             std::to_string(double(run.counters["peak_MB"])) + " MB at the peak");
        run.counters["load"] = loadAverage();
    }
}

// ImageMagick converting the same files, one process per file on every core:
// `xargs -P$(nproc) convert`; nothing when ImageMagick is not installed.
std::optional<double> imageMagickConverts(const QString& folder, const QString& output) {
    const QString convert = imageMagickConvert();
    if (convert.isEmpty()) {
        return std::nullopt;
    }
    QDir().mkpath(output);
    QProcess shell;
    shell.setWorkingDirectory(folder);
    QElapsedTimer timer;
    timer.start();
    shell.start(QStringLiteral("sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("ls | xargs -d '\\n' -P\"$(nproc)\" -I{} \"$0\" {} \"$1/{}\""), convert, output});
    if (!shell.waitForFinished(600000) || shell.exitCode() != 0) {
        return std::nullopt;
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

// 60 different screenshots of 1920 x 1080 renamed into the watched folder
// together, until every one has its card and transfer copy; beside it, in the
// same run, ImageMagick converting the same 60 files on every core. With
// argument 0 the files are plain RGB and with 1 they carry an alpha channel
// (a window with its shadow): an untouched image hands either on as its
// copy. With 2 they carry alpha and a chunk of another program's, which the
// engine does not hand on, so every copy is decoded, drawn and encoded.
// Beside them, how many decodes each capture took.
void BurstOf60BesideImageMagick(benchmark::State& run) {
    const bool withAlpha = run.range(0) >= 1;
    const bool drawn = run.range(0) == 2;
    QTemporaryDir home;
    isolate(home.path());
    constexpr int count = 60;
    const QString staging = home.path() + QStringLiteral("/staging");
    const QString anchor = home.path() + QStringLiteral("/anchor");
    QDir().mkpath(staging);
    QDir().mkpath(anchor);
    for (int i = 0; i < count; ++i) {
        QByteArray picture = fullHdScreenshotPng(unsigned(100 + i));
        if (withAlpha) {
            picture = encoded(QImage::fromData(picture).convertToFormat(QImage::Format_ARGB32), "PNG");
        }
        if (drawn) {
            picture = withPrivateChunk(picture);
        }
        for (const QString& folder : {staging, anchor}) {
            QFile file(folder + QStringLiteral("/Screenshot 2024-05-01 at 11.%1.png").arg(i, 4, 10, QChar(u'0')));
            file.open(QIODevice::WriteOnly);
            file.write(picture);
        }
    }

    SilentDialogs dialogs;
    const std::unique_ptr<AppController> started = settledWatching(run, dialogs);
    if (!started) {
        return;
    }
    AppController& controller = *started;

    for (auto _ : run) {
        run.counters["load"] = loadAverage();
        const double anchorCpu = plainDecodeCpuMs(anchor);
        const std::optional<double> magick = imageMagickConverts(anchor, home.path() + QStringLiteral("/converted"));
        resetPeakMemory();
        QElapsedTimer timer;
        timer.start();
        const double processBefore = processCpuSeconds();
        const quint64 decodesBefore = ImageAsset::decodesStarted();
        const bool arrived = deliverAndWait(controller, staging, std::size_t(count));
        if (!arrived) {
            run.SkipWithError("not every capture got its card and transfer copy");
            return;
        }
        const double copies = double(timer.nsecsElapsed()) / 1e9;
        // Every decode the engine started, the watcher's test decode among them: one a capture where it is handed on.
        run.counters["engine_decodes_per_capture"] = double(ImageAsset::decodesStarted() - decodesBefore) / count;
        const double cpu = (processCpuSeconds() - processBefore) * 1000 / count;
        run.counters["cpu_ms_per_capture"] = cpu;
        run.counters["anchor_plain_decode_cpu_ms"] = anchorCpu;
        if (!drawn) {
            goal(run, "cpu_within_2x_plain_decode", cpu <= 2 * anchorCpu,
                 std::to_string(cpu) + " ms CPU per capture, plain decode " + std::to_string(anchorCpu) + " ms");
        }
        run.SetIterationTime(copies);
        run.counters["copies_s"] = copies;
        run.counters["peak_MB"] = double(statusKilobytes("VmHWM")) / 1024.0;
        if (!magick) {
            std::fprintf(stderr, "ImageMagick's convert is not installed: no anchor for the burst of 60.\n");
            continue;
        }
        run.counters["imagemagick_s"] = *magick;
        run.counters["copies_to_imagemagick"] = copies / *magick;
        goal(run, drawn ? "within_1.5_drawn" : withAlpha ? "within_1.5_with_alpha" : "within_1.5",
             copies <= 1.5 * *magick,
             std::to_string(copies) + " s to every copy, ImageMagick " + std::to_string(*magick) + " s");
    }
}

// ImageMagick's peak resident memory converting the file to PNG, in MB;
// nothing when ImageMagick or GNU time is missing.
std::optional<double> imageMagickPeakMB(const QString& file, const QString& output) {
    return peakMBOf(imageMagickConvert(), {file, output});
}

// What one burst took: its seconds until every card and copy stood, and the
// peak resident memory counted from its start.
struct BurstFigures {
    double seconds = 0;
    double peakMB = 0;
};

// Renames the staging folder's captures in and waits for every card and
// copy; nothing (and the run skipped) when not every capture came.
std::optional<BurstFigures> deliverMeasured(benchmark::State& run, AppController& controller, const QString& staging,
                                            std::size_t count) {
    // What making the captures left in the heap goes, so that the peak is the burst's own.
    MemoryRelease::handBack();
    resetPeakMemory();
    QElapsedTimer timer;
    timer.start();
    double peak = residentMB();
    if (!deliverAndWait(controller, staging, count, [&] { peak = std::max(peak, residentMB()); })) {
        run.SkipWithError("not every capture got its card and transfer copy");
        return std::nullopt;
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    return BurstFigures {seconds, std::max(peak, double(statusKilobytes("VmHWM")) / 1024.0)};
}

// Twelve screenshots of 8000 x 8000 renamed into a watched folder together,
// until every one has its card and transfer copy, beside ImageMagick's peak
// converting one of them; each burst in an application of its own, which is
// gone before the next starts.
std::optional<BurstFigures> twelveOf64Megapixels(benchmark::State& run, bool withAlpha, const char* prefix) {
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
    const std::unique_ptr<AppController> controller = settledWatching(run, dialogs);
    if (!controller) {
        return std::nullopt;
    }
    const std::optional<double> magick = imageMagickPeakMB(anchor, home.path() + QStringLiteral("/converted.png"));
    const std::optional<BurstFigures> figures = deliverMeasured(run, *controller, staging, std::size_t(count));
    if (!figures) {
        return std::nullopt;
    }
    const std::string name(prefix);
    run.counters[name + "_s"] = figures->seconds;
    run.counters[name + "_peak_MB"] = figures->peakMB;
    if (!magick) {
        std::fprintf(stderr, "ImageMagick's convert or GNU time is missing: no anchor for 12 captures of 64 MP.\n");
        return figures;
    }
    run.counters[name + "_imagemagick_peak_MB"] = *magick;
    run.counters[name + "_peak_to_imagemagick"] = figures->peakMB / *magick;
    goal(run, name + "_peak_within_1.5", figures->peakMB <= 1.5 * *magick,
         std::to_string(figures->peakMB) + " MB peak, ImageMagick " + std::to_string(*magick) + " MB for one");
    return figures;
}

// Twelve screenshots of 8000 x 8000, plain RGB and then with an alpha channel
// (what a window's screenshot with its shadow is), in the same run: each
// burst's time and peak beside ImageMagick's peak for one, and the bursts
// with alpha within 1.5 times the opaque ones.
void TwelveCapturesOf64Megapixels(benchmark::State& run) {
    for (auto _ : run) {
        run.counters["load"] = loadAverage();
        const std::optional<BurstFigures> opaque = twelveOf64Megapixels(run, false, "opaque");
        if (!opaque) {
            return;
        }
        const std::optional<BurstFigures> alpha = twelveOf64Megapixels(run, true, "alpha");
        if (!alpha) {
            return;
        }
        run.SetIterationTime(opaque->seconds + alpha->seconds);
        run.counters["alpha_to_opaque"] = alpha->seconds / opaque->seconds;
        goal(run, "alpha_within_1.5_opaque", alpha->seconds <= 1.5 * opaque->seconds,
             std::to_string(alpha->seconds) + " s with alpha, " + std::to_string(opaque->seconds) + " s opaque");
    }
}

// 500 screenshots of 3840 x 2160 (ten pictures, fifty names each) renamed
// into the watched folder together: the peak resident memory until every one
// has its card and transfer copy, under 400 MB, beside ImageMagick's peak
// converting one of them in the same run.
void BurstOf500CapturesOf4K(benchmark::State& run) {
    QTemporaryDir home;
    isolate(home.path());
    const QString staging = home.path() + QStringLiteral("/staging");
    QDir().mkpath(staging);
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
    const std::unique_ptr<AppController> started = settledWatching(run, dialogs);
    if (!started) {
        return;
    }
    AppController& controller = *started;

    for (auto _ : run) {
        run.counters["load"] = loadAverage();
        run.counters["cores"] = QThread::idealThreadCount();
        const std::optional<double> magick =
            imageMagickPeakMB(pictures.front(), home.path() + QStringLiteral("/converted.png"));
        const std::optional<BurstFigures> figures = deliverMeasured(run, controller, staging, std::size_t(burst));
        if (!figures) {
            return;
        }
        run.SetIterationTime(figures->seconds);
        run.counters["seconds"] = figures->seconds;
        run.counters["peak_MB"] = figures->peakMB;
        goal(run, "peak_within_400MB", figures->peakMB <= 400, std::to_string(figures->peakMB) + " MB peak");
        if (!magick) {
            std::fprintf(stderr, "ImageMagick's convert or GNU time is missing: no anchor for 500 captures of 4K.\n");
            continue;
        }
        run.counters["imagemagick_peak_MB_for_one"] = *magick;
        run.counters["peak_to_imagemagick"] = figures->peakMB / *magick;
    }
}

}  // namespace

BENCHMARK(BurstOf60BesideImageMagick)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BurstOf500UntilEveryCardRanOut)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(TwelveCapturesOf64Megapixels)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BurstOf500CapturesOf4K)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

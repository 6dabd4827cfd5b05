// The whole road of one capture in the running application: from the moment
// a finished 3840 x 2160 screenshot is renamed into the watched folder until
// its transfer copy is on disk (watcher, test decode, private copy, the
// document, the export delay, render, encode and write). Beside it, in the
// same run, a plain decode and PNG encode of the same image, which is what
// the road cannot avoid; the road should take at most 1.3 times that. Each
// road is paired with a plain decode and encode run just before it, so that
// a machine busy with other work slows both alike, and the ratio is the
// median of the pairs' ratios.
//
// The application runs as it does for a user, with an isolated data folder
// in a temporary directory, idle ports and a dialog stand-in that answers
// nothing. Counters: the median road and the part of it until the document
// is listed (the import), the plain decode and encode, the median ratio of
// road to plain and whether it kept within 1.3.
//
// Then the same road in the real program, watched from outside on a virtual X
// server of its own: from the rename until the card's window is mapped (at
// most 0.8 s; the card shows its preview before the transfer copy is ready),
// and until the copy is on disk, beside ImageMagick decoding the same file.
//
// Then a capture of 35 megapixels (7000 x 5000, opaque or with an alpha
// channel) in the real program: from the rename until its card is mapped,
// beside a plain decode of the same file (QImageReader) in the benchmark's
// own process, each decode run just before its road; the card must show
// within twice the decode (the median of the pairs' ratios).
//
// Last, a burst of 1, 100, 1,000 and 10,000 small screenshots (64 x 48)
// moved into the real program's folder at once, once it has started and
// answered a first ping: the time until every one has its private copy and
// its transfer copy, the longest the main thread kept a ping waiting
// meanwhile (at most 50 ms), how soon a screenshot made during
// the burst is received, and, with a second burst as large still being
// worked off, the time from SIGTERM to the end of the process (at most 3 s).
// Beside them, in the same run, plain decodes of the same files on every core.
//
// Then bursts of 1, 100 and 1,000 full-HD screenshots the same way: the
// longest block of the main thread (at most 50 ms), and the program's CPU per
// screenshot beside Pillow's decode and 216-pixel thumbnail of the same
// pictures in one process, in the same run (at most twice that), and Qt's.

#include "App/AppController.h"
#include "Capture/ScreenshotInbox.h"
#include "Document/ImageDocument.h"
#include "Image/ImagePipeline.h"
#include "Ports/DialogPort.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "Anchors.h"
#include "BenchmarkGoal.h"
#include "ControllerRun.h"
#include "ProgramRun.h"
#ifdef TARNWICK_PROGRAM
#include "FolderWatches.h"
#include "ScreenshotLike.h"
#include "XWindows.h"

#include <QDirIterator>
#include <QProcess>
#include <QThreadPool>

#include <atomic>

#include <optional>

#include <signal.h>
#include <time.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// Panels, lines of text-like strokes, icons and one noisy photo area, so the
// PNG is about as large and as slow to code as a real screenshot.
QByteArray screenshotPng() {
    QImage image(3840, 2160, QImage::Format_RGB32);
    image.fill(QColor(246, 246, 248));
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, 3840, 56), QColor(222, 224, 230));
    painter.fillRect(QRect(0, 56, 520, 2104), QColor(236, 238, 242));
    std::mt19937 random(7);
    for (int y = 120; y < 2100; y += 38) {
        for (int x = 560; x < 2600; x += 24 + int(random() % 40)) {
            painter.fillRect(QRect(x, y, 12 + int(random() % 30), 18), QColor(40 + int(random() % 60), 40, 50));
        }
    }
    for (int i = 0; i < 40; ++i) {
        painter.fillRect(QRect(40 + (i % 10) * 48, 70 + (i / 10) * 48, 36, 36),
                         QColor::fromHsv(int(random() % 360), 160, 220));
    }
    painter.end();
    for (int y = 300; y < 1200; ++y) {
        for (int x = 2700; x < 3700; ++x) {
            const int grain = int(random() % 13);
            image.setPixel(x, y, qRgb(30 + (x - 2700) / 5 + grain, 90 + grain, 160 - (y - 300) / 8 + grain));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

const QByteArray& screenshot() {
    static const QByteArray png = screenshotPng();
    return png;
}

// A screen full of photograph, the slowest kind of screenshot to decode: a
// grained gradient behind two window-like panels.
QByteArray photoScreenshotPng() {
    QImage image(3840, 2160, QImage::Format_RGB32);
    std::mt19937 random(11);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grain = int(random() % 17);
            line[x] = qRgb(20 + x / 20 + grain, 60 + y / 14 + grain, 140 - y / 20 + grain);
        }
    }
    QPainter painter(&image);
    painter.fillRect(QRect(300, 200, 1400, 900), QColor(246, 246, 248));
    painter.fillRect(QRect(2000, 1100, 1200, 800), QColor(36, 38, 44));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

const QByteArray& photoScreenshot() {
    static const QByteArray png = photoScreenshotPng();
    return png;
}

// One plain decode of the PNG and one encode of its pixels, in seconds.
double plainDecodeAndEncode() {
    QElapsedTimer timer;
    timer.start();
    QByteArray bytes = screenshot();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    const QImage image = reader.read();
    const QByteArray encoded = ImagePipeline::encode(image, ImageFormat::png, 1);
    benchmark::DoNotOptimize(encoded.size());
    return double(timer.nsecsElapsed()) / 1e9;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void PlainDecodeAndEncode(benchmark::State& run) {
    for (auto _ : run) {
        run.SetIterationTime(plainDecodeAndEncode());
    }
    run.counters["png_bytes"] = double(screenshot().size());
}

void RenameIntoWatchedFolderUntilTransferCopy(benchmark::State& run) {
    QTemporaryDir home;
    isolate(home.path());
    SilentDialogs dialogs;
    AppController::Ports ports;
    ports.dialogs = &dialogs;
    AppController controller(std::move(ports));
    if (!controller.applicationDidFinishLaunching({QStringLiteral("Tarnwick")}) ||
        !waitUntil([&] { return controller.inbox().directory().has_value(); }, 10000)) {
        run.SkipWithError("the application did not start watching");
        return;
    }
    const QString watched = controller.inbox().directory()->toLocalFile();
    const QString staging = home.path() + QStringLiteral("/staging");
    QDir().mkpath(staging);

    std::vector<double> plain;
    std::vector<double> ratios;
    int number = 0;
    std::vector<double> roads;
    std::vector<double> imports;  // until the document is listed
    for (auto _ : run) {
        // A new, completely written file each time, made after the watch began.
        const QString name = QStringLiteral("Screenshot 2024-05-01 at 10.00.%1.png").arg(number++, 2, 10, QChar(u'0'));
        QFile file(staging + u'/' + name);
        file.open(QIODevice::WriteOnly);
        file.write(screenshot());
        file.close();

        plain.push_back(plainDecodeAndEncode());
        QElapsedTimer timer;
        timer.start();
        QFile::rename(file.fileName(), watched + u'/' + name);
        std::shared_ptr<ImageDocument> document;
        double imported = 0;
        const bool arrived = waitUntil(
            [&] {
                if (!document && !controller.documents.empty()) {
                    document = controller.documents.back();
                    imported = double(timer.nsecsElapsed()) / 1e9;
                }
                return document && controller.transferURLs.contains(document->id());
            },
            30000);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        if (!arrived || !QFileInfo(controller.transferURLs.value(document->id()).toLocalFile()).isFile()) {
            run.SkipWithError(dialogs.alerts.isEmpty() ? "no transfer copy arrived" : qPrintable(dialogs.alerts.last()));
            break;
        }
        run.SetIterationTime(seconds);
        roads.push_back(seconds);
        ratios.push_back(seconds / plain.back());
        imports.push_back(imported);

        // Closed again, so every iteration starts from the same state.
        controller.documents.clear();
        controller.overlayOrder.clear();
        controller.transferURLs.clear();
        QDir(controller.root() + QStringLiteral("/transfers")).removeRecursively();
        QDir(controller.root() + QStringLiteral("/originals")).removeRecursively();
        QDir().mkpath(controller.root() + QStringLiteral("/transfers"));
        QDir().mkpath(controller.root() + QStringLiteral("/originals"));
        QFile::remove(watched + u'/' + name);
    }
    if (roads.empty()) {
        return;
    }
    run.counters["plain_ms"] = median(plain) * 1000;
    run.counters["road_median_ms"] = median(roads) * 1000;
    run.counters["import_median_ms"] = median(imports) * 1000;
    run.counters["road_to_plain"] = median(ratios);
    goal(run, "within_1.3", median(ratios) <= 1.3,
         std::to_string(median(ratios)) + " times a plain decode and encode, median of the pairs");
}

#ifdef TARNWICK_PROGRAM
// ImageMagick decoding the file and nothing more, in seconds; nothing when it is not installed.
std::optional<double> imageMagickDecode(const QString& path) {
    const std::optional<double> milliseconds = imageMagickMs({path, QStringLiteral("null:")});
    return milliseconds ? std::optional(*milliseconds / 1000) : std::nullopt;
}

// A home for the real program: a virtual X server of its own, its isolated
// data folder, the folder it receives in and a staging folder where
// captures are written whole first. The server ends with the home.
struct ProgramHome {
    QTemporaryDir home;
    QProcess server;
    QString display;
    QString data = home.filePath(QStringLiteral("data"));
    QString incoming = data + QStringLiteral("/incoming");
    QString staging = home.filePath(QStringLiteral("staging"));

    ProgramHome() = default;
    ProgramHome(const ProgramHome&) = delete;
    ProgramHome& operator=(const ProgramHome&) = delete;
    ~ProgramHome() {
        server.terminate();
        server.waitForFinished(10000);
    }

    // Whether its X server is up; when not, the run is skipped.
    bool open(benchmark::State& run) {
        const std::optional<QString> started = startDisplay(run, server);
        if (!started) {
            return false;
        }
        display = *started;
        QDir().mkpath(staging);
        return true;
    }

    // Writes a capture whole into the staging folder; its path.
    QString stage(const QString& name, const QByteArray& bytes) const {
        const QString path = staging + u'/' + name;
        writeFile(path, bytes);
        return path;
    }
};

// The real program in a home of its own, receiving into its folder.
struct ReceivingProgram : ProgramHome {
    QProcess application;

    // Whether it is receiving; when not, the run is skipped and says why.
    bool start(benchmark::State& run) {
        if (!open(run)) {
            return false;
        }
        application.setProcessChannelMode(QProcess::MergedChannels);
        application.setStandardOutputFile(home.filePath(QStringLiteral("application.log")));
        startTied(application, QStringLiteral(TARNWICK_PROGRAM), {}, isolatedProgramEnvironment(home.path(), display));
        const qint64 pid = application.processId();
        if (!application.waitForStarted(10000) || !waitFor([&] { return folderWatches(pid, incoming) > 0; }, 60000)) {
            run.SkipWithError("the program did not start receiving");
            return false;
        }
        return true;
    }

    void stop() {
        ::kill(pid_t(application.processId()), SIGTERM);
        application.waitForFinished(30000);
    }
};

// The real program on a virtual X server of its own, receiving into its
// isolated folder: from the rename of a finished 3840 x 2160 screenshot until
// its card's window is mapped, and until its transfer copy is on disk.
// Beside each, in the same run, ImageMagick decoding the same file. Argument
// 0: a window-like screenshot; 1: a screen full of photograph.
void RenameIntoTheProgramsFolderUntilItsCardShows(benchmark::State& run) {
    const QByteArray& picture = run.range(0) == 1 ? photoScreenshot() : screenshot();
    ReceivingProgram program;
    if (!program.start(run)) {
        return;
    }
    const QString& data = program.data;
    const QString& incoming = program.incoming;
    const QString& display = program.display;
    std::vector<double> cards;
    std::vector<double> copies;
    std::vector<double> magick;
    int number = 0;
    for (auto _ : run) {
        const QString name = QStringLiteral("Screenshot 2024-05-01 at 12.00.%1.png").arg(number++, 2, 10, QChar(u'0'));
        const QString staged = program.stage(name, picture);
        if (const std::optional<double> decode = imageMagickDecode(staged)) {
            magick.push_back(*decode);
        }
        const int before = transferCopies(data);
        XWindows windows(display);
        QElapsedTimer timer;
        timer.start();
        QFile::rename(staged, incoming + u'/' + name);
        if (!windows.waitForMapped("_NET_WM_WINDOW_TYPE_UTILITY", 30000, name)) {
            run.SkipWithError("no card showed");
            break;
        }
        const double card = double(timer.nsecsElapsed()) / 1e9;
        if (!waitFor([&] { return transferCopies(data) > before; }, 30000)) {
            run.SkipWithError("no transfer copy arrived");
            break;
        }
        run.SetIterationTime(card);
        cards.push_back(card);
        copies.push_back(double(timer.nsecsElapsed()) / 1e9);
    }
    program.stop();
    if (cards.empty()) {
        return;
    }
    run.counters["card_median_ms"] = median(cards) * 1000;
    run.counters["copy_median_ms"] = median(copies) * 1000;
    goal(run, "card_within_800ms", median(cards) <= 0.8, std::to_string(median(cards) * 1000) + " ms to the card");
    if (!magick.empty()) {
        run.counters["imagemagick_decode_ms"] = median(magick) * 1000;
        run.counters["card_to_imagemagick_decode"] = median(cards) / median(magick);
    } else {
        std::fprintf(stderr, "ImageMagick's convert is not installed: no anchor for the card's 800 ms.\n");
    }
    run.counters["png_MB"] = double(picture.size()) / 1e6;
    run.counters["load"] = loadAverage();
}

// A 35-megapixel screenshot as PNG bytes, opaque or with an alpha channel.
QByteArray largeScreenshotPng(bool withAlpha) {
    QImage image = screenshotLike(7000, 5000, 35);
    image.convertTo(withAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A plain decode of the file, nothing more, in seconds.
double plainDecode(const QString& path) {
    QElapsedTimer timer;
    timer.start();
    QImageReader reader(path);
    const QImage image = reader.read();
    benchmark::DoNotOptimize(image.constBits());
    return image.isNull() ? -1 : double(timer.nsecsElapsed()) / 1e9;
}

// The real program receiving a 35-megapixel capture, from the rename until
// its card's window is mapped, beside a plain decode of the same file just
// before. Argument 0: opaque; 1: with an alpha channel.
void LargeCaptureUntilItsCardBesideAPlainDecode(benchmark::State& run) {
    const QByteArray picture = largeScreenshotPng(run.range(0) == 1);
    // The decode of a file this large takes more than the reader allows by default.
    QImageReader::setAllocationLimit(0);
    ReceivingProgram program;
    if (!program.start(run)) {
        return;
    }
    const QString& data = program.data;
    const QString& incoming = program.incoming;
    const QString& display = program.display;
    std::vector<double> cards;
    std::vector<double> decodes;
    std::vector<double> ratios;
    int number = 0;
    for (auto _ : run) {
        const QString name = QStringLiteral("Screenshot 2024-05-01 at 13.00.%1.png").arg(number++, 2, 10, QChar(u'0'));
        const QString staged = program.stage(name, picture);
        const double decode = plainDecode(staged);
        if (decode < 0) {
            run.SkipWithError("the plain decode failed");
            break;
        }
        const int before = transferCopies(data);
        XWindows windows(display);
        QElapsedTimer timer;
        timer.start();
        QFile::rename(staged, incoming + u'/' + name);
        if (!windows.waitForMapped("_NET_WM_WINDOW_TYPE_UTILITY", 300000, name)) {
            run.SkipWithError("no card showed");
            break;
        }
        const double card = double(timer.nsecsElapsed()) / 1e9;
        run.SetIterationTime(card);
        cards.push_back(card);
        decodes.push_back(decode);
        ratios.push_back(card / decode);
        // The next capture comes once this one's copy is made and the program is at rest again.
        if (!waitFor([&] { return transferCopies(data) > before; }, 300000)) {
            run.SkipWithError("no transfer copy arrived");
            break;
        }
        QThread::msleep(3000);
    }
    program.stop();
    if (cards.empty()) {
        return;
    }
    run.counters["card_median_ms"] = median(cards) * 1000;
    run.counters["plain_decode_median_ms"] = median(decodes) * 1000;
    run.counters["card_to_decode"] = median(ratios);
    goal(run, "card_within_2x_plain_decode", median(ratios) <= 2,
         std::to_string(median(ratios)) + " times a plain decode, median of the pairs; card " +
             std::to_string(median(cards) * 1000) + " ms, decode " + std::to_string(median(decodes) * 1000) + " ms");
    run.counters["png_MB"] = double(picture.size()) / 1e6;
    run.counters["load"] = loadAverage();
}

// The real program started on `display` with everything under `home`, its
// home window mapped and its folder watched, once start-up is over: a first
// ping is answered before the home window's first paint, which comes after
// it, so it is over once a few pings in a row come back at once. The home
// window, which pings go to; nothing (and the run skipped) when it did not
// get there.
std::optional<xcb_window_t> startSettled(benchmark::State& run, QProcess& application, XWindows& windows,
                                         const QString& home, const QString& display) {
    application.setProcessChannelMode(QProcess::MergedChannels);
    application.setStandardOutputFile(home + QStringLiteral("/application.log"), QIODevice::Append);
    startTied(application, QStringLiteral(TARNWICK_PROGRAM), {}, isolatedProgramEnvironment(home, display));
    const qint64 pid = application.processId();
    const std::optional<xcb_window_t> window =
        application.waitForStarted(10000) ? windows.waitForMapped("_NET_WM_WINDOW_TYPE_NORMAL", 120000) : std::nullopt;
    const QString incoming = home + QStringLiteral("/data/incoming");
    if (!window || !waitFor([&] { return folderWatches(pid, incoming) > 0; }, 60000)) {
        run.SkipWithError("the program did not start receiving");
        return std::nullopt;
    }
    int quick = 0;
    QElapsedTimer settling;
    settling.start();
    while (quick < 3) {
        const std::optional<double> answer = windows.ping(*window, 120000);
        if (!answer || settling.elapsed() > 120000) {
            run.SkipWithError("the program did not settle before the burst");
            return std::nullopt;
        }
        quick = *answer < 10 ? quick + 1 : 0;
    }
    return window;
}

// How long the program's main thread kept pings waiting: the longest wait,
// and how many waited over 50 ms.
struct Blocks {
    double longest = 0;
    int slow = 0;
};

// Pings the program's window without pause, asking `done` every 100 ms
// (first right away) until it holds; each wait counts in `blocks`. False, and
// the run skipped, when the program stopped answering or `done` did not hold
// within half an hour of `started`.
bool pingUntil(benchmark::State& run, XWindows& windows, xcb_window_t window, const QElapsedTimer& started,
               Blocks& blocks, const std::function<bool()>& done) {
    QElapsedTimer sinceAsked;
    while (true) {
        const std::optional<double> answer = windows.ping(window, 600000);
        if (!answer) {
            run.SkipWithError("the program stopped answering");
            return false;
        }
        blocks.longest = std::max(blocks.longest, *answer);
        blocks.slow += *answer > 50 ? 1 : 0;
        if (sinceAsked.isValid() && sinceAsked.elapsed() < 100) {
            QThread::msleep(2);
            continue;
        }
        sinceAsked.start();
        if (done()) {
            return true;
        }
        if (started.elapsed() > 1800000) {
            run.SkipWithError("not every screenshot got its transfer copy");
            return false;
        }
    }
}

// The goal and counters of the longest block.
void reportBlocks(benchmark::State& run, const Blocks& blocks) {
    run.counters["longest_block_ms"] = blocks.longest;
    run.counters["blocks_over_50ms"] = blocks.slow;
    goal(run, "block_within_50ms", blocks.longest <= 50,
         std::to_string(blocks.longest) + " ms the longest block of the main thread, " + std::to_string(blocks.slow) +
             " over 50 ms");
}

// CPU seconds process `pid` has used so far, of all its threads, or of the
// one thread `thread` when one is given; -1 when it cannot be read.
double programCpuSeconds(qint64 pid, qint64 thread = 0) {
    const QString path = thread ? QStringLiteral("/proc/%1/task/%2/stat").arg(pid).arg(thread)
                                : QStringLiteral("/proc/%1/stat").arg(pid);
    const QByteArray stat = readFile(path);
    // The fields after the command's closing parenthesis: state is the first,
    // user time the 12th and system time the 13th.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) {
        return -1;
    }
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

// Qt's share of the anchor of a capture's CPU: each file decoded and made
// into a thumbnail of 216 pixels on its longer side, one after the other in
// one thread, as Pillow's open, load and thumbnail do; CPU ms per file.
double qtDecodeAndThumbnailCpuMs(const QStringList& paths) {
    timespec start {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    qint64 widths = 0;
    for (const QString& path : paths) {
        widths += QImageReader(path).read().scaled(216, 216, Qt::KeepAspectRatio, Qt::SmoothTransformation).width();
    }
    benchmark::DoNotOptimize(widths);
    timespec end {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    const double seconds = double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9;
    return seconds * 1000 / double(std::max<qsizetype>(1, paths.size()));
}

// What one pass of a full-HD burst measured of the program.
struct BurstPass {
    double copied = 0;   // seconds until every copy, of one lot
    double cpu = 0;      // ms per capture, all threads
    double mainCpu = 0;  // ms per capture, the main thread
    Blocks blocks;
};

// Starts the program in a home of its own, moves `lots` lots of `count`
// captures into its folder, each lot once the one before has its transfer
// copies, and waits for them: pinging the main thread without pause when
// `pinged` (which costs the program CPU of its own), else looking at the
// data folder now and then. Nothing when the run was skipped.
std::optional<BurstPass> burstPass(benchmark::State& run, const std::vector<QByteArray>& pictures, int count, int lots,
                                   bool pinged) {
    ProgramHome place;
    if (!place.open(run)) {
        return std::nullopt;
    }
    QStringList burst;
    for (int number = 0; number < count * lots; ++number) {
        const QString name = QStringLiteral("Screenshot 2024-05-04 at %1.%2.%3.png")
                                 .arg(number / 3600, 2, 10, QChar(u'0'))
                                 .arg(number / 60 % 60, 2, 10, QChar(u'0'))
                                 .arg(number % 60, 2, 10, QChar(u'0'));
        burst << place.stage(name, pictures[std::size_t(number) % pictures.size()]);
    }
    XWindows windows(place.display);
    QProcess application;
    const std::optional<xcb_window_t> window =
        startSettled(run, application, windows, place.home.path(), place.display);
    if (!window) {
        return std::nullopt;
    }
    const qint64 pid = application.processId();
    const double cpuBefore = programCpuSeconds(pid);
    const double mainBefore = programCpuSeconds(pid, pid);
    QElapsedTimer timer;
    timer.start();
    BurstPass pass;
    for (int lot = 0; lot < lots; ++lot) {
        for (const QString& path : burst.mid(lot * count, count)) {
            QFile::rename(path, place.incoming + u'/' + QFileInfo(path).fileName());
        }
        const auto copied = [&] { return transferCopies(place.data) >= (lot + 1) * count; };
        if (pinged ? !pingUntil(run, windows, *window, timer, pass.blocks, copied) : !waitFor(copied, 1800000)) {
            if (!pinged) {
                run.SkipWithError("not every screenshot got its transfer copy");
            }
            return std::nullopt;
        }
    }
    pass.copied = double(timer.nsecsElapsed()) / 1e9 / lots;
    pass.cpu = (programCpuSeconds(pid) - cpuBefore) * 1000 / (count * lots);
    pass.mainCpu = (programCpuSeconds(pid, pid) - mainBefore) * 1000 / (count * lots);
    ::kill(pid_t(pid), SIGTERM);
    application.waitForFinished(60000);
    return pass;
}

// A burst of run.range(0) full-HD screenshots (twenty pictures, each under
// many names) moved into the real program's folder at once, twice. Left
// alone until every one has its transfer copy: the program's CPU per
// screenshot, of all its threads and of its main thread, beside, in the same
// run, Pillow decoding each of the twenty pictures and making its 216-pixel
// thumbnail in one process (at most twice that), and Qt doing the same in
// one thread of the benchmark. Pinged without pause: the longest the main
// thread kept a ping waiting (at most 50 ms) and how many pings waited over
// 50 ms. A burst of one is twenty lone captures, each once the one before
// has its copy; its figures are those of one.
void FullHdBurstIntoTheProgramsFolder(benchmark::State& run) {
    const int count = int(run.range(0));
    QTemporaryDir anchors;
    std::vector<QByteArray> pictures;
    QStringList distinct;
    for (unsigned seed = 1; seed <= 20; ++seed) {
        pictures.push_back(fullHdScreenshotPng(seed));
        distinct << anchors.filePath(QStringLiteral("picture-%1.png").arg(seed));
        writeFile(distinct.back(), pictures.back());
    }
    // A lone capture costs a few of the clock ticks its CPU is counted in,
    // too few to read once: twenty come, each once the one before has its copy.
    const int lots = count == 1 ? 20 : 1;
    run.counters["cores"] = QThread::idealThreadCount();
    for (auto _ : run) {
        const std::optional<double> pillow = pillowDecodeAndThumbnailCpuMs(distinct, 216);
        const double qt = qtDecodeAndThumbnailCpuMs(distinct);
        run.counters["load"] = loadAverage();
        const std::optional<BurstPass> alone = burstPass(run, pictures, count, lots, false);
        if (!alone) {
            return;
        }
        const std::optional<BurstPass> pinged = burstPass(run, pictures, count, lots, true);
        if (!pinged) {
            return;
        }
        const double cpu = alone->cpu;
        run.SetIterationTime(alone->copied);
        run.counters["copies_s"] = alone->copied;
        run.counters["cpu_ms_per_capture"] = cpu;
        run.counters["main_thread_cpu_ms_per_capture"] = alone->mainCpu;
        run.counters["pinged_cpu_ms_per_capture"] = pinged->cpu;
        run.counters["qt_decode_thumbnail_cpu_ms"] = qt;
        run.counters["cpu_to_qt"] = cpu / qt;
        if (pillow) {
            run.counters["pillow_decode_thumbnail_cpu_ms"] = *pillow;
            run.counters["cpu_to_pillow"] = cpu / *pillow;
            goal(run, "cpu_within_2x_pillow", cpu <= 2 * *pillow,
                 std::to_string(cpu) + " ms CPU per capture, Pillow's decode and thumbnail " + std::to_string(*pillow) +
                     " ms");
        } else {
            std::fprintf(stderr, "Pillow is not installed (python3-pil): no anchor for the CPU per capture.\n");
        }
        reportBlocks(run, pinged->blocks);
    }
}

// Small screenshots of noise, never two alike, written aside under `prefix`
// names; their paths.
QStringList smallScreenshots(const QString& staging, const QString& prefix, int count, unsigned seed) {
    QDir().mkpath(staging);
    std::mt19937 random(seed);
    QStringList paths;
    for (int number = 0; number < count; ++number) {
        QImage image(64, 48, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                line[x] = 0xff000000u | (random() & 0xffffffu);
            }
        }
        paths.append(staging + QStringLiteral("/%1 %2.%3.%4.png")
                                   .arg(prefix)
                                   .arg(number / 3600, 2, 10, QChar(u'0'))
                                   .arg(number / 60 % 60, 2, 10, QChar(u'0'))
                                   .arg(number % 60, 2, 10, QChar(u'0')));
        image.save(paths.last(), "PNG");
    }
    return paths;
}

// Every file decoded once, side by side on every core, in seconds.
double plainDecodesOf(const QStringList& paths) {
    QThreadPool pool;
    pool.setMaxThreadCount(QThread::idealThreadCount());
    std::atomic<qint64> pixels {0};
    QElapsedTimer timer;
    timer.start();
    for (const QString& path : paths) {
        pool.start([&pixels, path] { pixels += QImageReader(path).read().width(); });
    }
    pool.waitForDone();
    benchmark::DoNotOptimize(pixels.load());
    return double(timer.nsecsElapsed()) / 1e9;
}

int privateCopiesIn(const QString& data) {
    return int(QDir(data + QStringLiteral("/originals")).entryList({QStringLiteral("*.image")}, QDir::Files).size());
}

// Whether a transfer copy of the file named `base` (without extension) is on disk.
bool transferredAs(const QString& data, const QString& base) {
    QDirIterator files(data + QStringLiteral("/transfers"), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        if (files.next().section(u'/', -1).startsWith(base)) {
            return true;
        }
    }
    return false;
}

// A burst of run.range(0) screenshots moved into the real program's folder
// at once, pinged without pause until every one has its transfer copy; then
// a second burst as large, and SIGTERM once its first screenshot is in.
void BurstIntoTheProgramsFolder(benchmark::State& run) {
    const int count = int(run.range(0));
    ProgramHome place;
    if (!place.open(run)) {
        return;
    }
    const QStringList burst = smallScreenshots(place.staging, QStringLiteral("Screenshot 2024-05-01 at"), count, 3);
    const QStringList second = smallScreenshots(place.staging, QStringLiteral("Screenshot 2024-05-02 at"), count, 5);
    const QStringList late = smallScreenshots(place.staging, QStringLiteral("Screenshot 2024-05-03 at"), 1, 7);
    run.counters["cores"] = QThread::idealThreadCount();
    for (auto _ : run) {
        run.counters["anchor_plain_decodes_s"] = plainDecodesOf(burst);
        XWindows windows(place.display);
        QProcess application;
        const std::optional<xcb_window_t> window =
            startSettled(run, application, windows, place.home.path(), place.display);
        if (!window) {
            return;
        }
        const qint64 pid = application.processId();
        run.counters["load"] = loadAverage();

        QElapsedTimer timer;
        timer.start();
        for (const QString& path : burst) {
            QFile::rename(path, place.incoming + u'/' + QFileInfo(path).fileName());
        }
        const double moved = double(timer.nsecsElapsed()) / 1e9;
        Blocks blocks;
        double received = 0;
        double lateMade = 0;
        double lateReceived = 0;
        const QString lateBase = QFileInfo(late.front()).completeBaseName();
        const bool worked = pingUntil(run, windows, *window, timer, blocks, [&] {
            const int copies = privateCopiesIn(place.data);
            // One more made while a quarter of the burst is in: received
            // soon, not after the rest of the burst.
            if (count >= 100 && lateMade == 0 && copies >= count / 4) {
                QFile::rename(late.front(), place.incoming + u'/' + QFileInfo(late.front()).fileName());
                lateMade = double(timer.nsecsElapsed()) / 1e9;
            }
            if (lateMade > 0 && lateReceived == 0 && transferredAs(place.data, lateBase)) {
                lateReceived = double(timer.nsecsElapsed()) / 1e9 - lateMade;
            }
            const int expected = count + (lateMade > 0 ? 1 : 0);
            if (received == 0 && copies >= expected) {
                received = double(timer.nsecsElapsed()) / 1e9;
            }
            return received > 0 && transferCopies(place.data) >= expected && (lateMade == 0 || lateReceived > 0);
        });
        if (!worked) {
            return;
        }
        const double copied = double(timer.nsecsElapsed()) / 1e9;
        run.SetIterationTime(copied);
        run.counters["moved_in_s"] = moved;
        run.counters["received_s"] = received;
        run.counters["copies_s"] = copied;
        reportBlocks(run, blocks);
        if (lateMade > 0) {
            run.counters["late_received_s"] = lateReceived;
        }

        // A second burst as large, and the signal while it is worked off.
        const int before = privateCopiesIn(place.data);
        for (const QString& path : second) {
            QFile::rename(path, place.incoming + u'/' + QFileInfo(path).fileName());
        }
        waitFor([&] { return privateCopiesIn(place.data) > before; }, 60000);
        const int atSignal = privateCopiesIn(place.data);
        QElapsedTimer sinceSignal;
        sinceSignal.start();
        ::kill(pid_t(pid), SIGTERM);
        const bool ended = application.waitForFinished(60000);
        const double quit = double(sinceSignal.nsecsElapsed()) / 1e9;
        run.counters["backlog_at_signal"] = before + count - atSignal;
        run.counters["sigterm_to_exit_s"] = ended ? quit : 60;
        goal(run, "exit_within_3s", ended && quit <= 3 && application.exitCode() == 0,
             std::to_string(quit) + " s from SIGTERM to the end, status " + std::to_string(application.exitCode()));
    }
}
#endif

}  // namespace

BENCHMARK(PlainDecodeAndEncode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(RenameIntoWatchedFolderUntilTransferCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
#ifdef TARNWICK_PROGRAM
BENCHMARK(RenameIntoTheProgramsFolderUntilItsCardShows)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(LargeCaptureUntilItsCardBesideAPlainDecode)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BurstIntoTheProgramsFolder)->Arg(1)->Arg(100)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(FullHdBurstIntoTheProgramsFolder)->Arg(1)->Arg(100)->Arg(1000)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
#endif

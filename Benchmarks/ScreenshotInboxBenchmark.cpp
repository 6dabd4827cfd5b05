// The screenshot watcher's two costs that a user can feel: the delay from the
// moment a finished 3840 x 2160 PNG is renamed into the watched folder until
// onImage is called (the 0.05 s debounce, the listing, the recognition and the
// full test decode), and one scan of a folder holding 5,000 files, both on
// the first scan (every file examined) and on a sweep (every file known).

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

#include <random>

namespace {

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

}  // namespace

BENCHMARK(RenameIntoFolderUntilOnImage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(FirstScanOf5000Files)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(SweepOf5000KnownFiles)->Unit(benchmark::kMillisecond)->Iterations(20);

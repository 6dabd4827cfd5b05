// What a user waits for after marking an image in the editor: the export it
// makes of the edit (the 0.15 s delay, render, encode and the transfer copy
// on disk), and a save pressed at once, which waits for that export and then
// writes the file over the image's own. Each is paired with a plain PNG
// encode of the same pixels run just before it, which no export can avoid,
// so that a machine busy with other work slows both alike; the ratio is the
// median of the pairs'. The images are gray noise, as `convert -size
// 7000x5000 xc:gray +noise Random -depth 8` makes them (an 8-bit grayscale
// PNG), at 800 x 500, 3840 x 2160 and 7000 x 5000. A red rectangle makes the
// output a colour image, so the plain encode is also measured in colour.
// Each also tells how long the image took from the open until its first
// export was on disk (the import's decode is drawn by that first render).
// SaveWhileTheFirstExportRuns marks a freshly opened image at once, while
// its first export is still being made.
//
// RenderSteps splits the engine's render of the largest image into what it
// does in turn: the decode of the source, drawing the edit, the encode, and
// the preview of the result.
//
// The controller runs as it does for a user, with an isolated data folder in
// a temporary directory and a dialog stand-in that answers nothing.

#include "App/AppController.h"
#include "Document/ImageDocument.h"
#include "Image/ImageAsset.h"
#include "Image/ImagePipeline.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include "ControllerRun.h"
#include "ProgramRun.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

const auto never = [] { return false; };

// `convert xc:gray +noise Random -depth 8` writes an 8-bit grayscale PNG.
QImage noise(int width, int height) {
    QImage image(width, height, QImage::Format_Grayscale8);
    std::mt19937 random(11);
    for (int y = 0; y < height; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            line[x] = uchar(random());
        }
    }
    return image;
}

double seconds(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e9;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A noisy PNG of the size, its pixels, and the application with it open.
class OpenNoise {
public:
    OpenNoise(int width, int height) : pixels_(noise(width, height)) {
        isolate(home_.path());
        path_ = home_.path() + QStringLiteral("/noise.png");
        pixels_.save(path_, "PNG");
        AppController::Ports ports;
        ports.dialogs = &dialogs;
        controller_ = std::make_unique<AppController>(std::move(ports));
    }

    // Empty when it started and opened the image; else why not.
    QString start() {
        if (!controller_->applicationDidFinishLaunching({QStringLiteral("Tarnwick")})) {
            return QStringLiteral("the application did not start");
        }
        QElapsedTimer timer;
        timer.start();
        controller_->openURLs({QUrl::fromLocalFile(path_)}, Origin::imported, false, false, false, {},
                              [this](const AppController::DocumentResult& result) {
                                  if (const auto* opened = std::get_if<std::shared_ptr<ImageDocument>>(&result)) {
                                      document_ = *opened;
                                  }
                              });
        if (!waitUntil([this] { return document_ && document_->ready(); }, 300000)) {
            return dialogs.alerts.isEmpty() ? QStringLiteral("the image was not exported") : dialogs.alerts.last();
        }
        openSeconds = seconds(timer);
        return {};
    }

    // The file opened again as another image, in place of the one before;
    // returns once it is listed, its first export under way. Empty when it
    // was; else why not.
    QString reopen() {
        const QString copy = path_ + QString::number(++copies_) + QStringLiteral(".png");
        QFile::copy(path_, copy);
        const auto previous = document_;
        controller_->openURLs({QUrl::fromLocalFile(copy)}, Origin::imported, false, false, false);
        if (!waitUntil([&] { return controller_->documents.back() != previous; }, 300000)) {
            return QStringLiteral("not opened again");
        }
        document_ = controller_->documents.back();
        controller_->remove(previous);
        return {};
    }

    // A rectangle more, as a drag with the rectangle tool adds it.
    void edit() {
        EditState state = document_->state();
        const double side = document_->asset().width / 10.0;
        const double offset = double(state.marks.size() % 8) * side / 2;
        state.marks.push_back(Mark(QUuid::createUuid(), ShapeKind::rectangle,
                                   QRectF(offset, offset, side, side * 0.6), 1, 0.23, 0.19, 4));
        document_->change(state);
    }

    // One plain PNG encode of the pixels, in seconds: as the file holds them
    // (gray), or in colour, as a coloured mark needs them.
    double plainEncode(bool colour = false) const {
        const QImage pixels = colour ? pixels_.convertToFormat(QImage::Format_RGB32) : pixels_;
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(ImagePipeline::encode(pixels, ImageFormat::png, 1).size());
        return seconds(timer);
    }

    AppController& controller() { return *controller_; }
    const std::shared_ptr<ImageDocument>& document() const { return document_; }
    const QString& path() const { return path_; }

    SilentDialogs dialogs;
    // From the open until its first export was on disk.
    double openSeconds = 0;

private:
    QTemporaryDir home_;
    QString path_;
    QImage pixels_;
    std::unique_ptr<AppController> controller_;
    std::shared_ptr<ImageDocument> document_;
    int copies_ = 0;
};

// Opens the image of the run's size and times `road` once per iteration,
// each time after a plain encode; `road` returns why it failed, or nothing,
// and restarts the timer where its measured part begins.
void measure(benchmark::State& run, const char* name,
             const std::function<QString(OpenNoise&, QElapsedTimer&)>& road) {
    OpenNoise image(int(run.range(0)), int(run.range(1)));
    if (const QString failure = image.start(); !failure.isEmpty()) {
        run.SkipWithError(qPrintable(failure));
        return;
    }
    std::vector<double> plain;
    std::vector<double> colour;
    std::vector<double> measured;
    for (auto _ : run) {
        plain.push_back(image.plainEncode());
        colour.push_back(image.plainEncode(true));
        QElapsedTimer timer;
        timer.start();
        if (const QString failure = road(image, timer); !failure.isEmpty()) {
            run.SkipWithError(qPrintable(failure));
            return;
        }
        measured.push_back(seconds(timer));
        run.SetIterationTime(measured.back());
    }
    std::vector<double> ratios;
    std::vector<double> colourRatios;
    for (std::size_t i = 0; i < measured.size(); ++i) {
        ratios.push_back(measured[i] / plain[i]);
        colourRatios.push_back(measured[i] / colour[i]);
    }
    run.counters["plain_encode_ms"] = median(plain) * 1000;
    run.counters["plain_colour_encode_ms"] = median(colour) * 1000;
    run.counters[name] = median(measured) * 1000;
    run.counters["to_plain_encode"] = median(ratios);
    run.counters["to_plain_colour_encode"] = median(colourRatios);
    run.counters["open_until_exported_ms"] = image.openSeconds * 1000;
    run.counters["file_bytes"] = double(QFileInfo(image.path()).size());
}

// Marks the image and presses save at once, while the export of the mark is
// being made; returns once the file is written.
QString editAndSave(OpenNoise& image) {
    image.edit();
    bool saved = false;
    image.controller().save(image.document(), false, [&saved] { saved = true; });
    if (waitUntil([&] { return saved; }, 300000)) {
        return {};
    }
    return image.dialogs.alerts.isEmpty() ? QStringLiteral("not saved") : image.dialogs.alerts.last();
}

// From the edit until the image is ready again: its transfer copy is on disk.
void ExportAfterEdit(benchmark::State& run) {
    measure(run, "export_ms", [](OpenNoise& image, QElapsedTimer&) {
        image.edit();
        return waitUntil([&] { return image.document()->ready(); }, 300000) ? QString()
                                                                             : QStringLiteral("not exported");
    });
}

// Save pressed right after the edit, until the file is written.
void SaveRightAfterEdit(benchmark::State& run) {
    measure(run, "save_ms", [](OpenNoise& image, QElapsedTimer&) { return editAndSave(image); });
}

// The same, with the edit made while the first export of the just opened
// image is still being made, as a user who marks at once does: the stale
// export holds the worker until it is done.
void SaveWhileTheFirstExportRuns(benchmark::State& run) {
    measure(run, "save_ms", [](OpenNoise& image, QElapsedTimer& timer) {
        if (QString failure = image.reopen(); !failure.isEmpty()) {
            return failure;
        }
        timer.restart();
        return editAndSave(image);
    });
}

// The engine's render of an edit of the 7000 x 5000 image, step by step.
void RenderSteps(benchmark::State& run) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("noise.png"));
    noise(7000, 5000).save(path, "PNG");
    const ImageAsset asset = ImageAsset::load(QUrl::fromLocalFile(path));
    EditState state = asset.initialState();
    state.marks.push_back(
        Mark(QUuid::createUuid(), ShapeKind::rectangle, QRectF(700, 500, 1400, 800), 1, 0.23, 0.19, 4));
    std::vector<double> decode, draw, encode, preview, whole;
    for (auto _ : run) {
        QElapsedTimer timer;
        timer.start();
        std::optional<QImage> source = ImageAsset::normalizedImage(asset.url, 7000);
        decode.push_back(seconds(timer));
        timer.restart();
        const ImagePipeline::RenderedPixels pixels = ImagePipeline::renderPixels(asset, state, never, *source);
        source.reset();
        draw.push_back(seconds(timer));
        timer.restart();
        const QByteArray bytes = ImagePipeline::encode(pixels.image, ImageFormat::png, 1);
        encode.push_back(seconds(timer));
        timer.restart();
        benchmark::DoNotOptimize(ImageAsset::normalizedImage(bytes, ImageAsset::previewSide));
        preview.push_back(seconds(timer));
        timer.restart();
        benchmark::DoNotOptimize(ImagePipeline::render(asset, state, never).data.size());
        whole.push_back(seconds(timer));
        run.SetIterationTime(whole.back());
    }
    run.counters["decode_ms"] = median(decode) * 1000;
    run.counters["draw_ms"] = median(draw) * 1000;
    run.counters["encode_ms"] = median(encode) * 1000;
    run.counters["preview_from_encoded_ms"] = median(preview) * 1000;
    run.counters["render_ms"] = median(whole) * 1000;
}

void sizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->Args({800, 500})->Args({3840, 2160})->Args({7000, 5000});
}

}  // namespace

BENCHMARK(ExportAfterEdit)->Apply(sizes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SaveRightAfterEdit)->Apply(sizes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SaveWhileTheFirstExportRuns)->Apply(sizes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(RenderSteps)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

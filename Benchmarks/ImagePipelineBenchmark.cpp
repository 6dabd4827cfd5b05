// Rendering and encoding costs of the image engine on screenshot-sized input.
// Run with `make bench`; the figures are wall time per iteration, the output
// size in bytes, and for the 80,000,000-pixel render the peak resident memory
// the render added (from the kernel's high-water mark, reset just before).
// Each render of the screenshot is given beside Qt's plain decode and encode
// of the same file in the same run, and the PNG encode beside ImageMagick
// encoding the same samples, which says when the engine is slower.

#include "Anchors.h"
#include "BenchmarkGoal.h"
#include "ProgramRun.h"
#include "ScreenshotFile.h"

#include "Image/BatchPipeline.h"
#include "Image/ImageAsset.h"
#include "Image/ImagePipeline.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

Mark mark(ShapeKind kind, QRectF rect, double lineWidth) {
    return Mark(QUuid::createUuid(), kind, rect, 0.95, 0.2, 0.15, lineWidth);
}

// A few marks and one mosaic stroke, in source pixels of a width-wide image.
QList<Mark> typicalMarks(int width) {
    const double unit = width / 3840.0;
    QList<Mark> marks;
    marks.push_back(mark(ShapeKind::rectangle, QRectF(580 * unit, 100 * unit, 900 * unit, 300 * unit), 6 * unit));
    marks.push_back(mark(ShapeKind::ellipse, QRectF(2200 * unit, 1300 * unit, 600 * unit, 400 * unit), 6 * unit));
    Mark arrow = mark(ShapeKind::arrow, QRectF(), 6 * unit);
    arrow.start = QPointF(1600 * unit, 900 * unit);
    arrow.end = QPointF(2250 * unit, 420 * unit);
    marks.push_back(arrow);
    Mark text = mark(ShapeKind::text, QRectF(1600 * unit, 950 * unit, 700 * unit, 200 * unit), 1);
    text.text = QStringLiteral("Check this value 请检查这里");
    text.fontSize = 40 * unit;
    marks.push_back(text);
    Mark mosaic = mark(ShapeKind::mosaic, QRectF(), 60 * unit);
    QList<QPointF> points;
    for (int i = 0; i <= 40; ++i) {
        points.emplace_back((620 + i * 25) * unit, (500 + (i % 2) * 30) * unit);
    }
    mosaic.points = points;
    marks.push_back(mosaic);
    return marks;
}

// A screenshot file with the marks a user typically adds.
struct Fixture : ScreenshotFile {
    using ScreenshotFile::ScreenshotFile;

    EditState state(ImageFormat format) const {
        EditState state(format, asset.width);
        state.marks = typicalMarks(asset.width);
        return state;
    }
};

const Fixture& screenshot() {
    static const auto* fixture = new Fixture(3840, 2160, QStringLiteral("screenshot.png"), "png");
    return *fixture;
}

const auto never = [] { return false; };

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// What no render can avoid, the anchor of each: Qt decoding the file and
// encoding its pixels once in the state's format, in milliseconds.
double plainDecodeAndEncodeMs(const QString& path, ImageFormat format) {
    QElapsedTimer timer;
    timer.start();
    const QImage pixels = QImageReader(path).read();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format == ImageFormat::jpeg ? "jpeg" : "png").write(pixels);
    benchmark::DoNotOptimize(bytes.size());
    return double(timer.nsecsElapsed()) / 1e6;
}

// Each render beside a plain decode and encode of the same file run just
// before it, so that a busy machine slows both alike.
void renderWith(benchmark::State& run, EditState state) {
    const Fixture& fixture = screenshot();
    qsizetype bytes = 0;
    std::vector<double> renders;
    std::vector<double> anchors;
    for (auto _ : run) {
        run.PauseTiming();
        anchors.push_back(plainDecodeAndEncodeMs(fixture.path, state.format));
        run.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const ExportResult result = ImagePipeline::render(fixture.asset, state, never);
        renders.push_back(double(timer.nsecsElapsed()) / 1e6);
        bytes = result.data.size();
        benchmark::DoNotOptimize(bytes);
    }
    run.counters["output_bytes"] = double(bytes);
    run.counters["render_median_ms"] = median(renders);
    run.counters["anchor_decode_encode_ms"] = median(anchors);
    run.counters["render_to_anchor"] = median(renders) / median(anchors);
}

void RenderPNG(benchmark::State& run) {
    renderWith(run, screenshot().state(ImageFormat::png));
}

void RenderJPEG094(benchmark::State& run) {
    renderWith(run, screenshot().state(ImageFormat::jpeg));
}

void RenderJPEGLimit500KB(benchmark::State& run) {
    EditState state = screenshot().state(ImageFormat::jpeg);
    state.byteLimit = 500'000;
    renderWith(run, state);
}

// Narrowed until the PNG fits in 1 MB, beside a plain decode and PNG encode
// of the same file run just before each.
void SmallerResultPNG1MB(benchmark::State& run) {
    const Fixture& fixture = screenshot();
    EditState state = fixture.state(ImageFormat::png);
    state.byteLimit = 1'000'000;
    int width = 0;
    qsizetype bytes = 0;
    std::vector<double> results;
    std::vector<double> anchors;
    for (auto _ : run) {
        run.PauseTiming();
        anchors.push_back(plainDecodeAndEncodeMs(fixture.path, ImageFormat::png));
        run.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const ExportResult result = ImagePipeline::smallerResult(fixture.asset, state, never);
        results.push_back(double(timer.nsecsElapsed()) / 1e6);
        width = result.width;
        bytes = result.data.size();
    }
    run.counters["output_width"] = width;
    run.counters["output_bytes"] = double(bytes);
    run.counters["smaller_result_median_ms"] = median(results);
    run.counters["anchor_decode_encode_ms"] = median(anchors);
    run.counters["smaller_result_to_anchor"] = median(results) / median(anchors);
}

// What a batch of one file cannot avoid: Qt decoding it, scaling it to
// `width` and encoding a JPEG once, in milliseconds.
double plainDecodeScaleAndJpegMs(const QString& path, int width) {
    QElapsedTimer timer;
    timer.start();
    const QImage pixels = QImageReader(path).read().scaledToWidth(width, Qt::SmoothTransformation);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "jpeg").write(pixels);
    benchmark::DoNotOptimize(bytes.size());
    return double(timer.nsecsElapsed()) / 1e6;
}

// Ten screenshots made 1920 wide JPEGs within 500 KB, beside Qt decoding,
// scaling and encoding each once just before.
void BatchOfTen(benchmark::State& run) {
    static const auto* fixtures = [] {
        auto* list = new std::vector<std::unique_ptr<Fixture>>();
        for (unsigned i = 0; i < 10; ++i) {
            list->push_back(std::make_unique<Fixture>(3840, 2160, QStringLiteral("batch-%1.png").arg(i), "png", 100 + i));
        }
        return list;
    }();
    const BatchSettings settings{1920, BatchFormatChoice::jpeg, 500'000, false};
    qsizetype total = 0;
    double batchMs = 0;
    double anchorMs = 0;
    for (auto _ : run) {
        run.PauseTiming();
        for (const auto& fixture : *fixtures) {
            anchorMs += plainDecodeScaleAndJpegMs(fixture->path, settings.maximumWidth);
        }
        run.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        total = 0;
        for (const auto& fixture : *fixtures) {
            const BatchInput input(QUuid::createUuid(), QStringLiteral("shot.png"), fixture->asset,
                                   fixture->state(ImageFormat::png));
            total += BatchPipeline::process(input, settings, never).result().data.size();
        }
        batchMs += double(timer.nsecsElapsed()) / 1e6;
    }
    const double iterations = double(run.iterations());
    run.counters["output_bytes"] = double(total);
    run.counters["batch_ms"] = batchMs / iterations;
    run.counters["anchor_decode_scale_jpeg_ms"] = anchorMs / iterations;
    run.counters["batch_to_anchor"] = batchMs / anchorMs;
}

// The PNG encode of a 3840 x 2160 screenshot's pixels alone, as the engine
// writes it, beside Qt's writer alone in the same run: the time and the size
// of each.
void EncodePNGBesideQtsWriter(benchmark::State& run) {
    const QImage pixels = screenshotLike(3840, 2160, 5).convertToFormat(QImage::Format_RGB32);
    double engineMs = 0;
    double defaultMs = 0;
    qsizetype engineBytes = 0;
    qsizetype defaultBytes = 0;
    for (auto _ : run) {
        QElapsedTimer timer;
        timer.start();
        engineBytes = ImagePipeline::encode(pixels, ImageFormat::png, 1).size();
        engineMs += double(timer.nsecsElapsed()) / 1e6;
        run.PauseTiming();
        timer.restart();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter(&buffer, "png").write(pixels);
        defaultMs += double(timer.nsecsElapsed()) / 1e6;
        defaultBytes = bytes.size();
        run.ResumeTiming();
    }
    const double iterations = double(run.iterations());
    run.counters["engine_ms"] = engineMs / iterations;
    run.counters["engine_bytes"] = double(engineBytes);
    run.counters["qt_default_ms"] = defaultMs / iterations;
    run.counters["qt_default_bytes"] = double(defaultBytes);
}

// Milliseconds ImageMagick's `convert` takes from raw samples of the given
// size ("rgb" or "rgba") to `output`; nothing when it is not installed or fails.
std::optional<double> imageMagickFromRaw(const QString& raw, const char* samples, QSize size, const QString& output) {
    return imageMagickMs({QStringLiteral("-size"), QStringLiteral("%1x%2").arg(size.width()).arg(size.height()),
                          QStringLiteral("-depth"), QStringLiteral("8"), QString::fromLatin1(samples) + u':' + raw,
                          output});
}

// The PNG encode of a 3840 x 2160 screenshot's pixels as a render hands them
// to the encoder, opaque (argument 0) or with alpha (1), beside ImageMagick
// encoding the same samples in the same run: `convert` from raw samples to
// PNG, less its time from the same samples to nothing, so that only its
// encode counts. Medians of the iterations; the engine should be no slower.
void EncodePNGBesideImageMagick(benchmark::State& run) {
    const bool withAlpha = run.range(0) == 1;
    QImage pixels = screenshotLike(3840, 2160, 5);
    if (withAlpha) {
        // A window's shadow: a band fading out along every edge.
        for (int y = 0; y < pixels.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(pixels.scanLine(y));
            for (int x = 0; x < pixels.width(); ++x) {
                const int edge = std::min({x, y, pixels.width() - 1 - x, pixels.height() - 1 - y});
                if (edge < 64) {
                    line[x] = qPremultiply(qRgba(0, 0, 0, edge * 2));
                }
            }
        }
    } else {
        pixels.convertTo(QImage::Format_RGB32);
    }
    QTemporaryDir folder;
    const QString raw = folder.filePath(QStringLiteral("pixels.raw"));
    {
        const QImage samples = pixels.convertToFormat(withAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
        QFile file(raw);
        file.open(QIODevice::WriteOnly);
        for (int y = 0; y < samples.height(); ++y) {
            file.write(reinterpret_cast<const char*>(samples.constScanLine(y)),
                       qint64(samples.width()) * (withAlpha ? 4 : 3));
        }
    }
    const char* samples = withAlpha ? "rgba" : "rgb";
    std::vector<double> engine;
    std::vector<double> magick;
    qsizetype engineBytes = 0;
    for (auto _ : run) {
        QElapsedTimer timer;
        timer.start();
        engineBytes = ImagePipeline::encode(pixels, ImageFormat::png, 1).size();
        engine.push_back(double(timer.nsecsElapsed()) / 1e6);
        run.PauseTiming();
        const auto encoded = imageMagickFromRaw(raw, samples, pixels.size(), folder.filePath(QStringLiteral("out.png")));
        const auto read = imageMagickFromRaw(raw, samples, pixels.size(), QStringLiteral("null:"));
        if (encoded && read) {
            magick.push_back(*encoded - *read);
        }
        run.ResumeTiming();
    }
    run.counters["engine_ms"] = median(engine);
    run.counters["engine_bytes"] = double(engineBytes);
    if (magick.empty()) {
        std::fprintf(stderr, "ImageMagick's convert is not installed: no anchor for the PNG encode.\n");
        return;
    }
    run.counters["imagemagick_encode_ms"] = median(magick);
    run.counters["imagemagick_bytes"] = double(QFileInfo(folder.filePath(QStringLiteral("out.png"))).size());
    run.counters["engine_to_imagemagick"] = median(engine) / median(magick);
    goal(run, withAlpha ? "no_slower_with_alpha" : "no_slower", median(engine) <= median(magick),
         std::to_string(median(engine)) + " ms to encode, ImageMagick " + std::to_string(median(magick)) + " ms");
}

// A 3840 x 2160 capture that cannot be its own transfer copy, as PNG bytes.
// Argument 0: a palette PNG, as size-optimising tools write screenshots;
// 1: a 16-bit PNG with alpha, a window with its shadow.
QByteArray captureThatMustBeEncoded(int kind) {
    const QImage pixels = screenshotLike(3840, 2160, 9);
    if (kind == 0) {
        return encoded(pixels.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither), "PNG");
    }
    QImage deep = pixels.convertToFormat(QImage::Format_RGBA64);
    for (int y = 0; y < deep.height(); ++y) {
        for (int x = 0; x < deep.width(); ++x) {
            const int edge = std::min({x, y, deep.width() - 1 - x, deep.height() - 1 - y});
            if (edge < 64) {
                deep.setPixelColor(x, y, QColor(0, 0, 0, edge * 2));
            }
        }
    }
    return encoded(deep, "PNG");
}

// The transfer copy of a capture that must be encoded, made as the program
// makes it: the file read, decoded once, rendered untouched and its PNG
// written. Beside it, in the same run, ImageMagick converting the same file
// to PNG, each pair one after the other so that a busy machine slows both
// alike. Also each side's encode alone: the engine's render from the decode
// it was handed, and `convert` to PNG less `convert` to nothing. Medians of
// the iterations; the engine's whole copy should take no longer than
// ImageMagick's.
void CaptureThatMustBeEncodedBesideImageMagick(benchmark::State& run) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("capture.png"));
    const QString copy = folder.filePath(QStringLiteral("copy.png"));
    const QString converted = folder.filePath(QStringLiteral("converted.png"));
    writeFile(path, captureThatMustBeEncoded(int(run.range(0))));
    if (ImagePipeline::sourceIsItsOwnOutput(ImageAsset::load(QUrl::fromLocalFile(path)),
                                            EditState(ImageFormat::png, 3840))) {
        run.SkipWithError("the engine hands this capture on as its own copy");
        return;
    }
    std::vector<double> engine;
    std::vector<double> engineEncode;
    std::vector<double> magick;
    std::vector<double> magickEncode;
    for (auto _ : run) {
        QElapsedTimer timer;
        timer.start();
        DecodedImageAsset decoded = ImageAsset::loadDecoded(readFile(path), QUrl::fromLocalFile(path));
        QElapsedTimer encodeTimer;
        encodeTimer.start();
        const EditState untouched(ImageFormat::png, decoded.asset.width);
        const ExportResult result = ImagePipeline::render(decoded.asset, untouched, never, std::move(decoded.pixels));
        writeFile(copy, result.data);
        engineEncode.push_back(double(encodeTimer.nsecsElapsed()) / 1e6);
        engine.push_back(double(timer.nsecsElapsed()) / 1e6);
        run.PauseTiming();
        const auto whole = imageMagickMs({path, converted});
        const auto read = imageMagickMs({path, QStringLiteral("null:")});
        if (whole && read) {
            magick.push_back(*whole);
            magickEncode.push_back(*whole - *read);
        }
        run.ResumeTiming();
    }
    run.counters["engine_ms"] = median(engine);
    run.counters["engine_encode_ms"] = median(engineEncode);
    run.counters["engine_bytes"] = double(QFileInfo(copy).size());
    run.counters["source_bytes"] = double(QFileInfo(path).size());
    if (magick.empty()) {
        std::fprintf(stderr, "ImageMagick's convert is not installed: no anchor for the copy that must be encoded.\n");
        return;
    }
    run.counters["imagemagick_ms"] = median(magick);
    run.counters["imagemagick_encode_ms"] = median(magickEncode);
    run.counters["imagemagick_bytes"] = double(QFileInfo(converted).size());
    run.counters["engine_to_imagemagick"] = median(engine) / median(magick);
    goal(run, run.range(0) == 0 ? "no_slower_palette" : "no_slower_16_bit", median(engine) <= median(magick),
         std::to_string(median(engine)) + " ms to the copy, ImageMagick " + std::to_string(median(magick)) + " ms");
}

// The peak resident memory `work` adds, in MB: the kernel's high-water mark
// is reset to the current size right before it; nothing where it cannot be.
std::optional<double> peakAddedMB(const std::function<void()>& work) {
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5";
    reset.close();
    if (!reset) {
        return std::nullopt;
    }
    const long before = statusKilobytes("VmRSS");
    work();
    return double(statusKilobytes("VmHWM") - before) / 1024.0;
}

// The peak memory one render of the largest image adds, beside what a plain
// decode of the same file adds, measured just before it.
void PeakMemoryRender80MP(benchmark::State& run) {
    static const auto* fixture = new Fixture(10'000, 8'000, QStringLiteral("large.jpg"), "jpeg");
    const EditState state = fixture->state(ImageFormat::png);
    std::optional<double> render;
    std::optional<double> decode;
    for (auto _ : run) {
        run.PauseTiming();
        // The plain decode of a file this large takes more than the reader allows by default.
        const int limit = QImageReader::allocationLimit();
        QImageReader::setAllocationLimit(0);
        decode = peakAddedMB([] { benchmark::DoNotOptimize(QImageReader(fixture->path).read().constBits()); });
        QImageReader::setAllocationLimit(limit);
        run.ResumeTiming();
        render = peakAddedMB(
            [&] { benchmark::DoNotOptimize(ImagePipeline::render(fixture->asset, state, never).data.size()); });
    }
    if (!render || !decode) {
        run.SkipWithError("the kernel's high-water mark cannot be reset here");
        return;
    }
    run.counters["peak_added_MB"] = *render;
    run.counters["anchor_decode_peak_added_MB"] = *decode;
    run.counters["peak_to_anchor"] = *render / *decode;
}

}  // namespace

BENCHMARK(RenderPNG)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(RenderJPEG094)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(RenderJPEGLimit500KB)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(SmallerResultPNG1MB)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BatchOfTen)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(EncodePNGBesideQtsWriter)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(EncodePNGBesideImageMagick)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(CaptureThatMustBeEncodedBesideImageMagick)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PeakMemoryRender80MP)->Unit(benchmark::kMillisecond)->Iterations(1);

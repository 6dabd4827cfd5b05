// Every full-size decode, render and encode waits for its share of the decode
// bound before it allocates, and the share counts the bytes the decoder's own
// image takes: a 16-bit picture takes twice the bytes per pixel of an 8-bit
// one, and its conversion to 8 bits takes room besides.
#include "AppTestSupport.h"

#include "Files/RecoveryRecord.h"
#include "Image/ImageAsset.h"
#include "Image/ImagePipeline.h"
#include "Receiving/CaptureHandoff.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int side = 1200;

struct PixelFormat {
    const char* name;
    QImage::Format format;
    // What the decoder's own image holds per pixel.
    int storedBytesPerPixel;
    // What its decode holds per pixel, its conversion to 8 bits included.
    int decodeBytesPerPixel;
};

// Noise with alpha: no decode can be skipped, and no two files are alike.
QString writeSource(const QString& path, const PixelFormat& pixels) {
    QImage image(side, side, QImage::Format_ARGB32);
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            line[x] = QRandomGenerator::global()->generate() | 0x40000000u;
        }
    }
    writeFile(path, encodedImage(image.convertToFormat(pixels.format), "png"));
    return path;
}

// Work begun on the main thread, and whether it is done, asked there.
struct Run {
    std::function<void()> begin;
    std::function<bool()> finished;
};

// Work on a thread of its own: `work` returns once it is done.
Run onItsOwnThread(std::function<void()> work) {
    auto done = std::make_shared<std::shared_future<void>>();
    return {[done, work] { *done = std::async(std::launch::async, work).share(); },
            [done] {
                if (done->wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
                    return false;
                }
                done->get();
                return true;
            }};
}

// Begins `run` while the bound leaves one MiB less than `needed` free: it
// must wait in line, and finish once the room is given back.
void holdsItsShare(const Run& run, qint64 needed) {
    MemoryGate& gate = ImagePipeline::decodeWorkGate();
    ASSERT_EQ(gate.available(), gate.capacity()) << "the bound is idle before each case";
    ASSERT_EQ(gate.waiting(), 0);
    const int free = MemoryGate::mibFor(needed) - 1;
    // Taken at once on the main thread, which never waits in line.
    MemoryShare taken = gate.acquire(gate.capacity() - free);
    run.begin();
    EXPECT_TRUE(waitUntil([&] { return gate.waiting() == 1; }, 20000))
        << "it never asked the bound for " << MemoryGate::mibFor(needed) << " MiB";
    EXPECT_FALSE(run.finished()) << "it went on without its share";
    taken.release();
    // Waited for whatever came of it, so that nothing outlives the case.
    ASSERT_TRUE(waitUntil(run.finished, 120000));
}

}  // namespace

TEST(DecodeBound, everyFullDecodeRenderAndEncodeWaitsForAShareSizedByItsPixelFormat) {
    const PixelFormat formats[] {
        {"8-bit RGBA", QImage::Format_ARGB32, 4, 4},
        {"16-bit RGBA", QImage::Format_RGBA64, 8, 8 + 4},
    };
    const qint64 pixels = qint64(side) * side;
    struct Kind {
        const char* name;
        // What it needs per pixel of the source.
        std::function<int(const PixelFormat&)> bytesPerPixel;
        std::function<void(const QString& path)> work;
    };
    const auto decode = [](const PixelFormat& format) { return format.decodeBytesPerPixel; };
    const Kind kinds[] {
        {"the watcher's test decode", decode,
         [](const QString& path) {
             CaptureHandoff handoff;
             handoff.readAndKeep(QUrl::fromLocalFile(path));
             EXPECT_TRUE(handoff.take(path));
         }},
        {"a load with its full decode", decode,
         [](const QString& path) { (void)ImageAsset::loadDecoded(QUrl::fromLocalFile(path)); }},
        // The decode and the output canvas.
        {"a render of a rotated copy", [](const PixelFormat& format) { return format.decodeBytesPerPixel + 4; },
         [](const QString& path) {
             const ImageAsset asset = ImageAsset::load(QUrl::fromLocalFile(path));
             EditState state = asset.initialState();
             state.rotateClockwise(asset.width, asset.height);
             (void)ImagePipeline::render(asset, state, {}, QImage());
         }},
        // Beside the image it is handed: its own copy of the pixels.
        {"an encode of the decoder's own image", [](const PixelFormat& format) { return format.storedBytesPerPixel; },
         [](const QString& path) {
             const QImage image = QImageReader(path).read();
             EXPECT_FALSE(ImagePipeline::encode(image, ImageFormat::png, 1).isEmpty());
         }},
    };
    for (const PixelFormat& format : formats) {
        TestHome home;
        const QString source = writeSource(home.path() + u"/source.png"_s, format);
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(testing::Message() << kind.name << ", " << format.name);
            const QString path = home.path() + u'/' + QString::fromUtf8(kind.name) + u".png"_s;
            ASSERT_TRUE(QFile::copy(source, path));
            holdsItsShare(onItsOwnThread([&] { kind.work(path); }),
                          pixels * kind.bytesPerPixel(format));
        }

        // The import and the restore decode on the application's worker.
        {
            SCOPED_TRACE(testing::Message() << "the import, " << format.name);
            IsolatedApp app;
            AppController& controller = app.controller();
            ASSERT_TRUE(controller.applicationDidFinishLaunching({u"Tarnwick"_s}));
            ASSERT_TRUE(waitUntil([&] { return !controller.restoring(); }));
            const QString path = app.home.path() + u"/opened.png"_s;
            ASSERT_TRUE(QFile::copy(source, path));
            holdsItsShare({[&] { controller.openFiles({path}); },
                           [&] { return controller.documents.size() == 1 && controller.importing == 0; }},
                          pixels * format.decodeBytesPerPixel);
        }
        {
            SCOPED_TRACE(testing::Message() << "the restore, " << format.name);
            IsolatedApp app;
            ASSERT_TRUE(QDir().mkpath(app.root() + u"/originals"_s));
            const QUuid id = QUuid::createUuid();
            const QString copy = id.toString(QUuid::WithoutBraces).toUpper() + u".image"_s;
            ASSERT_TRUE(QFile::copy(source, app.root() + u"/originals/"_s + copy));
            const EditState state(ImageFormat::png, side);
            writeFile(app.root() + u"/recovery.json"_s,
                      RecoveryRecord::encodeList({RecoveryRecord(id, u"restored.png"_s, std::nullopt, std::nullopt,
                                                                 std::nullopt, state, state,
                                                                 Expiration(Origin::imported, 300), copy, true,
                                                                 std::nullopt, std::nullopt)}));
            AppController& controller = app.controller();
            holdsItsShare({[&] { EXPECT_TRUE(controller.applicationDidFinishLaunching({u"Tarnwick"_s})); },
                           [&] { return !controller.restoring() && controller.documents.size() == 1; }},
                          pixels * format.decodeBytesPerPixel);
        }
    }
}

// The watcher's test decode waits for the import within a memory bound: a
// burst's captures are all kept while they fit, with a card's preview, and
// the full decode only where the first render will draw it.
#include "AppTestSupport.h"

#include "Image/ImagePipeline.h"
#include "Receiving/CaptureHandoff.h"

#include <QImage>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

using namespace Qt::StringLiterals;

namespace {

QString keep(CaptureHandoff& handoff, const QTemporaryDir& folder, const QString& name, const QByteArray& png) {
    const QString path = folder.filePath(name);
    writeFile(path, png);
    handoff.readAndKeep(QUrl::fromLocalFile(path));
    return path;
}

QByteArray filled(int width, int height, QImage::Format format, QRgb colour) {
    QImage image(width, height, format);
    image.fill(colour);
    return encodedImage(image, "png");
}

// A PNG whose untouched render still draws it: a chunk of its own keeps it
// from being its own output.
QByteArray drawn(const QByteArray& png) {
    return withChunkAfterHeader(png, "prVt", "x");
}

}  // namespace

TEST(CaptureHandoff, keepsACardsPreviewAndTheDecodeOnlyWhereTheRenderDrawsIt) {
    QTemporaryDir folder;
    CaptureHandoff handoff;
    handoff.setPreviewSide(100);
    const QString plain = keep(handoff, folder, u"plain.png"_s, filled(800, 400, QImage::Format_RGB32, qRgb(9, 99, 199)));
    const QString translucent =
        keep(handoff, folder, u"translucent.png"_s, filled(800, 400, QImage::Format_ARGB32, qRgba(9, 99, 199, 128)));
    const QString other = keep(handoff, folder, u"other.png"_s,
                               drawn(filled(800, 400, QImage::Format_ARGB32, qRgba(9, 99, 199, 128))));

    const auto first = handoff.take(plain);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->decoded.asset.preview.size(), QSize(100, 50));
    EXPECT_EQ(first->decoded.asset.width, 800);
    EXPECT_TRUE(first->decoded.pixels.isNull()) << "a plain PNG's first copy is the file itself";
    EXPECT_EQ(first->bytes, readFile(plain));

    const auto second = handoff.take(translucent);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->decoded.asset.preview.size(), QSize(100, 50));
    EXPECT_TRUE(second->decoded.asset.hasAlpha);
    EXPECT_TRUE(second->decoded.pixels.isNull()) << "so is one with alpha";
    EXPECT_EQ(second->bytes, readFile(translucent));
    EXPECT_FALSE(handoff.take(translucent)) << "taken once";

    const auto third = handoff.take(other);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->decoded.asset.preview.size(), QSize(100, 50));
    EXPECT_EQ(third->decoded.pixels.size(), QSize(800, 400));
}

TEST(CaptureHandoff, aBurstIsKeptWhileItFitsAndPastTheBoundDecodesGoBeforeCaptures) {
    QTemporaryDir folder;
    CaptureHandoff handoff;
    handoff.setPreviewSide(64);
    QStringList small;
    for (int i = 0; i < 20; ++i) {
        small << keep(handoff, folder, u"small-%1.png"_s.arg(i), filled(640, 360, QImage::Format_RGB32, qRgb(i, 2, 3)));
    }
    for (const QString& path : small) {
        EXPECT_TRUE(handoff.take(path)) << path.toStdString();
    }

    // Decodes of 2600 x 2600 with alpha, drawn by their renders, hold 27 MB each: three pass the
    // bound, so the older ones keep their capture without the decode.
    QStringList large;
    for (int i = 0; i < 3; ++i) {
        large << keep(handoff, folder, u"large-%1.png"_s.arg(i),
                      drawn(filled(2600, 2600, QImage::Format_ARGB32, qRgba(i, 2, 3, 200))));
    }
    const auto oldest = handoff.take(large[0]);
    ASSERT_TRUE(oldest);
    EXPECT_TRUE(oldest->decoded.pixels.isNull());
    EXPECT_EQ(oldest->decoded.asset.width, 2600);
    const auto newest = handoff.take(large[2]);
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->decoded.pixels.size(), QSize(2600, 2600));
    EXPECT_TRUE(handoff.take(large[1]));

    // Previews of 27 MB each: past the bound the oldest capture goes whole.
    handoff.setPreviewSide(2600);
    QStringList previews;
    for (int i = 0; i < 3; ++i) {
        previews << keep(handoff, folder, u"preview-%1.png"_s.arg(i),
                         filled(2600, 2600, QImage::Format_RGB32, qRgb(i, 5, 6)));
    }
    EXPECT_FALSE(handoff.take(previews[0]));
    EXPECT_TRUE(handoff.take(previews[1]));
    EXPECT_TRUE(handoff.take(previews[2]));
}

// A full decode kept for its render counts in the decode work bound, so the
// watcher decodes no more large captures while earlier ones wait to be drawn.
TEST(CaptureHandoff, aKeptFullDecodeCountsInTheDecodeBoundUntilItsLastHolderLetsItGo) {
    QTemporaryDir folder;
    CaptureHandoff handoff;
    handoff.setPreviewSide(64);
    const MemoryGate& gate = ImagePipeline::decodeWorkGate();
    const int before = gate.kept();

    const QString plain = keep(handoff, folder, u"plain.png"_s, filled(2000, 2000, QImage::Format_RGB32, qRgb(1, 2, 3)));
    EXPECT_EQ(gate.kept(), before) << "a plain PNG keeps no decode";

    // Three decodes of 2600 x 2600 with alpha, drawn by their renders, 26 MiB each: the oldest loses
    // its decode to the handoff's bound, and its charge with it.
    QStringList large;
    for (int i = 0; i < 3; ++i) {
        large << keep(handoff, folder, u"large-%1.png"_s.arg(i),
                      drawn(filled(2600, 2600, QImage::Format_ARGB32, qRgba(i, 2, 3, 200))));
    }
    auto oldest = handoff.take(large[0]);
    auto middle = handoff.take(large[1]);
    auto newest = handoff.take(large[2]);
    ASSERT_TRUE(oldest && middle && newest);
    EXPECT_TRUE(oldest->decoded.pixels.isNull());
    EXPECT_FALSE(oldest->decoded.charge.held());
    const qint64 pixelBytes = 2600LL * 2600 * 4;
    for (const auto* kept : {&middle, &newest}) {
        EXPECT_GE((*kept)->decoded.charge.mib(), MemoryGate::mibFor(pixelBytes));
    }
    EXPECT_EQ(gate.kept() - before, middle->decoded.charge.mib() + newest->decoded.charge.mib())
        << "taken by the import, the decodes still count";

    // Handed along with the pixels, the charge goes with the last holder.
    const int handedOn = newest->decoded.charge.mib();
    MemoryCharge render = newest->decoded.charge;
    newest.reset();
    middle.reset();
    EXPECT_EQ(gate.kept() - before, handedOn);
    render.release();
    EXPECT_EQ(gate.kept(), before);
    EXPECT_TRUE(handoff.take(plain));
}

// When the run ends, a read waiting for its share of the decode bound ends at
// once with a cancellation and keeps nothing: the capture is not delivered,
// and the next start receives it.
TEST(CaptureHandoff, aStopEndsAReadWaitingForItsShareAndKeepsNothing) {
    QTemporaryDir folder;
    const QString path = folder.filePath(u"large.png"_s);
    writeFile(path, filled(2600, 2600, QImage::Format_ARGB32, qRgba(1, 2, 3, 200)));
    CaptureHandoff handoff;
    MemoryGate& gate = ImagePipeline::decodeWorkGate();
    // Taken at once on this thread: the read waits in line behind it.
    MemoryShare whole = gate.acquire(gate.capacity());
    auto reading = std::async(std::launch::async, [&] { handoff.readAndKeep(QUrl::fromLocalFile(path)); });
    // A failed wait returns early: the read is let go first, or the end of
    // `reading` would wait for it for ever.
    const auto letGo = qScopeGuard([&] {
        handoff.stop();
        whole.release();
    });
    ASSERT_TRUE(waitUntil([&] { return gate.waiting() == 1; }));

    handoff.stop();
    ASSERT_EQ(reading.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_THROW(reading.get(), CancellationError);
    EXPECT_EQ(gate.waiting(), 0);
    EXPECT_FALSE(handoff.take(path));
    whole.release();
    // A later read, once stopped, ends the same way without waiting.
    EXPECT_THROW(handoff.readAndKeep(QUrl::fromLocalFile(path)), CancellationError);
}

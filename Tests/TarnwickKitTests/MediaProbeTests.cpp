/*
 * Checks what a MediaProbe reports about a recording and which frame it hands out. Most tests
 * write a small movie with writeRecording, open it by path and recognise a frame by the colour at
 * its centre. The others cut or overwrite the bytes of a good file, or declare false sizes. They
 * keep three outcomes apart: a file that is not readable, one that is readable but not playable,
 * and one whose trouble shows only when a frame is asked for and MediaProbeError is thrown.
 */
#include "Platform/MediaProbe.h"

#include "TestRecordings.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Writes a file into the test's folder and returns its path. The QFile closes on return, which
// flushes the bytes before the caller opens the path. A failed open is recorded with EXPECT, since
// ASSERT cannot be used in a function that returns a value.
QString writeBytes(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes) {
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

}  // namespace

TEST(MediaProbe, readsDurationSizeAndAFrame) {
    QTemporaryDir folder;
    // A colon would name a protocol if the path reached FFmpeg bare.
    const QString path = folder.filePath("Screen Recording 2025-03-01 at 10:00:00.mov");
    TestRecording recording;
    recording.colours = {Qt::red, Qt::green, Qt::blue};
    writeRecording(path, recording);

    const MediaProbe probe(path);
    EXPECT_TRUE(probe.isReadable());
    EXPECT_TRUE(probe.isPlayable());
    EXPECT_TRUE(probe.hasVideoTrack());
    EXPECT_NEAR(probe.duration(), 0.3, 1e-6);
    EXPECT_EQ(probe.naturalSize(), QSize(64, 48));
    EXPECT_TRUE(probe.preferredTransform().isIdentity());

    // Three frames share 0.3 s, so 0.15 s falls in the second one, green. The limit is only an
    // upper bound: a 64 x 48 frame is not enlarged to fill it.
    const QImage frame = probe.frame(0.15, QSize(1024, 1024));
    EXPECT_EQ(frame.size(), QSize(64, 48));
    EXPECT_EQ(frame.format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_TRUE(isNear(centreColour(frame), Qt::green)) << centreColour(frame).name().toStdString();
}

TEST(MediaProbe, picksTheFrameShownAtTheRequestedTime) {
    QTemporaryDir folder;
    const QString path = folder.filePath("long.mov");
    TestRecording recording;
    // A ten-minute recording whose last frame comes long after the others.
    recording.colours = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta};
    recording.times = {0.0, 0.1, 0.2, 0.3, 599.0};
    // The last frame starts at 599 s and lasts this one second, which gives the 600 s expected
    // below.
    recording.frameDuration = 1.0;
    writeRecording(path, recording);
    const MediaProbe probe(path);
    EXPECT_NEAR(probe.duration(), 600.0, 1e-6);

    // A frame stays on show until the next one starts, so 300 s still gives the yellow frame from
    // 0.3 s. A time exactly on a start belongs to the new frame, and a time past the end gives the
    // last one.
    const struct {
        double seconds;
        QColor expected;
    } cases[] = {{0.0, Qt::red}, {0.05, Qt::red}, {0.15, Qt::green}, {0.25, Qt::blue}, {0.3, Qt::yellow},
        {300.0, Qt::yellow}, {599.5, Qt::magenta}, {10000.0, Qt::magenta}};
    for (const auto& item : cases) {
        const QColor colour = centreColour(probe.frame(item.seconds, QSize(1024, 1024)));
        EXPECT_TRUE(isNear(colour, item.expected)) << item.seconds << " s gave " << colour.name().toStdString();
    }
}

TEST(MediaProbe, turnsFramesByTheDisplayMatrixAndFitsThemInTheLimit) {
    QTemporaryDir folder;
    // QTransform takes m11, m12, m21, m22, dx, dy and maps x to m11 * x + m21 * y + dx. In the
    // clockwise case (x, y) goes to (48 - y, x), so the stored top-left corner lands at (48, 0),
    // the top right. The turn comes before the limit: 2048 x 512 turned is 512 x 2048, and halving
    // it to fit 1024 gives 256 x 1024.
    const struct {
        const char* name;
        QSize size;
        QTransform matrix;
        QSize expectedFrame;
        QPoint markedCorner;  // where the stored top-left corner ends up, in 0..1 units
    } cases[] = {
        {"upright", QSize(64, 48), QTransform(), QSize(64, 48), QPoint(0, 0)},
        {"quarter turn clockwise", QSize(64, 48), QTransform(0, 1, -1, 0, 48, 0), QSize(48, 64), QPoint(1, 0)},
        {"quarter turn anticlockwise", QSize(64, 48), QTransform(0, -1, 1, 0, 0, 64), QSize(48, 64), QPoint(0, 1)},
        {"half turn", QSize(64, 48), QTransform(-1, 0, 0, -1, 64, 48), QSize(64, 48), QPoint(1, 1)},
        {"mirrored", QSize(64, 48), QTransform(-1, 0, 0, 1, 64, 0), QSize(64, 48), QPoint(1, 0)},
        {"wide, scaled down", QSize(2048, 512), QTransform(), QSize(1024, 256), QPoint(0, 0)},
        {"wide, turned and scaled down", QSize(2048, 512), QTransform(0, 1, -1, 0, 512, 0), QSize(256, 1024),
            QPoint(1, 0)},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        const QString path = folder.filePath(QString::fromLatin1(item.name) + ".mov");
        TestRecording recording;
        recording.size = item.size;
        recording.colours = {Qt::blue};
        recording.cornerMark = QColor(Qt::white);
        recording.displayMatrix = item.matrix;
        writeRecording(path, recording);

        const MediaProbe probe(path);
        // The natural size is the stored one, before any turn; only the frame below has its sides
        // swapped.
        EXPECT_EQ(probe.naturalSize(), item.size);
        const QTransform transform = probe.preferredTransform();
        EXPECT_EQ(transform.m11(), item.matrix.m11());
        EXPECT_EQ(transform.m12(), item.matrix.m12());
        EXPECT_EQ(transform.m21(), item.matrix.m21());
        EXPECT_EQ(transform.m22(), item.matrix.m22());

        const QImage frame = probe.frame(0, QSize(1024, 1024));
        ASSERT_EQ(frame.size(), item.expectedFrame);
        // Sample a quarter of the way in from the marked corner, then from the opposite one.
        const auto at = [&](int cornerX, int cornerY) {
            // In a 48 x 64 frame marked at (1, 0) the samples are (36, 16) for white and (12, 48)
            // for blue. A wrong turn or a missed mirroring would put the mark elsewhere.
            const int x = cornerX ? frame.width() * 3 / 4 : frame.width() / 4;
            const int y = cornerY ? frame.height() * 3 / 4 : frame.height() / 4;
            return frame.pixelColor(x, y);
        };
        EXPECT_TRUE(isNear(at(item.markedCorner.x(), item.markedCorner.y()), Qt::white));
        EXPECT_TRUE(isNear(at(1 - item.markedCorner.x(), 1 - item.markedCorner.y()), Qt::blue));
    }
}

TEST(MediaProbe, filesThatAreNoRecordingAreNotReadable) {
    QTemporaryDir folder;
    const QString whole = folder.filePath("whole.mov");
    TestRecording recording;
    recording.colours = {Qt::red, Qt::green, Qt::blue};
    writeRecording(whole, recording);
    const QByteArray bytes = readFile(whole);
    // Makes sure that half the file and the file less 40 bytes are both real, non-empty cuts.
    ASSERT_GT(bytes.size(), 200);

    QImage png(8, 8, QImage::Format_RGB32);
    png.fill(Qt::red);
    // A valid picture under a movie name: the content has to decide, not the extension.
    const QByteArray pngBytes = encodedImage(png, "PNG");
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty.mov", QByteArray()},
        {"text.mov", QByteArray("just some text, not a movie\n").repeated(20)},
        {"picture.mov", pngBytes},
        // Still being written: the movie header comes last and is not there yet.
        {"growing.mov", bytes.left(bytes.size() / 2)},
        {"cut in the header.mov", bytes.left(bytes.size() - 40)},
        {"playlist.mov", QByteArray("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nhttp://127.0.0.1:9/a.ts\n")},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        const MediaProbe probe(writeBytes(folder, item.name, item.bytes));
        EXPECT_FALSE(probe.isReadable());
        EXPECT_FALSE(probe.isPlayable());
        EXPECT_FALSE(probe.hasVideoTrack());
        EXPECT_TRUE(std::isnan(probe.duration()));
        EXPECT_THROW(probe.frame(0, QSize(1024, 1024)), MediaProbeError);
    }
    EXPECT_FALSE(MediaProbe(folder.filePath("absent.mov")).isReadable());
}

TEST(MediaProbe, readsEveryContainerTheDesktopRecordersWriteAndRefusesThemCutShort) {
    QTemporaryDir folder;
    const struct {
        const char* name;
        TestRecording::Container container;
    } cases[] = {
        {"recording.mov", TestRecording::Container::mov},
        {"recording.mp4", TestRecording::Container::mp4},
        {"recording.mkv", TestRecording::Container::matroska},
        {"recording.webm", TestRecording::Container::webm},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        const QString path = folder.filePath(QString::fromLatin1(item.name));
        TestRecording recording;
        recording.colours = {Qt::red, Qt::green, Qt::blue};
        recording.container = item.container;
        writeRecording(path, recording);

        const MediaProbe probe(path);
        EXPECT_TRUE(probe.isReadable());
        EXPECT_TRUE(probe.isPlayable());
        // The tolerance is wider than for the plain .mov above, as Matroska and WebM commonly
        // store times in whole milliseconds.
        EXPECT_NEAR(probe.duration(), 0.3, 0.01);
        EXPECT_EQ(probe.naturalSize(), QSize(64, 48));
        EXPECT_TRUE(isNear(centreColour(probe.frame(0.15, QSize(1024, 1024))), Qt::green));

        // Still being written, or its last bytes not there yet.
        const QByteArray bytes = readFile(path);
        // The kept length goes into the file name, so the two cuts do not overwrite each other,
        // and the extension stays that of the container.
        for (const qsizetype kept : {bytes.size() / 2, bytes.size() - 40}) {
            const QString cut = writeBytes(folder, u"cut-"_s + QString::number(kept) + u'-' + item.name, bytes.left(kept));
            EXPECT_FALSE(MediaProbe(cut).isReadable()) << kept << " of " << bytes.size() << " bytes";
        }
    }
}

TEST(MediaProbe, damagedMediaDataGivesNoFrame) {
    QTemporaryDir folder;
    const QString whole = folder.filePath("whole.mov");
    TestRecording recording;
    recording.colours = {Qt::red, Qt::green, Qt::blue};
    // With the header in front, cutting or zeroing the tail damages only the media data. With the
    // header last, the same cut would remove it too.
    recording.moovFirst = true;
    writeRecording(whole, recording);
    const QByteArray bytes = readFile(whole);
    // This finds the box's four-letter type; its size field lies before it. Zeroing from mdat + 4
    // therefore leaves size and type whole and clears only what follows.
    const int mdat = bytes.indexOf("mdat");
    ASSERT_GT(mdat, 0);

    // The header is complete but the media data after it is cut off.
    EXPECT_FALSE(MediaProbe(writeBytes(folder, "cut.mov", bytes.left(mdat + 8))).isReadable());

    // Every box is whole, but the frames inside are noise.
    QByteArray zeroed = bytes;
    for (qsizetype i = mdat + 4; i < zeroed.size(); ++i) {
        zeroed[i] = 0;
    }
    const MediaProbe probe(writeBytes(folder, "zeroed.mov", zeroed));
    // Opening succeeds on the intact header alone, so the damage comes to light only when a frame
    // is decoded.
    EXPECT_TRUE(probe.isReadable());
    EXPECT_THROW(probe.frame(0.15, QSize(1024, 1024)), MediaProbeError);
}

TEST(MediaProbe, refusesHugeDimensionsBeforeDecoding) {
    QTemporaryDir folder;
    const QString declared = folder.filePath("declared.mov");
    TestRecording inContainer;
    inContainer.codec = TestRecording::Codec::mjpeg;
    inContainer.size = QSize(32, 32);
    inContainer.containerSize = QSize(20000, 20000);
    inContainer.bitstreamSize = QSize(20000, 20000);
    writeRecording(declared, inContainer);
    const MediaProbe huge(declared);
    EXPECT_TRUE(huge.isReadable());
    // The declared size does not make the file unreadable, only unplayable. At four bytes a pixel,
    // a 20000 x 20000 frame would take 1.6 GB.
    EXPECT_FALSE(huge.isPlayable());
    EXPECT_THROW(huge.frame(0, QSize(1024, 1024)), MediaProbeError);

    // The container tells a small size, the frames themselves a huge one.
    const QString hidden = folder.filePath("hidden.mov");
    TestRecording inFrames = inContainer;
    // Clears only the container's false size; the copied bitstream size stays at 20000 x 20000.
    // The refusal must then come from the size found in the frames.
    inFrames.containerSize = QSize();
    writeRecording(hidden, inFrames);
    const MediaProbe lying(hidden);
    EXPECT_THROW(lying.frame(0, QSize(1024, 1024)), MediaProbeError);

    // The same codec at a sane size decodes.
    const QString plain = folder.filePath("plain.mov");
    TestRecording normal = inContainer;
    // Both false sizes are cleared, leaving the true 32 x 32. This shows that the refusals above
    // come from the size and not from the codec.
    normal.containerSize = QSize();
    normal.bitstreamSize = QSize();
    writeRecording(plain, normal);
    EXPECT_TRUE(isNear(centreColour(MediaProbe(plain).frame(0, QSize(1024, 1024))), Qt::red));
}

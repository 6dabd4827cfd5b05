// Saving from the editor of the real application on a virtual X server, in
// simplified Chinese: a 12-megapixel image opened from the command line and
// marked with a rectangle is saved by one press of 保存 made at once, while
// the export of the mark is still being made.

#include "EditorWindowFixture.h"

#include <QImageReader>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <random>

using namespace Qt::StringLiterals;

namespace {

// Gray noise, as `convert xc:gray +noise Random -depth 8` makes it: it
// encodes slowly, so its export takes seconds on an idle core: long after
// the press, which follows the drag at once.
QImage noise(int width, int height) {
    QImage image(width, height, QImage::Format_Grayscale8);
    std::minstd_rand random(5);
    for (int y = 0; y < height; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            line[x] = uchar(random() >> 8);
        }
    }
    return image;
}

// The pixels of exactly `colour`.
qint64 countOf(const QImage& image, const QColor& colour) {
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    qint64 count = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        count += std::count(line, line + pixels.width(), colour.rgb());
    }
    return count;
}

}  // namespace

TEST_F(EditorWindows, onePressOfSaveWhileTheExportOfALargeImageIsMadeSavesIt) {
    const QString path = home.filePath(u"big.png"_s);
    {
        // Stored without compression: the test's own encode stays quick.
        QImageWriter writer(path, "png");
        writer.setQuality(100);
        ASSERT_TRUE(writer.write(noise(4000, 3000))) << writer.errorString().toStdString();
    }
    const QDateTime written = QFileInfo(path).lastModified();
    const qint64 size = QFileInfo(path).size();

    ASSERT_NO_FATAL_FAILURE(startInChinese({}, {path}));
    ASSERT_NO_FATAL_FAILURE(waitForFirstCard(u"big.png"_s, 120000));
    ASSERT_NO_FATAL_FAILURE(editFirstCard());
    // The press follows the drag at once, while the export of the new
    // rectangle is being made.
    ASSERT_NO_FATAL_FAILURE(drawRectangleAndSave());

    ASSERT_TRUE(waitUntil(
        [&] {
            const QFileInfo file(path);
            return file.lastModified() != written || file.size() != size;
        },
        240000))
        << "the file was not saved";
    // Written whole, with the rectangle.
    QImageReader reader(path, "png");
    reader.setAllocationLimit(0);
    const QImage saved = reader.read();
    ASSERT_FALSE(saved.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(saved.size(), QSize(4000, 3000));
    EXPECT_GT(countOf(saved, markColour), 1000) << "no rectangle in the saved file";
}

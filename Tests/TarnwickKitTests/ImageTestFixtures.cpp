/*
 * Builds PNG and JPEG bytes in memory for image tests, partly through an encoder and partly by
 * assembling chunks and segments by hand. Hand-built PNGs share one signature-and-IHDR helper,
 * then append their own IDAT and IEND. The patching functions take finished bytes and return
 * altered copies. Results can go to disk as a file URL or straight back through Qt's own reader.
 */
#include "ImageTestFixtures.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QtEndian>

#include <cstdint>

namespace {

// Most significant byte first, as PNG requires: 640 becomes 00 00 02 80.
void appendU32(QByteArray& out, std::uint32_t value) {
    out.append(char(value >> 24)).append(char(value >> 16)).append(char(value >> 8)).append(char(value));
}

QByteArray header(int width, int height, int colourType) {
    QByteArray ihdr;
    appendU32(ihdr, std::uint32_t(width));
    appendU32(ihdr, std::uint32_t(height));
    ihdr.append(char(8)).append(char(colourType)).append(char(0)).append(char(0)).append(char(0));
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr);
}

}  // namespace

namespace ImageTestFixtures {

QImage cornerImage(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(128, 128, 128));
    // At least one pixel, so images narrower than four still get corners; 8 by 8 gives 2 by 2
    // blocks.
    const int cw = std::max(1, width / 4);
    const int ch = std::max(1, height / 4);
    for (int y = 0; y < ch; ++y) {
        for (int x = 0; x < cw; ++x) {
            image.setPixel(x, y, qRgb(255, 0, 0));
            image.setPixel(width - 1 - x, y, qRgb(0, 255, 0));
            image.setPixel(x, height - 1 - y, qRgb(0, 0, 255));
        }
    }
    return image;
}

QByteArray pngBytes(const QImage& image) {
    return encodedImage(image, "png");
}

QByteArray jpegBytes(const QImage& image, int quality) {
    return encodedImage(image, "jpeg", quality);
}

QByteArray withOrientation(const QByteArray& jpeg, int orientation) {
    QByteArray tiff("MM\0*\0\0\0\x08", 8);
    auto u16 = [&](int value) { tiff.append(char(value >> 8)).append(char(value & 0xFF)); };
    u16(1);           // one entry
    u16(0x0112);      // Orientation
    u16(3);           // SHORT
    u16(0), u16(1);   // count 1
    u16(orientation);
    u16(0);
    u16(0), u16(0);   // no next directory
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    // The length counts its own two bytes but not the marker: 6 for the Exif prefix plus 26 of
    // TIFF plus 2 gives 34.
    const int length = int(payload.size()) + 2;
    segment.append(char(length >> 8)).append(char(length & 0xFF));
    // The segment goes directly after the two-byte start-of-image marker, so the input must begin
    // with one.
    return jpeg.left(2) + segment + payload + jpeg.mid(2);
}

QByteArray pngHeaderOnly(int width, int height) {
    return header(width, height, 2) + pngChunk("IDAT", QByteArray("none", 4)) + pngChunk("IEND", {});
}

QByteArray solidGreyAlphaPNG(int width, int height) {
    QByteArray raw;
    raw.reserve(qsizetype(height) * (qsizetype(width) * 2 + 1));
    // Each pixel is a grey byte then an alpha byte, after one filter byte. Width 3 gives 00 C8 FF
    // C8 FF C8 FF. Widening before multiplying keeps large sizes from overflowing int.
    QByteArray row(qsizetype(width) * 2 + 1, char(0xC8));
    row[0] = 0;  // no filter
    for (qsizetype x = 2; x < row.size(); x += 2) {
        row[x] = char(0xFF);
    }
    for (int y = 0; y < height; ++y) {
        raw += row;
    }
    // qCompress gives a zlib stream behind a four-byte length.
    const QByteArray compressed = qCompress(raw, 1).mid(4);
    return header(width, height, 4) + pngChunk("IDAT", compressed) + pngChunk("IEND", {});
}

// Signature (8 bytes), then IHDR: length, type, 13 bytes of fields, CRC.
constexpr int headerFields = 16;
// 8 + 4 + 4 + 13 + 4: the first byte after IHDR's CRC.
constexpr int headerEnd = 33;

QByteArray withHeaderByte(const QByteArray& png, int offset, char value) {
    // The offset must stay within 0 to 12. The whole chunk is rebuilt rather than patched in
    // place, since its CRC covers these fields.
    QByteArray fields = png.mid(headerFields, 13);
    fields[offset] = value;
    return png.left(8) + pngChunk("IHDR", fields) + png.mid(headerEnd);
}

QUrl write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
    return QUrl::fromLocalFile(path);
}

QImage decode(const QByteArray& bytes) {
    // QBuffer wants a non-const array that outlives it. Unreadable bytes give a null image.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.read();
}

}  // namespace ImageTestFixtures

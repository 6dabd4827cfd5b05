/*
 * Makes the inputs of the relay tests and takes apart what comes back. pngBytes goes through
 * QImage, while blankPng assembles its file by hand: a header chunk, a zlib stream of zeros from
 * zlibZeros, and an end chunk. transferMessages puts the three message builders in order, start,
 * numbered base64 chunks, end, with the same request ID throughout. frame wraps one object for
 * sending, and decodeFrames walks a byte stream of length-prefixed JSON.
 */
#include "RelayTestSupport.h"

#include "NativeFrame.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QUuid>

#include <gtest/gtest.h>

#include <array>
#include <cstring>

QByteArray pngBytes(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    // Noise, so that the file is about as large as its pixels.
    quint32 state = 2463534242u;
    // The seed is fixed, so a given size yields the same pixels in every run. It must not be zero:
    // shifts and XORs would then give zero forever, and the image would compress to almost
    // nothing.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            image.setPixel(x, y, qRgba(state & 0xFF, (state >> 8) & 0xFF, (state >> 16) & 0xFF, 0xFF));
        }
    }
    return encodedImage(image, "PNG");
}

namespace {

void appendBigEndian(QByteArray& out, quint32 value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.append(char((value >> shift) & 0xFF));
    }
}

void appendChunk(QByteArray& out, const char* type, const QByteArray& data) {
    out += pngChunk(type, data);
}

// Deflate's bit order: values from their lowest bit, Huffman codes from their highest.
class BitWriter {
public:
    void value(quint32 bits, int count) {
        for (int i = 0; i < count; ++i) {
            bit((bits >> i) & 1);
        }
    }
    void code(quint32 bits, int count) {
        for (int i = count - 1; i >= 0; --i) {
            bit((bits >> i) & 1);
        }
    }
    // Zero bits fill the rest of a started byte. Call it once, at the end: the partial byte is not
    // cleared, so a second call would append it again.
    QByteArray finish() {
        if (used_ > 0) {
            bytes_.append(char(current_));
        }
        return bytes_;
    }

private:
    // Fills each byte from its lowest bit. The start of zlibZeros shows it: value(1, 1), value(1,
    // 2) and the first five bits of code(0x30, 8) arrive as 1, 1, 0, 0, 0, 1, 1, 0 and make the
    // byte 0x63.
    void bit(quint32 b) {
        current_ |= b << used_;
        if (++used_ == 8) {
            bytes_.append(char(current_));
            current_ = 0;
            used_ = 0;
        }
    }
    QByteArray bytes_;
    quint32 current_ = 0;
    int used_ = 0;
};

// A zlib stream of `count` zero bytes: one literal, then copies of 258 bytes
// from one back, in a single block with the fixed codes.
QByteArray zlibZeros(qint64 count) {
    BitWriter bits;
    bits.value(1, 1);  // last block
    bits.value(1, 2);  // fixed codes
    const auto literalZero = [&bits] { bits.code(0x30, 8); };
    // A copy needs a byte to look back at, so one literal comes first and count must be at least
    // 1. For 600 zeros, 599 are left: two copies cover 516 and the last 83 are written as
    // literals.
    literalZero();
    qint64 left = count - 1;
    for (; left >= 258; left -= 258) {
        bits.code(0xC5, 8);  // length 258
        bits.code(0, 5);     // distance 1
    }
    for (; left > 0; --left) {
        literalZero();
    }
    bits.code(0, 7);  // end of block
    QByteArray stream("\x78\x01", 2);
    stream += bits.finish();
    // Adler-32 of zeros needs no pass over the data: the low sum stays 1 and the high sum grows by
    // 1 per byte, modulo 65521. For 65522 zeros the high half is 1, giving 0x00010001.
    appendBigEndian(stream, quint32((count % 65521) << 16 | 1));
    return stream;
}

}  // namespace

QByteArray blankPng(int width, int height, int colourType, int bitDepth) {
    const int channels = colourType == 6 ? 4 : colourType == 2 ? 3 : colourType == 4 ? 2 : 1;
    // Each row starts with a filter byte, zero for no filter, hence the added 1. A row of 100 RGB
    // pixels at 16 bits takes 1 + 100 * 3 * 16 / 8 = 601 bytes. The cast keeps large products out
    // of 32-bit arithmetic.
    const qint64 rowBytes = 1 + qint64(width) * channels * bitDepth / 8;
    QByteArray header;
    appendBigEndian(header, quint32(width));
    appendBigEndian(header, quint32(height));
    // The three zero bytes are the compression, filter and interlace methods.
    header += QByteArray(1, char(bitDepth)) + QByteArray(1, char(colourType)) + QByteArray(3, '\0');
    QByteArray png("\x89PNG\r\n\x1A\n", 8);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", zlibZeros(rowBytes * height));
    appendChunk(png, "IEND", {});
    return png;
}

QJsonObject startMessage(const QString& requestID, qint64 totalBytes, qint64 width, qint64 height) {
    return {{"type", "captureStart"}, {"requestID", requestID}, {"totalBytes", totalBytes},
            {"width", width}, {"height", height}};
}

QJsonObject chunkMessage(const QString& requestID, qint64 index, const QByteArray& bytes) {
    return {{"type", "captureChunk"}, {"requestID", requestID}, {"index", index},
            {"data", QString::fromLatin1(bytes.toBase64())}};
}

QJsonObject endMessage(const QString& requestID, qint64 totalBytes, qint64 width, qint64 height) {
    return {{"type", "captureEnd"}, {"requestID", requestID}, {"totalBytes", totalBytes},
            {"width", width}, {"height", height}};
}

QList<QJsonObject> transferMessages(const QString& requestID, const QByteArray& file, int width, int height,
                                    qsizetype chunkSize) {
    QList<QJsonObject> messages{startMessage(requestID, file.size(), width, height)};
    qint64 index = 0;
    // The last chunk is whatever remains: 10 bytes in chunks of 4 give 4, 4 and 2 bytes with
    // indexes 0, 1 and 2. An empty file yields just start and end. chunkSize must be positive, or
    // the offset never reaches the end.
    for (qsizetype offset = 0; offset < file.size(); offset += chunkSize) {
        messages.append(chunkMessage(requestID, index++, file.mid(offset, chunkSize)));
    }
    messages.append(endMessage(requestID, file.size(), width, height));
    return messages;
}

QList<QJsonObject> decodeFrames(const QByteArray& stream) {
    QList<QJsonObject> objects;
    qsizetype offset = 0;
    while (offset < stream.size()) {
        quint32 length = 0;
        EXPECT_GE(stream.size() - offset, 4) << "cut length prefix";
        // EXPECT only records the failure, so the loop has to be left here before the copy reads
        // past the end.
        if (stream.size() - offset < 4) {
            break;
        }
        // The prefix is taken in the machine's own byte order; memcpy because the offset need not
        // be aligned.
        std::memcpy(&length, stream.constData() + offset, 4);
        offset += 4;
        EXPECT_LE(static_cast<qsizetype>(length), stream.size() - offset) << "cut frame";
        // For a cut frame mid() returns the bytes there are, and the offset then passes the end,
        // which stops the loop.
        const QByteArray json = stream.mid(offset, length);
        offset += length;
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(json, &error);
        EXPECT_TRUE(document.isObject()) << json.toStdString();
        // A malformed frame still adds an empty object, so later objects keep their positions.
        objects.append(document.object());
    }
    return objects;
}

QByteArray frame(const QJsonObject& object) {
    return NativeFrame::encode(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString newRequestID() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QJsonObject readStatus(const QString& root, const QString& requestID) {
    return QJsonDocument::fromJson(readFile(root + "/web-bridge/status/" + requestID + ".json")).object();
}


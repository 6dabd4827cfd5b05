/*
 * Reads a capture's density from the head of its file and turns it into a whole pixel ratio. The
 * leading signature picks the PNG or JPEG reader, and both pass dots per inch to one rounding
 * rule. Whatever can't be opened, recognised or used gives 1.
 */
#include "TextRecognition/CapturePixelRatio.h"

#include <QFile>

#include <cmath>

namespace {

quint32 bigEndian32(const QByteArray& bytes, qsizetype at) {
    // Through quint8 first, as a plain char may be signed and would smear its sign over the higher
    // bytes.
    return quint32(quint8(bytes[at])) << 24 | quint32(quint8(bytes[at + 1])) << 16 |
           quint32(quint8(bytes[at + 2])) << 8 | quint32(quint8(bytes[at + 3]));
}

quint16 bigEndian16(const QByteArray& bytes, qsizetype at) {
    return quint16(quint8(bytes[at]) << 8 | quint8(bytes[at + 1]));
}

// Whole ratios only, from 2x up; a density near 96 dpi is an ordinary screen.
double ratioOfDotsPerInch(double dotsPerInch) {
    // 144 gives 2, 96 rounds to 1, and 360 rounds to 5, which is out of range and so counts as 1.
    const double ratio = std::round(dotsPerInch / 72.0);
    return ratio >= 2 && ratio <= 4 && dotsPerInch >= 72 * 1.5 ? ratio : 1;
}

double pngRatio(const QByteArray& head) {
    // Chunks after the 8-byte signature: length, type, data, CRC.
    qsizetype at = 8;
    while (at + 8 <= head.size()) {
        const quint32 length = bigEndian32(head, at);
        const QByteArray type = head.mid(at + 4, 4);
        if (type == "pHYs" && length == 9 && at + 8 + 9 <= head.size()) {
            const quint32 x = bigEndian32(head, at + 8);
            const quint32 y = bigEndian32(head, at + 12);
            const bool perMeter = head[at + 16] == 1;
            if (!perMeter || x != y) {
                return 1;
            }
            // Pixels per metre to inches: 5669 becomes 143.99, which rounds to 2x.
            return ratioOfDotsPerInch(x * 0.0254);
        }
        if (type == "IDAT" || type == "IEND") {
            return 1;
        }
        // Length, type and CRC take 12 bytes beside the data: a 13-byte IHDR at 8 leads to 33.
        at += 12 + qsizetype(length);
    }
    return 1;
}

double jpegRatio(const QByteArray& head) {
    // The APP0 JFIF segment follows the start-of-image marker.
    if (head.size() < 20 || quint8(head[2]) != 0xFF || quint8(head[3]) != 0xE0 || head.mid(6, 5) != QByteArray("JFIF\0", 5)) {
        return 1;
    }
    const int units = quint8(head[13]);
    const quint16 x = bigEndian16(head, 14);
    const quint16 y = bigEndian16(head, 16);
    // Units of 0 give only the pixels' shape, not a density.
    if (x != y || units == 0) {
        return 1;
    }
    return ratioOfDotsPerInch(units == 1 ? x : x * 2.54);
}

}  // namespace

namespace CapturePixelRatio {

double ofBytes(const QByteArray& head) {
    if (head.startsWith("\x89PNG\r\n\x1a\n")) {
        return pngRatio(head);
    }
    if (head.startsWith("\xFF\xD8")) {
        return jpegRatio(head);
    }
    return 1;
}

double of(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return 1;
    }
    // The density comes before the pixels, within the first few kilobytes.
    return ofBytes(file.read(64 * 1024));
}

}  // namespace CapturePixelRatio

/*
 * Walks a PNG's chunks once, from the signature to IEND, and answers false at the first thing that
 * is not plain. A chunk's length and checksum are tested before its type is acted on: IHDR must
 * come first and describe 8-bit RGB or RGBA, IDAT is noted, IEND decides, and other types must be
 * on the list in leavesPixelsAlone(). The compressed pixels are not inflated, so damage that keeps
 * a valid checksum goes unnoticed.
 */
#include "Image/PlainPNG.h"

#include <QByteArray>

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace {

constexpr std::array<std::uint8_t, 8> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t rgbColour = 2;
constexpr std::uint8_t rgbaColour = 6;

std::uint32_t bigEndian(const std::uint8_t* bytes) {
    // The casts come before the shifts because a byte promotes to a signed int, which a top byte
    // of 0x80 or more would overflow.
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 | bytes[3];
}

// Chunks that leave the decoded samples as they are stored: text, time,
// pixel density, a background or significant-bits hint, and the sRGB tag
// (its pixels already are what the engine works in).
bool leavesPixelsAlone(const char* type) {
    for (const char* harmless : {"tEXt", "zTXt", "iTXt", "tIME", "pHYs", "bKGD", "sBIT", "sRGB"}) {
        if (std::memcmp(type, harmless, 4) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool PlainPNG::holdsPlainPixels(const QByteArray& bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    const std::size_t size = std::size_t(bytes.size());
    if (size < signature.size() || std::memcmp(data, signature.data(), signature.size()) != 0) {
        return false;
    }
    std::size_t at = signature.size();
    bool first = true;
    bool seenData = false;
    // An empty chunk takes 12 bytes: length, type and checksum, 4 each. The position never passes
    // the size, so the subtraction cannot wrap.
    while (size - at >= 12) {
        const std::uint32_t length = bigEndian(data + at);
        if (length > size - at - 12) {
            return false;
        }
        const auto* type = reinterpret_cast<const char*>(data + at + 4);
        const std::uint8_t* body = data + at + 8;
        const uLong crc = crc32(crc32(0, nullptr, 0), data + at + 4, uInt(length + 4));
        if (crc != bigEndian(body + length)) {
            return false;
        }
        at += 12 + std::size_t(length);
        const bool header = std::memcmp(type, "IHDR", 4) == 0;
        // Refuses both a first chunk that is not IHDR and a second IHDR later on.
        if (first != header) {
            return false;
        }
        first = false;
        if (header) {
            // Depth 8, RGB or RGBA, deflate, adaptive filters, no interlacing.
            if (length != 13 || body[8] != 8 || (body[9] != rgbColour && body[9] != rgbaColour) || body[10] != 0 ||
                body[11] != 0 || body[12] != 0 || bigEndian(body) == 0 || bigEndian(body + 4) == 0) {
                return false;
            }
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            seenData = true;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            return seenData && length == 0 && at == size;
        } else if (!leavesPixelsAlone(type)) {
            return false;
        }
    }
    return false;
}

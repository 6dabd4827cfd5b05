/*
 * Checks and decodes Base64 through a lookup table built at compile time. decode first runs
 * decodedSize, whose full check lets the decoding loop use each sextet without testing it again.
 */
#include "StrictBase64.h"

#include <array>

namespace {

constexpr int invalid = -1;

constexpr std::array<int, 128> makeTable() {
    std::array<int, 128> table{};
    for (auto& entry : table) {
        entry = invalid;
    }
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) {
        table[static_cast<unsigned char>(alphabet[i])] = i;
    }
    return table;
}

constexpr std::array<int, 128> table = makeTable();

// The bound keeps characters beyond ASCII from indexing past the 128 entries.
int sextet(QChar c) {
    const char16_t u = c.unicode();
    return u < 128 ? table[u] : invalid;
}

}  // namespace

namespace StrictBase64 {

std::optional<qsizetype> decodedSize(const QString& text) {
    const qsizetype length = text.size();
    if (length % 4 != 0) {
        return std::nullopt;
    }
    qsizetype padding = 0;
    if (length > 0 && text[length - 1] == QLatin1Char('=')) {
        // The length is a nonzero multiple of four here, so length - 2 is a valid index. Any "="
        // further forward fails the loop below.
        padding = (text[length - 2] == QLatin1Char('=')) ? 2 : 1;
    }
    for (qsizetype i = 0; i < length - padding; ++i) {
        if (sextet(text[i]) == invalid) {
            return std::nullopt;
        }
    }
    // For "TWE=", 4 / 4 * 3 - 1 gives 2 bytes.
    return length / 4 * 3 - padding;
}

std::optional<QByteArray> decode(const QString& text) {
    const auto size = decodedSize(text);
    if (!size) {
        return std::nullopt;
    }
    QByteArray bytes;
    bytes.reserve(*size);
    quint32 accumulator = 0;
    int bits = 0;
    for (qsizetype i = 0; i < text.size() && text[i] != QLatin1Char('='); ++i) {
        accumulator = (accumulator << 6) | static_cast<quint32>(sextet(text[i]));
        bits += 6;
        // "TWE=" yields a byte at 12 bits and another at 10; the 2 bits left over are dropped.
        if (bits >= 8) {
            bits -= 8;
            bytes.append(static_cast<char>((accumulator >> bits) & 0xFF));
        }
    }
    return bytes;
}

}  // namespace StrictBase64

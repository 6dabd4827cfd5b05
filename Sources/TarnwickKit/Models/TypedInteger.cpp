/*
 * Parses typed whole numbers digit by digit with an overflow check before each step, then builds
 * the KB limit check on that parser.
 */
#include "Models/TypedInteger.h"

#include <limits>

namespace TypedInteger {

std::optional<qint64> read(QStringView text) {
    qsizetype position = 0;
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        position = 1;
    }
    // A lone sign, like an empty text, has no digits and is not a number.
    if (position == text.size()) {
        return std::nullopt;
    }
    // The magnitude may reach one past the largest positive value for a negative number.
    const quint64 largest = quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
    quint64 magnitude = 0;
    for (; position < text.size(); ++position) {
        const char16_t character = text[position].unicode();
        if (character < u'0' || character > u'9') {
            return std::nullopt;
        }
        const quint64 digit = character - u'0';
        // Tested before multiplying, so the magnitude never wraps: after 922337203685477580 a
        // final 7 still fits a positive number, while 8 fits only a negative one.
        if (magnitude > (largest - digit) / 10) {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (negative) {
        // Negating one less and then subtracting 1 reaches the lowest 64-bit value, whose
        // magnitude has no positive signed counterpart.
        return magnitude == 0 ? 0 : qint64(-(magnitude - 1)) - 1;
    }
    return qint64(magnitude);
}

Limit readLimit(QStringView text) {
    if (text.isEmpty()) {
        return {true, std::nullopt};
    }
    const std::optional<qint64> kilobytes = read(text);
    if (!kilobytes || *kilobytes < smallestLimitKB || *kilobytes > largestLimitKB) {
        return {};
    }
    return {true, *kilobytes * 1000};
}

}  // namespace TypedInteger

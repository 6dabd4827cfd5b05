#pragma once

#include <QStringView>
#include <QtGlobal>

#include <optional>

// Whole numbers the user types into the forms (widths, KB limits).
namespace TypedInteger {

// Reads an optional "+" or "-" followed by one or more ASCII digits and
// nothing else: no spaces, no other digits, no fraction, no grouping. Leading
// zeros are fine ("0800" is 800). Nothing when the text is not of that form
// or its value does not fit a signed 64-bit integer.
std::optional<qint64> read(QStringView text);

// Typed size limits are whole KB (1 KB = 1000 bytes) in this range.
inline constexpr qint64 smallestLimitKB = 1;
inline constexpr qint64 largestLimitKB = 100000;

// A typed size limit: whether the text is one, and the limit in bytes it
// gives. An empty text is accepted and means no limit.
struct Limit {
    bool accepted = false;
    std::optional<qint64> bytes;
};
Limit readLimit(QStringView text);

}  // namespace TypedInteger

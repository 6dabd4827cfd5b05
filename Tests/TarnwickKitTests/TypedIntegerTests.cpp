/*
 * Checks the reading of typed whole numbers through two tables of texts and expected results. The
 * first covers plain signed integers up to the 64-bit limits; the second covers a size limit typed
 * in kilobytes, where an empty text is accepted and anything out of range is refused. Neither
 * reader trims spaces or stops at the first bad character: one stray character rejects the whole
 * text.
 */
#include "Models/TypedInteger.h"

#include <QString>

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

TEST(TypedInteger, readsSignedAsciiDigitsAndNothingElse) {
    constexpr qint64 largest = std::numeric_limits<qint64>::max();
    constexpr qint64 smallest = std::numeric_limits<qint64>::min();
    struct Case {
        QString text;
        std::optional<qint64> value;
    };
    // The range is asymmetric: 9223372036854775808 overflows, yet with a minus sign it is the
    // smallest value. A reader that builds the positive number first and then negates it would
    // lose that case. Leading zeros do not count towards the length.
    const std::vector<Case> cases {
        {u"1600"_s, 1600},
        {u"0"_s, 0},
        {u"0800"_s, 800},
        {u"+800"_s, 800},
        {u"-12"_s, -12},
        {u"-0"_s, 0},
        {u"9223372036854775807"_s, largest},
        {u"+009223372036854775807"_s, largest},
        {u"9223372036854775808"_s, std::nullopt},
        {u"-9223372036854775808"_s, smallest},
        {u"-9223372036854775809"_s, std::nullopt},
        {u"99999999999999999999999"_s, std::nullopt},
        {u""_s, std::nullopt},
        {u"+"_s, std::nullopt},
        {u"-"_s, std::nullopt},
        {u"+-1"_s, std::nullopt},
        {u"--1"_s, std::nullopt},
        {u" 1600"_s, std::nullopt},
        {u"1600 "_s, std::nullopt},
        {u"16 00"_s, std::nullopt},
        {u"\t1600"_s, std::nullopt},
        {u"1600\n"_s, std::nullopt},
        {u"12.5"_s, std::nullopt},
        {u"1,600"_s, std::nullopt},
        {u"1e3"_s, std::nullopt},
        {u"0x10"_s, std::nullopt},
        {u"１６００"_s, std::nullopt},        // full-width digits
        {u"١٦٠٠"_s, std::nullopt},            // Arabic-Indic digits
        {u"\u00b2"_s, std::nullopt},          // superscript two
        {u"1600"_s + QChar(u'\0'), std::nullopt},
        {u"1600px"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TypedInteger::read(c.text), c.value) << c.text.toStdString();
    }
}

TEST(TypedInteger, readsALimitOfWholeKilobytesFromOneTo100000) {
    struct Case {
        QString text;
        bool accepted;
        // nullopt has two meanings, told apart by accepted: no limit when true, a refused text
        // when false. A kilobyte is 1000 bytes, so "0500" gives 500000.
        std::optional<qint64> bytes;
    };
    const std::vector<Case> cases {
        {u""_s, true, std::nullopt},  // no limit
        {u"1"_s, true, 1000},
        {u"0500"_s, true, 500000},
        {u"100000"_s, true, 100000000},
        {u"0"_s, false, std::nullopt},
        {u"-1"_s, false, std::nullopt},
        {u"100001"_s, false, std::nullopt},
        {u"12345678901234567"_s, false, std::nullopt},
        {u" 500"_s, false, std::nullopt},
        {u"500KB"_s, false, std::nullopt},
    };
    for (const Case& c : cases) {
        const TypedInteger::Limit limit = TypedInteger::readLimit(c.text);
        EXPECT_EQ(limit.accepted, c.accepted) << c.text.toStdString();
        EXPECT_EQ(limit.bytes, c.bytes) << c.text.toStdString();
    }
}

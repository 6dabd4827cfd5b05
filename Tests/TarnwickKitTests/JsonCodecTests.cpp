/*
 * Pins down how JsonCodec maps values to JSON and back, including the exact text it writes and the
 * wording of its errors. Most round trips go through serialized bytes rather than through a
 * QJsonValue alone, so loss in the text form shows up as well. Rejected input is checked either by
 * exception type or, where the path to the bad value matters, by comparing the whole message. The
 * tests share no state and can run in any order.
 */
#include "Codec/JsonCodec.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <iomanip>
#include <limits>

namespace {

// Writes a value as a one-key object and reads it back through the text form,
// the way a record travels through a file.
QJsonValue throughText(const QJsonValue& value) {
    // The value is wrapped in an object because parse refuses a bare scalar as a document.
    const QByteArray bytes = JsonCodec::serialize(QJsonObject { { "v", value } });
    return JsonCodec::decodeObject(JsonCodec::parse(bytes)).value("v");
}

// Stricter than ==, which treats 0.0 and -0.0 as equal.
bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Returns a marker text when nothing is thrown, so a missing error fails the comparison readably.
// Exceptions of other types pass through and fail the test.
QString decodingMessage(const std::function<void()>& decode) {
    try {
        decode();
    } catch (const JsonDecodingError& error) {
        return error.message();
    }
    return QStringLiteral("<no error>");
}

}  // namespace

TEST(JsonCodec, datesReadBackBitForBit) {
    // The last entry is the next double after 1 and needs 17 significant digits; with 16 it would
    // read back as exactly 1.
    const double awkward[] = {
        0.0,
        0.1,
        1.0 / 3.0,
        786297600.123456789,        // a date in 2025 with sub-microsecond digits
        -978307200.000001,          // just before 1970
        123456789012.34567,
        9007199254740991.0,         // largest integer a double holds exactly
        1e21,                       // integral but written with an exponent
        1.7976931348623157e308,
        2.2250738585072014e-308,    // smallest normal
        4.9406564584124654e-324,    // smallest subnormal
        -2.5e-7,
        std::nextafter(1.0, 2.0),
    };
    for (const double seconds : awkward) {
        const double read = JsonCodec::decodeDate(throughText(JsonCodec::encodeDate(seconds)));
        // Seventeen digits tell any two doubles apart, so a failure that differs only in the last
        // bit is still visible in the output.
        EXPECT_TRUE(sameBits(read, seconds)) << std::setprecision(17) << seconds << " came back as " << read;
    }
}

TEST(JsonCodec, datesCountFromTheStartOf2001Utc) {
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    EXPECT_EQ(JsonCodec::referenceDate(), reference);
    EXPECT_EQ(JsonCodec::secondsSinceReferenceDate(reference), 0.0);
    // From 1970 to 2001 there are 31 years with 8 leap days, 11323 days of 86400 seconds, hence
    // 978307200 with a negative sign.
    EXPECT_EQ(JsonCodec::secondsSinceReferenceDate(QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc())), -978307200.0);
    // A local time with an offset is the same instant.
    const QDateTime berlin(QDate(2001, 1, 1), QTime(1, 0, 0, 500), QTimeZone("Europe/Berlin"));
    // Berlin is an hour ahead of UTC in January, so 01:00:00.500 there is half a second past the
    // reference.
    EXPECT_EQ(JsonCodec::secondsSinceReferenceDate(berlin), 0.5);
    EXPECT_EQ(JsonCodec::dateFromSecondsSinceReferenceDate(86400.25),
              QDateTime(QDate(2001, 1, 2), QTime(0, 0, 0, 250), QTimeZone::utc()));
    // Seconds that no QDateTime can represent give an invalid date instead of an exception, so
    // callers have to check isValid().
    EXPECT_FALSE(JsonCodec::dateFromSecondsSinceReferenceDate(std::nan("")).isValid());
    EXPECT_FALSE(JsonCodec::dateFromSecondsSinceReferenceDate(1e300).isValid());

    const double now = JsonCodec::currentSecondsSinceReferenceDate();
    // The two clock readings happen one after the other, so they are compared with a second of
    // tolerance.
    EXPECT_NEAR(now, JsonCodec::secondsSinceReferenceDate(QDateTime::currentDateTimeUtc()), 1.0);
}

TEST(JsonCodec, numbersThatJsonCannotHoldAreRefused) {
    for (const double value : { std::nan(""), std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity() }) {
        EXPECT_THROW(JsonCodec::encodeNumber(value), JsonEncodingError);
        // The first coordinate is finite, so the refusal must come from checking the second one
        // too.
        EXPECT_THROW(JsonCodec::encodePoint(QPointF(1, value)), JsonEncodingError);
    }
}

TEST(JsonCodec, uuidsAreWrittenUpperCaseAndReadInEitherCase) {
    const QUuid uuid = QUuid::fromString(QStringLiteral("{6f1c2d3e-4a5b-4c6d-8e7f-90a1b2c3d4e5}"));
    EXPECT_EQ(JsonCodec::encodeUuid(uuid).toString(), "6F1C2D3E-4A5B-4C6D-8E7F-90A1B2C3D4E5");
    for (const char* text : { "6F1C2D3E-4A5B-4C6D-8E7F-90A1B2C3D4E5", "6f1c2d3e-4a5b-4c6d-8e7f-90a1b2c3d4e5",
                              "6f1C2d3E-4a5B-4c6D-8e7F-90a1B2c3D4e5" }) {
        EXPECT_EQ(JsonCodec::decodeUuid(QString::fromLatin1(text)), uuid) << text;
    }
    // QUuid's own parser is more lenient than this: braces, missing hyphens, a non-hex digit and
    // non-string values must all be refused here.
    const QJsonValue wrong[] = {
        QStringLiteral("{6F1C2D3E-4A5B-4C6D-8E7F-90A1B2C3D4E5}"),
        QStringLiteral("6F1C2D3E4A5B4C6D8E7F90A1B2C3D4E5"),
        QStringLiteral("6F1C2D3E-4A5B-4C6D-8E7F-90A1B2C3D4EG"),
        QStringLiteral(""),
        QJsonValue(42),
        QJsonValue(),
    };
    for (const QJsonValue& value : wrong) {
        EXPECT_THROW(JsonCodec::decodeUuid(value), JsonDecodingError) << value.toString().toStdString();
    }
}

TEST(JsonCodec, rectanglesAndPointsUseNestedArrays) {
    // The negative height has to survive; normalizing would move the origin to y = -24 and make
    // the height 4.
    const QRectF rect(10.5, -20, 30.25, -4);  // kept as stored, not standardised
    EXPECT_EQ(JsonCodec::serialize(QJsonObject { { "r", JsonCodec::encodeRect(rect) } }),
              R"({"r":[[10.5,-20],[30.25,-4]]})");
    EXPECT_EQ(JsonCodec::serialize(QJsonObject { { "p", JsonCodec::encodePoint(QPointF(1.5, 2)) } }), R"({"p":[1.5,2]})");

    const QRectF read = JsonCodec::decodeRect(throughText(JsonCodec::encodeRect(rect)));
    EXPECT_EQ(read.x(), 10.5);
    EXPECT_EQ(read.y(), -20);
    EXPECT_EQ(read.width(), 30.25);
    EXPECT_EQ(read.height(), -4);
    const QPointF point = JsonCodec::decodePoint(throughText(JsonCodec::encodePoint(QPointF(0.1, -7e-9))));
    EXPECT_EQ(point.x(), 0.1);
    EXPECT_EQ(point.y(), -7e-9);

    // Covers a flat list, too few or too many pairs, a short pair, non-numeric members and an
    // object in place of the array.
    const char* wrongRects[] = {
        "[10, 20, 30, 40]", "[[10, 20]]", "[[10, 20], [30]]", "[[10, 20], [30, 40], [1, 2]]",
        "[[10, \"20\"], [30, 40]]", "[[10, 20], [30, null]]", "{\"x\": 1}",
    };
    for (const char* text : wrongRects) {
        // Each sample is parsed as the only element of an array and then taken out, which also
        // lets samples that are bare scalars get past parse.
        const QJsonValue value = JsonCodec::parse(QByteArray("[") + text + "]").toArray().at(0);
        EXPECT_THROW(JsonCodec::decodeRect(value), JsonDecodingError) << text;
    }
    for (const char* text : { "[1]", "[1, 2, 3]", "[1, true]", "\"1,2\"" }) {
        const QJsonValue value = JsonCodec::parse(QByteArray("[") + text + "]").toArray().at(0);
        EXPECT_THROW(JsonCodec::decodePoint(value), JsonDecodingError) << text;
    }
}

TEST(JsonCodec, optionalKeysAreLeftOutAndReadAsAbsentWhenMissingOrNull) {
    QJsonObject object;
    JsonCodec::insertOptional(object, "absent", std::optional<double>(), JsonCodec::encodeNumber);
    JsonCodec::insertOptional(object, "present", std::optional<double>(2.5), JsonCodec::encodeNumber);
    // An empty optional writes no key at all, not a null.
    EXPECT_EQ(JsonCodec::serialize(object), R"({"present":2.5})");

    const QJsonObject read = JsonCodec::decodeObject(JsonCodec::parse(R"({"present": 2.5, "null": null, "text": "x"})"));
    EXPECT_EQ(JsonCodec::optional(read, "present", JsonCodec::decodeNumber), 2.5);
    EXPECT_EQ(JsonCodec::optional(read, "null", JsonCodec::decodeNumber), std::nullopt);
    EXPECT_EQ(JsonCodec::optional(read, "missing", JsonCodec::decodeNumber), std::nullopt);
    // Present but of the wrong shape is an error, not absence.
    EXPECT_EQ(decodingMessage([&] { JsonCodec::optional(read, "text", JsonCodec::decodeNumber); }),
              "text: expected a number, found a string");
    // The key leads the message in both failures, but a missing key has its own wording because no
    // decoder runs for it.
    EXPECT_EQ(decodingMessage([&] { JsonCodec::required(read, "missing", JsonCodec::decodeNumber); }),
              "missing: missing required key");
    // Unlike optional, required hands a null to the decoder, which then reports the type mismatch.
    EXPECT_EQ(decodingMessage([&] { JsonCodec::required(read, "null", JsonCodec::decodeNumber); }),
              "null: expected a number, found null");
}

TEST(JsonCodec, wholeNumbersAreStrict) {
    // An empty integer means that decoding must throw.
    struct Case {
        const char* json;
        std::optional<qint64> integer;
    };
    // 9007199254740993 is 2^53 + 1; going through a double would turn it into 9007199254740992. A
    // fraction part of zero is accepted, a real one is not, and 1e300 is whole but too large for
    // qint64.
    const Case cases[] = {
        { "3", 3 },
        { "-1", -1 },
        { "3.0", 3 },
        { "9007199254740993", 9007199254740993 },  // beyond a double's exact range, still exact
        { "9223372036854775807", std::numeric_limits<qint64>::max() },
        { "3.5", std::nullopt },
        { "1e300", std::nullopt },
        { "\"3\"", std::nullopt },
        { "true", std::nullopt },
        { "null", std::nullopt },
    };
    for (const Case& c : cases) {
        const QJsonValue value = JsonCodec::parse(QByteArray("[") + c.json + "]").toArray().at(0);
        if (c.integer) {
            EXPECT_EQ(JsonCodec::decodeInteger(value), *c.integer) << c.json;
        } else {
            EXPECT_THROW(JsonCodec::decodeInteger(value), JsonDecodingError) << c.json;
        }
    }
    EXPECT_EQ(JsonCodec::decodeInt(QJsonValue(2147483647)), 2147483647);
    // One above the largest int must throw rather than wrap to a negative number.
    EXPECT_THROW(JsonCodec::decodeInt(QJsonValue(qint64(2147483648))), JsonDecodingError);
}

TEST(JsonCodec, dataTravelsAsBase64) {
    // The explicit length is needed because the data starts with a zero byte, where a plain C
    // string would end.
    const QByteArray bytes("\x00\xff\x10 binary\n", 11);
    const QJsonValue written = JsonCodec::encodeData(bytes);
    EXPECT_EQ(written.toString(), QString::fromLatin1(bytes.toBase64()));
    EXPECT_EQ(JsonCodec::decodeData(throughText(written)), bytes);
    EXPECT_EQ(JsonCodec::decodeData(QJsonValue(QString())), QByteArray());
    // Padding is checked strictly: QUJD is already a full group of four, so its = is surplus,
    // while QUI lacks the one it needs.
    for (const char* wrong : { "not base64!", "QUJD=", "QUI" }) {
        EXPECT_THROW(JsonCodec::decodeData(QJsonValue(QString::fromLatin1(wrong))), JsonDecodingError) << wrong;
    }
    EXPECT_THROW(JsonCodec::decodeData(QJsonValue(12)), JsonDecodingError);
}

TEST(JsonCodec, listsFailAsAWholeAndNameTheElement) {
    const QJsonValue value = JsonCodec::parse(R"([[1, 2], [3, "4"], [5, 6]])");
    // One bad element fails the whole list, even though its neighbours are valid. The index is
    // zero-based, so the second point is [1].
    EXPECT_EQ(decodingMessage([&] { JsonCodec::decodeList(value, JsonCodec::decodePoint); }),
              "[1]: expected a point [x, y]: expected a number, found a string");
    const QList<QPointF> points = JsonCodec::decodeList(JsonCodec::parse("[[1, 2], [3, 4]]"), JsonCodec::decodePoint);
    EXPECT_EQ(points, (QList<QPointF> { { 1, 2 }, { 3, 4 } }));

    // Context is added from the innermost level outwards, as an error would collect it while
    // passing up through nested decoders. Each call puts its part in front: rect, then [2].rect,
    // then marks[2].rect, with dots only before keys.
    const JsonDecodingError nested = JsonDecodingError("expected a number").inside("rect").inside(2).inside("marks");
    EXPECT_EQ(nested.message(), "marks[2].rect: expected a number");
}

TEST(JsonCodec, malformedDocumentsAreDecodingErrors) {
    // The last two samples are valid JSON values but neither object nor array, and are refused as
    // documents.
    for (const char* text : { "", "{", "[1, 2", "{\"a\": }", "42", "\"text\"" }) {
        EXPECT_THROW(JsonCodec::parse(text), JsonDecodingError) << text;
    }
    EXPECT_TRUE(JsonCodec::parse(" [] ").isArray());
    EXPECT_TRUE(JsonCodec::parse("{}").isObject());
}

/*
 * Converts between Qt values and the JSON shapes of stored records, keeping no state of its own.
 * On the way in, parse() turns bytes into a value, decodeObject() or decodeArray() opens it, and
 * the smaller readers check each part and throw on a wrong shape. Compound readers build on simple
 * ones, as decodeRect() uses decodePoint() and that uses decodeNumber(), each adding its own
 * context to the error. On the way out, the floating-point writers share the finite check in
 * encodeNumber(), and serialize() produces the bytes.
 */
#include "Codec/JsonCodec.h"

#include "Platform/ReferenceDate.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QTimeZone>
#include <QVariant>

#include <cmath>
#include <limits>

#include <time.h>

namespace {

// The distance between Qt's 1970 epoch and the reference date: added when a QDateTime is made,
// subtracted when one is read.
constexpr qint64 referenceEpochMilliseconds = referenceDateSeconds * 1000;

QString typeName(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("a boolean");
    case QJsonValue::Double: return QStringLiteral("a number");
    case QJsonValue::String: return QStringLiteral("a string");
    case QJsonValue::Array: return QStringLiteral("an array");
    case QJsonValue::Object: return QStringLiteral("an object");
    // Undefined leaves the switch and is reported as "nothing", as in "expected a string, found
    // nothing".
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("nothing");
}

// Callers rely on this never returning: the Qt conversions that follow their checks would quietly
// give an empty or zero value for a wrong type.
[[noreturn]] void mismatch(const QString& expected, const QJsonValue& found) {
    throw JsonDecodingError(QStringLiteral("expected %1, found %2").arg(expected, typeName(found)));
}

// Only ASCII digits and letters count; QChar's own digit test would also accept digits of other
// scripts.
bool isHexDigit(QChar character) {
    const char16_t c = character.unicode();
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Checks the outer shape only, so [1, 2, 3] is refused for its length; the caller still has to
// decode both elements.
QJsonArray pair(const QJsonValue& value, const QString& expected) {
    if (!value.isArray()) {
        mismatch(expected, value);
    }
    const QJsonArray array = value.toArray();
    if (array.size() != 2) {
        throw JsonDecodingError(QStringLiteral("expected %1, found an array of %2 elements").arg(expected).arg(array.size()));
    }
    return array;
}

}  // namespace

namespace JsonCodec {

QDateTime referenceDate() {
    return QDateTime::fromMSecsSinceEpoch(referenceEpochMilliseconds, QTimeZone::utc());
}

double secondsSinceReferenceDate(const QDateTime& date) {
    // The subtraction is done in whole milliseconds before the division, so 1500 ms past the
    // reference date gives 1.5.
    return static_cast<double>(date.toMSecsSinceEpoch() - referenceEpochMilliseconds) / 1000.0;
}

QDateTime dateFromSecondsSinceReferenceDate(double seconds) {
    // Beyond about 285,000 years the milliseconds would overflow; no record holds such a date.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 9.0e12) {
        // An unusable number gives an invalid QDateTime, not an exception, so callers must check
        // isValid(). NaN and infinity must stop here because llround has no defined result for
        // them.
        return {};
    }
    // Rounds to the nearest millisecond: 0.0016 s becomes 2 ms. Negative seconds give dates before
    // the reference date.
    return QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000.0) + referenceEpochMilliseconds, QTimeZone::utc());
}

double currentSecondsSinceReferenceDate() {
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // The whole seconds are reduced first, which leaves the double more precision for the
    // fraction. This is the wall clock, so a later call can return a smaller number if the clock
    // is set back.
    return static_cast<double>(now.tv_sec - referenceDateSeconds) + static_cast<double>(now.tv_nsec) / 1.0e9;
}

QJsonValue encodeNumber(double value) {
    if (!std::isfinite(value)) {
        throw JsonEncodingError(QStringLiteral("cannot write the number %1 as JSON").arg(value));
    }
    return QJsonValue(value);
}

QJsonValue encodeDate(double secondsSinceReferenceDate) {
    return encodeNumber(secondsSinceReferenceDate);
}

QJsonValue encodeUuid(const QUuid& uuid) {
    // QUuid writes lower-case digits, so they are raised here to give one fixed spelling.
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

QJsonValue encodePoint(const QPointF& point) {
    return QJsonArray { encodeNumber(point.x()), encodeNumber(point.y()) };
}

QJsonValue encodeRect(const QRectF& rect) {
    // Width and height are written as they are, so a negative width survives. QRectF(1, 2, 3, 4)
    // becomes [[1,2],[3,4]].
    return QJsonArray { encodePoint(rect.topLeft()),
                        QJsonArray { encodeNumber(rect.width()), encodeNumber(rect.height()) } };
}

QJsonValue encodeData(const QByteArray& data) {
    return QString::fromLatin1(data.toBase64());
}

QJsonObject decodeObject(const QJsonValue& value) {
    if (!value.isObject()) {
        mismatch(QStringLiteral("an object"), value);
    }
    return value.toObject();
}

QJsonArray decodeArray(const QJsonValue& value) {
    if (!value.isArray()) {
        mismatch(QStringLiteral("an array"), value);
    }
    return value.toArray();
}

QString decodeString(const QJsonValue& value) {
    if (!value.isString()) {
        mismatch(QStringLiteral("a string"), value);
    }
    return value.toString();
}

QJsonValue encodeURL(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded);
}

QUrl decodeURL(const QJsonValue& value) {
    const QString text = decodeString(value);
    // Strict mode refuses malformed text that Qt's default mode would repair. A relative text such
    // as "images/a.png" still passes here; decodeAbsoluteURL() is the one that refuses it.
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid()) {
        throw JsonDecodingError(QStringLiteral("expected a URL, found \"%1\"").arg(text));
    }
    return url;
}

QUrl decodeAbsoluteURL(const QJsonValue& value) {
    const QUrl url = decodeURL(value);
    if (url.isRelative()) {
        throw JsonDecodingError(QStringLiteral("expected an absolute URL, found \"%1\"").arg(url.toString()));
    }
    return url;
}

bool decodeBool(const QJsonValue& value) {
    if (!value.isBool()) {
        mismatch(QStringLiteral("a boolean"), value);
    }
    return value.toBool();
}

double decodeNumber(const QJsonValue& value) {
    if (!value.isDouble()) {
        mismatch(QStringLiteral("a number"), value);
    }
    return value.toDouble();
}

qint64 decodeInteger(const QJsonValue& value) {
    if (!value.isDouble()) {
        mismatch(QStringLiteral("a whole number"), value);
    }
    // Integers that fit 64 bits are kept exactly by the parser; anything else arrives as a double.
    if (value.toVariant().typeId() == QMetaType::LongLong) {
        return value.toInteger();
    }
    const double number = value.toDouble();
    constexpr double limit = 9223372036854775808.0;  // 2^63
    // 2^63 is exact as a double but one too large for qint64, hence >= above and < below, where
    // -2^63 still fits. 3.5 fails the trunc test and 1e19 the range test, both before the cast,
    // which would be undefined for an out-of-range value.
    if (!std::isfinite(number) || std::trunc(number) != number || number < -limit || number >= limit) {
        throw JsonDecodingError(QStringLiteral("expected a whole number, found %1").arg(number, 0, 'g', 17));
    }
    return static_cast<qint64>(number);
}

int decodeInt(const QJsonValue& value) {
    const qint64 number = decodeInteger(value);
    // Compared while still 64 bits wide, so 3000000000 throws instead of wrapping to a negative
    // int.
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) {
        throw JsonDecodingError(QStringLiteral("the number %1 is out of range").arg(number));
    }
    return static_cast<int>(number);
}

uint64_t decodeUnsigned(const QJsonValue& value) {
    const qint64 number = decodeInteger(value);
    // Only the sign is left to test, as decodeInteger() has already refused numbers above 2^63 -
    // 1.
    if (number < 0) {
        throw JsonDecodingError(QStringLiteral("expected a non-negative integer"));
    }
    return static_cast<uint64_t>(number);
}

QJsonValue encodeFileNumber(uint64_t number) {
    // The number 2^64 - 1 is stored as -1, and decodeFileNumber() turns it back; decodeUnsigned()
    // would refuse it.
    return static_cast<qint64>(number);
}

uint64_t decodeFileNumber(const QJsonValue& value) {
    return static_cast<uint64_t>(decodeInteger(value));
}

double decodeDate(const QJsonValue& value) {
    // Stays a double, because going through QDateTime would drop anything finer than a
    // millisecond.
    return decodeNumber(value);
}

bool isUuidText(const QString& text) {
    if (text.size() != 36) {
        return false;
    }
    for (qsizetype index = 0; index < text.size(); ++index) {
        // The groups of 8, 4, 4 and 4 digits put the hyphens at 8, 13, 18 and 23, counting from
        // zero.
        const bool hyphen = index == 8 || index == 13 || index == 18 || index == 23;
        if (hyphen ? text.at(index) != QLatin1Char('-') : !isHexDigit(text.at(index))) {
            return false;
        }
    }
    return true;
}

QUuid decodeUuid(const QJsonValue& value) {
    const QString text = decodeString(value);
    if (!isUuidText(text)) {
        // The cut at 64 characters keeps a very long wrong text from filling the error message.
        throw JsonDecodingError(QStringLiteral("expected a UUID, found \"%1\"").arg(text.left(64)));
    }
    return QUuid::fromString(text);
}

QPointF decodePoint(const QJsonValue& value) {
    const QJsonArray array = pair(value, QStringLiteral("a point [x, y]"));
    try {
        return QPointF(decodeNumber(array.at(0)), decodeNumber(array.at(1)));
    } catch (const JsonDecodingError& error) {
        // For [1, "a"] the number reader's complaint about the string follows this prefix, so the
        // message shows which shape was being read.
        throw JsonDecodingError(QStringLiteral("expected a point [x, y]: ") + error.message());
    }
}

QRectF decodeRect(const QJsonValue& value) {
    const QString expected = QStringLiteral("a rectangle [[x, y], [width, height]]");
    const QJsonArray array = pair(value, expected);
    try {
        const QPointF origin = decodePoint(array.at(0));
        // A size has the same two-number shape as a point, so the same reader serves. Negative
        // sizes are accepted.
        const QPointF size = decodePoint(array.at(1));
        return QRectF(origin.x(), origin.y(), size.x(), size.y());
    } catch (const JsonDecodingError& error) {
        throw JsonDecodingError(QStringLiteral("expected %1: %2").arg(expected, error.message()));
    }
}

QByteArray decodeData(const QJsonValue& value) {
    const QString text = decodeString(value);
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // The length test also demands the padding: "QUI=" reads as "AB", while "QUI" throws.
    // Characters outside Latin-1 become '?' in the conversion above, which is not Base64 and so
    // fails too.
    if (!decoded || text.size() % 4 != 0) {
        throw JsonDecodingError(QStringLiteral("expected Base64 data"));
    }
    return decoded.decoded;
}

QJsonValue parse(const QByteArray& bytes) {
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        throw JsonDecodingError(QStringLiteral("malformed JSON at offset %1: %2").arg(error.offset).arg(error.errorString()));
    }
    if (document.isObject()) {
        return document.object();
    }
    if (document.isArray()) {
        return document.array();
    }
    throw JsonDecodingError(QStringLiteral("expected an object or an array"));
}

QByteArray serialize(const QJsonObject& object) {
    // QJsonObject keeps its keys sorted, so the order in which they were inserted does not affect
    // the bytes.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray serialize(const QJsonArray& array) {
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

}  // namespace JsonCodec

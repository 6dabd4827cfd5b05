#pragma once

#include "Codec/JsonDecodingError.h"
#include "Codec/JsonEncodingError.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

// The shapes every JSON record of the system shares. Writers give values that
// read back exactly; readers are strict and throw JsonDecodingError on any
// other shape, so a record fails as a whole rather than half-read.
namespace JsonCodec {

// Dates are seconds since 2001-01-01 00:00:00 UTC, held as doubles so that a
// record read back compares equal to the one written.
QDateTime referenceDate();
double secondsSinceReferenceDate(const QDateTime& date);
QDateTime dateFromSecondsSinceReferenceDate(double seconds);  // millisecond precision, like QDateTime
double currentSecondsSinceReferenceDate();                    // sub-millisecond precision

// Writers. Numbers that are not finite throw JsonEncodingError: JSON has no
// way to hold them and they would come back as null.
QJsonValue encodeNumber(double value);
QJsonValue encodeDate(double secondsSinceReferenceDate);
QJsonValue encodeUuid(const QUuid& uuid);        // upper case, hyphenated, no braces
QJsonValue encodePoint(const QPointF& point);    // [x, y]
QJsonValue encodeRect(const QRectF& rect);       // [[x, y], [width, height]], as stored (not standardised)
QJsonValue encodeData(const QByteArray& data);   // Base64 text
QJsonValue encodeURL(const QUrl& url);           // fully percent-escaped text

// Readers. Each throws JsonDecodingError when the value has another shape.
QJsonObject decodeObject(const QJsonValue& value);
QJsonArray decodeArray(const QJsonValue& value);
QString decodeString(const QJsonValue& value);
bool decodeBool(const QJsonValue& value);
double decodeNumber(const QJsonValue& value);
qint64 decodeInteger(const QJsonValue& value);  // a whole number that fits 64 bits (3.0 is fine, 3.5 is not)
int decodeInt(const QJsonValue& value);         // a whole number that fits int
uint64_t decodeUnsigned(const QJsonValue& value);  // a whole number from 0 to 2^63 - 1
// A file number: file systems use all 64 bits (an overlay's high bits name the
// layer), so it is stored as the signed number with the same bits and every
// one of them reads back exactly.
QJsonValue encodeFileNumber(uint64_t number);
uint64_t decodeFileNumber(const QJsonValue& value);
double decodeDate(const QJsonValue& value);
QUuid decodeUuid(const QJsonValue& value);      // hyphenated text in either case
// A valid URL in strict form; the absolute one also has a scheme.
QUrl decodeURL(const QJsonValue& value);
QUrl decodeAbsoluteURL(const QJsonValue& value);
// The 36-character 8-4-4-4-12 hyphenated form, hex digits of either case;
// QUuid alone would also take braces and other lengths.
bool isUuidText(const QString& text);
QPointF decodePoint(const QJsonValue& value);
QRectF decodeRect(const QJsonValue& value);
QByteArray decodeData(const QJsonValue& value);

// Whole documents. parse throws JsonDecodingError on malformed JSON or when
// the text is not one object or array.
QJsonValue parse(const QByteArray& bytes);
QByteArray serialize(const QJsonObject& object);
QByteArray serialize(const QJsonArray& array);

// A key that must be present; the error names the key.
template <typename Decoder>
auto required(const QJsonObject& object, const QString& key, Decoder decode) {
    const auto found = object.constFind(key);
    if (found == object.constEnd()) {
        throw JsonDecodingError(QStringLiteral("missing required key"), key);
    }
    try {
        return decode(found.value());
    } catch (const JsonDecodingError& error) {
        throw error.inside(key);
    }
}

// A key that may be left out: missing or null reads as absent.
template <typename Decoder>
auto optional(const QJsonObject& object, const QString& key, Decoder decode)
    -> std::optional<std::decay_t<decltype(decode(QJsonValue()))>> {
    const auto found = object.constFind(key);
    if (found == object.constEnd() || found.value().isNull()) {
        return std::nullopt;
    }
    try {
        return decode(found.value());
    } catch (const JsonDecodingError& error) {
        throw error.inside(key);
    }
}

// Writes the key only when the value is present; absent values are left out, never null.
template <typename T, typename Encoder>
void insertOptional(QJsonObject& object, const QString& key, const std::optional<T>& value, Encoder encode) {
    if (value) {
        object.insert(key, encode(*value));
    }
}

// An array whose every element must decode; the error names the index.
template <typename Decoder>
auto decodeList(const QJsonValue& value, Decoder decode) {
    const QJsonArray array = decodeArray(value);
    QList<std::decay_t<decltype(decode(QJsonValue()))>> result;
    result.reserve(array.size());
    for (qsizetype index = 0; index < array.size(); ++index) {
        try {
            result.append(decode(array.at(index)));
        } catch (const JsonDecodingError& error) {
            throw error.inside(index);
        }
    }
    return result;
}

template <typename Container, typename Encoder>
QJsonArray encodeList(const Container& values, Encoder encode) {
    QJsonArray array;
    for (const auto& value : values) {
        array.append(encode(value));
    }
    return array;
}

}  // namespace JsonCodec

#pragma once

#include <QByteArray>
#include <QVariant>

#include <optional>

// Property lists in their binary and XML forms. Values map onto QVariant:
// Boolean as bool, integer as quint64, real as double, string as QString,
// data as QByteArray, date as QDateTime (UTC), array as QVariantList and
// dictionary as QVariantMap.
namespace PropertyList {

// The value held by `bytes` in binary or XML form; nothing when the bytes
// are not a property list.
std::optional<QVariant> parse(const QByteArray& bytes);

enum class Format { binary, xml };

// `value` written in `format`; a type without a property-list form is written
// as an empty string.
QByteArray serialize(const QVariant& value, Format format);

}  // namespace PropertyList

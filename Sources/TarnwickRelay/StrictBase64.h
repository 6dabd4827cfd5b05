#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Base64 as the browser sends it: only the 64 letters of the alphabet and
// "=" padding, a length that is a multiple of four, no line breaks or spaces.
namespace StrictBase64 {

// The decoded size of valid text, computed without decoding; nothing when the text is not valid.
std::optional<qsizetype> decodedSize(const QString& text);

// The decoded bytes, or nothing for text that is not strict Base64.
std::optional<QByteArray> decode(const QString& text);

}  // namespace StrictBase64

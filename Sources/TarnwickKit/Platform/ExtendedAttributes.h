#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Extended attributes of files. Names are given without a namespace and live
// in the "user." namespace, the one an unprivileged program may use.
namespace ExtendedAttributes {

// The attribute's size in bytes, following symbolic links; nothing when it
// is absent or cannot be read.
std::optional<qsizetype> size(const QString& path, const QString& name);

// The attribute's value, following symbolic links; nothing when it is absent,
// cannot be read, or is longer than `maximumSize` bytes.
std::optional<QByteArray> read(const QString& path, const QString& name, qsizetype maximumSize);

// Sets the attribute; throws FileError on failure.
void write(const QString& path, const QString& name, const QByteArray& value);

// Removes the attribute; an absent one is not an error. Throws FileError otherwise.
void remove(const QString& path, const QString& name);

}  // namespace ExtendedAttributes

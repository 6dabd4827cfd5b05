#pragma once

#include <QString>

#include <functional>

// File names the system makes up from the user's own names (transfer copies,
// save proposals, batch copies). A user's name may already be close to the
// file system's limit, and a suffix or the atomic write's temporary name
// would then take it past; these keep every made-up name writable.
namespace GeneratedName {

// The longest file name the file system takes, in bytes of its encoding.
inline constexpr qsizetype maximumBytes = 255;

// True when `name` and the temporary name an atomic write uses beside it
// both stay within maximumBytes.
bool fits(const QString& name);

// `stem` followed by `tail`, the stem shortened at a character boundary
// (never inside a character, a surrogate pair or a combining sequence) just
// as far as the name needs to fit. The tail (a suffix and extension) stays
// whole; when even the tail alone is too long it is returned as it is and the
// write will report the error.
QString fitted(const QString& stem, const QString& tail);
// The longest start of `stem`, cut at a character boundary, for which
// `holds` is true; the empty text when it holds for no longer one. `holds`
// must only ever turn false as the stem grows.
QString longestStem(const QString& stem, const std::function<bool(const QString& stem)>& holds);
// The last component of `name` without its last extension; a leading dot
// starts no extension (".hidden" stays whole).
QString stem(const QString& name);

}  // namespace GeneratedName

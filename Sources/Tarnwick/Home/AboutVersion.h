#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// The About view's version line: the string table's "version" format filled
// with the information file's short version and build number.
namespace AboutVersion {

inline constexpr const char* shortVersionKey = "CFBundleShortVersionString";
inline constexpr const char* buildKey = "CFBundleVersion";
inline constexpr const char* defaultShortVersion = "0.1.0";
inline constexpr const char* defaultBuild = "1";

// Reads one value of the information file; nothing when it is absent.
using Lookup = std::function<std::optional<QVariant>(const QString& key)>;

// A value that is absent or not a text counts as missing and gives the
// default; a build equal to the version is not repeated after it.
QString line(const Lookup& lookup);
// The line from the application's own information file.
QString line();

}  // namespace AboutVersion

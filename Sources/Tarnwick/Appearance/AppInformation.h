#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// The application folder's information file (Vorlane/Info.plist), which the
// build writes from the project's version. Read on each call: it is small.
namespace AppInformation {

inline constexpr const char* websiteKey = "VorlaneWebsiteURL";

// The information file's path.
QString path();

// The value under `key`; nothing when the file is missing, is no property
// list holding a dictionary, or lacks the key.
std::optional<QVariant> value(const QString& key);

// The value under "VorlaneWebsiteURL" when it is a text.
std::optional<QString> websiteURL();

}  // namespace AppInformation

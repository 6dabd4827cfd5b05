#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

// Where an image came from. In JSON an origin is its raw value as a string.
enum class Origin { screenshot, imported };

QString rawValue(Origin origin);  // "screenshot", "imported"
std::optional<Origin> originFromRawValue(const QString& raw);

// Throws JsonDecodingError for anything but a known raw value.
Origin decodeOrigin(const QJsonValue& value);

#pragma once

#include <QJsonValue>
#include <QString>

#include <array>
#include <optional>

// What a mark draws. In JSON a kind is its raw value (the case name) as a string.
enum class ShapeKind { ellipse, rectangle, arrow, text, mosaic };

inline constexpr std::array<ShapeKind, 5> allShapeKinds {
    ShapeKind::ellipse, ShapeKind::rectangle, ShapeKind::arrow, ShapeKind::text, ShapeKind::mosaic,
};

QString rawValue(ShapeKind kind);
std::optional<ShapeKind> shapeKindFromRawValue(const QString& raw);

// Throws JsonDecodingError for anything but a known raw value.
ShapeKind decodeShapeKind(const QJsonValue& value);

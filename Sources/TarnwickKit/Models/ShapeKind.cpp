/*
 * Converts mark kinds to and from their stored strings. The switch in rawValue is the single table
 * of names: the reverse lookup runs it over allShapeKinds, and decoding turns a failed lookup into
 * an exception.
 */
#include "Models/ShapeKind.h"

#include "Codec/JsonCodec.h"

QString rawValue(ShapeKind kind) {
    switch (kind) {
    case ShapeKind::ellipse: return QStringLiteral("ellipse");
    case ShapeKind::rectangle: return QStringLiteral("rectangle");
    case ShapeKind::arrow: return QStringLiteral("arrow");
    case ShapeKind::text: return QStringLiteral("text");
    case ShapeKind::mosaic: return QStringLiteral("mosaic");
    }
    return {};
}

// The match is exact and case-sensitive, and a kind has to be listed in allShapeKinds to be found.
std::optional<ShapeKind> shapeKindFromRawValue(const QString& raw) {
    for (const ShapeKind kind : allShapeKinds) {
        if (rawValue(kind) == raw) {
            return kind;
        }
    }
    return std::nullopt;
}

ShapeKind decodeShapeKind(const QJsonValue& value) {
    const QString raw = JsonCodec::decodeString(value);
    if (const auto kind = shapeKindFromRawValue(raw)) {
        return *kind;
    }
    // At most 64 characters of the bad value are quoted, so a huge string cannot swell the
    // message.
    throw JsonDecodingError(QStringLiteral("unknown mark kind \"%1\"").arg(raw.left(64)));
}

/*
 * Maps an image's origin to its JSON string and back, with rawValue() as the one place where the
 * strings are written.
 */
#include "Models/Origin.h"

#include "Codec/JsonCodec.h"

QString rawValue(Origin origin) {
    switch (origin) {
    case Origin::screenshot: return QStringLiteral("screenshot");
    case Origin::imported: return QStringLiteral("imported");
    }
    return {};
}

std::optional<Origin> originFromRawValue(const QString& raw) {
    // A new origin must be added to this list as well, or its written value could not be read
    // back.
    for (const Origin origin : { Origin::screenshot, Origin::imported }) {
        if (rawValue(origin) == raw) {
            return origin;
        }
    }
    return std::nullopt;
}

Origin decodeOrigin(const QJsonValue& value) {
    const QString raw = JsonCodec::decodeString(value);
    if (const auto origin = originFromRawValue(raw)) {
        return *origin;
    }
    // Quotes at most 64 characters of the unknown value.
    throw JsonDecodingError(QStringLiteral("unknown origin \"%1\"").arg(raw.left(64)));
}

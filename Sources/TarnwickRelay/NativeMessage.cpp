#include "NativeMessage.h"

#include "Codec/JsonCodec.h"

std::optional<NativeMessage> NativeMessage::decode(const QByteArray& payload) {
    using namespace JsonCodec;
    try {
        const QJsonObject object = decodeObject(parse(payload));
        return NativeMessage{
            required(object, QStringLiteral("type"), decodeString),
            optional(object, QStringLiteral("requestID"), decodeString),
            optional(object, QStringLiteral("index"), decodeInteger),
            optional(object, QStringLiteral("totalBytes"), decodeInteger),
            optional(object, QStringLiteral("data"), decodeString),
            optional(object, QStringLiteral("width"), decodeInteger),
            optional(object, QStringLiteral("height"), decodeInteger),
            optional(object, QStringLiteral("error"), decodeString),
        };
    } catch (const JsonDecodingError&) {
        return std::nullopt;
    }
}

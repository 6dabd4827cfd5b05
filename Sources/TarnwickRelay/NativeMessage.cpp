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

std::optional<NativeMessage::Sender> NativeMessage::sender(const QByteArray& payload) {
    using namespace JsonCodec;
    try {
        // The parser refuses a payload with a stray byte as a whole; replaced, the rest can be read.
        const QJsonObject object = decodeObject(parse(QString::fromUtf8(payload).toUtf8()));
        const QJsonValue type = object.value(QStringLiteral("type"));
        const QJsonValue requestID = object.value(QStringLiteral("requestID"));
        if (!type.isString() || !requestID.isString()) {
            return std::nullopt;
        }
        return Sender{type.toString(), requestID.toString()};
    } catch (const JsonDecodingError&) {
        return std::nullopt;
    }
}

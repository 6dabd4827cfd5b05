#include "NativeMessage.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace {

// A field is either absent (missing or null), present with the right kind, or wrong.
template <typename T>
struct Field {
    bool wrong = false;
    std::optional<T> value;
};

Field<QString> stringField(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) {
        return {};
    }
    if (!value.isString()) {
        return {true, std::nullopt};
    }
    return {false, value.toString()};
}

Field<std::int64_t> integerField(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) {
        return {};
    }
    if (!value.isDouble()) {
        return {true, std::nullopt};
    }
    // toInteger falls back to the default for fractions and for values outside
    // 64 bits; asking with two defaults tells a real 0 or 1 from a fallback.
    const qint64 first = value.toInteger(0);
    const qint64 second = value.toInteger(1);
    if (first != second) {
        return {true, std::nullopt};
    }
    return {false, static_cast<std::int64_t>(first)};
}

bool isHexDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

}  // namespace

std::optional<NativeMessage> NativeMessage::decode(const QByteArray& payload) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();

    NativeMessage message;
    const auto type = stringField(object, "type");
    if (type.wrong || !type.value) {
        return std::nullopt;
    }
    message.type = *type.value;

    bool wrong = false;
    auto take = [&wrong](auto field, auto& target) {
        wrong = wrong || field.wrong;
        target = field.value;
    };
    take(stringField(object, "requestID"), message.requestID);
    take(integerField(object, "index"), message.index);
    take(integerField(object, "totalBytes"), message.totalBytes);
    take(stringField(object, "data"), message.data);
    take(integerField(object, "width"), message.width);
    take(integerField(object, "height"), message.height);
    take(stringField(object, "error"), message.error);
    if (wrong) {
        return std::nullopt;
    }
    return message;
}

bool NativeMessage::isUUIDText(const QString& text) {
    if (text.size() != 36) {
        return false;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != QLatin1Char('-') : !isHexDigit(text[i])) {
            return false;
        }
    }
    return true;
}

/*
 * Turns pinned recording cards into JSON bytes and back, field by field through JsonCodec. Writing
 * maps toJson over the records and serialises the array; reading parses the bytes and runs
 * fromJson on each element. Both directions spell out the keys separately: a required key changed
 * on one side only makes saved lists unreadable, and an optional one is silently lost.
 */
#include "Video/VideoRecoveryRecord.h"

#include "Codec/JsonCodec.h"

#include <QJsonArray>
#include <QJsonObject>

#include <iterator>

QJsonValue VideoRecoveryRecord::toJson() const {
    QJsonObject object;
    object.insert(QStringLiteral("id"), JsonCodec::encodeUuid(id));
    object.insert(QStringLiteral("name"), name);
    object.insert(QStringLiteral("currentURL"), JsonCodec::encodeURL(currentURL));
    JsonCodec::insertOptional(object, QStringLiteral("bookmark"), bookmark, JsonCodec::encodeData);
    object.insert(QStringLiteral("version"), version.toJson());
    object.insert(QStringLiteral("duration"), JsonCodec::encodeNumber(duration));
    object.insert(QStringLiteral("expiration"), expiration.toJson());
    JsonCodec::insertOptional(object, QStringLiteral("pinnedFrame"), pinnedFrame, JsonCodec::encodeRect);
    JsonCodec::insertOptional(object, QStringLiteral("pinnedScreenFrame"), pinnedScreenFrame, JsonCodec::encodeRect);
    return object;
}

VideoRecoveryRecord VideoRecoveryRecord::fromJson(const QJsonValue& value) {
    const QJsonObject object = JsonCodec::decodeObject(value);
    // The values are matched to the struct's fields by position, so their order must follow the
    // declarations in the header. The last two share a type, and swapping them would still
    // compile. Braces evaluate left to right, so the first bad field in this order is the one that
    // throws.
    return VideoRecoveryRecord{
        JsonCodec::required(object, QStringLiteral("id"), JsonCodec::decodeUuid),
        JsonCodec::required(object, QStringLiteral("name"), JsonCodec::decodeString),
        JsonCodec::required(object, QStringLiteral("currentURL"), JsonCodec::decodeAbsoluteURL),
        JsonCodec::optional(object, QStringLiteral("bookmark"), JsonCodec::decodeData),
        JsonCodec::required(object, QStringLiteral("version"), VideoFileVersion::fromJson),
        JsonCodec::required(object, QStringLiteral("duration"), JsonCodec::decodeNumber),
        JsonCodec::required(object, QStringLiteral("expiration"), Expiration::fromJson),
        JsonCodec::optional(object, QStringLiteral("pinnedFrame"), JsonCodec::decodeRect),
        JsonCodec::optional(object, QStringLiteral("pinnedScreenFrame"), JsonCodec::decodeRect),
    };
}

QByteArray VideoRecoveryRecord::encodeList(const std::vector<VideoRecoveryRecord>& records) {
    return JsonCodec::serialize(
        JsonCodec::encodeList(records, [](const VideoRecoveryRecord& record) { return record.toJson(); }));
}

std::vector<VideoRecoveryRecord> VideoRecoveryRecord::decodeList(const QByteArray& bytes) {
    QList<VideoRecoveryRecord> records = JsonCodec::decodeList(JsonCodec::parse(bytes), VideoRecoveryRecord::fromJson);
    // The move iterators hand each record's contents to the vector instead of copying them; the
    // list is discarded afterwards.
    return {std::make_move_iterator(records.begin()), std::make_move_iterator(records.end())};
}

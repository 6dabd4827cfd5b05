/*
 * Turns the recovery data of open images into a JSON array and back. Going out, encodeList calls
 * toJson for each record, which hands the edit states, expiration and file version to their own
 * toJson. Coming back, decodeList parses the bytes and builds each record through fromJson. The
 * key texts are spelled out in both directions, so a renamed key must change in both.
 */
#include "Files/RecoveryRecord.h"

#include "Codec/JsonCodec.h"

#include <QJsonArray>

#include <iterator>

// Text, bytes and other larger values are taken by value and moved into the members. In the
// initializers, a name inside the parentheses means the parameter, not the member.
RecoveryRecord::RecoveryRecord(QUuid id, QString name, std::optional<QUrl> currentURL, std::optional<QByteArray> bookmark,
                               std::optional<FileVersion> version, EditState state, EditState savedState,
                               Expiration expiration, QString snapshotName, std::optional<bool> requiresInitialSave,
                               std::optional<QRectF> pinnedFrame, std::optional<QRectF> pinnedScreenFrame)
    : id(id)
    , name(std::move(name))
    , currentURL(std::move(currentURL))
    , bookmark(std::move(bookmark))
    , version(std::move(version))
    , state(std::move(state))
    , savedState(std::move(savedState))
    , expiration(expiration)
    , snapshotName(std::move(snapshotName))
    , requiresInitialSave(requiresInitialSave)
    , pinnedFrame(pinnedFrame)
    , pinnedScreenFrame(pinnedScreenFrame)
{
}

QJsonObject RecoveryRecord::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), JsonCodec::encodeUuid(id));
    object.insert(QStringLiteral("name"), name);
    JsonCodec::insertOptional(object, QStringLiteral("currentURL"), currentURL, JsonCodec::encodeURL);
    JsonCodec::insertOptional(object, QStringLiteral("bookmark"), bookmark, JsonCodec::encodeData);
    JsonCodec::insertOptional(object, QStringLiteral("version"), version, [](const FileVersion& v) { return v.toJson(); });
    object.insert(QStringLiteral("state"), state.toJson());
    object.insert(QStringLiteral("savedState"), savedState.toJson());
    object.insert(QStringLiteral("expiration"), expiration.toJson());
    object.insert(QStringLiteral("snapshotName"), snapshotName);
    // An explicit false is still written, so it stays distinct from an absent value after a round
    // trip.
    JsonCodec::insertOptional(object, QStringLiteral("requiresInitialSave"), requiresInitialSave,
                              [](bool value) { return QJsonValue(value); });
    JsonCodec::insertOptional(object, QStringLiteral("pinnedFrame"), pinnedFrame, JsonCodec::encodeRect);
    JsonCodec::insertOptional(object, QStringLiteral("pinnedScreenFrame"), pinnedScreenFrame, JsonCodec::encodeRect);
    return object;
}

RecoveryRecord RecoveryRecord::fromJson(const QJsonValue& value)
{
    using namespace JsonCodec;
    const QJsonObject object = decodeObject(value);
    // The arguments follow the constructor's order, not the key names. Neighbours of the same
    // type, such as state and savedState or the two frames, would swap without a compile error.
    // C++ leaves the order of evaluating them open, so when several fields are bad, which one is
    // reported is not fixed.
    return RecoveryRecord(required(object, QStringLiteral("id"), decodeUuid),
                          required(object, QStringLiteral("name"), decodeString),
                          optional(object, QStringLiteral("currentURL"), JsonCodec::decodeURL),
                          optional(object, QStringLiteral("bookmark"), decodeData),
                          optional(object, QStringLiteral("version"), FileVersion::fromJson),
                          required(object, QStringLiteral("state"), EditState::fromJson),
                          required(object, QStringLiteral("savedState"), EditState::fromJson),
                          required(object, QStringLiteral("expiration"), Expiration::fromJson),
                          required(object, QStringLiteral("snapshotName"), decodeString),
                          optional(object, QStringLiteral("requiresInitialSave"), decodeBool),
                          optional(object, QStringLiteral("pinnedFrame"), decodeRect),
                          optional(object, QStringLiteral("pinnedScreenFrame"), decodeRect));
}

QByteArray RecoveryRecord::encodeList(const std::vector<RecoveryRecord>& records)
{
    return JsonCodec::serialize(JsonCodec::encodeList(records, [](const RecoveryRecord& record) { return record.toJson(); }));
}

std::vector<RecoveryRecord> RecoveryRecord::decodeList(const QByteArray& bytes)
{
    // Must stay non-const: move iterators over a const list would quietly copy each record instead
    // of moving it into the vector.
    QList<RecoveryRecord> records = JsonCodec::decodeList(JsonCodec::parse(bytes), fromJson);
    return {std::make_move_iterator(records.begin()), std::make_move_iterator(records.end())};
}

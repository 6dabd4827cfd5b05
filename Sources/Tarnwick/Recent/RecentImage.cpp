/*
 * Converts recent-image entries to JSON and back, singly or as a whole list. The list functions
 * pass their elements through toJson() and fromJson(), so the key names and the split between
 * required and optional values are settled in those two. They must change together, or lists
 * already written can no longer be read.
 */
#include "Recent/RecentImage.h"

#include "Codec/JsonCodec.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace Qt::StringLiterals;

QJsonValue RecentImage::toJson() const {
    QJsonObject object;
    object.insert(u"id"_s, JsonCodec::encodeUuid(id));
    object.insert(u"documentID"_s, JsonCodec::encodeUuid(documentID));
    object.insert(u"name"_s, name);
    JsonCodec::insertOptional(object, u"url"_s, url, JsonCodec::encodeURL);
    JsonCodec::insertOptional(object, u"bookmark"_s, bookmark, JsonCodec::encodeData);
    return object;
}

RecentImage RecentImage::fromJson(const QJsonValue& value) {
    const QJsonObject object = JsonCodec::decodeObject(value);
    // The entry is filled locally, so an exception from a later key never hands the caller a
    // half-filled one.
    RecentImage entry;
    entry.id = JsonCodec::required(object, u"id"_s, JsonCodec::decodeUuid);
    entry.documentID = JsonCodec::required(object, u"documentID"_s, JsonCodec::decodeUuid);
    entry.name = JsonCodec::required(object, u"name"_s, JsonCodec::decodeString);
    entry.url = JsonCodec::optional(object, u"url"_s, JsonCodec::decodeAbsoluteURL);
    entry.bookmark = JsonCodec::optional(object, u"bookmark"_s, JsonCodec::decodeData);
    return entry;
}

QByteArray RecentImage::encodeList(const std::vector<RecentImage>& entries) {
    return JsonCodec::serialize(JsonCodec::encodeList(entries, [](const RecentImage& entry) { return entry.toJson(); }));
}

std::vector<RecentImage> RecentImage::decodeList(const QByteArray& bytes) {
    // An exception from fromJson() is not caught here; it reaches the caller, who then gets no
    // list at all.
    const auto list = JsonCodec::decodeList(JsonCodec::parse(bytes), RecentImage::fromJson);
    return {list.begin(), list.end()};
}

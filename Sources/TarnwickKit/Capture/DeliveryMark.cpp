/*
 * Writes a delivery mark as compact JSON and reads it back. The keys in encode and decode must
 * stay in step, since a mark is read by a later run than the one that wrote it.
 */
#include "Capture/DeliveryMark.h"

#include "Codec/JsonCodec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

QByteArray DeliveryMark::encode() const
{
    // A QSet has no fixed order; sorting makes equal marks encode to equal bytes.
    QStringList identities(delivered.begin(), delivered.end());
    std::sort(identities.begin(), identities.end());
    QJsonObject object;
    object.insert(QStringLiteral("folder"), folder);
    object.insert(QStringLiteral("since"), JsonCodec::encodeDate(since));
    // An open end is told by leaving the key out, which decode reads as no end.
    if (until)
        object.insert(QStringLiteral("until"), JsonCodec::encodeDate(*until));
    object.insert(QStringLiteral("delivered"), QJsonArray::fromStringList(identities));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

DeliveryMark DeliveryMark::decode(const QByteArray& bytes)
{
    const QJsonObject object = JsonCodec::decodeObject(JsonCodec::parse(bytes));
    DeliveryMark mark;
    mark.folder = JsonCodec::required(object, QStringLiteral("folder"), JsonCodec::decodeString);
    mark.since = JsonCodec::required(object, QStringLiteral("since"), JsonCodec::decodeDate);
    if (object.contains(QStringLiteral("until")))
        mark.until = JsonCodec::required(object, QStringLiteral("until"), JsonCodec::decodeDate);
    const QJsonArray delivered = JsonCodec::required(object, QStringLiteral("delivered"), JsonCodec::decodeArray);
    for (const QJsonValue& identity : delivered) {
        // An identity listed twice collapses into one entry of the set.
        mark.delivered.insert(JsonCodec::decodeString(identity));
    }
    return mark;
}

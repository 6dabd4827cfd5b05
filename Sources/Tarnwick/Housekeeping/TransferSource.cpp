/*
 * Turns the record of a rendered copy into compact JSON and back, and stamps files so that a later
 * change can be noticed. Decoding checks the kinds of the values first, then the values
 * themselves, and gives nothing at the first failure, so a caller never gets a half-filled record.
 */
#include "Housekeeping/TransferSource.h"

#include "Platform/FileIdentity.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

std::optional<QString> TransferSource::stampOf(const QString& path)
{
    const std::optional<FileStatus> status = FileIdentity::tryStatus(path);
    if (!status || !status->isRegularFile) {
        return std::nullopt;
    }
    // The nanoseconds are padded to nine digits, so 12 seconds and 5 nanoseconds read
    // 12.000000005.
    return u"%1/%2/%3.%4"_s.arg(status->resourceIdentifier())
        .arg(status->size)
        .arg(status->modified.seconds)
        .arg(status->modified.nanoseconds, 9, 10, QLatin1Char('0'));
}

QByteArray TransferSource::encode() const
{
    QJsonObject object;
    object.insert(u"document"_s, document.toString(QUuid::WithoutBraces));
    object.insert(u"snapshotName"_s, snapshotName);
    object.insert(u"snapshotStamp"_s, snapshotStamp);
    object.insert(u"state"_s, state.toJson());
    object.insert(u"width"_s, width);
    object.insert(u"height"_s, height);
    object.insert(u"copyName"_s, copyName);
    object.insert(u"copyBytes"_s, copyBytes);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<TransferSource> TransferSource::decode(const QByteArray& bytes)
{
    const QJsonDocument json = QJsonDocument::fromJson(bytes);
    // Bytes that do not parse give a null document, which is refused here along with arrays.
    if (!json.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = json.object();
    for (const QString& key : {u"document"_s, u"snapshotName"_s, u"snapshotStamp"_s, u"copyName"_s}) {
        if (!object.value(key).isString()) {
            return std::nullopt;
        }
    }
    for (const QString& key : {u"width"_s, u"height"_s, u"copyBytes"_s}) {
        if (!object.value(key).isDouble()) {
            return std::nullopt;
        }
    }
    TransferSource source;
    source.document = QUuid::fromString(object.value(u"document"_s).toString());
    if (source.document.isNull()) {
        return std::nullopt;
    }
    try {
        // An edit state that cannot be read throws; here it counts as an unusable record.
        source.state = EditState::fromJson(object.value(u"state"_s));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    source.snapshotName = object.value(u"snapshotName"_s).toString();
    source.snapshotStamp = object.value(u"snapshotStamp"_s).toString();
    source.width = object.value(u"width"_s).toInt();
    source.height = object.value(u"height"_s).toInt();
    source.copyName = object.value(u"copyName"_s).toString();
    // Read as a double because toInt gives 0 for a number beyond its range, such as 3000000000.
    source.copyBytes = qint64(object.value(u"copyBytes"_s).toDouble());
    // A width of 1.5 passes the number check above, but toInt makes it 0, so it is refused here.
    if (source.width <= 0 || source.height <= 0 || source.copyName.isEmpty()) {
        return std::nullopt;
    }
    return source;
}

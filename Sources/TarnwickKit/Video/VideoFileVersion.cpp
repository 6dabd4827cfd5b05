/*
 * Reads a file's size, modification time and inode as one comparable value, and carries that value
 * through JSON and back.
 */
#include "Video/VideoFileVersion.h"

#include "Codec/JsonCodec.h"
#include "Platform/FileIdentity.h"

#include <QJsonObject>

VideoFileVersion VideoFileVersion::read(const QUrl& url) {
    // The link itself is not the recording: the file behind it is.
    const FileStatus status = FileIdentity::status(url.toLocalFile(), true);
    // The order must follow the field order in the struct: size, modified, inode.
    return {status.size, status.modified.secondsSinceReferenceDate(), status.inode};
}

QJsonValue VideoFileVersion::toJson() const {
    QJsonObject object;
    // QJsonValue holds signed 64-bit integers, hence the cast.
    object.insert(QStringLiteral("size"), static_cast<qint64>(size));
    object.insert(QStringLiteral("modified"), JsonCodec::encodeDate(modified));
    object.insert(QStringLiteral("inode"), JsonCodec::encodeFileNumber(inode));
    return object;
}

VideoFileVersion VideoFileVersion::fromJson(const QJsonValue& value) {
    const QJsonObject object = JsonCodec::decodeObject(value);
    VideoFileVersion version;
    // The first field that fails to decode throws, so no half-filled version is returned.
    version.size = JsonCodec::required(object, QStringLiteral("size"), JsonCodec::decodeUnsigned);
    version.modified = JsonCodec::required(object, QStringLiteral("modified"), JsonCodec::decodeDate);
    version.inode = JsonCodec::required(object, QStringLiteral("inode"), JsonCodec::decodeFileNumber);
    return version;
}

#include "Video/VideoFileVersion.h"

#include "Codec/JsonCodec.h"
#include "Platform/FileIdentity.h"

#include <QJsonObject>

namespace {

uint64_t decodeSize(const QJsonValue& value) {
    const qint64 number = JsonCodec::decodeInteger(value);
    if (number < 0) {
        throw JsonDecodingError(QStringLiteral("expected a non-negative integer"));
    }
    return static_cast<uint64_t>(number);
}

// File numbers use all 64 bits on some file systems (an overlay's high bits
// name the layer); they are stored as the signed number with the same bits so
// that every one of them reads back exactly.
uint64_t decodeInode(const QJsonValue& value) {
    return static_cast<uint64_t>(JsonCodec::decodeInteger(value));
}

}  // namespace

VideoFileVersion VideoFileVersion::read(const QUrl& url) {
    // The link itself is not the recording: the file behind it is.
    const FileStatus status = FileIdentity::status(url.toLocalFile(), true);
    return {status.size, status.modified.secondsSinceReferenceDate(), status.inode};
}

QJsonValue VideoFileVersion::toJson() const {
    QJsonObject object;
    object.insert(QStringLiteral("size"), static_cast<qint64>(size));
    object.insert(QStringLiteral("modified"), JsonCodec::encodeDate(modified));
    object.insert(QStringLiteral("inode"), static_cast<qint64>(inode));
    return object;
}

VideoFileVersion VideoFileVersion::fromJson(const QJsonValue& value) {
    const QJsonObject object = JsonCodec::decodeObject(value);
    VideoFileVersion version;
    version.size = JsonCodec::required(object, QStringLiteral("size"), decodeSize);
    version.modified = JsonCodec::required(object, QStringLiteral("modified"), JsonCodec::decodeDate);
    version.inode = JsonCodec::required(object, QStringLiteral("inode"), decodeInode);
    return version;
}

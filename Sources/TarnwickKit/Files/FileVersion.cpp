#include "Files/FileVersion.h"

#include "Codec/JsonCodec.h"
#include "Platform/FileError.h"
#include "Platform/FileIdentity.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonObject>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

QString digestOf(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    const int fd = ::open(encoded.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw FileError::reading(errno, path);
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw FileError(FileError::Code::fileReadUnknown, path);
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const qint64 size = file.size();
    // Mapping hashes large files without copying them; pipes, empty files and
    // file systems that refuse a mapping are read in pieces instead.
    uchar* mapped = size > 0 ? file.map(0, size) : nullptr;
    if (mapped) {
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(mapped), size));
        file.unmap(mapped);
    } else if (!hash.addData(&file)) {
        throw FileError(FileError::Code::fileReadUnknown, path);
    }
    return QString::fromLatin1(hash.result().toHex());
}

}  // namespace

FileVersion FileVersion::read(const QUrl& url)
{
    const QString path = url.toLocalFile();
    // The file behind a link is the one whose contents are hashed, so its attributes are read too.
    const FileStatus status = FileIdentity::status(path, true);
    FileVersion version;
    version.size = status.size;
    version.modified = status.modified.secondsSinceReferenceDate();
    version.inode = status.inode;
    version.digest = digestOf(path);
    return version;
}

QJsonValue FileVersion::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("size"), qint64(size));
    object.insert(QStringLiteral("modified"), JsonCodec::encodeDate(modified));
    object.insert(QStringLiteral("inode"), JsonCodec::encodeFileNumber(inode));
    object.insert(QStringLiteral("digest"), digest);
    return object;
}

FileVersion FileVersion::fromJson(const QJsonValue& value)
{
    const QJsonObject object = JsonCodec::decodeObject(value);
    FileVersion version;
    version.size = JsonCodec::required(object, QStringLiteral("size"), JsonCodec::decodeUnsigned);
    version.modified = JsonCodec::required(object, QStringLiteral("modified"), JsonCodec::decodeDate);
    version.inode = JsonCodec::required(object, QStringLiteral("inode"), JsonCodec::decodeFileNumber);
    version.digest = JsonCodec::required(object, QStringLiteral("digest"), JsonCodec::decodeString);
    return version;
}

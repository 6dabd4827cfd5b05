#include "Files/FileVersion.h"

#include "Codec/JsonCodec.h"
#include "Platform/FileError.h"
#include "Platform/FileIdentity.h"
#include "Platform/PosixFile.h"

#include <QCryptographicHash>
#include <QJsonObject>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace {

// Large enough that a big file costs few reads, small enough to stay off the stack.
constexpr size_t pieceSize = 1 << 20;

}  // namespace

QString FileVersion::contentDigest(const QString& path, const std::function<void(uint64_t)>& afterPiece)
{
    // Read, never mapped: a mapped file that another program shortens while
    // it is hashed kills the process with SIGBUS. A file that changes size
    // meanwhile gives the digest of the bytes that were there to read.
    // Only a regular file: /dev/zero would never end, and a FIFO would block the open.
    const auto [file, error] = PosixFile::openRegularFile(path);
    if (!file.isOpen())
        throw FileError::reading(error, path);
    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const std::unique_ptr<char[]> piece(new char[pieceSize]);
    uint64_t hashed = 0;
    if (afterPiece)
        afterPiece(hashed);
    for (;;) {
        const ssize_t count = ::read(file.get(), piece.get(), pieceSize);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw FileError::reading(errno, path);
        }
        if (count == 0)
            break;
        hash.addData(QByteArrayView(piece.get(), count));
        hashed += uint64_t(count);
        if (afterPiece)
            afterPiece(hashed);
    }
    return QString::fromLatin1(hash.result().toHex());
}

FileVersion FileVersion::read(const QUrl& url)
{
    const QString path = url.toLocalFile();
    // The file behind a link is the one whose contents are hashed, so its attributes are read too.
    const FileStatus status = FileIdentity::status(path, true);
    FileVersion version;
    version.size = status.size;
    version.modified = status.modified.secondsSinceReferenceDate();
    version.inode = status.inode;
    version.digest = contentDigest(path);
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

/*
 * Wraps the Linux xattr calls, encoding the path for the file system and prefixing the attribute
 * name on each call. The two readers report any failure as an empty optional, while the two
 * modifying calls turn errno into a FileError.
 */
#include "Platform/ExtendedAttributes.h"

#include "Platform/FileError.h"

#include <QFile>

#include <sys/xattr.h>

#include <cerrno>

namespace {

QByteArray attributeName(const QString& name)
{
    return QByteArrayLiteral("user.") + name.toUtf8();
}

}  // namespace

namespace ExtendedAttributes {

std::optional<qsizetype> size(const QString& path, const QString& name)
{
    const QByteArray file = QFile::encodeName(path);
    // With a null buffer of size 0 the call copies nothing and returns the length of the value.
    const ssize_t length = ::getxattr(file.constData(), attributeName(name).constData(), nullptr, 0);
    if (length < 0)
        return std::nullopt;
    return qsizetype(length);
}

std::optional<QByteArray> read(const QString& path, const QString& name, qsizetype maximumSize)
{
    const QByteArray file = QFile::encodeName(path);
    const QByteArray attribute = attributeName(name);
    // The buffer is allocated at the full limit and read in a single call, so the value cannot
    // change between a size query and the read. Its bytes start uninitialised, which is why it
    // must be cut to the returned length.
    QByteArray buffer(maximumSize, Qt::Uninitialized);
    const ssize_t length = ::getxattr(file.constData(), attribute.constData(), buffer.data(), size_t(buffer.size()));
    // ERANGE: the value is longer than the caller accepts.
    if (length < 0)
        return std::nullopt;
    buffer.truncate(qsizetype(length));
    return buffer;
}

void write(const QString& path, const QString& name, const QByteArray& value)
{
    const QByteArray file = QFile::encodeName(path);
    // Flags of 0 create the attribute or replace an existing one.
    if (::setxattr(file.constData(), attributeName(name).constData(), value.constData(), size_t(value.size()), 0) != 0)
        throw FileError::writing(errno, path);
}

void remove(const QString& path, const QString& name)
{
    const QByteArray file = QFile::encodeName(path);
    // ENODATA means the attribute was not there, which already is the wanted result.
    if (::removexattr(file.constData(), attributeName(name).constData()) != 0 && errno != ENODATA)
        throw FileError::writing(errno, path);
}

}  // namespace ExtendedAttributes

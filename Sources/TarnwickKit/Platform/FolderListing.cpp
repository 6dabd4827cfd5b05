/*
 * Reads a folder through the POSIX directory calls and passes on its children that are not hidden.
 * Both list overloads end in forEach, which drops an entry by its leading full stop, then by its
 * decoding, then by the caller's test, and asks for a status only after that. A read error midway
 * throws, so list returns the whole listing or nothing.
 */
#include "Platform/FolderListing.h"

#include "Platform/FileError.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace FolderListing {

std::vector<ListedFile> list(const QString& folder)
{
    return list(folder, {});
}

std::vector<ListedFile> list(const QString& folder, const std::function<bool(const QString& name)>& wanted,
                             QStringList* undecodable)
{
    QString prefix = folder;
    // "/a" gives "/a/name", while the root "/" stays as it is and gives "/name".
    if (!prefix.endsWith(QLatin1Char('/')))
        prefix += QLatin1Char('/');
    std::vector<ListedFile> files;
    forEach(folder, wanted, undecodable, [&](const QString& name, std::optional<FileStatus> status) {
        files.push_back(ListedFile{name, prefix + name, std::move(status)});
    });
    return files;
}

void forEach(const QString& folder, const std::function<bool(const QString& name)>& wanted, QStringList* undecodable,
             const std::function<void(const QString& name, std::optional<FileStatus> status)>& take)
{
    const QByteArray encoded = QFile::encodeName(folder);
    const int fd = encoded.isEmpty() ? -1 : ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw FileError::reading(encoded.isEmpty() ? ENOENT : errno, folder);
    // Closed however the reading ends, a child taken that throws included.
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), ::closedir);
    // fdopendir takes over the descriptor only when it succeeds, so here it is still ours to
    // close. The error is saved first because close may change errno.
    if (!dir) {
        const int error = errno;
        ::close(fd);
        throw FileError::reading(error, folder);
    }

    for (;;) {
        // readdir returns null both at the end and on failure, and only errno tells them apart. It
        // is cleared every round because the calls made for the previous entry may have set it.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            const int error = errno;
            if (error != 0)
                throw FileError::reading(error, folder);
            break;
        }
        // This also drops the "." and ".." entries.
        if (entry->d_name[0] == '.')
            continue;
        const QByteArray rawName(entry->d_name, qsizetype(std::strlen(entry->d_name)));
        const QString name = QFile::decodeName(rawName);
        // A name that does not survive decoding could never be opened by its path.
        if (QFile::encodeName(name) != rawName) {
            if (undecodable)
                undecodable->append(QString::fromUtf8(rawName));
            continue;
        }
        if (wanted && !wanted(name))
            continue;
        take(name, FileIdentity::tryStatusAt(::dirfd(dir.get()), rawName));
    }
}

}  // namespace FolderListing

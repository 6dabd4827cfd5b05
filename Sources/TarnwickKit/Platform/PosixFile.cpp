/*
 * Wraps POSIX file calls so that a failure comes back as an errno value or, from read,
 * makeFolders, writeReplacing and moveAside, as a thrown FileError. The reading functions open
 * through openRegularFile, which returns an owning Descriptor, and finish in readAndClose, which
 * takes the raw number over and closes it. writeReplacing fills a temporary file in the target's
 * own folder and renames it into place. moveAside relies on renameWithoutReplacing to refuse a
 * taken name, then tries the next one. No state is shared between calls; what passes between the
 * functions is ownership of a descriptor.
 */
#include "Platform/PosixFile.h"

#include "Platform/FileError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <utility>

namespace PosixFile {

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

Descriptor::~Descriptor()
{
    if (value_ >= 0) {
        ::close(value_);
    }
}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept
{
    // Without this check a self-move would close the descriptor and then keep its number, which a
    // later open may reuse, so the destructor could close another file.
    if (this != &other) {
        if (value_ >= 0) {
            ::close(value_);
        }
        value_ = other.release();
    }
    return *this;
}

int Descriptor::release()
{
    return std::exchange(value_, -1);
}

namespace {

int notRegularError(mode_t mode)
{
    if (S_ISDIR(mode)) {
        return EISDIR;
    }
    // A link is seen here only after lstat, that is when links are not followed; ELOOP is also
    // what open reports for a link under O_NOFOLLOW, so callers get one errno for both.
    return S_ISLNK(mode) ? ELOOP : EINVAL;
}

}  // namespace

std::pair<Descriptor, int> openRegularFile(const QString& path, bool followLinks)
{
    const QByteArray native = encoded(path);
    // Looked at before opening: opening a device can have effects of its own.
    struct stat status {};
    if ((followLinks ? ::stat(native.constData(), &status) : ::lstat(native.constData(), &status)) != 0) {
        return {Descriptor(), errno};
    }
    if (!S_ISREG(status.st_mode)) {
        return {Descriptor(), notRegularError(status.st_mode)};
    }
    // The check above does not bind this open: a FIFO, terminal or link may have taken the name
    // since, and these flags keep the open from waiting on it, adopting it or following it.
    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW);
    int value;
    do {
        value = ::open(native.constData(), flags);
    } while (value < 0 && errno == EINTR);
    if (value < 0) {
        return {Descriptor(), errno};
    }
    Descriptor descriptor(value);
    // The name may have been given to something else since it was looked at.
    if (::fstat(descriptor.get(), &status) != 0) {
        return {Descriptor(), errno};
    }
    if (!S_ISREG(status.st_mode)) {
        return {Descriptor(), notRegularError(status.st_mode)};
    }
    // Reads of a regular file then behave as they always do.
    ::fcntl(descriptor.get(), F_SETFL, ::fcntl(descriptor.get(), F_GETFL) & ~O_NONBLOCK);
    return {std::move(descriptor), 0};
}

int openRegularFile(QFile& file, const QString& path)
{
    auto [descriptor, error] = openRegularFile(path);
    if (!descriptor.isOpen()) {
        return error;
    }
    if (!file.open(descriptor.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        return EIO;
    }
    // Until here both objects hold the same number. Letting go only after the QFile has taken it
    // means an early return still closes it, and success does not close it twice.
    descriptor.release();
    return 0;
}

namespace {

// Reads until the end or until more than `limit` bytes came (then EFBIG),
// retrying after signals, and closes the descriptor either way.
std::pair<std::optional<QByteArray>, int> readAndClose(int descriptor, qsizetype limit)
{
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Saved first, because close may overwrite errno.
            const int error = errno;
            ::close(descriptor);
            return {std::nullopt, error};
        }
        if (count == 0) {
            break;
        }
        // Written as a subtraction so that a limit of the largest qsizetype cannot overflow. With
        // a limit of 100000 and 65536 bytes held, 34464 more still fit and 34465 give EFBIG; a
        // file of exactly the limit passes.
        if (count > limit - bytes.size()) {
            ::close(descriptor);
            return {std::nullopt, EFBIG};
        }
        bytes.append(buffer, count);
    }
    ::close(descriptor);
    return {bytes, 0};
}

std::pair<std::optional<QByteArray>, int> tryReadBounded(const QString& path, bool followLinks, qsizetype maxBytes)
{
    auto [descriptor, error] = openRegularFile(path, followLinks);
    if (!descriptor.isOpen()) {
        return {std::nullopt, error};
    }
    struct stat status {};
    if (::fstat(descriptor.get(), &status) != 0) {
        return {std::nullopt, errno};
    }
    // Turns a file already too long away before any read; the count in readAndClose still catches
    // one that grows after this.
    if (status.st_size > maxBytes) {
        return {std::nullopt, EFBIG};
    }
    return readAndClose(descriptor.release(), maxBytes);
}

}  // namespace

std::pair<std::optional<QByteArray>, int> tryRead(const QString& path)
{
    auto [descriptor, error] = openRegularFile(path);
    if (!descriptor.isOpen()) {
        return {std::nullopt, error};
    }
    return readAndClose(descriptor.release(), std::numeric_limits<qsizetype>::max());
}

std::pair<std::optional<QByteArray>, int> tryRead(const QString& path, qsizetype maxBytes)
{
    return tryReadBounded(path, true, maxBytes);
}

std::pair<std::optional<QByteArray>, int> tryReadSmallRegularFile(const QString& path, qsizetype maxBytes)
{
    return tryReadBounded(path, false, maxBytes);
}

QByteArray read(const QString& path)
{
    auto [bytes, error] = tryRead(path);
    if (!bytes) {
        throw FileError::reading(error, path);
    }
    return *bytes;
}

void makeFolders(const QString& path, mode_t mode)
{
    const QString clean = QDir::cleanPath(path);
    const bool absolute = clean.startsWith(QLatin1Char('/'));
    QString built;
    for (const QString& part : clean.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // For "/srv/data" this gives "/srv" and then "/srv/data"; for the relative "srv/data" it
        // gives "srv" first, with no leading slash.
        built = (built.isEmpty() ? (absolute ? QStringLiteral("/") : QString()) : built + QLatin1Char('/')) + part;
        if (::mkdir(encoded(built).constData(), mode) == 0) {
            continue;
        }
        const int error = errno;
        struct stat status {};
        // EEXIST only says the name is taken. stat follows links, so a link to a folder counts as
        // the folder.
        if (error == EEXIST && ::stat(encoded(built).constData(), &status) == 0 && S_ISDIR(status.st_mode)) {
            continue;
        }
        // A file standing where the folder itself should be is a name taken; one
        // standing where a parent should be leaves no way to the folder.
        const bool last = built == clean;
        throw FileError::writing(error == EEXIST && !last ? ENOTDIR : error, built);
    }
}

QString temporaryPathBeside(const QString& path)
{
    // Short and of one length whatever the target's name, so any name that
    // fits the file system can be written; created exclusively, so never shared.
    const QByteArray random = QUuid::createUuid().toRfc4122().left(8).toHex();
    // The same folder means the same file system, which rename needs. A bare file name has the
    // path ".", so its temporary file lands in the current folder.
    return QFileInfo(path).path() + QStringLiteral("/.tarnwick-") + QString::fromLatin1(random) + QStringLiteral(".tmp");
}

int writeAll(int descriptor, const QByteArray& bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        // A write may take only part: if 4096 of 10000 bytes went out, the next round starts at
        // offset 4096 with 5904 left.
        const ssize_t count = ::write(descriptor, bytes.constData() + written, size_t(bytes.size() - written));
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (count == 0) {
            return EIO;  // never loop on a write that makes no progress
        }
        written += count;
    }
    return 0;
}

void writeReplacing(const QString& path, const QByteArray& bytes, mode_t mode)
{
    const QByteArray temporary = encoded(temporaryPathBeside(path));
    // The process umask can still take bits away from `mode`. O_EXCL makes an existing name fail
    // with EEXIST instead of being overwritten.
    const int descriptor = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (descriptor < 0) {
        throw FileError::writing(errno, path);
    }
    int error = writeAll(descriptor, bytes);
    // The data must be on disk before the rename; otherwise a crash could leave the new name on a
    // file whose contents never arrived.
    if (error == 0 && ::fsync(descriptor) != 0) {
        error = errno;
    }
    // Runs after a failed write too, so the descriptor does not leak, but the first error is the
    // one kept for the report.
    if (::close(descriptor) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && ::rename(temporary.constData(), encoded(path).constData()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporary.constData());
        throw FileError::writing(error, path);
    }
    // The rename itself lasts only once the folder is on disk too.
    const int folder = ::open(encoded(QFileInfo(path).path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new file is already in place by now, so a folder that cannot be opened or synced does
    // not turn the write into a failure.
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

int renameWithoutReplacing(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    // Only these three can mean that the flag is not supported; any other errno, EEXIST included,
    // is the answer itself.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return errno;
    }
    // File systems without the flag: a hard link also refuses an existing name.
    if (::link(from.constData(), to.constData()) != 0) {
        return errno;
    }
    ::unlink(from.constData());
    return 0;
}

QString moveAside(const QString& path)
{
    const QByteArray from = encoded(path);
    // Tries ".corrupt", then ".corrupt-2" up to ".corrupt-100". Only a taken name leads on to the
    // next; another failure would meet every name alike and is thrown at once.
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const QString aside = path + QStringLiteral(".corrupt") + (attempt == 1 ? QString() : QLatin1Char('-') + QString::number(attempt));
        const int failure = renameWithoutReplacing(from, encoded(aside));
        if (failure == 0) {
            return aside;
        }
        if (failure != EEXIST) {
            throw FileError::writing(failure, path);
        }
    }
    throw FileError(FileError::Code::fileWriteFileExists, path + QStringLiteral(".corrupt"), EEXIST);
}

}  // namespace PosixFile

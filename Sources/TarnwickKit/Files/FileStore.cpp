#include "Files/FileStore.h"

#include "Image/ImageFailure.h"
#include "Platform/FileError.h"
#include "Platform/FileIdentity.h"
#include "Platform/PosixFile.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>

namespace {

// The temporary files of the writes under way in this process, whichever
// thread writes them: a process ending in a hurry removes them.
std::mutex unfinishedLock;
std::set<QByteArray>& unfinished()
{
    static std::set<QByteArray> paths;
    return paths;
}

// Removes the temporary file on every way out that did not rename it.
struct TemporaryFile {
    QByteArray path;
    int fd = -1;
    bool kept = false;

    // Created and listed at once, so that no temporary exists unlisted.
    int create()
    {
        const std::lock_guard lock(unfinishedLock);
        fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        const int error = errno;
        if (fd >= 0)
            unfinished().insert(path);
        return fd >= 0 ? 0 : error;
    }

    ~TemporaryFile()
    {
        if (fd >= 0)
            ::close(fd);
        const std::lock_guard lock(unfinishedLock);
        unfinished().erase(path);
        if (!kept)
            ::unlink(path.constData());
    }
};

void syncFolder(const QString& destination)
{
    const int fd = ::open(QFile::encodeName(QFileInfo(destination).path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

namespace FileStore {

FileVersion write(const QByteArray& bytes, const QUrl& url, const std::optional<FileVersion>& expected)
{
    return write(bytes, url, expected, {});
}

FileVersion write(const QByteArray& bytes, const QUrl& url, const std::optional<FileVersion>& expected,
                  const std::function<void()>& beforeReplace)
{
    const QString path = url.toLocalFile();
    if (path.isEmpty())
        throw FileError(FileError::Code::fileWriteUnknown, url.toString());
    const QByteArray encoded = QFile::encodeName(path);

    // Anything at the path counts as existing, a dangling link included.
    struct stat current {};
    const bool exists = ::lstat(encoded.constData(), &current) == 0;
    if (!expected && exists)
        throw ImageFailure::changed();
    if (expected && !exists)
        throw ImageFailure::missing();
    if (expected && FileVersion::read(url) != *expected)
        throw ImageFailure::changed();

    TemporaryFile temporary;
    temporary.path = QFile::encodeName(PosixFile::temporaryPathBeside(path));
    // New files get the usual permissions (0666 less the umask); a replaced file keeps its own.
    if (const int error = temporary.create(); error != 0) {
        temporary.kept = true;  // nothing was created
        throw FileError::writing(error, path);
    }
    if (expected) {
        struct stat target {};
        if (::stat(encoded.constData(), &target) == 0)
            ::fchmod(temporary.fd, target.st_mode & 07777);
    }
    if (const int error = PosixFile::writeAll(temporary.fd, bytes); error != 0)
        throw FileError::writing(error, path);
    if (::fsync(temporary.fd) != 0)
        throw FileError::writing(errno, path);
    // Some file systems report a failed write only when the file is closed.
    const int closed = ::close(temporary.fd);
    temporary.fd = -1;
    if (closed != 0)
        throw FileError::writing(errno, path);

    if (beforeReplace)
        beforeReplace();
    if (expected) {
        if (::rename(temporary.path.constData(), encoded.constData()) != 0)
            throw FileError::writing(errno, path);
    } else {
        const int error = PosixFile::renameWithoutReplacing(temporary.path, encoded);
        // Another program created the file after the check above.
        if (error == EEXIST)
            throw ImageFailure::changed();
        if (error != 0)
            throw FileError::writing(error, path);
    }
    temporary.kept = true;
    syncFolder(path);
    return FileVersion::read(url);
}

void discardUnfinishedWrites()
{
    const std::lock_guard lock(unfinishedLock);
    for (const QByteArray& path : unfinished())
        ::unlink(path.constData());
    unfinished().clear();
}

}  // namespace FileStore

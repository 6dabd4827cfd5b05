/*
 * Keeps one descriptor open on a newly created file and writes and links through it, while the
 * path serves for creating, checking and unlinking. Both append and moveTo start with checkName,
 * which throws the stored error of a failed creation and compares the open file with what stands
 * at the name. The destructor closes the descriptor but unlinks nothing, so the partial name stays
 * until moveTo or removeName drops it.
 */
#include "PartialFile.h"

#include "Platform/FileError.h"
#include "Platform/PosixFile.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Inode numbers are unique only within one device, so both must match.
bool sameFile(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

}  // namespace

PartialFile::PartialFile(QString path) : path_(std::move(path)) {
    const QByteArray native = PosixFile::encoded(path_);
    ::unlink(native.constData());
    // Exclusive and not following links: a name taken again since the
    // deletion is never written through.
    descriptor_ = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor_ < 0) {
        creationError_ = errno;
    }
}

PartialFile::PartialFile(PartialFile&& other) noexcept
    : path_(std::move(other.path_)),
      descriptor_(std::exchange(other.descriptor_, -1)),
      creationError_(other.creationError_) {}

PartialFile::~PartialFile() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

void PartialFile::checkName() const {
    if (descriptor_ < 0) {
        throw FileError::writing(creationError_, path_);
    }
    struct stat own {};
    struct stat named {};
    if (::fstat(descriptor_, &own) != 0) {
        throw FileError::writing(errno, path_);
    }
    // lstat looks at the name itself, so a symbolic link there counts as a different file even
    // when it points to this one.
    if (own.st_nlink == 0 || ::lstat(PosixFile::encoded(path_).constData(), &named) != 0 || !sameFile(own, named)) {
        throw FileError::writing(ENOENT, path_);
    }
}

void PartialFile::append(const QByteArray& bytes, std::int64_t offset) {
    checkName();
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t count =
            ::pwrite(descriptor_, bytes.constData() + written, size_t(bytes.size() - written), off_t(offset + written));
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileError::writing(errno, path_);
        }
        // pwrite may take fewer bytes than asked: after 4 of 10, the next call starts at byte 4
        // and at offset + 4.
        written += count;
    }
}

void PartialFile::moveTo(const QString& destination) {
    checkName();
    // Linking the open file itself: a rename by name could move whatever was
    // put at the partial name after the check above.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(descriptor_);
    if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, PosixFile::encoded(destination).constData(),
                 AT_SYMLINK_FOLLOW) != 0) {
        // Saved first, because the fstat below may overwrite errno.
        const int error = errno;
        struct stat own {};
        // ENOENT can also come from a missing destination folder; a link count of 0 shows that the
        // partial file itself is gone.
        if (error == ENOENT && ::fstat(descriptor_, &own) == 0 && own.st_nlink == 0) {
            throw FileError::writing(ENOENT, path_);
        }
        throw FileError::writing(error, destination);
    }
    removeName();
}

void PartialFile::removeName() const {
    ::unlink(PosixFile::encoded(path_).constData());
}

#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>

#include <sys/types.h>

class QFile;

// Small file operations on POSIX calls, for the places that need their exact
// errno (to report it) or guarantees Qt's file classes do not give (no
// replacing, chosen permissions, fsync before the rename).
namespace PosixFile {

QByteArray encoded(const QString& path);

// A descriptor that closes itself; -1 when there is none.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int value) : value_(value) {}
    ~Descriptor();
    Descriptor(Descriptor&& other) noexcept : value_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return value_; }
    bool isOpen() const { return value_ >= 0; }
    // Hands the descriptor over; this object then holds none.
    int release();

private:
    int value_ = -1;
};

// Opens for reading a file that another program may have placed where we
// read: a capture, a linked file, a record, a preference file. Opening never
// blocks (a FIFO without a writer would stall the caller for good) and never
// takes a terminal; only a regular file is kept, so a FIFO, a device such as
// /dev/zero, a socket or a folder gives EINVAL (EISDIR for a folder) instead
// of a descriptor that would block or never end. A final link is followed
// unless `followLinks` is false (then ELOOP). The open descriptor, or none
// and the errno.
std::pair<Descriptor, int> openRegularFile(const QString& path, bool followLinks = true);

// The same, as a QFile opened read-only that owns the descriptor. 0 or errno.
int openRegularFile(QFile& file, const QString& path);

// The whole of a regular file (opened as openRegularFile does), or the errno
// of the failed call.
std::pair<std::optional<QByteArray>, int> tryRead(const QString& path);

// The same, refusing a file longer than maxBytes (EFBIG) without reading more than that.
std::pair<std::optional<QByteArray>, int> tryRead(const QString& path, qsizetype maxBytes);

// The whole of a regular file; throws FileError when it cannot be read.
QByteArray read(const QString& path);

// The whole of a small regular file that another program may have put there:
// opened without blocking and without following a final link, so a FIFO, a
// device or a link is refused (EINVAL, ELOOP) instead of read, and so is a
// file longer than maxBytes (EFBIG), without reading more than that.
std::pair<std::optional<QByteArray>, int> tryReadSmallRegularFile(const QString& path, qsizetype maxBytes);

// Creates the folder and its missing parents with `mode`; existing folders
// keep their permissions. Throws FileError naming the part that failed.
void makeFolders(const QString& path, mode_t mode);

// Writes to a hidden temporary file beside `path` (created with `mode`),
// syncs it and renames it over `path`, then syncs the folder, so no reader
// ever sees half a file. Throws FileError when any step fails (a full disk
// included); the old file then stays whole and the temporary file never
// stays behind.
void writeReplacing(const QString& path, const QByteArray& bytes, mode_t mode);

// Writes every byte to the descriptor, retrying after signals; 0 or errno.
int writeAll(int descriptor, const QByteArray& bytes);

// Moves `from` to `to` only when nothing exists at `to`, atomically.
// 0 on success, else an errno value (EEXIST when something is there).
int renameWithoutReplacing(const QByteArray& from, const QByteArray& to);

// Moves a file that could not be read out of the way, to `path` + ".corrupt"
// (then ".corrupt-2" and on), never replacing one kept the same way before.
// The path it now has; throws FileError when it cannot be moved.
QString moveAside(const QString& path);

// A hidden name beside `path` for a temporary file that folder watchers skip:
// ".tarnwick-" and 16 random hex digits and ".tmp", 30 bytes whatever `path` is.
QString temporaryPathBeside(const QString& path);

}  // namespace PosixFile

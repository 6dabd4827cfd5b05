#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>

#include <sys/types.h>

// Small file operations on POSIX calls, for the places that need their exact
// errno (to report it) or guarantees Qt's file classes do not give (no
// replacing, chosen permissions, fsync before the rename).
namespace PosixFile {

QByteArray encoded(const QString& path);

// The whole file, or the errno of the failed call.
std::pair<std::optional<QByteArray>, int> tryRead(const QString& path);

// The whole file; throws FileError when it cannot be read.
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

// A hidden name beside `path` for a temporary file that folder watchers skip:
// ".tarnwick-" and 16 random hex digits and ".tmp", 30 bytes whatever `path` is.
QString temporaryPathBeside(const QString& path);

}  // namespace PosixFile

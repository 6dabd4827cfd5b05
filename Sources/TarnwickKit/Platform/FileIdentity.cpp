/*
 * Reads file metadata through statx and copies it into a FileStatus. The path-based and
 * folder-relative lookups share one statx helper and one conversion, and differ in how they name
 * the file and report failure. The identity string and the date conversion then work on the copied
 * values alone, without touching the disk again.
 */
#include "Platform/FileIdentity.h"

#include "Platform/FileError.h"
#include "Platform/ReferenceDate.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>

namespace {

FileTime fileTime(const statx_timestamp& t)
{
    return FileTime{t.tv_sec, t.tv_nsec};
}

FileStatus fromStatx(const struct statx& s)
{
    FileStatus status;
    status.device = makedev(s.stx_dev_major, s.stx_dev_minor);
    status.inode = s.stx_ino;
    status.size = s.stx_size;
    status.isRegularFile = S_ISREG(s.stx_mode);
    status.isDirectory = S_ISDIR(s.stx_mode);
    status.isSymbolicLink = S_ISLNK(s.stx_mode);
    status.modified = fileTime(s.stx_mtime);
    status.changed = fileTime(s.stx_ctime);
    // The mask tells whether the kernel filled in a birth time at all. A stamp of exactly zero is
    // also taken as absent, so it does not become part of an identity.
    if ((s.stx_mask & STATX_BTIME) && (s.stx_btime.tv_sec != 0 || s.stx_btime.tv_nsec != 0))
        status.created = fileTime(s.stx_btime);
    return status;
}

int statxAt(int folder, const char* name, bool followLinks, struct statx* out)
{
    // Without the no-follow flag statx describes the target of a link, so isSymbolicLink can only
    // be true when links are not followed.
    const int flags = AT_STATX_SYNC_AS_STAT | (followLinks ? 0 : AT_SYMLINK_NOFOLLOW);
    return ::statx(folder, name, flags, STATX_BASIC_STATS | STATX_BTIME, out);
}

}  // namespace

double FileTime::secondsSinceReferenceDate() const
{
    // Whole seconds first, so the fraction is added to an exact integer.
    return double(seconds - referenceDateSeconds) + 1.0e-9 * double(nanoseconds);
}

QString FileStatus::resourceIdentifier() const
{
    // Nanoseconds are padded to nine digits, so 5 s and 42 ns give "5.000000042". A missing birth
    // time gives "-", leaving device and inode to identify the file.
    const QString birth = created
        ? QStringLiteral("%1.%2").arg(created->seconds).arg(created->nanoseconds, 9, 10, QLatin1Char('0'))
        : QStringLiteral("-");
    return QStringLiteral("%1:%2:%3").arg(device).arg(inode).arg(birth);
}

namespace FileIdentity {

FileStatus status(const QString& path, bool followLinks)
{
    struct statx s {};
    const QByteArray encoded = QFile::encodeName(path);
    // An empty path skips the call, so errno would be stale; ENOENT is supplied in its place.
    if (encoded.isEmpty() || statxAt(AT_FDCWD, encoded.constData(), followLinks, &s) != 0)
        throw FileError::reading(encoded.isEmpty() ? ENOENT : errno, path);
    return fromStatx(s);
}

std::optional<FileStatus> tryStatus(const QString& path, bool followLinks)
{
    struct statx s {};
    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.isEmpty() || statxAt(AT_FDCWD, encoded.constData(), followLinks, &s) != 0)
        return std::nullopt;
    return fromStatx(s);
}

// Takes a name already in file-system encoding, as a directory listing gives it, and resolves it
// against the open folder. A final link is not followed, so the entry itself is described.
std::optional<FileStatus> tryStatusAt(int folderDescriptor, const QByteArray& name)
{
    struct statx s {};
    if (name.isEmpty() || statxAt(folderDescriptor, name.constData(), false, &s) != 0)
        return std::nullopt;
    return fromStatx(s);
}

}  // namespace FileIdentity

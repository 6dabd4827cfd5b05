#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// A file-system time stamp as the kernel gives it.
struct FileTime {
    int64_t seconds = 0;      // since 1970-01-01 00:00:00 UTC
    uint32_t nanoseconds = 0;

    // Seconds since 2001-01-01 00:00:00 UTC, the way every record stores dates.
    double secondsSinceReferenceDate() const;
    bool operator==(const FileTime&) const = default;

    // The kernel stamps files from its coarse clock, which lags the clock a
    // cut-off is read from by up to one tick (10 ms at the coarsest): a file
    // made just after a cut-off can carry a time just before it.
    static constexpr double coarseClockLag = 0.02;
};

// What one statx call tells about a file, without following a final symbolic link.
struct FileStatus {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    bool isRegularFile = false;
    bool isDirectory = false;
    bool isSymbolicLink = false;
    FileTime modified;
    // The last change of the file's status; a file moved from elsewhere
    // gets it as it arrives, keeping its creation time.
    FileTime changed;
    // Absent when the file system keeps no creation time.
    std::optional<FileTime> created;

    // "<st_dev>:<st_ino>:<birth time>": stable across renames on one volume.
    // The birth time is part of it because ext4 hands a freed inode to the
    // next new file at once, which must not inherit the old file's identity.
    QString resourceIdentifier() const;
};

namespace FileIdentity {

// The status of `path`; throws FileError when it cannot be read.
FileStatus status(const QString& path, bool followLinks = false);

// The status of `path`, or nothing when it cannot be read.
std::optional<FileStatus> tryStatus(const QString& path, bool followLinks = false);

// The status of `name` inside the folder open at `folderDescriptor`.
std::optional<FileStatus> tryStatusAt(int folderDescriptor, const QByteArray& name);

}  // namespace FileIdentity

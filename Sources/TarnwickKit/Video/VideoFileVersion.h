#pragma once

#include <QJsonValue>
#include <QUrl>

#include <cstdint>

// One on-disk state of a recording: a file that grew, was touched or was
// replaced by another file has another version.
struct VideoFileVersion {
    uint64_t size = 0;
    double modified = 0;  // seconds since 2001-01-01 00:00:00 UTC
    uint64_t inode = 0;

    // The current version of the file at the URL's path; throws FileError
    // when its attributes cannot be read.
    static VideoFileVersion read(const QUrl& url);

    // {"size", "modified", "inode"}, all three required when read; fromJson
    // throws JsonDecodingError otherwise.
    QJsonValue toJson() const;
    static VideoFileVersion fromJson(const QJsonValue& value);

    bool operator==(const VideoFileVersion&) const = default;
};

#pragma once

#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>

// The identity of one on-disk state of a file. A file saved over by another
// program (new file number) or touched (new modification date) counts as
// changed even when its contents are the same.
struct FileVersion {
    // The fixed date that stands in for a missing modification date, in
    // seconds since 2001-01-01 00:00:00 UTC (the first day of year 1).
    static constexpr double distantPast = -63114076800.0;

    uint64_t size = 0;
    double modified = distantPast;  // seconds since 2001-01-01 00:00:00 UTC
    uint64_t inode = 0;
    QString digest;                 // SHA-256 of the whole contents, 64 lower-case hex digits

    // The version of the file in its current state. Throws FileError when its
    // attributes or contents cannot be read.
    static FileVersion read(const QUrl& url);

    // SHA-256 of the file's contents as 64 lower-case hex digits. `afterPiece`
    // runs once the file is open and again after each piece read, with the
    // count of bytes hashed so far; tests change the file there. Throws FileError.
    static QString contentDigest(const QString& path, const std::function<void(uint64_t hashed)>& afterPiece = {});

    // {"size", "modified", "inode", "digest"}, all four required when read;
    // fromJson throws JsonDecodingError otherwise.
    QJsonValue toJson() const;
    static FileVersion fromJson(const QJsonValue& value);

    bool operator==(const FileVersion&) const = default;
};

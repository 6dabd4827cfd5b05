#pragma once

#include "Files/FileVersion.h"

#include <QByteArray>
#include <QUrl>

#include <functional>
#include <optional>

// The one way the system writes files that belong to the user. A write never
// replaces a file that changed since the caller last read it.
namespace FileStore {

// Writes `bytes` to `url` atomically and returns the version of the new file.
// With an expected version the file must still have exactly that version
// (ImageFailure changed, or missing when it is gone); without one nothing may
// exist at the path, not even a file that appears while writing (changed).
// Other failures are FileError; nothing is written before a check passes.
FileVersion write(const QByteArray& bytes, const QUrl& url, const std::optional<FileVersion>& expected);

// The same, calling `beforeReplace` once the new contents are on disk and
// just before they take the destination's place: tests use it to make
// another program act at the worst moment.
FileVersion write(const QByteArray& bytes, const QUrl& url, const std::optional<FileVersion>& expected,
                  const std::function<void()>& beforeReplace);

// For a process that must end before its writes finish (a worker that does
// not come back in time): removes the temporary files of the writes under
// way, so that what they were writing is absent rather than half there.
// Those writes then fail; later writes work as ever.
void discardUnfinishedWrites();

}  // namespace FileStore

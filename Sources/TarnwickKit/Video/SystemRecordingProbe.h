#pragma once

#include "Video/VideoDescriptor.h"

#include <QUrl>

#include <functional>

// The two tests a file in the recordings folder goes through.
namespace SystemRecordingProbe {

// Whether the name ends in one of the containers screen recorders write:
// .mov, .mp4, .mkv or .webm, in any case.
bool hasRecordingExtension(const QString& fileName);

// Whether the name is one a desktop's own recorder gives a screen recording:
// a recording extension and either a base name that starts with one of the
// localised prefixes ("Screen Recording ", "Screencast from ", ...) and
// contains a date ("2024-05", "2024年5"), or "Screencast_" with a compact
// stamp ("Screencast_20240501_100000").
bool isLikelySystemRecordingName(const QUrl& url);

// Opens a settled recording and describes it. Throws VideoFailure
// (incomplete, changed) or the FileError of reading its attributes.
// Blocking; safe to run on several threads at once. `beforeRecheck` runs
// between the decoded frame and the second version read (a seam for tests
// that change the file in that window).
VideoDescriptor inspect(const QUrl& url, const std::function<void()>& beforeRecheck = {});

}  // namespace SystemRecordingProbe

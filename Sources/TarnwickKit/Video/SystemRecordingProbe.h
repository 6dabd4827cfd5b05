#pragma once

#include "Video/VideoDescriptor.h"

#include <QUrl>

#include <functional>

// The two tests a file in the recordings folder goes through.
namespace SystemRecordingProbe {

// Whether the name is one the system screenshot tool gives a screen
// recording: a .mov file (any case) whose base name starts with one of the
// tool's localised prefixes and contains a date ("2024-05", "2024年5").
bool isLikelySystemRecordingName(const QUrl& url);

// Opens a settled recording and describes it. Throws VideoFailure
// (incomplete, changed) or the FileError of reading its attributes.
// Blocking; safe to run on several threads at once. `beforeRecheck` runs
// between the decoded frame and the second version read (a seam for tests
// that change the file in that window).
VideoDescriptor inspect(const QUrl& url, const std::function<void()>& beforeRecheck = {});

}  // namespace SystemRecordingProbe

#pragma once

#include <QString>
#include <QStringList>

// Change notices of a few folders' entries, collected by the kernel (inotify)
// until they are asked for: no thread, no timer and no wake-up of its own, so
// a caller that already runs now and then learns of a change for the cost of
// one read instead of reading the files again.
class PathChanges {
public:
    // Folders that do not exist (yet) are left out; the caller may make a new
    // object after a change to take them in.
    explicit PathChanges(const QStringList& folders);
    ~PathChanges();
    PathChanges(const PathChanges&) = delete;
    PathChanges& operator=(const PathChanges&) = delete;

    // True once for every batch of changes among the folders' children (a
    // child created, written and closed, moved in or out, deleted) or to a
    // folder itself since the last call. Without notices (no inotify, no
    // folder could be watched, the kernel dropped events) it is always true,
    // so the caller falls back to reading every time.
    bool takeChanged();
    // Whether changes are noticed at all; without, the caller must ask.
    bool notices() const { return watching_; }
    // Readable when a notice is queued; -1 without notices.
    int descriptor() const { return watching_ ? descriptor_ : -1; }

private:
    int descriptor_ = -1;
    bool watching_ = false;
};

/*
 * Watches folders through inotify and tells only whether anything happened since the last call,
 * not what or where. Without a single working watch, takeChanged answers true every time, so a
 * change is not missed for lack of one.
 */
#include "Platform/PathChanges.h"

#include <QFile>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

PathChanges::PathChanges(const QStringList& folders)
{
    descriptor_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (descriptor_ < 0)
        return;
    // IN_ONLYDIR is no event but makes the watch fail on anything except a folder. Writing to a
    // file counts once it is closed.
    constexpr uint32_t mask = IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE | IN_DELETE_SELF |
                              IN_MOVE_SELF | IN_ONLYDIR;
    for (const QString& folder : folders) {
        if (!folder.isEmpty() && ::inotify_add_watch(descriptor_, QFile::encodeName(folder).constData(), mask) >= 0)
            watching_ = true;
    }
}

PathChanges::~PathChanges()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

bool PathChanges::takeChanged()
{
    if (!watching_)
        return true;
    bool changed = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(descriptor_, buffer, sizeof buffer);
        if (count > 0) {
            // Events are dropped unread, and the loop empties the queue so that one burst is not
            // reported again by the next call.
            changed = true;
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        // EAGAIN: nothing (more) is queued.
        break;
    }
    return changed;
}

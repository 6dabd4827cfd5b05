#include "Platform/FolderEvents.h"

#include "Platform/FileError.h"

#include <QFile>
#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Changes of the folder's entries, and a child closed after writing. Not every
// write into a child: one file written anywhere in a large folder would wake
// every watcher for each block, and a file still being written is retried by
// the watchers anyway.
constexpr uint32_t childMask = IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE;
constexpr uint32_t selfMask = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

}  // namespace

FolderEvents::FolderEvents(const QString& folder, QObject* parent)
    : FolderEvents(folder, openDescriptor(folder), parent)
{
}

FolderEvents::FolderEvents(const QString& folder, int descriptor, QObject* parent)
    : QObject(parent)
    , folder_(folder)
    , descriptor_(descriptor)
{
    notifier_ = new QSocketNotifier(descriptor_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &FolderEvents::readEvents);
}

int FolderEvents::openDescriptor(const QString& folder)
{
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        throw FileError(FileError::Code::fileReadNoPermission, {}, errno);
    const QByteArray path = QFile::encodeName(folder);
    if (inotify_add_watch(fd, path.constData(), childMask | selfMask | IN_ONLYDIR) < 0) {
        const int error = errno;
        ::close(fd);
        throw FileError(FileError::Code::fileReadNoPermission, {}, error);
    }
    return fd;
}

FolderEvents::~FolderEvents()
{
    cancel();
}

void FolderEvents::cancel()
{
    if (notifier_) {
        // Cancelling may happen inside the notifier's own signal, so it goes later.
        notifier_->setEnabled(false);
        notifier_->deleteLater();
        notifier_ = nullptr;
    }
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
}

void FolderEvents::readEvents()
{
    const EventSet events = takePending();
    if (events.write || events.folderGone())
        emit fired(events);
}

FolderEvents::EventSet FolderEvents::takePending()
{
    EventSet events;
    // inotify hands out whole events only; the buffer fits many at once.
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        if (descriptor_ < 0)
            return events;
        const ssize_t length = ::read(descriptor_, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            break;
        for (ssize_t offset = 0; offset + ssize_t(sizeof(inotify_event)) <= length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            const uint32_t mask = event->mask;
            if (mask & (childMask | IN_Q_OVERFLOW))
                events.write = true;
            if (mask & IN_Q_OVERFLOW)
                events.overflow = true;
            if ((mask & childMask) && event->len > 0)
                events.names.insert(QFile::decodeName(event->name));
            if (mask & (IN_CLOSE_WRITE | IN_MOVED_TO))
                events.completed = true;
            if (mask & IN_MOVE_SELF)
                events.rename = true;
            if (mask & IN_DELETE_SELF)
                events.deleted = true;
            if (mask & (IN_UNMOUNT | IN_IGNORED))
                events.revoke = true;
            offset += ssize_t(sizeof(inotify_event)) + event->len;
        }
    }
    return events;
}

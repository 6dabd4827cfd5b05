#pragma once

#include <QObject>
#include <QSet>
#include <QString>

class QSocketNotifier;

// The event source of one folder: changes among its children and changes to
// the folder's own entry, read from inotify on the thread the object lives on.
// Events that arrive together are merged into one set and delivered once.
class FolderEvents : public QObject {
    Q_OBJECT

public:
    struct EventSet {
        // A child was created, closed after writing, moved in or out, or
        // deleted (plain writes into a child that stays open are not events);
        // also set when the kernel dropped events.
        bool write = false;
        // Among those, a child was closed after writing or moved in: a file
        // that may be whole now rather than one just begun.
        bool completed = false;
        // The folder itself was moved or renamed.
        bool rename = false;
        // The folder itself was deleted.
        bool deleted = false;
        // The folder's file system was unmounted or the watch was dropped.
        bool revoke = false;
        // The kernel dropped events: which children changed is not known.
        bool overflow = false;
        // The children named by the events, created, closed after writing,
        // moved in or out, or deleted: what changed, without listing the folder.
        QSet<QString> names;

        // True when the folder is no longer reachable where it was watched.
        bool folderGone() const { return rename || deleted || revoke; }
        bool operator==(const EventSet&) const = default;
    };

    // Starts watching `folder`. Throws FileError fileReadNoPermission (without
    // a path) when the folder cannot be opened for events.
    explicit FolderEvents(const QString& folder, QObject* parent = nullptr);
    // Takes over `descriptor`, one that openDescriptor made for `folder`.
    FolderEvents(const QString& folder, int descriptor, QObject* parent = nullptr);
    // An event descriptor watching `folder`, made on any thread: the kernel
    // marks every entry of the folder it holds as watched, which beside
    // 100,000 files holds the caller for milliseconds. Throws as the
    // constructor does.
    static int openDescriptor(const QString& folder);
    ~FolderEvents() override;

    FolderEvents(const FolderEvents&) = delete;
    FolderEvents& operator=(const FolderEvents&) = delete;

    // Stops delivering and closes the descriptor; safe to call twice.
    void cancel();
    // The events the kernel holds and that were not delivered yet, read now
    // instead of delivered: for an owner that must know them before it
    // returns to the event loop.
    EventSet takePending();

    bool isActive() const { return descriptor_ >= 0; }
    // The open event descriptor, -1 once cancelled.
    int descriptor() const { return descriptor_; }
    const QString& folder() const { return folder_; }

signals:
    void fired(FolderEvents::EventSet events);

private:
    void readEvents();

    QString folder_;
    int descriptor_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

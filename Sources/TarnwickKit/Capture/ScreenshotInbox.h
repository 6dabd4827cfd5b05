#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "Capture/ReceivingLedger.h"
#include "Platform/Clock.h"
#include "Platform/FileIdentity.h"
#include "Platform/FolderEvents.h"

class MountTableEvents;
struct FileStatus;
class WorkQueue;

// Watches one folder and reports each new, completely written image file in
// it exactly once: what is new is decided by what the ledger holds of the
// folder, not by file times (see start). A file is offered only after a full test decode of it
// succeeded, and files still being written are retried with a back-off until
// they decode or 120 s have passed; one too large to open is given up at its
// first attempt. Given-up files are told through onError and onSkipped with
// their names. Lives on the main thread; only the test decodes, and the
// listings of a large folder, run on the inbox's own queues. It never
// changes a file.
class ScreenshotInbox final : public QObject {
    Q_OBJECT

public:
    // Called once with nullptr for success or with the failure. Callable from
    // any thread; the inbox continues on the main thread.
    using Completion = std::function<void(std::exception_ptr failure)>;
    using ImageHandler = std::function<void(const QUrl& url, Completion completion)>;
    using ErrorHandler = std::function<void(const QString& text)>;
    // The completeness test of one file: returns when the file decodes,
    // throws otherwise. Runs on the decode queue.
    using Decoder = std::function<void(const QUrl& url)>;

    explicit ScreenshotInbox(QObject* parent = nullptr);
    // A clock and a decoder of the caller's choice, for tests.
    ScreenshotInbox(Clock& clock, Decoder decoder, QObject* parent = nullptr);
    ~ScreenshotInbox() override;

    // Receives each decoded candidate; the owner must call the completion
    // exactly once. Success marks the file known, failure feeds the retry.
    ImageHandler onImage;
    // Receives finished user texts about the folder and about given-up files.
    ErrorHandler onError;
    // Receives each image file of the folder that is skipped for good, once
    // per watch, with the reason: a name that is not UTF-8, a link instead of
    // a file, a file given up after its retries.
    std::function<void(const QString& name, const QString& reason)> onSkipped;
    // Stops any current watch, then watches `folder`. What the ledger holds
    // of the folder decides first: a file dealt with is known, one seen and
    // not delivered is new, whatever its times say. Only a file the ledger
    // never saw is judged by time: it is new when it came into the folder
    // while an earlier watch of it went on (after that watch began and, when
    // it was another run's and ended, before its end: left over), or when it
    // was created after `receivingSince` (less fileTimeTolerance), or now when
    // that is absent; otherwise it is known. A time in whole seconds (a
    // volume that keeps no finer ones) counts as the end of its second
    // against a start or an earlier listing.
    // A file the folder's events named since the watch began came in after
    // it, and one missing from `listedBefore` (the names an owner found there
    // just before the start) came after that: each is new, whatever its times
    // say, as the kernel stamps files from a coarser clock than a start is read from.
    // Throws FileError
    // fileReadNoPermission when the folder cannot be opened for events, or the
    // listing's FileError; the inbox is then stopped.
    void start(const QUrl& folder, bool acceptAll, const std::optional<QDateTime>& receivingSince = std::nullopt,
               const std::optional<QSet<QString>>& listedBefore = std::nullopt);
    // Called by start once the folder's events are watched and before it is
    // listed; for tests that must put a file in between.
    std::function<void()> onWatchBegun;
    // Ends the watch, noting its end in the ledger; results of earlier work
    // are dropped from now on.
    void stop();
    // Notes in the ledger that the watch ends with the run, while what is
    // under way may still be delivered.
    void noteRunEnding();

    // Where what the inbox sees is kept; by default in memory, for this run
    // only. Set before the first start. Null leaves it writing nothing more,
    // as a run that was killed.
    void setLedger(std::shared_ptr<ReceivingLedger> ledger);
    // Some folder was watched in this run.
    bool hasWatched() const { return !watchedThisRun_.isEmpty(); }

    // Brackets a write of the application: until the matching endWrite the
    // file is neither reported nor marked known; afterwards it is known, and
    // held as dealt with by the ledger.
    // Brackets nest by count per path and survive stop and start.
    void beginWrite(const QUrl& url);
    void endWrite(const QUrl& url);

    // The receiver's private copy of a capture the inbox handed it, named
    // before the copy is made: a run killed before the capture is held as
    // delivered leaves the ledger to name that copy at the next start (see
    // ReceivingLedger::copying). A file not handed on is none of its concern.
    void noteCopy(const QUrl& capture, const QString& copy);

    // Captures given up because the receiver could not write (a full disk, a
    // read-only folder), not because of the file: the ledger keeps them as
    // not delivered, so the next start tries them again, and retryDeferred
    // tries them now, each with a new 120 s.
    bool hasDeferred() const { return !deferred_.isEmpty(); }
    void retryDeferred();

    // Lists the folder and examines every file not known yet. The start, the
    // sweep, a mount change and events the kernel dropped call it; so may the
    // owner. Otherwise only the files the folder's events name are examined.
    // A large folder is listed off the main thread and examined once its
    // listing is back (see listingAside); a scan asked for meanwhile lists it
    // again after that, and named files are examined without waiting for it.
    void scan();
    // A listing of the folder is under way off the main thread.
    bool listingAside() const { return listingAside_; }
    // Called after each turn of a listing, or of a burst's changed names,
    // examined over several turns; for tests that must catch the examination
    // half done.
    std::function<void()> onTurnTaken;

    // What a change of the mount table sets off: when the folder's path now
    // leads to another folder (a volume mounted over it or one of its
    // parents, or unmounted from there), the watch moves to that folder and
    // it is listed at once rather than at the next sweep.
    void mountsChanged();

    const std::optional<QUrl>& directory() const { return directory_; }
    bool acceptAllImages() const { return acceptAllImages_; }
    int descriptor() const { return descriptor_; }
    qint64 generation() const { return generation_; }
    // The files of the folder that are not new, by identity; kept in few
    // bytes each, as a folder may hold 100,000 old screenshots.
    class Known {
    public:
        bool contains(const QString& identity) const;
        qsizetype size() const { return identities.size(); }
        bool isEmpty() const { return identities.isEmpty(); }
        QSet<ReceivingLedger::Identity> identities;
    };
    const Known& known() const { return known_; }
    const QSet<QString>& inFlight() const { return inFlight_; }
    // Found and not handed to a decode yet.
    qsizetype waitingCount() const { return qsizetype(waiting_.size()); }
    // Decodes submitted, also by an earlier watch, whose result has not come
    // back to this thread yet.
    int decodesPending() const { return decodesPending_; }

    // The text that tells two states of a file apart: size, ":", modification
    // time in seconds since 2001 (shortest form, always with a fraction).
    // Nothing when the file's attributes cannot be read.
    static std::optional<QString> fingerprint(const QUrl& url);

    // When a file came into the folder, as far as its times tell, in seconds
    // since 2001: its creation, or a later change of its status, which a file
    // moved in from elsewhere gets as it arrives. Only a file the ledger never
    // saw is judged by it.
    static double arrival(const FileStatus& status);

    // True when the file is a capture of the system screenshot tool: its
    // screen-capture attribute says so, or its name has the tool's form (a
    // known prefix and a date). Never fails; callable from any thread.
    static bool isScreenshot(const QUrl& url);

    static constexpr double debounceDelay = 0.05;
    static constexpr double sweepInterval = 30.0;
    static constexpr double giveUpAfter = 120.0;
    // Only files made more than this before a `receivingSince` count as known.
    static constexpr double fileTimeTolerance = FileTime::coarseClockLag;
    // Listings of at least this many files go off the main thread, as do
    // those of a folder whose entries take much room.
    static constexpr qsizetype listedAsideFrom = 200;
    // Entries of such a listing examined in one turn of the event loop.
    static constexpr std::size_t examinedPerTurn = 500;
    // Captures decoding or with the receiver at once: enough to keep every
    // core busy, few enough that a capture made later is not stuck behind them.
    static constexpr qsizetype maximumInFlight = 32;

    // The wait after a failed attempt, by failures made while the file was
    // unchanged: 0.35 s × 1.7^n, at most 10 s.
    static double retryDelay(int stableFailures);

private:
    struct CandidateState {
        QString fingerprint;
        double firstSeen = 0;
        double lastChanged = 0;
        int stableFailures = 0;
    };

    // Kept small: a listing of a large folder holds one for each file new to it.
    struct Entry {
        QString path;
        QString standardized;  // the path, cleaned; the same text when it was clean
        QUrl url() const { return QUrl::fromLocalFile(path); }
        QString identity;
        ReceivingLedger::Identity key;  // the identity, as held
        std::optional<double> created;
        double arrived = 0;  // see arrival
        QString fingerprint;
        quint64 size = 0;
        double modified = 0;
        // As the ledger holds it.
        ReceivingLedger::Held held(bool dealtWith) const { return {size, modified, true, dealtWith}; }
        // Whether it is a screenshot, when the listing found out already.
        std::optional<bool> screenshot;
    };

    // The image files of a folder, and with `withSkipped` the image names
    // left out (links, names not UTF-8). Callable from any thread.
    struct Listing {
        std::vector<Entry> entries;
        QSet<ReceivingLedger::Identity> identities;  // of the entries
        // The device of the folder listed; nothing when unknown.
        std::optional<quint64> volume;
        // The folder's own state before it was read, when its last change
        // was well before (see folderState); empty otherwise.
        QString folderState;
        QStringList links;
        QStringList undecodable;
    };
    // Only the entries whose identity `known` lacks are kept whole; the rest
    // count among the identities only.
    static Listing listFolder(const QString& folder, bool withSkipped,
                              const QSet<ReceivingLedger::Identity>& known = {});
    static Entry entryOf(const QString& path, const FileStatus& status);
    // What changes with every entry made, renamed or removed in a folder.
    static QString folderState(const FileStatus& status);
    // Sorts entries by name as the folder's order of arrival goes.
    static void sortByName(std::vector<Entry>& entries);
    // The names left out, each with its reason.
    static std::vector<std::pair<QString, QString>> skippedIn(const Listing& listing);
    bool listsAside(const QString& folder) const;
    // A listing being examined, and how far.
    using LedgerRows = std::vector<std::pair<QString, ReceivingLedger::File>>;
    // How a start judges the files the ledger never saw.
    struct StartRule {
        double cutoff = 0;
        double at = 0;
        std::optional<ReceivingLedger::Folder> earlier;
        // A watch of an earlier start that never took in a whole listing.
        std::optional<ReceivingLedger::UnlistedWatch> unlisted;
        // The folder was watched earlier in this run.
        bool again = false;
        QSet<QString> unfinishedWrites;
        // Names the events named since the watch began, read once the listing is back.
        QSet<QString> named;
        std::optional<QSet<QString>> listedBefore;
    };
    struct Taking {
        Listing listing;
        // A whole listing, whose absences count; not the files events named.
        bool whole = true;
        std::optional<StartRule> start;
        // The mount change the listing came after, if any.
        std::optional<double> mountedAfter;
        qint64 generation = 0;
        std::size_t next = 0;
        std::deque<QString> fresh;
        // Never seen before and found here: held as seen before the listing counts.
        LedgerRows toHold;
    };
    void reportListingFailure(std::exception_ptr failure);
    // Reads the folder's events from `source` on, then lists the folder.
    void beginWatch(FolderEvents* source, StartRule rule);
    // Lists the folder, on the main thread for a small one, and examines it.
    void list(std::optional<StartRule> start);
    // Examines a listing all at once.
    void takeListing(std::shared_ptr<Taking> taking);
    // Examines the files the folder's events named since the last time.
    void examineChanged();
    // The changed names to examine this turn, taken from `changedNames_`.
    QStringList takeChangedSlice();
    // The one place that decides whether a file not held as dealt with is new.
    bool isNew(const Taking& taking, const Entry& entry) const;
    // Forgets what the listing no longer holds.
    void beginTaking(const Listing& listing);
    // Examines the next `count` entries.
    void examine(Taking& taking, std::size_t count);
    // The ledger holds the file as dealt with: the same identity and, where
    // the file system keeps no creation time to tell a reused inode apart,
    // the same size.
    bool heldAsDealtWith(const Entry& entry) const;
    void holdDealtWith(const Entry& entry);
    // Keeps the file as seen or dealt with, and owes the ledger its row; a
    // row of the same file owed just before is made over, not written twice.
    void keep(LedgerRows& rows, const Entry& entry, bool dealtWith);
    // Forgets what the ledger held of files gone from the volume listed.
    void forgetGone(const Listing& listing, const QSet<ReceivingLedger::Identity>& present);
    // Hands the finds on.
    void finishTaking(Taking& taking);
    // Examines a listing made off the main thread over several turns.
    void takeSlice(const std::shared_ptr<Taking>& taking);
    void endListingAside();
    // Frees a listing examined whole, and gives what the allocator holds free
    // back to the system, off the main thread.
    void giveBackMemory(Listing listing);
    void reportSkipped(const QString& name, const QString& reason);
    // A scan after `delay` seconds, or sooner when one is already due sooner.
    void scheduleScan(double delay = debounceDelay);
    void scheduleSweep();
    void eventsCame(const FolderEvents::EventSet& events);
    // Whether the sweep must list the folder; when its events explain every
    // change since the last listing, their state is taken as listed instead.
    bool sweepNeedsListing();
    // The kernel sees every change of the folder's volume (not a network share).
    static bool eventsTellEveryChange(const QString& folder);
    void folderChanged(const FolderEvents::EventSet& events);
    // Gives the start's listing the names the events named since the watch
    // began, those not read yet included; these are dealt with as delivered, a turn later.
    void takeNamedSinceWatch(Taking& taking);
    // Watches the folder's path anew when it leads to another folder than the
    // one watched; true when it did.
    bool followPath();
    void watch(FolderEvents* source);
    void submitDecode(const Entry& entry, const QString& standardizedPath);
    void decoded(const Entry& entry, const QString& standardizedPath, qint64 generation, std::exception_ptr failure);
    void finish(const Entry& entry, std::exception_ptr failure, qint64 generation);
    void reportError(const QString& text);

    Clock& clock_;
    Decoder decoder_;

    std::optional<QUrl> directory_;
    bool acceptAllImages_ = false;
    FolderEvents* source_ = nullptr;
    MountTableEvents* mounts_ = nullptr;
    // The folder the watch is on, by device and inode.
    QString watchedIdentity_;
    std::optional<Clock::Token> sweep_;
    std::optional<Clock::Token> pending_;
    double pendingDue_ = 0;
    Known known_;
    std::shared_ptr<ReceivingLedger> ledger_;
    // What the ledger holds of the folder watched, by identity.
    ReceivingLedger::Files held_;
    // The folders this inbox watched, so far in this run.
    QSet<QString> watchedThisRun_;
    QHash<QString, CandidateState> candidates_;
    QHash<QString, double> retryAfter_;
    // Named by the folder's events and not examined yet.
    QSet<QString> changedNames_;
    // Named by the folder's events since the watch began, until the start's listing is examined.
    std::optional<QSet<QString>> namedSinceWatch_;
    // The start's rule until its listing is taken: a run that ends before
    // judges what it had not listed yet by it.
    std::optional<StartRule> unlistedStart_;
    // The next scan lists the whole folder.
    bool listingOwed_ = false;
    // When the path began to lead to the folder watched (the start, or the
    // last mount change): a file met after a mount change made before it is old.
    double pathSeenAt_ = 0;
    // Set by a mount change until the next whole listing is examined.
    std::optional<double> mountedAfter_;
    // The folder's own state at a whole listing taken well after its last
    // change: while it stays so, a sweep need not list it again.
    QString listedFolderState_;
    // When the folder's events last came, on the file times' clock.
    std::optional<double> lastEventAt_;
    bool eventsTellEverything_ = false;
    // Names already reported as skipped by this watch.
    QSet<QString> skippedReported_;
    // Given up for a passing cause, by identity.
    QSet<QString> deferred_;
    QHash<QString, int> activeWrites_;
    int descriptor_ = -1;
    std::unique_ptr<WorkQueue> decodeQueue_;
    std::unique_ptr<WorkQueue> listQueue_;
    bool listingAside_ = false;
    bool rescanOwed_ = false;
    qsizetype lastListingSize_ = 0;
    // Files written by the application or named by events while a listing
    // was under way: the listing may not have seen them, and they stay all the same.
    QSet<ReceivingLedger::Identity> metDuringListing_;
    // Handed to a decode and not finished yet (the receiver's completion
    // included); at most maximumInFlight, so a burst is worked off a few at
    // a time and never queues thousands of decodes and imports at once.
    QSet<QString> inFlight_;
    // Handed to the receiver and not finished yet: identities by path.
    QHash<QString, QString> handedOn_;
    // Found and not handed on yet, the next first; a later listing's finds
    // go ahead of what an earlier one left waiting.
    std::deque<QString> waiting_;
    QHash<QString, std::pair<Entry, QString>> waitingEntries_;
    void submitWaiting();
    int decodesPending_ = 0;
    // Files decode side by side but are handed on in the order they were
    // found: the numbers given out, the next to hand on, and the decoded
    // ones waiting for an earlier one.
    quint64 decodesSubmitted_ = 0;
    quint64 nextDecodeHandedOn_ = 0;
    QHash<quint64, std::function<void()>> decodesWaiting_;
    qint64 generation_ = 0;
    // Work that finishes on other threads checks this before touching the inbox.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

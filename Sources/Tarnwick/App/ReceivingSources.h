#pragma once

#include "App/ReceivingMode.h"
#include "Receiving/ReceivingRetry.h"
#include "Receiving/SystemDestinationWatch.h"
#include "Receiving/SystemScreenshotDestination.h"
#include "Receiving/ThumbnailSession.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class AppController;
class ReceivingLedger;

// Where captures come from and when they may: screenshots from the system
// screenshot tool's folder or from the user's own, recordings always from the
// tool's folder. It decides when each watcher starts and stops, retries a
// source that failed after a growing wait, keeps the ledger every watch goes
// on from, and owns the thumbnail guard. Each source publishes a status line
// and an issue line, never an alert. Screenshots from a folder wait for the
// guard and the recordings folder, so that one capture never shows two
// previews. The watchers themselves belong to the controller, which opens
// what they deliver; everything here runs on the main thread.
class ReceivingSources {
public:
    // `launchedAt`: when this run began; a capture made since is new to its
    // first watch, however late in the start-up that watch begins.
    ReceivingSources(AppController& app, QDateTime launchedAt);
    ~ReceivingSources();
    ReceivingSources(const ReceivingSources&) = delete;
    ReceivingSources& operator=(const ReceivingSources&) = delete;

    // --- Published state (read by the views and the tests) ---
    ReceivingMode receivingMode = ReceivingMode::system;
    QString inboxStatus;
    std::optional<QString> receivingIssue;
    QString videoInboxStatus;
    std::optional<QString> videoReceivingIssue;
    // The desktop recorders' folder while nothing is at its path yet.
    std::optional<QUrl> awaitedRecordingsFolder;
    // What the screenshot and the recordings source were last set up for.
    std::optional<SystemScreenshotDestination> systemDestination;
    std::optional<SystemScreenshotDestination> videoSystemDestination;
    ReceivingRetry systemRetry;
    ReceivingRetry customRetry;
    ReceivingRetry videoRetry;
    // The recordings folder watched while the one the desktop prefers (the
    // Screencasts folder inside Videos) is not there yet, and since when it
    // has been awaited: what the preferred one holds when it appears was
    // recorded since then, however it got there.
    struct PreferredRecordingsWait {
        QUrl watched;
        QDateTime since;
    };
    std::optional<PreferredRecordingsWait> preferredRecordingsWait;
    // The folders whose security scope is open now.
    std::optional<QUrl> directoryAccess;
    std::optional<QUrl> videoDirectoryAccess;

    // --- Start-up ---
    // Undoes what a guard of an earlier run left, and hears of the guard's failures from now on.
    void recoverThumbnailLease();
    // What the watched folders held, for every start of a watch; made once
    // the data folder is there, taking in an earlier version's mark.
    void openLedger();
    // Writes what the ledger owes, and anew when its file went, as the run ends.
    void keepLedger();
    // The private copies earlier runs made of captures they never delivered,
    // as the ledger held them when it was opened.
    const QStringList& undeliveredCopies() const { return undeliveredCopies_; }
    // Those of them that are gone now.
    void copiesRemoved(const QStringList& copies);
    // Sources follow the desktop's notices of where it saves from now on.
    void followDestinationChanges();

    // --- The gate and the sources ---
    // The folder watched at start-up instead of the configured source, and
    // whether it takes every image: TARNWICK_WATCH_DIR, else in isolated
    // mode the data folder's incoming.
    std::optional<std::pair<QUrl, bool>> startupWatchTarget() const;
    // Always open in an isolated run unless TARNWICK_ENABLE_THUMBNAIL_LEASE is
    // "1"; otherwise only while the guard is ready (or was in this run) and
    // recordings are watched, or their folder does not exist (nothing can
    // arrive there).
    bool imageReceivingLeaseSatisfied() const;
    // Once the gate is open: the start-up target, else the folder of the mode.
    void startReceivingSource();
    // An isolated run without a guard receives from the start.
    void startIsolatedReceiving();
    // Keeps the screenshot source connected; in custom mode the user's folder.
    void refreshSystemReceiving(bool force, const QDateTime& now);
    // Reconnects the user's folder from its bookmark.
    void restoreCustomReceiving(const QDateTime& now);
    void resetCustomReceivingRetry();
    // Keeps the recordings watcher on TARNWICK_VIDEO_WATCH_DIR, else (not in
    // an isolated run) on the desktop recorders' folder, then the guard in
    // step with it.
    void refreshVideoReceiving(bool force, const QDateTime& now);
    // The system folder through a stored bookmark of it, its scope opened;
    // nothing when no stored bookmark grants it.
    std::optional<QUrl> systemDirectoryAccess(const QUrl& folder);
    void closeDirectoryAccess();
    // One second of the clock: sources and captures that wait try again.
    void tick(const QDateTime& now);
    // Whether something here waits for the clock's seconds: a retry, a source
    // that failed, a destination no notice tells of, captures to try again.
    bool needsClock() const;

    // --- What the watchers report ---
    // A watcher stopped on its folder or gave up on a file.
    void handleImageReceivingError(const QString& text, const QDateTime& now);
    void handleVideoReceivingError(const QString& text, const QDateTime& now);
    // Whether a private copy can be written now; tests replace it.
    std::function<bool()> dataFolderWritable;

    // --- Captures skipped for good ---
    // Screenshots, page captures and recordings, each with its reason,
    // until the user has looked at the list.
    struct SkippedCapture {
        QString name;
        QString reason;
        bool operator==(const SkippedCapture&) const = default;
    };
    std::vector<SkippedCapture> skippedCaptures;
    // Adds one to the list, unless it is listed already.
    void noteSkippedCapture(const QString& name, const QString& reason);
    // Takes the screenshot of that name off the list: it came after all.
    void forgetSkippedCapture(const QString& name);
    // Shows the list through the dialog interface, then empties it.
    void showSkippedCaptures();

    // --- The thumbnail guard ---
    ThumbnailSession& thumbnailSession() { return thumbnailSession_; }
    // The guard failed. Before it was ever ready: released, screenshot
    // receiving paused and the reason shown. After: a new one is started and
    // receiving goes on; the user hears only when none can be started.
    void handleThumbnailFailure(const QString& text);
    // What the user hears once no new guard can be started.
    static QString guardGivenUpText();

private:
    // An isolated run takes no thumbnail guard unless TARNWICK_ENABLE_THUMBNAIL_LEASE is "1".
    bool withoutGuard() const;
    // The folder the recordings source awaits has nothing at its path.
    bool recordingsFolderMissing() const;
    // Points the screenshot watcher at one folder and publishes the outcome.
    bool watch(const QUrl& folder, bool acceptAll, const std::optional<QDateTime>& receivingSince);
    // The cut-off of a watch about to start: the first of the run counts
    // from the launch, so that a capture made during start-up is received.
    std::optional<QDateTime> watchSince(const std::optional<QDateTime>& asked) const;
    void refreshCustomReceiving(bool force, const QDateTime& now);
    // Says in the error row, once, which configured screenshot folder was
    // passed over, why, and which folder is watched instead.
    void tellRefusedFolder(const SystemScreenshotDestination& destination);
    // The system folder could not be watched: say so and wait before the next try.
    void failSystemReceiving(const QDateTime& now, const std::optional<QDateTime>& previousCheck);
    // The user's folder cannot be reached through its bookmark.
    void failCustomAuthorization(const QDateTime& now);
    // The recordings source's two ways: the folder TARNWICK_VIDEO_WATCH_DIR
    // names, retried only when forced; the desktop recorders' folder, followed
    // as it changes and retried with back-off.
    void refreshVideoOverride(const QUrl& folder, bool force);
    void refreshDesktopVideoReceiving(bool force, const QDateTime& now);
    void connectRecordingsFolder(const QUrl& folder, bool force, const QDateTime& now,
                                 const std::optional<QDateTime>& previousCheck);
    // After a recordings folder is watched: remembers it, and since when,
    // while it is not the desktop's first choice.
    void notePreferredRecordingsWait(const QUrl& watched, const QDateTime& watchedSince);
    void closeVideoDirectoryAccess();
    // Screenshots given up because the data folder could not be written are
    // tried again once it can be (looked at every few ticks while there are any).
    void retryDeferredCaptures();
    // Starts the guard once recordings are watched, releases it when they are not.
    void updateThumbnailOwnership();
    // Launches a guard; its "ready" opens the gate and starts receiving.
    void startGuard();
    // The first trouble of the ledger, in the error row and as a notice.
    void tellLedgerTrouble(const QString& text);

    AppController& app_;
    // The tool's destination, read again only after a change notice.
    SystemDestinationWatch destinationWatch_;
    ThumbnailSession thumbnailSession_;
    std::shared_ptr<ReceivingLedger> ledger_;
    QStringList undeliveredCopies_;
    QDateTime launchedAt_;
    std::optional<RefusedScreenshotFolder> toldRefusal_;
    int deferredRetryTicks_ = 0;
    // A guard was ready in this run: its end pauses nothing from then on.
    bool guardHeld_ = false;
    // Guards started in a row after an end without one becoming ready.
    int guardRestarts_ = 0;
    bool guardLossTold_ = false;
    bool restartingGuard_ = false;
    bool ledgerTroubleTold_ = false;
    static constexpr int guardRestartLimit = 3;
};

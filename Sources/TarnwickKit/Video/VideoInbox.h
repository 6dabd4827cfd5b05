#pragma once

#include "Platform/Clock.h"
#include "Video/VideoDescriptor.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FolderEvents;

// Watches the folder the system screenshot tool saves screen recordings to
// and hands each new recording to the application once, after it is
// completely written and playable, and only as the version it was listed in:
// a file rewritten meanwhile settles again first. It never writes, moves or
// deletes a file.
// Lives on the main thread; only the probes run elsewhere, two at most.
class VideoInbox final : public QObject {
public:
    // Success is an empty pointer; a failure carries its error.
    using Completion = std::function<void(std::exception_ptr error)>;
    // Blocking test of one file; runs off the main thread.
    using Probe = std::function<VideoDescriptor(const QUrl& url)>;

    struct Candidate {
        QString fingerprint;
        double lastChanged = 0;  // when this fingerprint was first seen
        std::optional<double> firstStableFailure;  // first failed probe since the fingerprint last changed
        bool reported = false;  // onFileError already sent for this fingerprint
    };

    struct Entry {
        QUrl url;
        QString identity;
        std::optional<double> created;
        QString fingerprint;
    };

    // The unreadable time after which one onFileError is sent.
    static constexpr double reportAfter = 120.0;
    // The folder's events are the main path; the sweep only catches what the
    // kernel dropped. A recording still being written is looked at again by
    // its own settling check, not by the sweep.
    static constexpr double sweepInterval = 30.0;

    // The application passes 0.35 s and 3.0 s. Without a probe the system
    // probe is used; the clock gives the time and runs the timers.
    VideoInbox(double stableAge, double retryDelay, Probe probe = {}, Clock& clock = Clock::system(),
        QObject* parent = nullptr);
    ~VideoInbox() override;

    // Called on the main thread with each settled, probed recording. The
    // receiver must call the completion exactly once, from any thread:
    // success takes the file; VideoFailure::unrelated ignores it for good;
    // VideoFailure::leaseNotReady offers it again after the retry delay;
    // anything else counts as a failed probe.
    std::function<void(const VideoDescriptor&, Completion)> onVideo;
    // The folder went away or cannot be listed; the watcher has stopped.
    std::function<void(const QString& message)> onError;
    // A recording stayed unreadable for 120 s; the watcher keeps waiting.
    std::function<void(const QString& message)> onFileError;
    // Each recording that gets no card, with the reason: a link instead of a
    // file, a name that is not UTF-8 (both once per watch), a file unreadable
    // for 120 s (with onFileError).
    std::function<void(const QString& name, const QString& reason)> onSkipped;

    // (Re)connects to a folder. Files created at or before `receivingSince`
    // less the file clock's lag (now when absent) are never delivered. Throws FileError
    // fileReadNoPermission when the folder cannot be opened for events, or
    // the listing's error; the watcher is then stopped.
    void start(const QUrl& folder, const std::optional<QDateTime>& receivingSince = std::nullopt);
    // Disconnects and forgets every file; safe when already stopped.
    void stop();

    // The watched folder; none while stopped.
    const std::optional<QUrl>& directory() const { return directory_; }

    // The recordings the folder holds, sorted by name; files that are not
    // regular files with a recording extension (SystemRecordingProbe), or
    // whose attributes cannot be read, are left out.
    // Throws the listing's FileError. With `skipped`, the recordings left
    // out for good (links, names that are not UTF-8), each with its reason.
    static std::vector<Entry> entries(const QUrl& folder,
                                      std::vector<std::pair<QString, QString>>* skipped = nullptr);
    // "size:modified:inode" of the file, or none when it cannot be read.
    static std::optional<QString> fingerprint(const QUrl& url);

    // Internal state, readable for tests.
    const QSet<QString>& known() const { return known_; }
    const QHash<QString, Candidate>& candidates() const { return candidates_; }
    const QSet<QString>& inFlight() const { return inFlight_; }
    int64_t generation() const { return generation_; }

private:
    void scan(double now);
    void deliver(const VideoDescriptor& descriptor, const Entry& file, int64_t generation);
    void complete(const Entry& file, int64_t generation, std::exception_ptr error);
    void failed(std::exception_ptr error, const Entry& file, int64_t generation, double now, bool alreadyRemoved);
    void scheduleCandidateCheck();
    void startProbe(const Entry& entry);
    void scheduleSweep();
    void cancelSweep();
    void cancelSettlingCheck();

    std::optional<QUrl> directory_;
    FolderEvents* source_ = nullptr;
    std::optional<Clock::Token> sweep_;
    std::optional<Clock::Token> settlingCheck_;
    QSet<QString> known_;
    QHash<QString, Candidate> candidates_;
    QSet<QString> inFlight_;
    QHash<QString, double> retryAfter_;
    // Names already reported as skipped by this watch.
    QSet<QString> skippedReported_;
    int64_t generation_ = 0;
    double stableAge_;
    double retryDelay_;
    Probe probe_;
    Clock& clock_;
    // Cleared when the watcher goes away, so a queued probe ends unstarted.
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};

#pragma once

#include <QLatin1String>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <sys/types.h>

class ChildProcess;
class PipeEnd;
struct LegacyThumbnailRecovery;

// The application's side of the thumbnail guard TarnwickSentry: starts it on
// pipes, reads its "ready", notices when it ends, releases it, and undoes
// what a dead guard left. Main thread only; the handshake and the guard's end
// are waited for on threads of their own and handed back here, where a result
// of an older launch is recognised by its generation and dropped.
//
// The guard sees the end of its input when the session releases it or the
// application dies, and then puts the setting back itself. A release goes on
// off the main thread: one guard that has not ended within its grace (stopped,
// hung) no longer answers for the setting, so it is killed, its lock with it,
// and the setting put back under the lease's rules, all within 2 s.
class ThumbnailSession {
public:
    ThumbnailSession();
    // Releases the guard as stop() does, and waits for the releases still
    // going on, which end within 2 s of their stop().
    ~ThumbnailSession();
    ThumbnailSession(const ThumbnailSession&) = delete;
    ThumbnailSession& operator=(const ThumbnailSession&) = delete;

    // Raised by every launch attempt and every stop().
    int generation = 0;
    // True from a confirmed handshake until stop(), the end of that guard or
    // the next launch attempt.
    bool isReady = false;
    // Undoes the lease of the last launch attempt when its lock file is there
    // and no live guard holds it; throws when that fails.
    std::function<void()> restoreIfOrphaned;
    // Receives every failure as a user text.
    std::function<void(const QString& text)> onError;

    // In isolated runs the guard works on this test domain, never on the real one.
    static constexpr QLatin1String isolatedDomain {"local.dovrik.tarnwick.qa.thumbnail"};

    // Starts the guard for dataDirectory/system-thumbnail-lease and the domain
    // (domainOverride when not empty); onReady runs on the main thread once it
    // has confirmed. With a guard already confirmed, onReady runs at once; with
    // one still to answer, nothing happens. Failures go to onError.
    void start(const QString& dataDirectory, bool isolated, const QString& domainOverride,
               std::function<void()> onReady);
    // Closes the guard's input and returns; the release goes on on a thread
    // of its own: the guard is given until releaseGrace to exit, is killed
    // if it has not, and what it left is undone unless a live guard still
    // holds the lease. Safe to call when nothing runs.
    void stop();
    // Restores the thumbnail setting an earlier run left switched off; a
    // failure goes to onError as a user text.
    void recoverOrphaned(const QString& dataDirectory, bool isolated, const QString& domainOverride = {});

    // A guard was launched and has not been seen to end (its handshake may be pending).
    bool processRunning() const;
    // That guard's process id; 0 when there is none.
    pid_t processId() const;
    // How many results of launched guards (a handshake, an end) have not been
    // handed back to this thread yet; 0 once everything has been seen.
    int resultsPending() const { return resultsPending_; }
    // Releases begun by stop() and not finished yet.
    int releasesPending() const;

    // How long a released guard has to exit by itself before it is killed.
    static constexpr int releaseGraceMilliseconds = 1500;
    // When a release has ended at the latest, killed guard collected.
    static constexpr int releaseLimitMilliseconds = 2000;

    // TARNWICK_THUMBNAIL_GUARD as given when set; else Helpers/TarnwickSentry
    // of the application folder when that is an executable file; else
    // TarnwickSentry beside the running executable, unchecked.
    static QString guardExecutable();

private:
    class Mailbox;
    class Releases;

    static QString leaseDirectory(const QString& dataDirectory);
    static QString domainFor(bool isolated, const QString& domainOverride);
    static std::optional<LegacyThumbnailRecovery> legacyFor(bool isolated);

    void launch(const QString& directory, const QString& domain);
    void handshakeRead(const std::weak_ptr<ChildProcess>& launched, int launchGeneration, bool confirmed);
    void guardEnded(const std::shared_ptr<ChildProcess>& ended, int launchGeneration, const QString& errorOutput);
    void report(const QString& text);

    std::shared_ptr<ChildProcess> process_;
    std::shared_ptr<PipeEnd> input_;
    std::shared_ptr<PipeEnd> output_;
    // The ready action of the launch still waiting for its handshake.
    std::function<void()> onReady_;
    int resultsPending_ = 0;
    // Results of the background threads are delivered to this object's thread.
    QObject mainThread_;
    std::shared_ptr<Mailbox> mailbox_;
    std::shared_ptr<Releases> releases_;
};

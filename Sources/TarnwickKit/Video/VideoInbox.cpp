/*
 * Watches a folder and hands over recordings once they have stopped changing. start() marks the
 * older files as known; after that scan(), driven by folder events, a periodic sweep and a
 * one-shot check, compares each listing with the state kept per file identity. A candidate whose
 * fingerprint has held for stableAge_ is probed on a background pool, and the result returns to
 * the main thread through deliver(), complete() or failed(). stop() clears the state and raises
 * generation_, by which late callbacks find that they are stale.
 */
#include "Video/VideoInbox.h"

#include "Codec/JsonCodec.h"
#include "Localization/ErrorDescription.h"
#include "Localization/VorLocalization.h"
#include "Platform/BackgroundPool.h"
#include "Platform/FileError.h"
#include "Platform/FileIdentity.h"
#include "Platform/FolderEvents.h"
#include "Platform/FolderListing.h"
#include "Video/SystemRecordingProbe.h"
#include "Video/VideoFailure.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// Size 1500, modified 12.5 and inode 42 give "1500:12.5:42". The shortest form that reads back as
// the same double keeps different times apart, and both overloads must format alike because their
// results are compared as text.
QString fingerprintOf(uint64_t size, double modified, uint64_t inode) {
    return QStringLiteral("%1:%2:%3")
        .arg(size)
        .arg(QString::number(modified, 'g', QLocale::FloatingPointShortest))
        .arg(inode);
}

QString fingerprintOf(const VideoFileVersion& version) {
    return fingerprintOf(version.size, version.modified, version.inode);
}

// Rethrowing is the way to learn the type behind an exception_ptr. Any other error gives nothing,
// which failed() handles like an incomplete file.
std::optional<VideoFailure::Kind> failureKind(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const VideoFailure& failure) {
        return failure.kind();
    } catch (...) {
        return std::nullopt;
    }
}

// Runs `step` on the main thread, whatever thread asks.
template <typename Step>
void onMainThread(Step step) {
    // Queued even when the caller is already on the main thread, so the step runs after the caller
    // has returned to the event loop.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(step), Qt::QueuedConnection);
}

}  // namespace

VideoInbox::VideoInbox(double stableAge, double retryDelay, Probe probe, Clock& clock, QObject* parent)
    : QObject(parent)
    , stableAge_(stableAge)
    , retryDelay_(retryDelay)
    , probe_(probe ? std::move(probe) : Probe([](const QUrl& url) { return SystemRecordingProbe::inspect(url); }))
    , clock_(clock) {}

VideoInbox::~VideoInbox() {
    // Pool jobs that have not begun yet see the flag and skip their probe. Those already probing
    // still post their result, which then finds its QPointer null.
    alive_->store(false);
    stop();
}

std::optional<QString> VideoInbox::fingerprint(const QUrl& url) {
    try {
        return fingerprintOf(VideoFileVersion::read(url));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::vector<VideoInbox::Entry> VideoInbox::entries(const QUrl& folder,
                                                  std::vector<std::pair<QString, QString>>* skipped) {
    // Plain code-point order, each name converted once; QString's own operator
    // compares UTF-16 units, which puts characters beyond the basic plane
    // before U+E000..U+FFFF.
    std::vector<std::pair<QList<uint>, Entry>> keyed;
    const auto recordingName = [](const QString& name) { return SystemRecordingProbe::hasRecordingExtension(name); };
    // Only what would have been a recording of the system is worth a word.
    const auto systemRecording = [&folder](const QString& name) {
        return SystemRecordingProbe::isLikelySystemRecordingName(
            QUrl::fromLocalFile(folder.toLocalFile() + QLatin1Char('/') + name));
    };
    QStringList undecodable;
    for (const ListedFile& file :
         FolderListing::list(folder.toLocalFile(), recordingName, skipped ? &undecodable : nullptr)) {
        if (skipped && file.status && file.status->isSymbolicLink && systemRecording(file.name)) {
            skipped->emplace_back(file.name, VorLocalization::text(QStringLiteral("这是一个链接，不是录屏文件本身")));
            continue;
        }
        if (!file.status || !file.status->isRegularFile) {
            continue;
        }
        // The listing read the attributes of this very entry; a regular file
        // is no link, so they are the version of the file itself.
        const FileStatus& status = *file.status;
        Entry entry;
        entry.url = QUrl::fromLocalFile(file.path);
        entry.identity = status.resourceIdentifier();
        if (status.created) {
            entry.created = status.created->secondsSinceReferenceDate();
        }
        entry.fingerprint = fingerprintOf(status.size, status.modified.secondsSinceReferenceDate(), status.inode);
        keyed.emplace_back(file.name.toUcs4(), std::move(entry));
    }
    // Stays empty when `skipped` is null, so the dereference below is reached only with a list to
    // fill.
    for (const QString& name : std::as_const(undecodable)) {
        if (recordingName(name) && systemRecording(name)) {
            skipped->emplace_back(name, VorLocalization::text(QStringLiteral("文件名不是有效的 UTF-8，无法按名称打开")));
        }
    }
    // The order matters to scan(): with two slots for probes, the names that sort first get them
    // first.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& left, const auto& right) { return left.first < right.first; });
    std::vector<Entry> result;
    result.reserve(keyed.size());
    for (auto& [name, entry] : keyed) {
        result.push_back(std::move(entry));
    }
    return result;
}

void VideoInbox::start(const QUrl& folder, const std::optional<QDateTime>& receivingSince) {
    stop();
    const double now = clock_.now();

    // Throws FileError fileReadNoPermission, without a path, as the caller expects.
    auto* source = new FolderEvents(folder.toLocalFile(), this);
    // Set only after the watcher exists: if its constructor throws, the inbox is left stopped. The
    // watcher in turn comes before the listing, so a file that appears between the two still
    // raises an event.
    directory_ = folder;
    source_ = source;
    QPointer<FolderEvents> weakSource(source);
    connect(source, &FolderEvents::fired, this, [this, weakSource](FolderEvents::EventSet events) {
        // An event from a source that stop() or a restart has replaced is ignored.
        if (!weakSource || weakSource != source_) {
            return;
        }
        if (events.folderGone()) {
            // Stopped before the report, so that onError may call start() without its new state
            // being cleared here.
            stop();
            if (onError) {
                onError(VorLocalization::text(QStringLiteral(
                    "系统录屏目录已移动或无法访问。请在系统截图工具的“选项”中重新选择保存文件夹。")));
            }
            return;
        }
        scan(clock_.now());
    });

    std::vector<Entry> listed;
    try {
        listed = entries(folder);
    } catch (...) {
        stop();
        throw;
    }
    // File times can trail the precise clock slightly, so a given moment is moved back by that
    // lag. Were the lag 0.01 s, a file stamped 99.995 would still count as new for a moment of
    // 100. Without a given moment the cut-off is `now`, taken before the listing, so files created
    // during the set-up are new.
    const double cutOff =
        receivingSince ? JsonCodec::secondsSinceReferenceDate(*receivingSince) - FileTime::coarseClockLag : now;
    for (const Entry& entry : listed) {
        // A file without a creation date counts as old.
        if (entry.created.value_or(-std::numeric_limits<double>::infinity()) <= cutOff) {
            known_.insert(entry.identity);
        }
    }
    const int64_t generation = generation_;
    scan(clock_.now());
    // The first scan may have stopped the watcher (or its owner started it anew).
    if (generation == generation_ && directory_) {
        scheduleSweep();
    }
}

// Arms a single timer that arms its successor, so the folder is scanned at every interval even
// when no event comes. The handle of the fired timer is cleared first, since the callback stores a
// new one.
void VideoInbox::scheduleSweep() {
    sweep_ = clock_.schedule(Clock::untilAligned(clock_.now(), sweepInterval), this, [this] {
        sweep_.reset();
        // The next sweep is set before the scan, which may stop the watcher and cancel it.
        scheduleSweep();
        scan(clock_.now());
    });
}

void VideoInbox::cancelSweep() {
    if (sweep_) {
        clock_.cancel(*sweep_);
        sweep_.reset();
    }
}

void VideoInbox::cancelSettlingCheck() {
    if (settlingCheck_) {
        clock_.cancel(*settlingCheck_);
        settlingCheck_.reset();
    }
}

// May be called repeatedly, and also from within callbacks. Running probes are not waited for;
// their results are dropped by the generation check.
void VideoInbox::stop() {
    cancelSettlingCheck();
    if (source_) {
        // The source may be the sender of the event being handled; it goes
        // once control is back in the event loop.
        source_->cancel();
        source_->disconnect(this);
        source_->deleteLater();
        source_ = nullptr;
    }
    cancelSweep();
    directory_.reset();
    known_.clear();
    candidates_.clear();
    retryAfter_.clear();
    inFlight_.clear();
    skippedReported_.clear();
    ++generation_;
}

void VideoInbox::scan(double now) {
    if (!directory_) {
        return;
    }
    // This scan replaces the pending check and arms a new one at its end.
    cancelSettlingCheck();

    std::vector<Entry> listed;
    std::vector<std::pair<QString, QString>> skipped;
    try {
        listed = entries(*directory_, onSkipped ? &skipped : nullptr);
    } catch (const std::exception& error) {
        const QString reason = describeError(error);
        stop();
        if (onError) {
            onError(VorLocalization::text(
                QStringLiteral("无法读取系统录屏目录：%1$@。请在系统截图工具的“选项”中重新选择保存文件夹。"), {reason}));
        }
        // Does nothing while stopped; it matters when onError has started the watcher again.
        scheduleCandidateCheck();
        return;
    }

    const int64_t generation = generation_;
    for (const auto& [name, reason] : skipped) {
        // Remembered by name until stop() clears the set, so later scans do not report the same
        // file again.
        if (!skippedReported_.contains(name)) {
            skippedReported_.insert(name);
            onSkipped(name, reason);
        }
    }
    // The receiver may have stopped the watcher meanwhile.
    if (generation != generation_) {
        return;
    }

    QSet<QString> identities;
    for (const Entry& entry : listed) {
        identities.insert(entry.identity);
    }
    // State of files that left the folder is dropped, so an identity that turns up again starts
    // afresh. inFlight_ is left alone: its entries go when the probe or the receiver answers.
    known_.intersect(identities);
    for (auto it = candidates_.begin(); it != candidates_.end();) {
        it = identities.contains(it.key()) ? std::next(it) : candidates_.erase(it);
    }
    for (auto it = retryAfter_.begin(); it != retryAfter_.end();) {
        it = identities.contains(it.key()) ? std::next(it) : retryAfter_.erase(it);
    }

    for (const Entry& entry : listed) {
        if (known_.contains(entry.identity)) {
            continue;
        }
        // The name is tested once; after that the identity stays in known_ for as long as it is
        // listed.
        if (!SystemRecordingProbe::isLikelySystemRecordingName(entry.url)) {
            known_.insert(entry.identity);
            continue;
        }
        // A new fingerprint restarts the settling time and forgets the earlier failures and the
        // retry time, which belonged to the old contents.
        auto candidate = candidates_.find(entry.identity);
        if (candidate == candidates_.end()) {
            candidate = candidates_.insert(entry.identity, Candidate{entry.fingerprint, now, std::nullopt, false});
        } else if (candidate->fingerprint != entry.fingerprint) {
            *candidate = Candidate{entry.fingerprint, now, std::nullopt, false};
            retryAfter_.remove(entry.identity);
        }
        // With a stableAge_ of 2, a file last seen changing at 100 is passed over at 101.5 and
        // goes on at 102.
        if (now - candidate->lastChanged < stableAge_) {
            continue;
        }
        if (const auto retry = retryAfter_.constFind(entry.identity); retry != retryAfter_.constEnd() && *retry > now) {
            continue;
        }
        // The limit of two covers the receiver's work as well as the probe, because a delivered
        // file stays in inFlight_ until complete() runs.
        if (inFlight_.contains(entry.identity) || inFlight_.size() >= 2) {
            continue;
        }
        startProbe(entry);
    }
    scheduleCandidateCheck();
}

void VideoInbox::startProbe(const Entry& entry) {
    // Entered before the job is posted, so that a scan in the meantime does not start a second
    // probe of the file.
    inFlight_.insert(entry.identity);
    const int64_t generation = generation_;
    QPointer<VideoInbox> self(this);
    // The job works on copies of the probe and the entry and on the shared flag, so it can outlive
    // the inbox. `self` is dereferenced only on the main thread.
    backgroundPool().start([self, alive = alive_, probe = probe_, entry, generation] {
        if (!alive->load()) {
            return;
        }
        try {
            VideoDescriptor descriptor = probe(entry.url);
            onMainThread([self, descriptor = std::move(descriptor), entry, generation] {
                if (self) {
                    self->deliver(descriptor, entry, generation);
                }
            });
        } catch (...) {
            onMainThread([self, error = std::current_exception(), entry, generation] {
                if (self) {
                    self->failed(error, entry, generation, self->clock_.now(), false);
                }
            });
        }
    });
}

// On success the identity stays in inFlight_, keeping its slot until the receiver answers.
void VideoInbox::deliver(const VideoDescriptor& descriptor, const Entry& file, int64_t generation) {
    if (generation != generation_ || !inFlight_.contains(file.identity)) {
        return;
    }
    std::optional<VideoFileVersion> current;
    try {
        // Time passed in the event queue since the probe's last check, so the file is read once
        // more. A file that cannot be read leaves `current` empty and is handled as changed.
        current = VideoFileVersion::read(file.url);
    } catch (const std::exception&) {
    }
    // The probe may have begun on a file rewritten after it was listed; its
    // description is then of another file than the one that settled.
    const bool sameAsListed = fingerprintOf(descriptor.version) == file.fingerprint;
    if (!current || *current != descriptor.version || !sameAsListed) {
        failed(std::make_exception_ptr(VideoFailure::changed()), file, generation, clock_.now(), false);
        return;
    }
    if (!onVideo) {
        failed(std::make_exception_ptr(VideoFailure::incomplete()), file, generation, clock_.now(), false);
        return;
    }
    QPointer<VideoInbox> self(this);
    // The receiver must call this once it is done, or the file keeps its slot until stop(). Going
    // through the event loop lets it answer from another thread, or from inside onVideo itself,
    // where complete() then runs after onVideo has returned.
    onVideo(descriptor, [self, file, generation](std::exception_ptr error) {
        onMainThread([self, file, generation, error] {
            if (self) {
                self->complete(file, generation, error);
            }
        });
    });
}

void VideoInbox::complete(const Entry& file, int64_t generation, std::exception_ptr error) {
    if (generation != generation_) {
        return;
    }
    // A repeated answer is dropped here, provided the file has not been put in flight again.
    if (!inFlight_.remove(file.identity)) {
        return;
    }
    if (!error) {
        // From now on scans pass over this identity, even if the file's contents change later.
        known_.insert(file.identity);
        candidates_.remove(file.identity);
        retryAfter_.remove(file.identity);
    } else {
        failed(error, file, generation, clock_.now(), true);
    }
    scheduleCandidateCheck();
}

// Sorts errors into three outcomes: unrelated files become known, leaseNotReady only waits, and
// everything else is retried and reported once it has lasted long enough. `alreadyRemoved` is true
// when complete() has taken the file out of inFlight_.
void VideoInbox::failed(std::exception_ptr error, const Entry& file, int64_t generation, double now,
    bool alreadyRemoved) {
    if (generation != generation_) {
        return;
    }
    if (!alreadyRemoved) {
        inFlight_.remove(file.identity);
    }
    const std::optional<VideoFailure::Kind> kind = failureKind(error);
    if (kind == VideoFailure::Kind::unrelated) {
        known_.insert(file.identity);
        candidates_.remove(file.identity);
        scheduleCandidateCheck();
        return;
    }
    // The fault does not lie with the file, so no firstStableFailure is set and the wait does not
    // count towards a report.
    if (kind == VideoFailure::Kind::leaseNotReady) {
        if (!candidates_.contains(file.identity)) {
            candidates_.insert(file.identity, Candidate{file.fingerprint, now, std::nullopt, false});
        }
        retryAfter_.insert(file.identity, now + retryDelay_);
        scheduleCandidateCheck();
        return;
    }

    // A copy, not a reference: the callbacks below may stop the watcher and clear candidates_. It
    // is written back only after the generation check.
    Candidate candidate = candidates_.value(file.identity, Candidate{file.fingerprint, now, std::nullopt, false});
    // Empty when the attributes cannot be read, which counts as a failure of the settled file and
    // not as a change.
    const std::optional<QString> current = fingerprint(file.url);
    // A file that changed since the probe's listing has not failed as a settled file.
    if (current && (*current != candidate.fingerprint || *current != file.fingerprint)) {
        candidate = Candidate{*current, now, std::nullopt, false};
    } else {
        if (!candidate.firstStableFailure) {
            candidate.firstStableFailure = now;
        }
        // Were reportAfter 60, a first failure at 100 and another at 130 would stay silent and one
        // at 160 would be reported. The flag then keeps further failures quiet until a change of
        // the file replaces the candidate.
        if (!candidate.reported && now - *candidate.firstStableFailure >= reportAfter) {
            candidate.reported = true;
            if (onSkipped) {
                onSkipped(QFileInfo(file.url.path()).fileName(), describeError(error));
            }
            // onSkipped may have stopped the watcher, so the generation is compared again before
            // the second report.
            if (onFileError && generation == generation_) {
                const QString name = QFileInfo(file.url.path()).fileName();
                onFileError(VorLocalization::text(
                    QStringLiteral("%1$@：录屏文件长时间无法读取；Vorlane 仍在监听目录并会继续等待文件写完。"), {name}));
            }
        }
    }
    // The receiver may have stopped the watcher while handling the report.
    if (generation != generation_) {
        return;
    }
    candidates_.insert(file.identity, candidate);
    // A changed file needs no retry delay because its settling time has just restarted: changed at
    // 50 with a stableAge_ of 2, it is due at 52.
    const double delay = current && *current != file.fingerprint ? 0.0 : retryDelay_;
    retryAfter_.insert(file.identity, now + delay);
    scheduleCandidateCheck();
}

void VideoInbox::scheduleCandidateCheck() {
    cancelSettlingCheck();
    // With both slots taken a check could start nothing; complete() and failed() call this again
    // when a slot frees up.
    if (!directory_ || inFlight_.size() >= 2) {
        return;
    }
    std::optional<double> earliest;
    for (auto it = candidates_.cbegin(); it != candidates_.cend(); ++it) {
        if (known_.contains(it.key()) || inFlight_.contains(it.key())) {
            continue;
        }
        // A candidate is due when it has both settled and served its retry delay. Last changed at
        // 100 with a stableAge_ of 2 and a retry time of 105, it is due at 105; if another is due
        // at 103, the timer is set for 103.
        const double settled = it->lastChanged + stableAge_;
        // Negative infinity stands for no retry time, so that max() picks the settling time.
        const double retry = retryAfter_.value(it.key(), -std::numeric_limits<double>::infinity());
        const double due = std::max(settled, retry);
        earliest = earliest ? std::min(*earliest, due) : due;
    }
    if (!earliest) {
        return;
    }
    // An overdue candidate would give a delay of zero or less; the floor of 10 ms keeps scans from
    // following each other without a pause. A delay of 1.2341 s becomes 1.235 s below.
    const double delay = std::max(*earliest - clock_.now(), 0.01);
    const int64_t generation = generation_;
    // Rounded up to the millisecond: a check that ran early would only schedule another.
    settlingCheck_ = clock_.schedule(std::ceil(delay * 1000) / 1000, this, [this, generation] {
        settlingCheck_.reset();
        if (generation == generation_) {
            scan(clock_.now());
        }
    });
}

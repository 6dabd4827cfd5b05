#include "Capture/ScreenshotInbox.h"
#include "Capture/ScreenshotInboxSupport.h"

#include "Codec/JsonCodec.h"
#include "Image/ImageAsset.h"
#include "Image/ImageFailure.h"
#include "Localization/VorLocalization.h"
#include "Platform/FileError.h"
#include "Platform/FileIdentity.h"
#include "Platform/FolderEvents.h"
#include "Platform/FolderListing.h"
#include "Platform/MountTableEvents.h"
#include "Platform/WorkQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QScopeGuard>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include <unistd.h>

using namespace ScreenshotInboxSupport;

namespace {

// A write of the receiver that failed (a full disk, a read-only folder): the
// capture itself is fine and can be taken once the cause has gone.
bool isPassingCause(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const FileError& error) {
        switch (error.code()) {
        case FileError::Code::fileWriteNoPermission:
        case FileError::Code::fileWriteOutOfSpace:
        case FileError::Code::fileWriteVolumeReadOnly:
        case FileError::Code::fileWriteUnknown:
            return true;
        default:
            return false;
        }
    } catch (...) {
        return false;
    }
}

// A capture too large to open stays so however long it is waited for: its
// header gives its size in pixels, and a file being written only grows.
bool isFinal(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ImageFailure& error) {
        return error.kind() == ImageFailure::Kind::tooLarge;
    } catch (...) {
        return false;
    }
}

}  // namespace

ScreenshotInbox::ScreenshotInbox(QObject* parent)
    : ScreenshotInbox(Clock::system(), [](const QUrl& url) { (void)ImageAsset::load(url); }, parent)
{
}

ScreenshotInbox::ScreenshotInbox(Clock& clock, Decoder decoder, QObject* parent)
    : QObject(parent)
    , clock_(clock)
    , decoder_(std::move(decoder))
    , ledger_(std::make_shared<ReceivingLedger>(QString()))
    , decodeQueue_(std::make_unique<WorkQueue>(QStringLiteral("local.tarnwick.inbox-decode"), QThread::LowPriority))
    , listQueue_(std::make_unique<WorkQueue>(QStringLiteral("local.tarnwick.inbox-list"), QThread::LowPriority))
{
}

void ScreenshotInbox::setLedger(std::shared_ptr<ReceivingLedger> ledger)
{
    ledger_ = std::move(ledger);
}

ScreenshotInbox::~ScreenshotInbox()
{
    alive_.reset();
    // Joins the decode and listing threads before anything they might touch goes away.
    decodeQueue_.reset();
    listQueue_.reset();
    stop();
}

double ScreenshotInbox::retryDelay(int stableFailures)
{
    return std::min(0.35 * std::pow(1.7, double(stableFailures)), 10.0);
}

void ScreenshotInbox::start(const QUrl& folder, bool acceptAll, const std::optional<QDateTime>& receivingSince,
                            const std::optional<QSet<QString>>& listedBefore)
{
    stop();
    const double now = clock_.now();
    const QString path = folder.toLocalFile();

    // A large folder is watched and listed off the main thread, so that the
    // window does not wait for it; arrivals are examined meanwhile.
    const bool aside = listsAside(path);
    auto* source = aside ? nullptr : new FolderEvents(path, this);  // throws fileReadNoPermission
    directory_ = folder;
    acceptAllImages_ = acceptAll;
    namedSinceWatch_ = QSet<QString>();
    pathSeenAt_ = now;
    // A volume mounted over the folder brings no event to the folder watched
    // underneath it.
    mounts_ = new MountTableEvents(this);
    connect(mounts_, &MountTableEvents::changed, this, &ScreenshotInbox::mountsChanged);

    StartRule rule;
    rule.at = now;
    rule.cutoff = receivingSince ? JsonCodec::secondsSinceReferenceDate(*receivingSince) - fileTimeTolerance : now;
    rule.listedBefore = listedBefore;
    const QString key = standardizedPath(folder);
    if (ledger_) {
        held_ = ledger_->held(key);
        rule.earlier = ledger_->folder(key);
        rule.unlisted = ledger_->unlistedWatch(key);
        // Held until this start's listing is taken whole: a kill before then
        // must not make what came since look old to the next start.
        ledger_->watchBegan(key, std::min(rule.cutoff, now));
        rule.unfinishedWrites = ledger_->unfinishedWrites(key);
    }
    // A watch of this run that paused: whatever came since it began is new,
    // however long the pause.
    rule.again = watchedThisRun_.contains(key);
    watchedThisRun_.insert(key);
    known_.identities.clear();
    unlistedStart_ = rule;
    scheduleSweep();
    if (source) {
        try {
            beginWatch(source, std::move(rule));
        } catch (...) {
            stop();
            throw;
        }
        return;
    }
    // Scans asked for meanwhile wait for the start's listing.
    listingAside_ = true;
    std::weak_ptr<bool> alive = alive_;
    listQueue_->submit([this, alive, path, rule = std::move(rule), generation = generation_]() mutable {
        // Closed unless the inbox takes it over.
        auto descriptor = std::shared_ptr<int>(new int(-1), [](int* fd) {
            if (*fd >= 0)
                ::close(*fd);
            delete fd;
        });
        std::exception_ptr failure;
        try {
            *descriptor = FolderEvents::openDescriptor(path);
        } catch (...) {
            failure = std::current_exception();
        }
        onMainThread(alive, [this, path, descriptor, failure, rule = std::move(rule), generation]() mutable {
            if (generation != generation_ || failure) {
                endListingAside();
                if (failure && generation == generation_) {
                    reportListingFailure(failure);
                    stop();
                }
                return;
            }
            // A scan asked for meanwhile waits for the start's listing too:
            // before it, every file would count as come since.
            listingAside_ = false;
            try {
                beginWatch(new FolderEvents(path, std::exchange(*descriptor, -1), this), std::move(rule));
            } catch (...) {
                reportListingFailure(std::current_exception());
            }
            // Listed at once after all, as a small folder is.
            if (!listingAside_)
                endListingAside();
        });
    });
}

void ScreenshotInbox::beginWatch(FolderEvents* source, StartRule rule)
{
    watch(source);
    if (onWatchBegun)
        onWatchBegun();
    list(std::move(rule));
}

void ScreenshotInbox::noteRunEnding()
{
    if (!directory_ || !ledger_)
        return;
    const QString key = standardizedPath(*directory_);
    // What came since the last listing is held as seen now: a change of its
    // times before the next start must not make it look made after the run.
    // Only what the events named can have come; a file the application is
    // writing is its own, whether or not its write ends before the run does.
    LedgerRows toHold;
    QString prefix = directory_->toLocalFile();
    if (!prefix.endsWith(u'/'))
        prefix += u'/';
    // Those whose events have not been read yet among them.
    QStringList names;
    bool whole = listingOwed_ || listingAside_;
    if (source_) {
        const FolderEvents::EventSet pending = source_->takePending();
        changedNames_.unite(pending.names);
        whole = whole || pending.overflow;
    }
    // The start's listing not taken yet: what it would have judged old stays
    // old, and what came since is held as seen.
    Taking unlisted;
    if (unlistedStart_) {
        unlisted.start = unlistedStart_;
        unlisted.start->named.unite(changedNames_);
        if (namedSinceWatch_)
            unlisted.start->named.unite(*namedSinceWatch_);
    }
    bool listedWhole = false;
    if (whole) {
        // Which files changed is not known: every one not held yet.
        try {
            for (const Entry& entry : listFolder(directory_->toLocalFile(), false, known_.identities).entries)
                names.append(QFileInfo(entry.path).fileName());
            listedWhole = true;
        } catch (...) {
            // Then only the times tell, as after a kill.
        }
    }
    names.append(QStringList(changedNames_.begin(), changedNames_.end()));
    for (const QString& name : std::as_const(names)) {
        const QString path = prefix + name;
        if (activeWrites_.contains(QDir::cleanPath(path)))
            continue;
        const auto status = FileIdentity::tryStatus(path);
        if (!status || !status->isRegularFile)
            continue;
        const Entry entry = entryOf(path, *status);
        if (!held_.contains(entry.key))
            keep(toHold, entry, unlisted.start && !isNew(unlisted, entry));
    }
    ledger_->hold(key, toHold);
    if (unlisted.start && listedWhole)
        ledger_->listed(key, unlisted.start->at);
    ledger_->ended(key, clock_.now());
}

void ScreenshotInbox::stop()
{
    if (directory_ && ledger_)
        ledger_->ended(standardizedPath(*directory_), clock_.now());
    if (pending_) {
        clock_.cancel(*pending_);
        pending_.reset();
    }
    if (source_) {
        // The source may be the one whose signal is running right now.
        source_->cancel();
        source_->deleteLater();
        source_ = nullptr;
    }
    if (mounts_) {
        mounts_->deleteLater();
        mounts_ = nullptr;
    }
    if (sweep_) {
        clock_.cancel(*sweep_);
        sweep_.reset();
    }
    directory_.reset();
    watchedIdentity_.clear();
    descriptor_ = -1;
    known_.identities.clear();
    held_ = {};
    candidates_.clear();
    retryAfter_.clear();
    deferred_.clear();
    skippedReported_.clear();
    generation_ += 1;
    rescanOwed_ = false;
    listingOwed_ = false;
    changedNames_.clear();
    namedSinceWatch_.reset();
    mountedAfter_.reset();
    listedFolderState_.clear();
    lastEventAt_.reset();
    metDuringListing_.clear();
    inFlight_.clear();
    handedOn_.clear();
    waiting_.clear();
    waitingEntries_.clear();
}

void ScreenshotInbox::watch(FolderEvents* source)
{
    if (source_) {
        // The old source may be the one whose signal is running right now.
        source_->cancel();
        source_->deleteLater();
    }
    source_ = source;
    descriptor_ = source->descriptor();
    eventsTellEverything_ = eventsTellEveryChange(source->folder());
    const auto watched = FileIdentity::tryStatus(source->folder(), true);
    watchedIdentity_ = watched ? watched->resourceIdentifier() : QString();
    connect(source, &FolderEvents::fired, this, &ScreenshotInbox::eventsCame);
}

void ScreenshotInbox::eventsCame(const FolderEvents::EventSet& events)
{
    // Unmounted from over the folder: the folder is there again underneath.
    if (events.revoke && !events.rename && !events.deleted && followPath())
        return;
    folderChanged(events);
}

bool ScreenshotInbox::followPath()
{
    if (!directory_)
        return false;
    const QString path = directory_->toLocalFile();
    const double now = clock_.now();
    const auto status = FileIdentity::tryStatus(path, true);
    if (!status || !status->isDirectory)
        return false;
    if (status->resourceIdentifier() == watchedIdentity_)
        return false;
    FolderEvents* source = nullptr;
    try {
        source = new FolderEvents(path, this);
    } catch (const std::exception&) {
        // The old watch stays; the sweep still lists the path.
        return false;
    }
    watch(source);
    // What the other folder holds was made before the change or after it,
    // as a start tells.
    mountedAfter_ = pathSeenAt_;
    pathSeenAt_ = now;
    listingOwed_ = true;
    scheduleScan(0);
    return true;
}

void ScreenshotInbox::mountsChanged()
{
    // The start's listing, still to come, lists the path as it is then.
    if (!source_)
        return;
    followPath();
}

void ScreenshotInbox::folderChanged(const FolderEvents::EventSet& events)
{
    if (!events.folderGone()) {
        lastEventAt_ = Clock::system().now();
        changedNames_.unite(events.names);
        if (namedSinceWatch_)
            namedSinceWatch_->unite(events.names);
        // Which files changed is not known: only a listing tells.
        if (events.overflow)
            listingOwed_ = true;
        // A file renamed in or closed after writing is as whole as it will
        // get: its scan waits for no more events. One merely created is
        // given the debounce to be written.
        scheduleScan(events.completed ? 0 : debounceDelay);
        return;
    }
    const qint64 generation = generation_;
    reportError(VorLocalization::text(QStringLiteral("截图目录已移动或无法访问，请重新选择目录。")));
    // The owner may already have started a new watch from inside onError.
    if (generation == generation_)
        stop();
}

void ScreenshotInbox::scheduleScan(double delay)
{
    const double due = clock_.now() + delay;
    if (pending_) {
        if (pendingDue_ <= due)
            return;
        clock_.cancel(*pending_);
    }
    pendingDue_ = due;
    pending_ = clock_.schedule(delay, this, [this] {
        pending_.reset();
        if (std::exchange(listingOwed_, false))
            scan();
        examineChanged();
    });
}

void ScreenshotInbox::scheduleSweep()
{
    sweep_ = clock_.schedule(Clock::untilAligned(clock_.now(), sweepInterval), this, [this] {
        sweep_.reset();
        scheduleSweep();
        if (sweepNeedsListing())
            scan();
    });
}

void ScreenshotInbox::submitWaiting()
{
    while (!waiting_.empty() && inFlight_.size() < maximumInFlight) {
        const QString identity = waiting_.front();
        waiting_.pop_front();
        const auto waiting = waitingEntries_.constFind(identity);
        if (waiting == waitingEntries_.constEnd())
            continue;
        const auto [entry, path] = *waiting;
        waitingEntries_.erase(waiting);
        inFlight_.insert(identity);
        submitDecode(entry, path);
    }
}

void ScreenshotInbox::submitDecode(const Entry& entry, const QString& path)
{
    const qint64 generation = generation_;
    std::weak_ptr<bool> alive = alive_;
    ++decodesPending_;
    const quint64 number = decodesSubmitted_++;
    decodeQueue_->submitSideBySide([this, alive, decoder = decoder_, entry, path, generation, number] {
        std::exception_ptr failure;
        try {
            decoder(entry.url());
        } catch (...) {
            failure = std::current_exception();
        }
        onMainThread(alive, [this, entry, path, generation, failure, number] {
            decodesWaiting_.insert(number, [this, entry, path, generation, failure] {
                --decodesPending_;
                decoded(entry, path, generation, failure);
            });
            // A burst decodes on every core; its captures still arrive in the order they were found.
            for (auto next = decodesWaiting_.find(nextDecodeHandedOn_); next != decodesWaiting_.end();
                 next = decodesWaiting_.find(nextDecodeHandedOn_)) {
                const std::function<void()> handOn = std::move(*next);
                decodesWaiting_.erase(next);
                ++nextDecodeHandedOn_;
                handOn();
            }
        });
    });
}

void ScreenshotInbox::decoded(const Entry& entry, const QString& path, qint64 generation, std::exception_ptr failure)
{
    if (generation != generation_)
        return;
    // The application began writing this file while it was being decoded.
    if (activeWrites_.contains(path)) {
        finish(entry, nullptr, generation);
        return;
    }
    if (failure) {
        finish(entry, failure, generation);
        return;
    }
    const ImageHandler handler = onImage;
    if (!handler) {
        finish(entry, std::make_exception_ptr(ImageFailure::invalid()), generation);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    QThread* home = thread();
    auto called = std::make_shared<std::atomic_bool>(false);
    handedOn_.insert(path, entry.identity);
    handler(entry.url(), [this, alive, home, called, entry, generation](std::exception_ptr result) {
        // Only the first answer counts.
        if (called->exchange(true))
            return;
        // Held as delivered the moment the receiver says so, not a turn
        // later: a run killed in between must not receive it again.
        if (!result && QThread::currentThread() == home && !alive.expired() && generation == generation_)
            holdDealtWith(entry);
        onMainThread(alive, [this, entry, generation, result] { finish(entry, result, generation); });
    });
}

void ScreenshotInbox::finish(const Entry& entry, std::exception_ptr failure, qint64 generation)
{
    if (generation != generation_)
        return;
    if (!inFlight_.remove(entry.identity))
        return;
    handedOn_.remove(entry.standardized);
    // Its place goes to the next one waiting, once this one is dealt with.
    const auto next = qScopeGuard([this, generation] {
        if (generation == generation_)
            submitWaiting();
    });
    if (!failure) {
        known_.identities.insert(entry.key);
        candidates_.remove(entry.identity);
        retryAfter_.remove(entry.identity);
        holdDealtWith(entry);
        return;
    }

    const double now = clock_.now();
    const std::optional<QString> current = fingerprint(entry.url());
    CandidateState state = candidates_.value(entry.identity, CandidateState{entry.fingerprint, now, now, 0});
    if (current && *current != state.fingerprint) {
        state.fingerprint = *current;
        state.lastChanged = now;
        state.stableFailures = 0;
    } else if (now - state.lastChanged >= 1.0) {
        state.stableFailures += 1;
    }
    candidates_.insert(entry.identity, state);

    if (isFinal(failure) || now - state.firstSeen >= giveUpAfter) {
        known_.identities.insert(entry.key);
        candidates_.remove(entry.identity);
        retryAfter_.remove(entry.identity);
        // One given up for a passing cause stays not delivered in the
        // ledger, so that the next start tries it again; any other is done with.
        if (isPassingCause(failure))
            deferred_.insert(entry.identity);
        else
            holdDealtWith(entry);
        reportError(VorLocalization::text(QStringLiteral("%1$@：%2$@"), {QFileInfo(entry.path).fileName(), describe(failure)}));
        if (onSkipped)
            onSkipped(QFileInfo(entry.path).fileName(), describe(failure));
        return;
    }
    const double delay = retryDelay(state.stableFailures);
    retryAfter_.insert(entry.identity, now + delay);
    clock_.schedule(delay, this, [this, generation, name = QFileInfo(entry.path).fileName()] {
        if (generation != generation_)
            return;
        changedNames_.insert(name);
        scheduleScan();
    });
}

void ScreenshotInbox::reportSkipped(const QString& name, const QString& reason)
{
    if (skippedReported_.contains(name))
        return;
    skippedReported_.insert(name);
    if (onSkipped)
        onSkipped(name, reason);
}

void ScreenshotInbox::retryDeferred()
{
    if (deferred_.isEmpty())
        return;
    for (const QString& identity : std::as_const(deferred_)) {
        if (const auto key = ReceivingLedger::Identity::of(identity))
            known_.identities.remove(*key);
    }
    deferred_.clear();
    listingOwed_ = true;
    scheduleScan();
}

void ScreenshotInbox::noteCopy(const QUrl& capture, const QString& copy)
{
    const auto identity = handedOn_.constFind(standardizedPath(capture));
    if (identity != handedOn_.constEnd() && ledger_ && directory_)
        ledger_->copying(standardizedPath(*directory_), *identity, copy);
}

void ScreenshotInbox::beginWrite(const QUrl& url)
{
    const QString path = standardizedPath(url);
    activeWrites_[path] += 1;
    // Held before the file lands, so that a run killed before endWrite
    // does not leave the next one to take it for a capture.
    if (ledger_)
        ledger_->beginWrite(QFileInfo(path).path(), QFileInfo(path).fileName());
}

void ScreenshotInbox::endWrite(const QUrl& url)
{
    if (const auto status = FileIdentity::tryStatus(url.toLocalFile())) {
        const auto key = ReceivingLedger::Identity::of(*status);
        known_.identities.insert(key);
        if (listingAside_)
            metDuringListing_.insert(key);
        // Held as the application's own, in whichever folder it wrote, so
        // that no later watch takes it for a capture.
        const ReceivingLedger::File file{fingerprintText(*status), true};
        const QString folder = QFileInfo(standardizedPath(url)).path();
        if (directory_ && folder == standardizedPath(*directory_))
            held_.insert(key, {status->size, status->modified.secondsSinceReferenceDate(), true, true});
        if (ledger_)
            ledger_->hold(folder, status->resourceIdentifier(), file);
    }
    const QString path = standardizedPath(url);
    const int count = activeWrites_.value(path, 1) - 1;
    if (count < 1) {
        activeWrites_.remove(path);
        if (ledger_)
            ledger_->endWrite(QFileInfo(path).path(), QFileInfo(path).fileName());
    } else {
        activeWrites_.insert(path, count);
    }
}

double ScreenshotInbox::arrival(const FileStatus& status)
{
    const double changed = status.changed.secondsSinceReferenceDate();
    return status.created ? std::max(status.created->secondsSinceReferenceDate(), changed) : changed;
}

std::optional<QString> ScreenshotInbox::fingerprint(const QUrl& url)
{
    const auto status = FileIdentity::tryStatus(url.toLocalFile());
    if (!status)
        return std::nullopt;
    return fingerprintText(*status);
}

bool ScreenshotInbox::Known::contains(const QString& identity) const
{
    const auto key = ReceivingLedger::Identity::of(identity);
    return key && identities.contains(*key);
}

void ScreenshotInbox::reportError(const QString& text)
{
    if (const ErrorHandler handler = onError)
        handler(text);
}

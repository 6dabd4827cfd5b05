#include "Capture/ScreenshotInbox.h"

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

namespace {

const QSet<QString> imageExtensions = {
    QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("heic"), QStringLiteral("heif"),
};

// The latest moment a file time may stand for. A volume that keeps whole
// seconds only (ext4 with small inodes, some shares) stamps a file made
// just after a start or a listing with that moment's own second: such a
// time says only that the file came within that second.
double latestMoment(double fileTime)
{
    return fileTime == std::floor(fileTime) ? fileTime + 1 : fileTime;
}

QString standardizedPath(const QUrl& url)
{
    return QDir::cleanPath(url.toLocalFile());
}

QString secondsText(double seconds)
{
    QString text = QString::number(seconds, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && std::isfinite(seconds))
        text += QStringLiteral(".0");
    return text;
}

QString fingerprintText(const FileStatus& status)
{
    return QString::number(status.size) + QLatin1Char(':') + secondsText(status.modified.secondsSinceReferenceDate());
}

QString describe(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ImageFailure& error) {
        return error.errorDescription();
    } catch (const FileError& error) {
        return error.localizedDescription();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return ImageFailure::invalid().errorDescription();
    }
}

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

// Runs `action` on the main thread later, unless the inbox is gone by then.
// Safe to call from any thread: the application object outlives every inbox.
void onMainThread(const std::weak_ptr<bool>& alive, std::function<void()> action)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [alive, action = std::move(action)] {
            if (!alive.expired())
                action();
        },
        Qt::QueuedConnection);
}

// Names compare as Unicode text: canonically equivalent names are equal,
// others go by code point (not by UTF-16 unit).
std::vector<char32_t> sortKey(const QString& name)
{
    // ASCII names, the usual case, are their own canonical form.
    const bool ascii = std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x80; });
    const QList<uint> points = ascii ? name.toUcs4() : name.normalized(QString::NormalizationForm_D).toUcs4();
    return std::vector<char32_t>(points.begin(), points.end());
}

bool isImageName(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && imageExtensions.contains(name.sliced(dot + 1).toLower());
}

// A folder whose entries take this much room lists thousands of files
// (a few hundred on any common file system).
constexpr uint64_t largeFolderBytes = 16 * 1024;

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

void ScreenshotInbox::start(const QUrl& folder, bool acceptAll, const std::optional<QDateTime>& receivingSince)
{
    stop();
    const double now = clock_.now();
    const QString path = folder.toLocalFile();

    auto* source = new FolderEvents(path, this);  // throws fileReadNoPermission
    directory_ = folder;
    acceptAllImages_ = acceptAll;
    watch(source);
    // A volume mounted over the folder brings no event to the folder watched
    // underneath it.
    mounts_ = new MountTableEvents(this);
    connect(mounts_, &MountTableEvents::changed, this, &ScreenshotInbox::mountsChanged);

    std::vector<Entry> listed;
    try {
        listed = entries(path);
        lastListingSize_ = qsizetype(listed.size());
    } catch (...) {
        stop();
        throw;
    }

    const double cutoff =
        receivingSince ? JsonCodec::secondsSinceReferenceDate(*receivingSince) - fileTimeTolerance : now;
    const QString key = standardizedPath(folder);
    std::optional<ReceivingLedger::Folder> earlier;
    QSet<QString> unfinishedWrites;
    if (ledger_) {
        held_ = ledger_->files(key);
        earlier = ledger_->folder(key);
        unfinishedWrites = ledger_->unfinishedWrites(key);
    }
    // A watch of this run that paused: whatever came since it began is new,
    // however long the pause.
    const bool again = watchedThisRun_.contains(key);
    watchedThisRun_.insert(key);
    known_.clear();
    lastListed_ = now;
    LedgerRows toHold;
    for (const Entry& entry : listed) {
        if (heldAsDealtWith(entry)) {
            known_.insert(entry.identity);
            continue;
        }
        const auto held = held_.constFind(entry.identity);
        // Seen and not delivered yet: new, whatever happened to it meanwhile.
        if (held != held_.constEnd())
            continue;
        // Never seen: came while a watch went on (left over), or judged by
        // the start rule. Without a creation time its arrival stands in.
        // A file the application began to write there and never held as
        // written: the run ended before it could, and the file is its own.
        const bool ownWrite = unfinishedWrites.contains(QFileInfo(entry.standardized).fileName());
        const bool leftOver = earlier && latestMoment(entry.arrived) > earlier->listed - fileTimeTolerance &&
                              (again || !earlier->ended || entry.arrived <= *earlier->ended + fileTimeTolerance);
        const bool old = ownWrite || (!leftOver && latestMoment(entry.created.value_or(entry.arrived)) <= cutoff);
        if (old)
            known_.insert(entry.identity);
        keep(toHold, entry, old);
    }
    // Held before the watch counts as begun: a kill from here on finds every
    // file of the listing in the ledger.
    if (ledger_) {
        ledger_->hold(key, toHold);
        ledger_->listed(key, now);
        // Those writes are held now by what they made; one under way still ends by itself.
        for (const QString& name : std::as_const(unfinishedWrites)) {
            if (!activeWrites_.contains(key + u'/' + name))
                ledger_->endWrite(key, name);
        }
    }
    scheduleScan();
    scheduleSweep();
}

void ScreenshotInbox::noteRunEnding()
{
    if (!directory_ || !ledger_)
        return;
    const QString key = standardizedPath(*directory_);
    // What came since the last listing is held as seen now: a change of its
    // times before the next start must not make it look made after the run.
    LedgerRows toHold;
    try {
        for (const Entry& entry : entries(directory_->toLocalFile())) {
            if (held_.contains(entry.identity))
                continue;
            keep(toHold, entry, false);
        }
    } catch (...) {
        // Then only the times tell, as after a kill.
    }
    ledger_->hold(key, toHold);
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
    known_.clear();
    held_.clear();
    candidates_.clear();
    retryAfter_.clear();
    deferred_.clear();
    skippedReported_.clear();
    generation_ += 1;
    rescanOwed_ = false;
    writtenDuringListing_.clear();
    inFlight_.clear();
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
    const auto watched = FileIdentity::tryStatus(source->folder(), true);
    watchedIdentity_ = watched ? watched->resourceIdentifier() : QString();
    connect(source, &FolderEvents::fired, this, [this](FolderEvents::EventSet events) {
        // Unmounted from over the folder: the folder is there again underneath.
        if (events.revoke && !events.rename && !events.deleted && followPath())
            return;
        folderChanged(events.folderGone(), events.completed);
    });
}

bool ScreenshotInbox::followPath()
{
    if (!directory_)
        return false;
    const QString path = directory_->toLocalFile();
    const auto status = FileIdentity::tryStatus(path, true);
    if (!status || !status->isDirectory || status->resourceIdentifier() == watchedIdentity_)
        return false;
    FolderEvents* source = nullptr;
    try {
        source = new FolderEvents(path, this);
    } catch (const std::exception&) {
        // The old watch stays; the sweep still lists the path.
        return false;
    }
    watch(source);
    scheduleScan(0);
    return true;
}

void ScreenshotInbox::mountsChanged()
{
    followPath();
}

void ScreenshotInbox::folderChanged(bool folderGone, bool completed)
{
    if (!folderGone) {
        // A file renamed in or closed after writing is as whole as it will
        // get: its scan waits for no more events. One merely created is
        // given the debounce to be written.
        scheduleScan(completed ? 0 : debounceDelay);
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
        scan();
    });
}

void ScreenshotInbox::scheduleSweep()
{
    sweep_ = clock_.schedule(Clock::untilAligned(clock_.now(), sweepInterval), this, [this] {
        sweep_.reset();
        scheduleSweep();
        scan();
    });
}

ScreenshotInbox::Listing ScreenshotInbox::listFolder(const QString& folder, bool withSkipped)
{
    Listing listing;
    // The folder's volume before and after its entries are read: a volume
    // mounted or unmounted meanwhile leaves it unknown, so that no file of
    // the other volume is taken for gone.
    const auto volumeOf = [&folder] {
        const auto status = FileIdentity::tryStatus(folder, true);
        return status ? QString::number(status->device) + QLatin1Char(':') : QString();
    };
    const QString volumeBefore = volumeOf();
    QStringList undecodable;
    std::vector<std::pair<std::vector<char32_t>, Entry>> keyed;
    // Only image names have their status read.
    for (const ListedFile& file : FolderListing::list(folder, isImageName, withSkipped ? &undecodable : nullptr)) {
        if (file.status && file.status->isSymbolicLink && withSkipped) {
            listing.links.append(file.name);
            continue;
        }
        if (!file.status || !file.status->isRegularFile)
            continue;
        Entry entry;
        entry.url = QUrl::fromLocalFile(file.path);
        entry.path = file.path;
        entry.standardized = QDir::cleanPath(file.path);
        entry.identity = file.status->resourceIdentifier();
        if (file.status->created)
            entry.created = file.status->created->secondsSinceReferenceDate();
        entry.arrived = arrival(*file.status);
        entry.fingerprint = fingerprintText(*file.status);
        keyed.emplace_back(sortKey(file.name), std::move(entry));
    }
    for (const QString& name : std::as_const(undecodable)) {
        if (isImageName(name))
            listing.undecodable.append(name);
    }
    if (volumeOf() == volumeBefore)
        listing.volume = volumeBefore;
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
    listing.entries.reserve(keyed.size());
    listing.identities.reserve(qsizetype(keyed.size()));
    for (auto& [key, entry] : keyed) {
        listing.identities.insert(entry.identity);
        listing.entries.push_back(std::move(entry));
    }
    return listing;
}

std::vector<std::pair<QString, QString>> ScreenshotInbox::skippedIn(const Listing& listing)
{
    std::vector<std::pair<QString, QString>> skipped;
    for (const QString& name : listing.links)
        skipped.emplace_back(name, VorLocalization::text(QStringLiteral("这是一个链接，不是图片文件本身")));
    for (const QString& name : listing.undecodable)
        skipped.emplace_back(name, VorLocalization::text(QStringLiteral("文件名不是有效的 UTF-8，无法按名称打开")));
    return skipped;
}

std::vector<ScreenshotInbox::Entry> ScreenshotInbox::entries(const QString& folder) const
{
    return listFolder(folder, false).entries;
}

bool ScreenshotInbox::listsAside(const QString& folder) const
{
    if (lastListingSize_ >= listedAsideFrom)
        return true;
    const auto status = FileIdentity::tryStatus(folder, true);
    return status && status->size >= largeFolderBytes;
}

void ScreenshotInbox::scan()
{
    if (!directory_)
        return;
    // One listing at a time; the one under way may have begun before the change asked about.
    if (listingAside_) {
        rescanOwed_ = true;
        return;
    }
    const QString folder = directory_->toLocalFile();
    const double listedAt = clock_.now();
    if (!listsAside(folder)) {
        Listing listing;
        try {
            listing = listFolder(folder, bool(onSkipped));
        } catch (...) {
            reportListingFailure(std::current_exception());
            return;
        }
        takeListing(std::move(listing), listedAt);
        return;
    }
    // Thousands of files are listed, read and recognised off the main thread;
    // only what is new to the inbox is looked at here.
    listingAside_ = true;
    std::weak_ptr<bool> alive = alive_;
    listQueue_->submit([this, alive, folder, listedAt, generation = generation_, known = known_,
                        acceptAll = acceptAllImages_, withSkipped = bool(onSkipped)] {
        Listing listing;
        std::exception_ptr failure;
        try {
            listing = listFolder(folder, withSkipped);
            for (Entry& entry : listing.entries) {
                if (!acceptAll && !known.contains(entry.identity))
                    entry.screenshot = isScreenshot(entry.url);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        onMainThread(alive, [this, listing = std::move(listing), failure, listedAt, generation]() mutable {
            if (failure && generation == generation_)
                reportListingFailure(failure);
            if (failure || generation != generation_) {
                endListingAside();
                return;
            }
            auto taking = std::make_shared<Taking>();
            taking->listing = std::move(listing);
            taking->listedAt = listedAt;
            taking->generation = generation;
            beginTaking(taking->listing);
            takeSlice(taking);
        });
    });
}

void ScreenshotInbox::reportListingFailure(std::exception_ptr failure)
{
    reportError(VorLocalization::text(QStringLiteral("无法读取截图目录：%1$@"), {describe(failure)}));
}

void ScreenshotInbox::takeListing(Listing listing, double listedAt)
{
    beginTaking(listing);
    Taking taking;
    taking.listing = std::move(listing);
    taking.listedAt = listedAt;
    examine(taking, taking.listing.entries.size());
    finishTaking(taking);
}

void ScreenshotInbox::beginTaking(const Listing& listing)
{
    lastListingSize_ = qsizetype(listing.entries.size());
    for (const auto& [name, reason] : skippedIn(listing))
        reportSkipped(name, reason);

    const QSet<QString>& present = listing.identities;
    known_.intersect(present);
    forgetGone(listing);
    // Written by the application after the listing began: known all the same.
    known_.unite(writtenDuringListing_);
    for (auto it = candidates_.begin(); it != candidates_.end();)
        it = present.contains(it.key()) ? std::next(it) : candidates_.erase(it);
    for (auto it = retryAfter_.begin(); it != retryAfter_.end();)
        it = present.contains(it.key()) ? std::next(it) : retryAfter_.erase(it);
    for (auto it = waitingEntries_.begin(); it != waitingEntries_.end();)
        it = present.contains(it.key()) ? std::next(it) : waitingEntries_.erase(it);
    std::erase_if(waiting_, [this](const QString& identity) { return !waitingEntries_.contains(identity); });
}

void ScreenshotInbox::examine(Taking& taking, std::size_t count)
{
    const std::vector<Entry>& listed = taking.listing.entries;
    const std::size_t end = std::min(listed.size(), taking.next + count);
    for (; taking.next < end; ++taking.next) {
        const Entry& entry = listed[taking.next];
        if (known_.contains(entry.identity))
            continue;
        // Dealt with before and met again: under a volume mounted and
        // unmounted, or after a pause of the watch.
        if (heldAsDealtWith(entry)) {
            known_.insert(entry.identity);
            continue;
        }
        // First met: made or moved in since the last listing.
        if (!held_.contains(entry.identity))
            keep(taking.toHold, entry, false);
        const double now = clock_.now();
        const auto state = candidates_.find(entry.identity);
        if (state == candidates_.end()) {
            candidates_.insert(entry.identity, CandidateState{entry.fingerprint, now, now, 0});
        } else if (state->fingerprint != entry.fingerprint) {
            state->fingerprint = entry.fingerprint;
            state->lastChanged = now;
            state->stableFailures = 0;
        }
        const QString& path = entry.standardized;
        if (activeWrites_.contains(path))
            continue;
        // Recognised already: a backlog of thousands is not read again at every listing.
        if (inFlight_.contains(entry.identity))
            continue;
        const auto waiting = waitingEntries_.find(entry.identity);
        if (waiting != waitingEntries_.end()) {
            // As it is now, in its place in the line.
            *waiting = {entry, path};
            continue;
        }
        if (!acceptAllImages_ && !(entry.screenshot ? *entry.screenshot : isScreenshot(entry.url))) {
            known_.insert(entry.identity);
            candidates_.remove(entry.identity);
            keep(taking.toHold, entry, true);
            continue;
        }
        const auto retry = retryAfter_.constFind(entry.identity);
        if (retry != retryAfter_.constEnd() && *retry > now)
            continue;
        waitingEntries_.insert(entry.identity, {entry, path});
        taking.fresh.push_back(entry.identity);
    }
    // Held before anything of them is handed on: a run killed from here on
    // receives them at its next start.
    if (ledger_ && directory_)
        ledger_->hold(standardizedPath(*directory_), std::exchange(taking.toHold, {}));
    taking.toHold.clear();
}

bool ScreenshotInbox::heldAsDealtWith(const Entry& entry) const
{
    const auto held = held_.constFind(entry.identity);
    if (held == held_.constEnd() || !held->dealtWith)
        return false;
    if (entry.created || held->fingerprint.isEmpty())
        return true;
    // Only the size: a status change, a touch or the times given back change no size.
    const auto size = [](const QString& fingerprint) { return fingerprint.section(QLatin1Char(':'), 0, 0); };
    return size(held->fingerprint) == size(entry.fingerprint);
}

void ScreenshotInbox::holdDealtWith(const Entry& entry)
{
    const ReceivingLedger::File file{entry.fingerprint, true};
    const auto held = held_.constFind(entry.identity);
    if (held != held_.constEnd() && *held == file)
        return;
    held_.insert(entry.identity, file);
    if (ledger_ && directory_)
        ledger_->hold(standardizedPath(*directory_), entry.identity, file);
}

void ScreenshotInbox::keep(LedgerRows& rows, const Entry& entry, bool dealtWith)
{
    const ReceivingLedger::File file{entry.fingerprint, dealtWith};
    held_.insert(entry.identity, file);
    if (!rows.empty() && rows.back().first == entry.identity)
        rows.back().second = file;
    else
        rows.emplace_back(entry.identity, file);
}

void ScreenshotInbox::forgetGone(const Listing& listing)
{
    // Only the volume listed is known to have lost them: what a volume
    // mounted over the folder hides stays held for when it is unmounted.
    const QString& volume = listing.volume;
    if (volume.isEmpty())
        return;
    QStringList gone;
    for (auto it = held_.cbegin(); it != held_.cend(); ++it) {
        if (!listing.identities.contains(it.key()) && it.key().startsWith(volume))
            gone.append(it.key());
    }
    for (const QString& identity : std::as_const(gone))
        held_.remove(identity);
    if (ledger_ && directory_)
        ledger_->forget(standardizedPath(*directory_), gone);
}

void ScreenshotInbox::finishTaking(Taking& taking)
{
    lastListed_ = taking.listedAt;
    // What this listing found first goes ahead of a backlog still waiting:
    // a capture made during a burst of thousands is not received after all of them.
    waiting_.insert(waiting_.begin(), taking.fresh.begin(), taking.fresh.end());
    submitWaiting();
}

void ScreenshotInbox::takeSlice(const std::shared_ptr<Taking>& taking)
{
    if (taking->generation != generation_) {
        endListingAside();
        return;
    }
    // Thousands of files are examined a few hundred a turn, so that what
    // else waits in the event loop is answered between two slices.
    examine(*taking, examinedPerTurn);
    if (taking->next < taking->listing.entries.size()) {
        std::weak_ptr<bool> alive = alive_;
        onMainThread(alive, [this, taking] { takeSlice(taking); });
        return;
    }
    finishTaking(*taking);
    endListingAside();
}

void ScreenshotInbox::endListingAside()
{
    listingAside_ = false;
    writtenDuringListing_.clear();
    if (std::exchange(rescanOwed_, false))
        scan();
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
            decoder(entry.url);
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
    handler(entry.url, [this, alive, home, called, entry, generation](std::exception_ptr result) {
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
    // Its place goes to the next one waiting, once this one is dealt with.
    const auto next = qScopeGuard([this, generation] {
        if (generation == generation_)
            submitWaiting();
    });
    if (!failure) {
        known_.insert(entry.identity);
        candidates_.remove(entry.identity);
        retryAfter_.remove(entry.identity);
        holdDealtWith(entry);
        return;
    }

    const double now = clock_.now();
    const std::optional<QString> current = fingerprint(entry.url);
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
        known_.insert(entry.identity);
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
    clock_.schedule(delay, this, [this, generation] {
        if (generation == generation_)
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
    for (const QString& identity : std::as_const(deferred_))
        known_.remove(identity);
    deferred_.clear();
    scheduleScan();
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
        const QString identity = status->resourceIdentifier();
        known_.insert(identity);
        if (listingAside_)
            writtenDuringListing_.insert(identity);
        // Held as the application's own, in whichever folder it wrote, so
        // that no later watch takes it for a capture.
        const ReceivingLedger::File file{fingerprintText(*status), true};
        const QString folder = QFileInfo(standardizedPath(url)).path();
        if (directory_ && folder == standardizedPath(*directory_))
            held_.insert(identity, file);
        if (ledger_)
            ledger_->hold(folder, identity, file);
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

void ScreenshotInbox::reportError(const QString& text)
{
    if (const ErrorHandler handler = onError)
        handler(text);
}

#include "Capture/ScreenshotInbox.h"
#include "Capture/ScreenshotInboxSupport.h"

#include "Localization/VorLocalization.h"
#include "Platform/FolderListing.h"
#include "Platform/WorkQueue.h"

#include <QFile>
#include <QFileInfo>

#include <sys/vfs.h>

#include <algorithm>

#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace ScreenshotInboxSupport;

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

// Names compare as Unicode text: canonically equivalent names are equal,
// others go by code point (not by UTF-16 unit). An ASCII name, the usual
// case, is its own canonical form and needs no copy.
QString sortKey(const QString& name)
{
    const bool ascii = std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x80; });
    return ascii ? name : name.normalized(QString::NormalizationForm_D);
}

bool beforeByCodePoint(QStringView left, QStringView right)
{
    const auto differs = std::mismatch(left.begin(), left.end(), right.begin(), right.end());
    if (differs.first == left.end() || differs.second == right.end())
        return differs.first == left.end() && differs.second != right.end();
    // Surrogates stand for code points above every other unit.
    const auto order = [](QChar unit) {
        const char16_t value = unit.unicode();
        return value >= 0xe000 ? value - 0x800 : value >= 0xd800 ? value + 0x2000 : value;
    };
    return order(*differs.first) < order(*differs.second);
}

bool isImageName(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && imageExtensions.contains(name.sliced(dot + 1).toLower());
}

// A folder whose entries take this much room lists thousands of files
// (a few hundred on any common file system).
constexpr uint64_t largeFolderBytes = 16 * 1024;

// A folder changed this recently may change again within the same tick of
// its coarse time, leaving the same state behind.
constexpr double settledAfter = 2.0;

}  // namespace

ScreenshotInbox::Entry ScreenshotInbox::entryOf(const QString& path, const FileStatus& status)
{
    Entry entry;
    entry.path = path;
    entry.standardized = QDir::cleanPath(path);
    if (entry.standardized == path)
        entry.standardized = path;
    entry.identity = status.resourceIdentifier();
    entry.key = ReceivingLedger::Identity::of(status);
    if (status.created)
        entry.created = status.created->secondsSinceReferenceDate();
    entry.arrived = arrival(status);
    entry.fingerprint = fingerprintText(status);
    entry.size = status.size;
    entry.modified = status.modified.secondsSinceReferenceDate();
    return entry;
}

QString ScreenshotInbox::folderState(const FileStatus& status)
{
    return status.resourceIdentifier() + u'/' + secondsText(status.modified.secondsSinceReferenceDate()) + u'/' +
           secondsText(status.changed.secondsSinceReferenceDate()) + u'/' + QString::number(status.size);
}

void ScreenshotInbox::sortByName(std::vector<Entry>& entries)
{
    std::vector<std::pair<QString, std::size_t>> keyed;
    keyed.reserve(entries.size());
    for (std::size_t index = 0; index < entries.size(); ++index)
        keyed.emplace_back(sortKey(entries[index].path.sliced(entries[index].path.lastIndexOf(u'/') + 1)), index);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& l, const auto& r) { return beforeByCodePoint(l.first, r.first); });
    std::vector<Entry> sorted;
    sorted.reserve(entries.size());
    for (const auto& [key, index] : keyed)
        sorted.push_back(std::move(entries[index]));
    entries = std::move(sorted);
}

ScreenshotInbox::Listing ScreenshotInbox::listFolder(const QString& folder, bool withSkipped,
                                                     const QSet<ReceivingLedger::Identity>& known)
{
    Listing listing;
    // The folder's volume before and after its entries are read: a volume
    // mounted or unmounted meanwhile leaves it unknown, so that no file of
    // the other volume is taken for gone.
    const double readAt = Clock::system().now();
    const auto before = FileIdentity::tryStatus(folder, true);
    const std::optional<quint64> volumeBefore = before ? std::optional(before->device) : std::nullopt;
    QStringList undecodable;
    QString prefix = folder;
    if (!prefix.endsWith(u'/'))
        prefix += u'/';
    // Only image names have their status read; only a file new to the
    // inbox is kept whole, one known by its identity alone.
    const auto take = [&](const QString& name, const std::optional<FileStatus>& status) {
        if (status && status->isSymbolicLink && withSkipped) {
            listing.links.append(name);
            return;
        }
        if (!status || !status->isRegularFile)
            return;
        const auto identity = ReceivingLedger::Identity::of(*status);
        listing.identities.insert(identity);
        // A file dealt with counts by its identity only; without a creation
        // time its size still tells a reused inode apart.
        if (status->created && known.contains(identity))
            return;
        listing.entries.push_back(entryOf(prefix + name, *status));
    };
    FolderListing::forEach(folder, isImageName, withSkipped ? &undecodable : nullptr, take);
    for (const QString& name : std::as_const(undecodable)) {
        if (isImageName(name))
            listing.undecodable.append(name);
    }
    const auto after = FileIdentity::tryStatus(folder, true);
    if (after && volumeBefore == after->device)
        listing.volume = volumeBefore;
    if (before && after && folderState(*before) == folderState(*after) &&
        std::max(before->modified.secondsSinceReferenceDate(), before->changed.secondsSinceReferenceDate()) <
            readAt - settledAfter)
        listing.folderState = folderState(*before);
    sortByName(listing.entries);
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

bool ScreenshotInbox::eventsTellEveryChange(const QString& folder)
{
    struct statfs volume {};
    if (::statfs(QFile::encodeName(folder).constData(), &volume) != 0)
        return false;
    // Volumes that other machines or programs change behind the kernel's back.
    constexpr unsigned long elsewhere[] = {
        0x6969,      // NFS
        0x517b,      // SMB
        0xff534d42,  // CIFS
        0xfe534d42,  // SMB2
        0x65735546,  // FUSE
        0x01021997,  // 9P
        0x00c36400,  // Ceph
        0x5346414f,  // AFS
        0x73757245,  // Coda
        0x47504653,  // GPFS
    };
    return std::find(std::begin(elsewhere), std::end(elsewhere), (unsigned long)volume.f_type) == std::end(elsewhere);
}

bool ScreenshotInbox::sweepNeedsListing()
{
    const auto status = directory_ ? FileIdentity::tryStatus(directory_->toLocalFile(), true) : std::nullopt;
    if (!status)
        return true;
    const QString state = folderState(*status);
    // A folder whose own state is as its last listing found it gained and
    // lost nothing since, and its events named every change.
    if (!listedFolderState_.isEmpty() && state == listedFolderState_)
        return false;
    // Changed since, but no later than its events last came, on a volume
    // whose every change the kernel tells, and every change they named
    // examined: a listing would find nothing new, and a change after this
    // one brings events of its own. A folder of 100,000 files at rest after
    // one capture is not listed again for it.
    const double lastChange = std::max(status->modified.secondsSinceReferenceDate(),
                                       status->changed.secondsSinceReferenceDate());
    const bool explained = eventsTellEverything_ && !listingOwed_ && !listingAside_ && changedNames_.isEmpty()
        && status->resourceIdentifier() == watchedIdentity_ && lastEventAt_
        && lastChange <= *lastEventAt_ + fileTimeTolerance;
    if (!explained)
        return true;
    listedFolderState_ = state;
    return false;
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
    try {
        list(std::nullopt);
    } catch (...) {
        reportListingFailure(std::current_exception());
    }
}

void ScreenshotInbox::list(std::optional<StartRule> start)
{
    const QString folder = directory_->toLocalFile();
    auto taking = std::make_shared<Taking>();
    taking->start = std::move(start);
    taking->mountedAfter = mountedAfter_;
    taking->generation = generation_;
    if (!listsAside(folder)) {
        // Every name changed so far is in this listing.
        changedNames_.clear();
        taking->listing = listFolder(folder, bool(onSkipped), known_.identities);
        takeNamedSinceWatch(*taking);
        takeListing(taking);
        return;
    }
    // Thousands of files are listed, read and recognised off the main thread;
    // only what is new to the inbox is looked at here.
    listingAside_ = true;
    std::weak_ptr<bool> alive = alive_;
    listQueue_->submit([this, alive, folder, taking, known = known_.identities, acceptAll = acceptAllImages_,
                        withSkipped = bool(onSkipped)] {
        std::exception_ptr failure;
        try {
            taking->listing = listFolder(folder, withSkipped, known);
            for (Entry& entry : taking->listing.entries) {
                if (!acceptAll && !known.contains(entry.key))
                    entry.screenshot = isScreenshot(entry.url());
            }
        } catch (...) {
            failure = std::current_exception();
        }
        onMainThread(alive, [this, taking, failure] {
            if (failure && taking->generation == generation_) {
                if (taking->start)
                    namedSinceWatch_.reset();
                reportListingFailure(failure);
            }
            if (failure || taking->generation != generation_) {
                endListingAside();
                return;
            }
            takeNamedSinceWatch(*taking);
            beginTaking(taking->listing);
            takeSlice(taking);
        });
    });
}

void ScreenshotInbox::takeNamedSinceWatch(Taking& taking)
{
    if (!taking.start)
        return;
    // Whatever the listing met came before it was back, and so did its events.
    const FolderEvents::EventSet pending = source_ ? source_->takePending() : FolderEvents::EventSet();
    if (pending != FolderEvents::EventSet()) {
        const qint64 generation = generation_;
        QMetaObject::invokeMethod(
            this,
            [this, generation, pending] {
                if (generation == generation_)
                    eventsCame(pending);
            },
            Qt::QueuedConnection);
    }
    taking.start->named = std::exchange(namedSinceWatch_, std::nullopt).value_or(QSet<QString>());
    taking.start->named.unite(pending.names);
}

void ScreenshotInbox::reportListingFailure(std::exception_ptr failure)
{
    reportError(VorLocalization::text(QStringLiteral("无法读取截图目录：%1$@"), {describe(failure)}));
}

void ScreenshotInbox::takeListing(std::shared_ptr<Taking> taking)
{
    beginTaking(taking->listing);
    examine(*taking, taking->listing.entries.size());
    finishTaking(*taking);
}

void ScreenshotInbox::examineChanged()
{
    if (!directory_ || changedNames_.isEmpty())
        return;
    QString prefix = directory_->toLocalFile();
    if (!prefix.endsWith(u'/'))
        prefix += u'/';
    Taking taking;
    taking.whole = false;
    taking.generation = generation_;
    for (const QString& name : takeChangedSlice()) {
        if (name.startsWith(u'.') || !isImageName(name))
            continue;
        // A name that is not UTF-8 came decoded with replacements: only a
        // listing can tell it.
        if (name.contains(QChar::ReplacementCharacter)) {
            listingOwed_ = true;
            continue;
        }
        // Gone again, or a folder: nothing to take.
        const auto status = FileIdentity::tryStatus(prefix + name);
        if (status && status->isSymbolicLink && onSkipped) {
            Listing link;
            link.links.append(name);
            for (const auto& [skipped, reason] : skippedIn(link))
                reportSkipped(skipped, reason);
            continue;
        }
        if (!status || !status->isRegularFile)
            continue;
        taking.listing.entries.push_back(entryOf(prefix + name, *status));
        // The listing under way may have been read before it came.
        if (listingAside_)
            metDuringListing_.insert(taking.listing.entries.back().key);
    }
    sortByName(taking.listing.entries);
    examine(taking, taking.listing.entries.size());
    finishTaking(taking);
    if (!changedNames_.isEmpty() && onTurnTaken)
        onTurnTaken();
    if (listingOwed_ || !changedNames_.isEmpty())
        scheduleScan(0);
}

QStringList ScreenshotInbox::takeChangedSlice()
{
    QStringList names(changedNames_.cbegin(), changedNames_.cend());
    changedNames_.clear();
    if (std::size_t(names.size()) <= examinedPerTurn)
        return names;
    // A burst's thousands are examined a few hundred a turn, the first by
    // name first, so that what else waits in the event loop is answered
    // between two slices; the rest wait for the next turn.
    std::vector<std::pair<QString, qsizetype>> keyed;
    keyed.reserve(std::size_t(names.size()));
    for (qsizetype index = 0; index < names.size(); ++index)
        keyed.emplace_back(sortKey(names[index]), index);
    const auto slice = keyed.begin() + qsizetype(examinedPerTurn);
    std::nth_element(keyed.begin(), slice, keyed.end(),
                     [](const auto& l, const auto& r) { return beforeByCodePoint(l.first, r.first); });
    QStringList taken;
    taken.reserve(qsizetype(examinedPerTurn));
    for (auto it = keyed.begin(); it != keyed.end(); ++it) {
        if (it < slice)
            taken.append(names[it->second]);
        else
            changedNames_.insert(names[it->second]);
    }
    return taken;
}

void ScreenshotInbox::beginTaking(const Listing& listing)
{
    lastListingSize_ = qsizetype(listing.identities.size());
    for (const auto& [name, reason] : skippedIn(listing))
        reportSkipped(name, reason);

    QSet<ReceivingLedger::Identity> present = listing.identities;
    // Met after the listing began: there all the same.
    present.unite(metDuringListing_);
    known_.identities.intersect(present);
    forgetGone(listing, present);
    const auto there = [&present](const QString& identity) {
        const auto key = ReceivingLedger::Identity::of(identity);
        return key && present.contains(*key);
    };
    for (auto it = candidates_.begin(); it != candidates_.end();)
        it = there(it.key()) ? std::next(it) : candidates_.erase(it);
    for (auto it = retryAfter_.begin(); it != retryAfter_.end();)
        it = there(it.key()) ? std::next(it) : retryAfter_.erase(it);
    for (auto it = waitingEntries_.begin(); it != waitingEntries_.end();)
        it = there(it.key()) ? std::next(it) : waitingEntries_.erase(it);
    std::erase_if(waiting_, [this](const QString& identity) { return !waitingEntries_.contains(identity); });
}

bool ScreenshotInbox::isNew(const Taking& taking, const Entry& entry) const
{
    // A file the application began to write there and never held as
    // written: the run ended before it could, and the file is its own,
    // whatever else was held of it.
    if (taking.start && taking.start->unfinishedWrites.contains(QFileInfo(entry.standardized).fileName()))
        return false;
    const auto held = held_.find(entry.key);
    // Seen and not delivered yet: new, whatever happened to it meanwhile.
    if (held && !held->dealtWith)
        return true;
    // Never seen (or an inode reused by another file). Without a creation
    // time its arrival stands in.
    const double made = latestMoment(entry.created.value_or(entry.arrived));
    if (taking.start) {
        const StartRule& rule = *taking.start;
        const QString name = QFileInfo(entry.standardized).fileName();
        // Came after the watch began, or after the owner last looked: its times may lag behind.
        if (rule.named.contains(name) || (rule.listedBefore && !rule.listedBefore->contains(name)))
            return true;
        // Came while a watch went on (left over), or judged by the start rule.
        const auto& earlier = rule.earlier;
        const bool leftOver = earlier && latestMoment(entry.arrived) > earlier->listed - fileTimeTolerance &&
                              (rule.again || !earlier->ended || entry.arrived <= *earlier->ended + fileTimeTolerance);
        // Came while an earlier start's watch went on, before its listing was taken whole.
        const auto& unlisted = rule.unlisted;
        const bool unlistedLeftOver = unlisted && latestMoment(entry.arrived) > unlisted->since &&
                                      (!unlisted->ended || entry.arrived <= *unlisted->ended + fileTimeTolerance);
        return leftOver || unlistedLeftOver || made > rule.cutoff;
    }
    // Met on a volume mounted over the folder, or under one unmounted: made
    // before the change, it is that volume's past.
    if (mountedAfter_)
        return made > *mountedAfter_ - fileTimeTolerance;
    // Made or moved in since the last listing.
    return true;
}

void ScreenshotInbox::examine(Taking& taking, std::size_t count)
{
    const std::vector<Entry>& listed = taking.listing.entries;
    const std::size_t end = std::min(listed.size(), taking.next + count);
    for (; taking.next < end; ++taking.next) {
        const Entry& entry = listed[taking.next];
        const QString& path = entry.standardized;
        // The application's own write under way: neither seen nor judged;
        // its end holds it as dealt with.
        if (activeWrites_.contains(path))
            continue;
        if (known_.identities.contains(entry.key)) {
            // Without creation times a new file may get the inode of one dealt with.
            const auto held = held_.find(entry.key);
            if (entry.created || !held || !held->dealtWith || heldAsDealtWith(entry))
                continue;
            known_.identities.remove(entry.key);
        }
        // Dealt with before and met again: under a volume mounted and
        // unmounted, or after a pause of the watch.
        if (heldAsDealtWith(entry)) {
            known_.identities.insert(entry.key);
            continue;
        }
        if (!isNew(taking, entry)) {
            known_.identities.insert(entry.key);
            candidates_.remove(entry.identity);
            keep(taking.toHold, entry, true);
            continue;
        }
        const auto heldNow = held_.find(entry.key);
        if (!heldNow || heldNow->dealtWith)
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
        // Recognised already: a backlog of thousands is not read again at every listing.
        if (inFlight_.contains(entry.identity))
            continue;
        const auto waiting = waitingEntries_.find(entry.identity);
        if (waiting != waitingEntries_.end()) {
            // As it is now, in its place in the line.
            *waiting = {entry, path};
            continue;
        }
        if (!acceptAllImages_ && !(entry.screenshot ? *entry.screenshot : isScreenshot(entry.url()))) {
            known_.identities.insert(entry.key);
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
    const auto held = held_.find(entry.key);
    if (!held || !held->dealtWith)
        return false;
    if (entry.created || !held->fingerprinted)
        return true;
    // Only the size: a status change, a touch or the times given back change no size.
    return held->size == entry.size;
}

void ScreenshotInbox::holdDealtWith(const Entry& entry)
{
    const ReceivingLedger::Held file = entry.held(true);
    if (held_.find(entry.key) == file)
        return;
    held_.insert(entry.key, file);
    if (ledger_ && directory_)
        ledger_->hold(standardizedPath(*directory_), entry.identity, ReceivingLedger::File{entry.fingerprint, true});
}

void ScreenshotInbox::keep(LedgerRows& rows, const Entry& entry, bool dealtWith)
{
    const ReceivingLedger::File file{entry.fingerprint, dealtWith};
    held_.insert(entry.key, entry.held(dealtWith));
    if (!rows.empty() && rows.back().first == entry.identity)
        rows.back().second = file;
    else
        rows.emplace_back(entry.identity, file);
}

void ScreenshotInbox::forgetGone(const Listing& listing, const QSet<ReceivingLedger::Identity>& present)
{
    // Only the volume listed is known to have lost them: what a volume
    // mounted over the folder hides stays held for when it is unmounted.
    if (!listing.volume)
        return;
    std::vector<ReceivingLedger::Identity> gone;
    const auto& compact = held_.compact();
    for (auto it = compact.cbegin(); it != compact.cend(); ++it) {
        if (it.key().device == *listing.volume && !present.contains(it.key()))
            gone.push_back(it.key());
    }
    QStringList goneTexts;
    goneTexts.reserve(qsizetype(gone.size()));
    for (const ReceivingLedger::Identity& identity : gone) {
        held_.remove(identity);
        goneTexts.append(identity.text());
    }
    // Held in another form, by the text of its device.
    const QString volume = QString::number(*listing.volume) + QLatin1Char(':');
    const auto& others = held_.others();
    for (auto it = others.cbegin(); it != others.cend(); ++it) {
        const auto key = ReceivingLedger::Identity::of(it.key());
        if (it.key().startsWith(volume) && !(key && present.contains(*key)))
            goneTexts.append(it.key());
    }
    for (qsizetype index = qsizetype(gone.size()); index < goneTexts.size(); ++index)
        held_.remove(goneTexts[index]);
    if (ledger_ && directory_ && !goneTexts.isEmpty())
        ledger_->forget(standardizedPath(*directory_), goneTexts);
}

void ScreenshotInbox::finishTaking(Taking& taking)
{
    if (taking.whole) {
        listedFolderState_ = taking.listing.folderState;
        // A listing begun before a mount change does not count as its.
        if (taking.mountedAfter == mountedAfter_)
            mountedAfter_.reset();
        if (taking.start)
            unlistedStart_.reset();
        if (taking.start && ledger_ && directory_) {
            // Held whole before the watch counts as begun: a kill from here
            // on finds every file of the listing in the ledger.
            const QString key = standardizedPath(*directory_);
            ledger_->listed(key, taking.start->at);
            // Those writes are held now by what they made; one under way still ends by itself.
            for (const QString& name : std::as_const(taking.start->unfinishedWrites)) {
                if (!activeWrites_.contains(key + u'/' + name))
                    ledger_->endWrite(key, name);
            }
        }
    }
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
        if (onTurnTaken)
            onTurnTaken();
        std::weak_ptr<bool> alive = alive_;
        onMainThread(alive, [this, taking] { takeSlice(taking); });
        return;
    }
    finishTaking(*taking);
    endListingAside();
    giveBackMemory(std::move(taking->listing));
}

void ScreenshotInbox::giveBackMemory(Listing listing)
{
    // Freeing 100,000 entries holds a thread for tens of milliseconds: they
    // go on the listing's queue, and what the allocator keeps of them is given
    // back to the system there once they are gone.
    listQueue_->submit([listing = std::move(listing)]() mutable {
        listing = {};
#ifdef __GLIBC__
        ::malloc_trim(0);
#endif
    });
}

void ScreenshotInbox::endListingAside()
{
    listingAside_ = false;
    metDuringListing_.clear();
    if (std::exchange(rescanOwed_, false))
        scan();
}

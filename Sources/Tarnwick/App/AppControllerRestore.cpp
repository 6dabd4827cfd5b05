#include "App/AppController.h"

#include "Document/ImageDocument.h"
#include "Housekeeping/DataFolderHousekeeping.h"
#include "Image/ImageFailure.h"
#include "Image/ImagePipeline.h"
#include "Localization/ErrorDescription.h"
#include "Localization/VorLocalization.h"
#include "Platform/FileError.h"
#include "Platform/FileIdentity.h"
#include "Platform/WorkQueue.h"
#include "Ports/CardsPort.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Only a name of its own inside originals: anything else would read a file
// the application never copied there.
bool isPlainFileName(const QString& name) {
    return !name.isEmpty() && name != u"."_s && name != u".."_s && !name.contains(u'/') && !name.contains(QChar(0));
}

// The transfer copy of an untouched opaque PNG holds the very pixels of its
// source, so the card's preview of the one is the preview of the other.
bool looksLikeItsSource(const ImageAsset& asset, const EditState& state) {
    return asset.format == ImageFormat::png && !asset.hasAlpha && state == asset.initialState();
}

}  // namespace

void AppController::restore() {
    const QString path = root_ + u"/recovery.json"_s;
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 && errno == ENOENT) {
        // Nothing to bring back: start-up goes on as if restoring were done.
        receiveEarlierCopies(DataFolderHousekeeping::transfersNeverHandedOut(root_));
        receiveRecoveryList(std::monostate(), true);
        return;
    }
    // The list is read off the main thread too, and so are the copies it may
    // take over: thousands of records, a folder each. Nothing writes
    // recovery.json until it is in.
    lastRun_.startReading(
        this,
        [path, root = root_, leftovers = lastRun_.leftovers, during = duringRestoreRead] {
            if (during) {
                during();
            }
            return readRestore(path, root, leftovers);
        },
        [this](LastRunRecords::Read read) { receiveRestoreRead(std::move(read)); }, beforeRestoreRead);
}

LastRunRecords::Read AppController::readRestore(const QString& path, const QString& root,
                                                const QStringList& leftovers) {
    LastRunRecords::Read read;
    read.listed = DataFolderHousekeeping::transfersNeverHandedOut(root);
    read.copies = earlierCopiesIn(read.listed, {});
    auto list = LastRunRecords::readList(path);
    if (auto* reason = std::get_if<QString>(&list)) {
        read.list = std::move(*reason);
    }
    auto* records = std::get_if<std::vector<RecoveryRecord>>(&list);
    if (!records) {
        return read;
    }
    std::vector<LastRunRecords::Pending> pending;
    pending.reserve(records->size());
    QSet<QUuid> seen;
    for (RecoveryRecord& record : *records) {
        if (seen.contains(record.id)) {
            // Listed twice: a second document would share its private copy,
            // transfer folder and card.
            read.listedTwice = true;
            continue;
        }
        seen.insert(record.id);
        LastRunRecords::Pending entry {std::move(record), std::nullopt, false, std::nullopt, nullptr};
        entry.transfer = reusableCopy(read.copies.byImage, entry.record);
        if (!isPlainFileName(entry.record.snapshotName)) {
            entry.started = true;
            entry.outcome = LastRunRecords::Outcome {};
            entry.outcome->reason = VorLocalization::text(u"恢复记录中的副本名称无效"_s);
        }
        read.spares.originalNames.insert(entry.record.snapshotName);
        if (entry.transfer) {
            read.spares.paths.insert(entry.transfer->folder + u'/' + entry.transfer->source.copyName);
        }
        pending.push_back(std::move(entry));
    }
    // A page capture whose record was written just before the run ended,
    // with its exchange file still there: the record brings it back.
    read.heldLeftovers = LastRunRecords::heldBy(leftovers, pending, root + u"/originals"_s);
    read.list = std::move(pending);
    return read;
}

void AppController::receiveRestoreRead(LastRunRecords::Read read, bool quitting) {
    const bool whole = receiveEarlierCopies(read.listed, std::move(read.copies));
    lastRun_.dropped = lastRun_.dropped || read.listedTwice;
    if (whole) {
        lastRun_.gatheredSpares = std::move(read.spares);
    }
    // Its record is on disk, in the list just read: the exchange file has served.
    for (const QString& held : std::as_const(read.heldLeftovers)) {
        lastRun_.leftovers.removeAll(held);
        QFile::remove(held);
    }
    receiveRecoveryList(std::move(read.list), whole, quitting);
}

void AppController::receiveRecoveryList(LastRunRecords::List list, bool copiesAsGathered, bool quitting) {
    lastRun_.readingEnded();
    if (const auto* unreadable = std::get_if<QString>(&list)) {
        setRecoveryUnreadable(*unreadable);
    } else if (auto* records = std::get_if<std::vector<LastRunRecords::Pending>>(&list)) {
        QSet<QUuid> open;
        for (const auto& document : documents) {
            open.insert(document->id());
        }
        std::function<std::optional<EarlierCopy>(const RecoveryRecord&)> copyOf;
        if (!copiesAsGathered) {
            copyOf = [this](const RecoveryRecord& record) { return reusableCopy(record); };
        }
        if (!lastRun_.take(std::move(*records), open, nextOverlayArrival, copyOf)) {
            lastRun_.dropped = true;
        }
    }
    // What this run changed meanwhile is written now, beside the records still to come.
    if (lastRun_.takeHeldWrite() && recoveryReadable) {
        QString failure;
        if (writeImageRecovery(&failure) == RecordWrite::failed) {
            tellRecordFailure(failure, true);
        }
    }
    if (quitting) {
        // Only the write mattered: the images come back at the next start.
        return;
    }
    if (lastRun_.leftoversDue) {
        // Before housekeeping, which spares the captures being opened.
        openLeftoverCaptures();
    }
    if (std::exchange(lastRun_.cleanAfterRead, false)) {
        cleanOldTransfers();
    }
    if (!lastRun_.pending.empty()) {
        // Arrivals soon push one another off the screen: each layout pass
        // opens only a few windows, the newest first.
        overlays().setPaced(true);
    }
    listRestored();
    startRestoreDecodes();
    if (lastRun_.pending.empty()) {
        endRestore();
    } else {
        emit changed();
    }
}

void AppController::finishRestoreRead() {
    if (!lastRun_.reading()) {
        return;
    }
    // Decodes are not begun any more: the images come back at the next start.
    lastRun_.stop->store(true);
    // Half the quit's bound, so that the writes after it still fit.
    if (auto read = lastRun_.finishReading(quitBound / 2)) {
        receiveRestoreRead(std::move(*read), true);
    }
    // Otherwise the read never ended: recovery.json stays as the last run left
    // it, and this run's page captures stay in the exchange folder.
}

void AppController::startRestoreDecodes() {
    const int restingSide = overlays().thumbnailPixels();
    // The newest first: they take the cards' room on screen, and the older
    // ones that come after find it taken, so no window opens only to close.
    for (auto next = std::make_reverse_iterator(lastRun_.pending.upper_bound(lastRun_.nextDecode));
         next != lastRun_.pending.rend(); ++next) {
        // Every core busy, and the full decodes waiting for their first
        // renders within their bound; one decode always goes on.
        if (lastRun_.decodes >= worker_->breadth() ||
            (lastRun_.decodes > 0 && heldDecodeBytes_->load() > heldDecodeLimit / 2)) {
            return;
        }
        lastRun_.nextDecode = next->first - 1;
        LastRunRecords::Pending& pending = next->second;
        if (pending.started) {
            continue;
        }
        pending.started = true;
        lastRun_.decodes += 1;
        const QString snapshot = root_ + u"/originals/"_s + pending.record.snapshotName;
        // The controller waits for its worker before it goes away, so the
        // outcome can always be posted to it.
        worker_->submitSideBySide([this, arrival = next->first, snapshot, transfer = pending.transfer, restingSide,
                                   stop = lastRun_.stop, held = heldDecodeBytes_, before = beforeRestoreDecode,
                                   name = pending.record.snapshotName, state = pending.record.state] {
            if (before) {
                before(name);
            }
            if (stop->load()) {
                return;
            }
            // A full decode holds a share of the decode work bound until its
            // pixels are let go or counted among the held decodes; a copy
            // taken over needs only previews, which take their own.
            MemoryShare share;
            try {
                if (!transfer) {
                    share = ImagePipeline::decodeWorkGate().acquire(
                        MemoryGate::mibFor(ImageAsset::decodeBytes(QUrl::fromLocalFile(snapshot))),
                        [stop] { return stop->load(); });
                }
            } catch (const CancellationError&) {
                return;
            }
            LastRunRecords::Outcome outcome = loadRestoredImage(snapshot, transfer, restingSide, state);
            std::shared_ptr<void> hold;
            if (outcome.image && !outcome.image->pixels.isNull()) {
                hold = holdDecode(held, outcome.image->pixels);
            }
            share.release();
            QMetaObject::invokeMethod(
                this,
                [this, arrival, outcome = std::move(outcome), hold = std::move(hold)]() mutable {
                    finishRestore(arrival, std::move(outcome), std::move(hold));
                },
                Qt::QueuedConnection);
        });
    }
}

LastRunRecords::Outcome AppController::loadRestoredImage(const QString& snapshot, std::optional<EarlierCopy> transfer,
                                                        int restingSide, const EditState& state) {
    LastRunRecords::Outcome outcome;
    try {
        if (!FileIdentity::status(snapshot).isRegularFile) {
            // The application only ever copies plain files there.
            throw ImageFailure::invalid();
        }
    } catch (const FileError& failure) {
        // Nothing can bring the image back when its copy is gone.
        outcome.gone = failure.posixError() == ENOENT;
        outcome.failure = std::current_exception();
        return outcome;
    } catch (...) {
        outcome.failure = std::current_exception();
        return outcome;
    }
    try {
        if (transfer && !earlierCopyIntact(*transfer, snapshot)) {
            transfer.reset();
        }
        LastRunRecords::RestoredImage image;
        if (transfer) {
            // One decode per image: of the private copy when the copy holds
            // its very pixels, else of the copy, the one thing its card shows.
            // The private copy's own preview waits until an editor needs it.
            const EditState& state = transfer->source.state;
            image.asset = ImageAsset::loadHeader(QUrl::fromLocalFile(snapshot));
            std::optional<QImage> preview;
            if (looksLikeItsSource(image.asset, state)) {
                image.asset = ImageAsset::load(QUrl::fromLocalFile(snapshot), restingSide);
                preview = image.asset.preview;
            } else {
                preview = ImageAsset::normalizedImage(
                    QUrl::fromLocalFile(transfer->folder + u'/' + transfer->source.copyName), restingSide);
            }
            if (preview) {
                image.transfer = ExportResult {QByteArray(), *preview, transfer->source.width, transfer->source.height,
                                               state, transfer->folder + u'/' + transfer->source.copyName};
            } else {
                // A copy that no longer decodes is rendered again instead.
                transfer.reset();
            }
        }
        if (!transfer) {
            const QUrl url = QUrl::fromLocalFile(snapshot);
            if (ImagePipeline::sourceIsItsOwnOutput(ImageAsset::loadHeader(url), state)) {
                // Its first render copies the private copy, which only this
                // program writes: its card's preview is all it decodes.
                image.asset = ImageAsset::load(url, restingSide);
            } else {
                // The one decode of the image: its card's preview, and the pixels its first render draws.
                DecodedImageAsset decoded = ImageAsset::loadDecoded(url, restingSide);
                image.asset = std::move(decoded.asset);
                image.pixels = std::move(decoded.pixels);
            }
        }
        outcome.image = std::move(image);
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    return outcome;
}

void AppController::finishRestore(quint64 arrival, LastRunRecords::Outcome outcome, std::shared_ptr<void> decodeHold) {
    const auto found = lastRun_.pending.find(arrival);
    if (found == lastRun_.pending.end()) {
        return;
    }
    lastRun_.decodes -= 1;
    found->second.outcome = std::move(outcome);
    found->second.decodeHold = std::move(decodeHold);
    // Listed now, in its place by arrival, whatever older records still wait.
    auto node = lastRun_.pending.extract(found);
    deliverRestored(node.key(), node.mapped());
    startRestoreDecodes();
    if (lastRun_.pending.empty()) {
        endRestore();
    } else {
        scheduleRestoredLayout();
    }
}

void AppController::listRestored() {
    for (auto next = lastRun_.pending.begin(); next != lastRun_.pending.end();) {
        if (next->second.outcome) {
            auto node = lastRun_.pending.extract(next++);
            deliverRestored(node.key(), node.mapped());
        } else {
            ++next;
        }
    }
}

void AppController::deliverRestored(quint64 arrival, LastRunRecords::Pending& pending) {
    const RecoveryRecord& record = pending.record;
    LastRunRecords::Outcome& outcome = *pending.outcome;
    if (outcome.gone) {
        // Saying so at every start would not help: the record leaves the file.
        lastRun_.dropped = true;
        sayRestoreFailure(arrival,
                          VorLocalization::text(u"无法恢复 %1$@：图片副本已不存在，恢复记录已移除。"_s, {record.name}));
        return;
    }
    if (!outcome.image) {
        keepUnrestored(record, outcome.reason.isEmpty() ? describeError(outcome.failure) : outcome.reason, arrival);
        return;
    }
    LastRunRecords::RestoredImage& image = *outcome.image;
    // Linked to its file only once verifyRestoredLink finds that file unchanged.
    auto document = std::make_shared<ImageDocument>(record.id, std::move(image.asset), record.name, std::nullopt,
                                                    std::nullopt, record.expiration.origin(), false, documentClock);
    document->restore(record);
    showRestored(document, image.transfer, arrival, std::exchange(image.pixels, QImage()),
                 std::move(pending.decodeHold));
    verifyRestoredLink(document, record);
}

void AppController::showRestored(const std::shared_ptr<ImageDocument>& document,
                                 const std::optional<ExportResult>& transfer, quint64 arrival, QImage decoded,
                                 std::shared_ptr<void> decodeHold) {
    attach(document);
    listByArrival(document, arrival);
    insertOverlay(document->id(), arrival);
    if (transfer) {
        // The copy of the last run is exactly what an export would write.
        earlierCopies_.remove(document->id());
        earlierCopyFolders_.remove(QFileInfo(transfer->file).path());
        ExportResult published = *transfer;
        if (published.image == document->orientedPreview()) {
            published.image = document->orientedPreview();
        }
        document->setResult(published);
        publishTransfer(document->id(), transfer->file);
    } else {
        exportDocument(document, false, std::move(decoded), std::move(decodeHold), ExportStart::atOnce);
    }
}

void AppController::endRestore() {
    lastRun_.gatheredSpares.reset();
    // What the restored images did not take over would only pile up.
    removeEarlierCopies();
    // Still paced: the windows this pass leaves out follow on later turns.
    overlays().update();
    overlays().setPaced(false);
    if (std::exchange(lastRun_.dropped, false)) {
        // Written now, so a dropped record is reported at this start only.
        QString failure;
        if (writeImageRecovery(&failure) == RecordWrite::failed) {
            errorMessage = errorMessage ? *errorMessage + u'\n' + failure : failure;
        }
    }
    // The decodes' buffers were kept for the next image; none follows now.
    releaseMemorySoon();
    emit changed();
}

void AppController::scheduleRestoredLayout() {
    // Images come back faster than anyone watches them come: the cards are
    // laid out, and the views told, a few times a second for all that came
    // meanwhile.
    if (lastRun_.layoutScheduled) {
        return;
    }
    lastRun_.layoutScheduled = true;
    constexpr qint64 spacing = 250;
    const qint64 wait =
        lastRun_.sinceLayout.isValid() ? std::max<qint64>(0, spacing - lastRun_.sinceLayout.elapsed()) : 0;
    QTimer::singleShot(int(wait), this, [this] {
        lastRun_.layoutScheduled = false;
        lastRun_.sinceLayout.start();
        overlays().update();
        emit changed();
    });
}

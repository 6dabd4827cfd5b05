#include "App/AppController.h"

#include "Document/ImageDocument.h"
#include "Housekeeping/DataFolderHousekeeping.h"
#include "Image/ImageFailure.h"
#include "Image/ImagePipeline.h"
#include "Localization/ErrorDescription.h"
#include "Localization/VorLocalization.h"
#include "Platform/FileError.h"
#include "Platform/FileIdentity.h"
#include "Platform/SerialQueue.h"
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
    restoreReading_ = true;
    const QPointer<AppController> self(this);
    QThreadPool::globalInstance()->start([self, path, root = root_] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, read = readRestore(path, root)]() mutable {
                if (self) {
                    self->receiveRestoreRead(std::move(read));
                }
            },
            Qt::QueuedConnection);
    });
}

AppController::RestoreRead AppController::readRestore(const QString& path, const QString& root) {
    RestoreRead read;
    read.listed = DataFolderHousekeeping::transfersNeverHandedOut(root);
    read.copies = earlierCopiesIn(read.listed, {});
    auto list = readImageRecovery(path);
    if (auto* reason = std::get_if<QString>(&list)) {
        read.list = std::move(*reason);
    }
    auto* records = std::get_if<std::vector<RecoveryRecord>>(&list);
    if (!records) {
        return read;
    }
    std::vector<PendingRestore> pending;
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
        PendingRestore entry {std::move(record), std::nullopt, false, std::nullopt, nullptr};
        entry.transfer = reusableCopy(read.copies.byImage, entry.record);
        if (!isPlainFileName(entry.record.snapshotName)) {
            entry.started = true;
            entry.outcome = RestoreOutcome {};
            entry.outcome->reason = VorLocalization::text(u"恢复记录中的副本名称无效"_s);
        }
        read.spares.originalNames.insert(entry.record.snapshotName);
        if (entry.transfer) {
            read.spares.paths.insert(entry.transfer->folder + u'/' + entry.transfer->source.copyName);
        }
        pending.push_back(std::move(entry));
    }
    read.list = std::move(pending);
    return read;
}

void AppController::receiveRestoreRead(RestoreRead read) {
    const bool whole = receiveEarlierCopies(read.listed, std::move(read.copies));
    restoreDropped_ = restoreDropped_ || read.listedTwice;
    if (whole) {
        restoreSpares_ = std::move(read.spares);
    }
    receiveRecoveryList(std::move(read.list), whole);
}

void AppController::receiveRecoveryList(std::variant<std::monostate, std::vector<PendingRestore>, QString> list,
                                        bool copiesAsGathered) {
    restoreReading_ = false;
    if (const auto* unreadable = std::get_if<QString>(&list)) {
        setRecoveryUnreadable(*unreadable);
    } else if (auto* records = std::get_if<std::vector<PendingRestore>>(&list)) {
        QSet<QUuid> open;
        for (const auto& document : documents) {
            open.insert(document->id());
        }
        for (PendingRestore& pending : *records) {
            if (open.contains(pending.record.id)) {
                // The image is already open: a second document would share
                // its private copy, transfer folder and card.
                restoreDropped_ = true;
                continue;
            }
            if (!copiesAsGathered) {
                pending.transfer = reusableCopy(pending.record);
            }
            // Each card takes its place now, in the order of the file, whenever its image comes.
            nextOverlayArrival += 1;
            pendingRestores_.emplace_hint(pendingRestores_.end(), nextOverlayArrival, std::move(pending));
        }
        nextRestore_ = pendingRestores_.empty() ? 0 : pendingRestores_.rbegin()->first;
    }
    // What this run changed meanwhile is written now, beside the records still to come.
    if (std::exchange(recoveryWriteDeferred_, false) && recoveryReadable) {
        if (const auto failure = writeImageRecovery()) {
            errorMessage = failure;
        }
    }
    if (std::exchange(cleanAfterRestoreRead_, false)) {
        cleanOldTransfers();
    }
    if (!pendingRestores_.empty()) {
        // Arrivals soon push one another off the screen: each layout pass
        // opens only a few windows, the newest first.
        overlays().setPaced(true);
    }
    listRestored();
    startRestoreDecodes();
    if (pendingRestores_.empty()) {
        endRestore();
    } else {
        emit changed();
    }
}

void AppController::startRestoreDecodes() {
    const int restingSide = overlays().thumbnailPixels();
    // The newest first: they take the cards' room on screen, and the older
    // ones that come after find it taken, so no window opens only to close.
    for (auto next = std::make_reverse_iterator(pendingRestores_.upper_bound(nextRestore_));
         next != pendingRestores_.rend(); ++next) {
        // Every core busy, and the full decodes waiting for their first
        // renders within their bound; one decode always goes on.
        if (restoreDecodes_ >= worker_->breadth() ||
            (restoreDecodes_ > 0 && heldDecodeBytes_->load() > heldDecodeLimit / 2)) {
            return;
        }
        nextRestore_ = next->first - 1;
        PendingRestore& pending = next->second;
        if (pending.started) {
            continue;
        }
        pending.started = true;
        restoreDecodes_ += 1;
        const QString snapshot = root_ + u"/originals/"_s + pending.record.snapshotName;
        // The controller waits for its worker before it goes away, so the
        // outcome can always be posted to it.
        worker_->submitSideBySide([this, arrival = next->first, snapshot, transfer = pending.transfer, restingSide,
                                   stop = restoreStop_, held = heldDecodeBytes_, before = beforeRestoreDecode,
                                   name = pending.record.snapshotName, state = pending.record.state] {
            if (before) {
                before(name);
            }
            if (stop->load()) {
                return;
            }
            RestoreOutcome outcome = loadRestoredImage(snapshot, transfer, restingSide, state);
            std::shared_ptr<void> hold;
            if (outcome.image && !outcome.image->pixels.isNull()) {
                hold = holdDecode(held, outcome.image->pixels);
            }
            QMetaObject::invokeMethod(
                this,
                [this, arrival, outcome = std::move(outcome), hold = std::move(hold)]() mutable {
                    finishRestore(arrival, std::move(outcome), std::move(hold));
                },
                Qt::QueuedConnection);
        });
    }
}

AppController::RestoreOutcome AppController::loadRestoredImage(const QString& snapshot,
                                                               std::optional<EarlierCopy> transfer, int restingSide,
                                                               const EditState& state) {
    RestoreOutcome outcome;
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
        RestoredImage image;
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

void AppController::finishRestore(quint64 arrival, RestoreOutcome outcome, std::shared_ptr<void> decodeHold) {
    const auto found = pendingRestores_.find(arrival);
    if (found == pendingRestores_.end()) {
        return;
    }
    restoreDecodes_ -= 1;
    found->second.outcome = std::move(outcome);
    found->second.decodeHold = std::move(decodeHold);
    // Listed now, in its place by arrival, whatever older records still wait.
    auto node = pendingRestores_.extract(found);
    deliverRestored(node.key(), node.mapped());
    startRestoreDecodes();
    if (pendingRestores_.empty()) {
        endRestore();
    } else {
        scheduleRestoredLayout();
    }
}

void AppController::listRestored() {
    for (auto next = pendingRestores_.begin(); next != pendingRestores_.end();) {
        if (next->second.outcome) {
            auto node = pendingRestores_.extract(next++);
            deliverRestored(node.key(), node.mapped());
        } else {
            ++next;
        }
    }
}

void AppController::deliverRestored(quint64 arrival, PendingRestore& pending) {
    const RecoveryRecord& record = pending.record;
    RestoreOutcome& outcome = *pending.outcome;
    if (outcome.gone) {
        // Saying so at every start would not help: the record leaves the file.
        restoreDropped_ = true;
        sayRestoreFailure(arrival,
                          VorLocalization::text(u"无法恢复 %1$@：图片副本已不存在，恢复记录已移除。"_s, {record.name}));
        return;
    }
    if (!outcome.image) {
        keepUnrestored(record, outcome.reason.isEmpty() ? describeError(outcome.failure) : outcome.reason, arrival);
        return;
    }
    RestoredImage& image = *outcome.image;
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
    restoreSpares_.reset();
    // What the restored images did not take over would only pile up.
    removeEarlierCopies();
    // Still paced: the windows this pass leaves out follow on later turns.
    overlays().update();
    overlays().setPaced(false);
    if (std::exchange(restoreDropped_, false)) {
        // Written now, so a dropped record is reported at this start only.
        if (const auto failure = writeImageRecovery()) {
            errorMessage = errorMessage ? *errorMessage + u'\n' + *failure : *failure;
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
    if (restoreLayoutScheduled_) {
        return;
    }
    restoreLayoutScheduled_ = true;
    constexpr qint64 spacing = 250;
    const qint64 wait =
        sinceRestoredLayout_.isValid() ? std::max<qint64>(0, spacing - sinceRestoredLayout_.elapsed()) : 0;
    QTimer::singleShot(int(wait), this, [this] {
        restoreLayoutScheduled_ = false;
        sinceRestoredLayout_.start();
        overlays().update();
        emit changed();
    });
}

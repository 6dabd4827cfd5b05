#include "App/AppController.h"

#include "Localization/ErrorDescription.h"
#include "Document/ImageDocument.h"
#include "Files/GeneratedName.h"
#include "Housekeeping/DataFolderHousekeeping.h"
#include "Housekeeping/TransferSource.h"
#include "Image/CancellationError.h"
#include "Image/ImagePipeline.h"
#include "Localization/VorLocalization.h"
#include "Platform/BackgroundPool.h"
#include "Platform/Clipboard.h"
#include "Platform/FileIdentity.h"
#include "Platform/PosixFile.h"
#include "Platform/WorkQueue.h"
#include "Platform/WorkToken.h"
#include "Ports/BatchPort.h"
#include "Ports/CardsPort.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

#include <chrono>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Long enough for a burst of edits (dragging a mark, typing) to cost one render.
constexpr std::chrono::milliseconds exportDelay(150);

QString transferFileName(const QString& documentName, ImageFormat format) {
    const QString extension = format == ImageFormat::jpeg ? u"jpg"_s : u"png"_s;
    return GeneratedName::fitted(GeneratedName::stem(documentName), VorLocalization::text(u"-处理后.%1$@"_s, {extension}));
}

// A transfer copy nobody holds: the file, what it was made from and the folder made for it.
void removeTransferCopy(const QString& path) {
    const QString folder = QFileInfo(path).path();
    QFile::remove(path);
    QFile::remove(folder + u'/' + QLatin1String(TransferSource::fileName));
    QDir().rmdir(folder);
}

// Beside the copy, so that a later run can take it over. Without it the copy
// is only rendered again, so a failure to write it changes nothing else.
void describeTransferCopy(const TransferSource& source, const QString& folder) {
    QFile file(folder + u'/' + QLatin1String(TransferSource::fileName));
    const QByteArray bytes = source.encode();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        file.close();
        file.remove();
    }
}

}  // namespace

// What an export job hands back: the result and its file, or the error.
struct AppController::ExportOutcome {
    std::optional<ExportResult> result;
    QString path;
    std::exception_ptr failure;
};

// What a copy job hands back: the PNG bytes (or the error) of the copied result.
struct AppController::CopyOutcome {
    ExportResult copied;
    quint64 changeCount = 0;
    QByteArray png;
    QByteArray jpeg;  // the export's own bytes, for a JPEG export
    std::exception_ptr failure;
};

void AppController::attach(const std::shared_ptr<ImageDocument>& document) {
    document->setCountdownDisabled(countdownDisabled);
    connect(document.get(), &ImageDocument::changed, this, &AppController::documentChanged);
    QPointer<AppController> weakController(this);
    std::weak_ptr<ImageDocument> weakDocument = document;
    document->setOnChange([weakController, weakDocument] {
        const auto document = weakDocument.lock();
        if (!weakController || !document) {
            return;
        }
        weakController->batchSession().documentChanged(document->id());
        weakController->exportDocument(document, false);
        weakController->persist();
    });
    const auto settle = [weakController, weakDocument] {
        const auto document = weakDocument.lock();
        if (weakController && document) {
            weakController->settlePreviews(document);
        }
    };
    connect(document.get(), &ImageDocument::editingChanged, this, settle);
    // Later, so that a card shown in the very layout pass that found it waiting keeps its pixels.
    connect(document.get(), &ImageDocument::awaitingCardChanged, this, settle, Qt::QueuedConnection);
    // Once whoever opened it had the chance to show it in the editor.
    QTimer::singleShot(0, this, settle);
}

std::shared_ptr<void> AppController::holdDecode(const std::shared_ptr<std::atomic<qint64>>& held, QImage& pixels) {
    DecodedImageAsset decoded {ImageAsset(), std::exchange(pixels, QImage())};
    std::shared_ptr<void> hold = holdDecode(held, decoded);
    pixels = std::move(decoded.pixels);
    return hold;
}

std::shared_ptr<void> AppController::holdDecode(const std::shared_ptr<std::atomic<qint64>>& held,
                                                DecodedImageAsset& decoded) {
    QImage& pixels = decoded.pixels;
    // Taken over, so that the charge lasts exactly as long as the hold.
    MemoryCharge charge = std::exchange(decoded.charge, MemoryCharge());
    // A burst queues imports and renders faster than they run; each waiting
    // one holding a whole decode would add up to gigabytes.
    const qint64 bytes = pixels.sizeInBytes();
    // Imports finish side by side: the share is taken only if it still fits.
    // One decode alone is kept however large it is: its render would only
    // decode the same pixels again.
    qint64 before = held->load();
    do {
        if (pixels.isNull() || (before > 0 && before + bytes > heldDecodeLimit)) {
            pixels = QImage();
            return nullptr;
        }
    } while (!held->compare_exchange_weak(before, before + bytes));
    // Kept for a render, the pixels count in the decode work bound: the
    // watcher's next decode waits until the render is done with them.
    if (!charge.held()) {
        charge = ImagePipeline::decodeWorkGate().charge(MemoryGate::mibFor(bytes));
    }
    // Not null, so that whoever is handed the hold sees the decode is counted.
    return std::shared_ptr<void>(held.get(), [held, bytes, charge](void*) mutable {
        *held -= bytes;
        charge.release();
    });
}

void AppController::exportDocument(const std::shared_ptr<ImageDocument>& document, bool smaller, QImage decoded,
                                   std::shared_ptr<void> decodeHold, ExportStart start) {
    const QUuid id = document->id();
    if (const auto previous = tokens.value(id)) {
        previous->cancel();
    }
    auto token = std::make_shared<WorkToken>();
    tokens.insert(id, token);
    document->setComputing(true);
    document->setExportError(std::nullopt);
    document->setResult(std::nullopt);
    if (transferURLs.remove(id)) {
        emit transferChanged(id);
    }
    if (document->asset().preview.isNull()) {
        // Its card falls back on the image's own preview meanwhile, which a
        // restored image has not decoded yet.
        settlePreviews(document);
    }
    emit changed();

    const bool firstRender = !decoded.isNull() || start == ExportStart::atOnce;
    std::shared_ptr<void> decodeHeld = std::move(decodeHold);
    if (!decoded.isNull() && !decodeHeld) {
        decodeHeld = holdDecode(heldDecodeBytes_, decoded);
    }
    const ImageAsset asset = document->asset();
    const EditState state = document->state();
    // One new folder per export, so a file already handed out is never replaced.
    const QString folderName = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString folder = root_ + u"/transfers/"_s + folderName;
    if (foldersMadeBeforeListing_) {
        foldersMadeBeforeListing_->insert(folderName);
    }
    const QString path = folder + u'/' + transferFileName(document->name(), state.format);
    std::weak_ptr<ImageDocument> weakDocument = document;

    // The job is the only holder of `decoded` and gives it to the render, so
    // the decode is let go as soon as the render is done with it.
    auto job = [this, token, smaller, asset, state, folder, path, weakDocument, id, decodeHeld,
                decoded = std::move(decoded)]() mutable {
        if (token->isCancelled()) {
            return;
        }
        ExportOutcome outcome;
        bool folderMade = false;
        try {
            // Taken before the render reads the private copy.
            const std::optional<QString> snapshotStamp = TransferSource::stampOf(asset.url.toLocalFile());
            const auto cancelled = WorkToken::check(token);
            ExportResult result =
                smaller ? ImagePipeline::smallerResult(asset, state, cancelled, std::exchange(decoded, QImage()))
                        : ImagePipeline::render(asset, state, cancelled, std::move(decoded));
            decodeHeld.reset();
            throwIfCancelled(cancelled);
            PosixFile::makeFolders(folder, 0755);
            folderMade = true;
            PosixFile::writeReplacing(path, result.data, 0644);
            if (snapshotStamp) {
                describeTransferCopy({id, QFileInfo(asset.url.toLocalFile()).fileName(), *snapshotStamp, result.state,
                                      result.width, result.height, QFileInfo(path).fileName(), result.data.size()},
                                     folder);
            }
            // The copy on disk is the one the image keeps; whoever needs the
            // bytes again reads them from there.
            result.file = path;
            result.fileBytes = result.data.size();
            result.data = QByteArray();
            outcome.result = std::move(result);
            outcome.path = path;
        } catch (...) {
            outcome.failure = std::current_exception();
            if (folderMade) {
                QDir().rmdir(folder);
            }
        }
        // The controller drains its worker before it goes away, so `this` is
        // alive here; Qt drops the call if it is gone by the time it runs.
        QMetaObject::invokeMethod(
            this, [this, weakDocument, token, smaller, outcome] { finishExport(weakDocument, token, smaller, outcome); },
            Qt::QueuedConnection);
    };
    // The first render of an opened image starts at once, before the caller
    // goes on to write its records: no edits can be bunched yet, and the
    // import's decode is waiting for it.
    if (firstRender) {
        worker_->submitSideBySide(std::move(job));
        return;
    }
    QTimer::singleShot(exportDelay, Qt::PreciseTimer, this, [this, token, job = std::move(job)]() mutable {
        if (!token->isCancelled()) {
            worker_->submitSideBySide(std::move(job));
        }
    });
}

void AppController::finishExport(const std::weak_ptr<ImageDocument>& weakDocument,
                                 const std::shared_ptr<WorkToken>& token, bool smaller, const ExportOutcome& outcome) {
    if (terminating_) {
        // Thousands may still wait in the event loop; the next start's
        // housekeeping takes the copies nobody was given.
        return;
    }
    // The render let its decode go: restoring may decode the next image.
    if (!lastRun_.pending.empty()) {
        startRestoreDecodes();
    }
    const auto document = weakDocument.lock();
    if (!document || token->isCancelled() || !isOpen(document.get())) {
        // Stale: nobody has seen the file, so it goes at once.
        if (outcome.result) {
            removeTransferCopy(outcome.path);
        }
        return;
    }
    document->setComputing(false);
    if (outcome.failure) {
        try {
            std::rethrow_exception(outcome.failure);
        } catch (const CancellationError&) {
        } catch (...) {
            document->setExportError(describeError(std::current_exception()));
        }
        emit changed();
        return;
    }
    const ExportResult& result = *outcome.result;
    if (smaller && result.state != document->state()) {
        // The narrower edit becomes an undoable step of its own, whose normal
        // export publishes the copy; this file is never published.
        removeTransferCopy(outcome.path);
        document->change(result.state);
        document->setNotice(VorLocalization::text(u"已进一步缩小到 %1$@ px，请检查清晰度后导出。"_s,
                                                  {QString::number(result.width)}));
        emit changed();
        return;
    }
    ExportResult published = result;
    // An export that looks exactly like the plain preview (an untouched PNG)
    // shares its pixels rather than keeping a second preview per card.
    if (published.image == document->orientedPreview()) {
        published.image = document->orientedPreview();
    }
    document->setResult(published);
    publishTransfer(document->id(), outcome.path);
    settlePreviews(document);
    // A render of a large image freed decodes and buffers many times the
    // size of what the card keeps; they go back once a burst of them is over.
    releaseMemorySoon();
    emit changed();
}

void AppController::publishTransfer(const QUuid& id, const QString& path) {
    const TransferCopy previous = transferCopies_.value(id);
    transferURLs.insert(id, QUrl::fromLocalFile(path));
    transferCopies_.insert(id, TransferCopy{path, false});
    emit transferChanged(id);
    // A superseded copy that nobody was given would only fill the disk;
    // one that was handed out may still be read and stays until it ages out.
    if (!previous.path.isEmpty() && !previous.offered && previous.path != path) {
        removeTransferCopy(previous.path);
    }
}

AppController::EarlierCopies AppController::earlierCopiesIn(
    const QList<DataFolderHousekeeping::EarlierTransfer>& listed, const QSet<QString>& leftOut) {
    EarlierCopies copies;
    for (const auto& transfer : listed) {
        if (!leftOut.isEmpty() && leftOut.contains(QFileInfo(transfer.folder).fileName())) {
            continue;
        }
        copies.folders.insert(transfer.folder);
        if (transfer.source) {
            copies.byImage.insert(transfer.source->document, {transfer.folder, *transfer.source});
        }
    }
    return copies;
}

bool AppController::receiveEarlierCopies(const QList<DataFolderHousekeeping::EarlierTransfer>& listed,
                                         std::optional<EarlierCopies> gathered) {
    const QSet<QString> ours = std::exchange(foldersMadeBeforeListing_, std::nullopt).value_or(QSet<QString>());
    const bool whole = ours.isEmpty();
    if (!whole || !gathered) {
        gathered = earlierCopiesIn(listed, ours);
    }
    earlierCopies_ = std::move(gathered->byImage);
    earlierCopyFolders_ = std::move(gathered->folders);
    return whole;
}

std::optional<AppController::EarlierCopy> AppController::reusableCopy(const RecoveryRecord& record) const {
    return reusableCopy(earlierCopies_, record);
}

std::optional<AppController::EarlierCopy> AppController::reusableCopy(const QHash<QUuid, EarlierCopy>& copies,
                                                                      const RecoveryRecord& record) {
    const auto found = copies.constFind(record.id);
    if (found == copies.constEnd()) {
        return std::nullopt;
    }
    const TransferSource& source = found->source;
    // The same private copy, the same edit and the same name: an export now
    // would write exactly this file, if the files are as they were.
    const bool unchanged = source.snapshotName == record.snapshotName && source.state == record.state &&
                           source.copyName == transferFileName(record.name, record.state.format);
    return unchanged ? std::optional(*found) : std::nullopt;
}

bool AppController::earlierCopyIntact(const EarlierCopy& copy, const QString& snapshot) {
    const std::optional<FileStatus> copyStatus = FileIdentity::tryStatus(copy.folder + u'/' + copy.source.copyName);
    return TransferSource::stampOf(snapshot) == copy.source.snapshotStamp && copyStatus && copyStatus->isRegularFile &&
           qint64(copyStatus->size) == copy.source.copyBytes;
}

void AppController::removeEarlierCopies() {
    for (const QString& folder : std::exchange(earlierCopyFolders_, {})) {
        QDir(folder).removeRecursively();
    }
    earlierCopies_.clear();
}

void AppController::settlePreviews(const std::shared_ptr<ImageDocument>& document) {
    if (isOpen(document.get())) {
        settleOpenPreviews(document);
    }
}

void AppController::settleOpenPreviews(const std::shared_ptr<ImageDocument>& document) {
    const QUuid id = document->id();
    const bool editing = document->editing();
    // A card on a denser screen than before needs more than it kept.
    const int side = editing ? ImageAsset::previewSide : overlays().thumbnailPixels();
    if (keepsNoPreviews(*document)) {
        // Kept small: the backlog's previews wait compressed.
        document->rest(side);
        document->stow();
        return;
    }
    // What the card let go while it waited comes back without a decode.
    document->unstow();
    if (!editing) {
        document->rest(side);
    }
    // A restored image whose card shows the copy taken over decodes its own
    // pixels only once an editor, or a card without a copy, needs them.
    const bool sourceDeferred = document->asset().preview.isNull() && document->result() && !editing;
    const bool sourceShort = !document->detailed(side) && !sourceDeferred;
    const bool resultShort = document->resultResting(side);
    if ((!sourceShort && !resultShort) || previewLoads_.contains(id)) {
        return;
    }
    previewLoads_.insert(id);
    const QUrl source = document->asset().url;
    const QString resultFile = resultShort ? document->result()->file : QString();
    const std::weak_ptr<ImageDocument> weak = document;
    const QPointer<AppController> self(this);
    // Our own files, but an image of many pixels takes a while to decode.
    backgroundPool().start([self, weak, source, sourceShort, resultFile, side, editing] {
        QImage preview;
        if (sourceShort) {
            preview = ImageAsset::normalizedImage(source, side).value_or(QImage());
        }
        QImage resultImage;
        if (!resultFile.isEmpty()) {
            resultImage = ImageAsset::normalizedImage(QUrl::fromLocalFile(resultFile), side).value_or(QImage());
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, weak, preview, resultFile, resultImage, editing] {
                const auto document = weak.lock();
                if (!self || !document) {
                    return;
                }
                self->previewLoads_.remove(document->id());
                if (!self->isOpen(document.get())) {
                    return;
                }
                if (document->editing() == editing) {
                    // Not when the batch panel closed meanwhile over a waiting card.
                    if (!self->keepsNoPreviews(*document)) {
                        document->detail(preview, resultFile, resultImage);
                    }
                } else {
                    // The editor came or went meanwhile: what it needs now.
                    self->settlePreviews(document);
                }
            },
            Qt::QueuedConnection);
    });
}

bool AppController::keepsNoPreviews(const ImageDocument& document) {
    // Its card waits for a free place: a backlog of hundreds keeps no pixels,
    // only its previews compressed, which come back when it shows. The batch panel lists
    // every image with its picture, so none goes while it is open.
    return !document.editing() && document.awaitingCard() && !batchSession().isOpen();
}

void AppController::settleEveryPreview() {
    // Open by construction: asking each of thousands again would search them all.
    const auto current = documents;
    for (const auto& document : current) {
        settleOpenPreviews(document);
    }
}

void AppController::markTransferOffered(const QUuid& id) {
    const auto copy = transferCopies_.find(id);
    if (copy != transferCopies_.end() && transferURLs.value(id) == QUrl::fromLocalFile(copy->path) &&
        !copy->offered) {
        copy->offered = true;
        // So that the next start knows to leave it for whoever holds it.
        DataFolderHousekeeping::markHandedOut(copy->path);
    }
}

Clipboard& AppController::clipboard() {
    if (!clipboard_) {
        clipboard_ = new Clipboard(this);
    }
    return *clipboard_;
}

void AppController::copy(const std::shared_ptr<ImageDocument>& document) {
    if (!document || isCropping(*document) || document->copying()) {
        return;
    }
    if (!document->ready()) {
        if (!awaitExport(document, ExportRequest::copy)) {
            present(document->exportError().value_or(VorLocalization::text(u"图片正在处理，请稍后复制。"_s)));
        }
        return;
    }
    CopyOutcome prepared {*document->result(), clipboard().changeCount(), {}, {}, {}};
    document->setCopying(true);
    document->setNotice(VorLocalization::text(u"正在准备复制…"_s));
    emit changed();
    std::weak_ptr<ImageDocument> weakDocument = document;
    worker_->submit([this, weakDocument, outcome = std::move(prepared)]() mutable {
        try {
            outcome.png = ImagePipeline::clipboardPNG(outcome.copied);
            if (outcome.copied.state.format == ImageFormat::jpeg) {
                outcome.jpeg = outcome.copied.bytes();
            }
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        QMetaObject::invokeMethod(
            this, [this, weakDocument, outcome] { finishCopy(weakDocument, outcome); }, Qt::QueuedConnection);
    });
}

void AppController::finishCopy(const std::weak_ptr<ImageDocument>& weakDocument, const CopyOutcome& outcome) {
    const auto document = weakDocument.lock();
    if (!document) {
        return;
    }
    document->setCopying(false);
    const bool stillValid = document->ready() && document->state() == outcome.copied.state &&
                            clipboard().changeCount() == outcome.changeCount;
    if (!stillValid) {
        document->setNotice(VorLocalization::text(u"图片或剪贴板已变化，请重新复制。"_s));
        emit changed();
        return;
    }
    if (outcome.failure) {
        emit changed();
        present(describeError(outcome.failure));
        return;
    }
    const bool jpeg = outcome.copied.state.format == ImageFormat::jpeg;
    clipboard().putImage(outcome.png, jpeg ? std::optional(outcome.jpeg) : std::nullopt);
    markTransferOffered(document->id());
    document->setNotice(VorLocalization::text(u"已复制图片；粘贴应用可能重新编码。"_s));
    emit changed();
}

void AppController::copyCurrent() {
    if (homePresented || batchPresented || !selected || isCropping(*selected)) {
        return;
    }
    copy(selected);
}

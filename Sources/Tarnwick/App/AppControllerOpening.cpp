#include "App/AppController.h"

#include "Localization/ErrorDescription.h"
#include "App/StandardizedURL.h"
#include "Capture/ScreenshotInbox.h"
#include "Document/ImageDocument.h"
#include "Image/ImageFailure.h"
#include "Image/ImagePipeline.h"
#include "Image/PlainPNG.h"
#include "Localization/VorLocalization.h"
#include "Receiving/DesktopCaptureFolders.h"
#include "Platform/Bookmark.h"
#include "Platform/FileError.h"
#include "Platform/FileIdentity.h"
#include "Platform/PosixFile.h"
#include "Platform/WorkQueue.h"
#include "Ports/BatchPort.h"
#include "Ports/CardsPort.h"
#include "Ports/DialogPort.h"
#include "Receiving/CaptureHandoff.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

using PosixFile::Descriptor;

// The new file of a private copy, which gets the time of the copy as its own
// modification time. Its bytes go to a short temporary name beside it and
// take the copy's name only when whole, so a run ended mid-write leaves no
// part of a copy that a record or a later run could take for the image;
// start-up clears such temporaries. Throws FileError with the failed call's errno.
class PrivateCopyFile {
public:
    explicit PrivateCopyFile(const QString& destination)
        : destination_(destination), temporary_(PosixFile::temporaryPathBeside(destination)) {
        output_ = Descriptor(
            ::open(PosixFile::encoded(temporary_).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (!output_.isOpen()) {
            throw FileError::writing(errno, destination_);
        }
    }
    ~PrivateCopyFile() {
        if (!named_) {
            output_ = Descriptor();
            ::unlink(PosixFile::encoded(temporary_).constData());
        }
    }
    PrivateCopyFile(const PrivateCopyFile&) = delete;
    PrivateCopyFile& operator=(const PrivateCopyFile&) = delete;

    void write(const QByteArray& bytes) {
        if (const int failure = PosixFile::writeAll(output_.get(), bytes)) {
            throw FileError::writing(failure, destination_);
        }
    }
    // Whole: it takes the copy's name, never replacing a file there.
    void finish() {
        if (::close(output_.release()) != 0) {
            throw FileError::writing(errno, destination_);
        }
        if (const int failure = PosixFile::renameWithoutReplacing(PosixFile::encoded(temporary_),
                                                                 PosixFile::encoded(destination_))) {
            throw FileError::writing(failure, destination_);
        }
        named_ = true;
    }

private:
    QString destination_;
    QString temporary_;
    Descriptor output_;
    bool named_ = false;
};

// The private copy: byte for byte, in a new file. Throws FileError with the failed call's errno.
void copyPrivately(const QString& source, const QString& destination) {
    const auto [input, error] = PosixFile::openRegularFile(source);
    if (!input.isOpen()) {
        throw FileError::reading(error, source);
    }
    PrivateCopyFile output(destination);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t count = ::read(input.get(), buffer.data(), size_t(buffer.size()));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            throw FileError::reading(errno, source);
        }
        if (count == 0) {
            output.finish();
            return;
        }
        output.write(QByteArray::fromRawData(buffer.constData(), count));
    }
}

// The private copy made of bytes already read. Throws FileError.
void writePrivately(const QByteArray& bytes, const QString& destination) {
    PrivateCopyFile output(destination);
    output.write(bytes);
    output.finish();
}

// The whole of a plain file within the engine's size limit; nothing for
// anything else (a link, a device, a larger file) or when it cannot be read.
std::optional<QByteArray> readPlainFile(const QString& path) {
    struct stat info {};
    if (::lstat(PosixFile::encoded(path).constData(), &info) != 0 || !S_ISREG(info.st_mode) ||
        qint64(info.st_size) > ImageAsset::maximumFileBytes) {
        return std::nullopt;
    }
    return PosixFile::tryReadSmallRegularFile(path, qsizetype(info.st_size)).first;
}

// Whether the bytes are the contents a version was read from; its digest is
// SHA-256 in lower-case hex.
bool areContentsOf(const QByteArray& bytes, const FileVersion& version) {
    return quint64(bytes.size()) == version.size &&
           QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()) == version.digest;
}

// The worker's part of opening an image. The source must decode within the
// limits before it is copied, the document's asset is the decode of the
// copy, and the source must still be the version first read once the copy
// is made. A plain file is read once: its bytes are test-decoded, keeping
// the full decode unless its first render copies it, and become the copy when the first identity read shows
// they are the source's contents; a copy that reads back as those bytes has
// the decode already made. Anything else is copied from the file and the
// copy decoded, its full decode again kept only where the first render draws
// it. Throws what a step throws, or ImageFailure::changed.
std::pair<DecodedImageAsset, FileVersion> importPrivately(const QUrl& source, const QString& destination,
                                                          const std::function<void(const QUrl&)>& afterCopy) {
    const QString path = source.toLocalFile();
    const QUrl copyURL = QUrl::fromLocalFile(destination);
    std::optional<DecodedImageAsset> decoded;
    const std::optional<QByteArray> bytes = readPlainFile(path);
    // Its first render copies a plain PNG rather than drawing the decode.
    const bool plain = bytes && PlainPNG::holdsPlainPixels(*bytes);
    if (plain) {
        decoded = DecodedImageAsset {ImageAsset::load(*bytes, copyURL), QImage()};
    } else if (bytes) {
        decoded = ImageAsset::loadDecoded(*bytes, copyURL);
    } else {
        ImageAsset::load(source);
    }
    const FileVersion before = FileVersion::read(source);
    const bool readAsRecorded = bytes && areContentsOf(*bytes, before);
    if (readAsRecorded) {
        writePrivately(*bytes, destination);
    } else {
        copyPrivately(path, destination);
    }
    if (afterCopy) {
        afterCopy(source);
    }
    bool copyPlain = readAsRecorded && plain;
    if (!readAsRecorded || PosixFile::tryRead(destination).first != bytes) {
        // The first decode goes before the second is made, within one share.
        decoded.reset();
        const std::optional<QByteArray> copied = readPlainFile(destination);
        copyPlain = copied && PlainPNG::holdsPlainPixels(*copied);
        if (copyPlain) {
            decoded = DecodedImageAsset {ImageAsset::load(*copied, copyURL), QImage()};
        } else if (copied) {
            decoded = ImageAsset::loadDecoded(*copied, copyURL);
        } else {
            decoded = ImageAsset::loadDecoded(copyURL);
        }
    }
    const FileVersion after = FileVersion::read(source);
    if (before != after) {
        throw ImageFailure::changed();
    }
    if (copyPlain) {
        decoded->pixels = QImage();
    }
    return {std::move(*decoded), before};
}

// Whether the file is still as it was when the watcher read it.
bool asRead(const std::optional<FileStatus>& status, const ReadCapture& read) {
    return status && status->isRegularFile && status->device == read.status.device &&
           status->inode == read.status.inode && status->size == read.status.size &&
           status->modified == read.status.modified && quint64(read.bytes.size()) == status->size;
}

// The import of a capture the watcher has already read and decoded for its
// completeness test: while the file is as it was then, those bytes become
// the private copy and that decode the asset, so the capture is read,
// hashed and decoded once. Nothing when the file changed since; the plain
// import runs then. Throws what writing the copy throws, or
// ImageFailure::changed when the source changes during the copy.
std::optional<std::pair<DecodedImageAsset, FileVersion>> importRead(
    ReadCapture& read, const QUrl& source, const QString& destination,
    const std::function<void(const QUrl&)>& afterCopy) {
    const QString path = source.toLocalFile();
    if (!asRead(FileIdentity::tryStatus(path), read)) {
        return std::nullopt;
    }
    FileVersion version;
    version.size = read.status.size;
    version.modified = read.status.modified.secondsSinceReferenceDate();
    version.inode = read.status.inode;
    version.digest = QString::fromLatin1(QCryptographicHash::hash(read.bytes, QCryptographicHash::Sha256).toHex());
    writePrivately(read.bytes, destination);
    if (afterCopy) {
        afterCopy(source);
    }
    if (!asRead(FileIdentity::tryStatus(path), read)) {
        throw ImageFailure::changed();
    }
    read.decoded.asset.url = QUrl::fromLocalFile(destination);
    return std::pair(std::move(read.decoded), version);
}

// The bytes of an image that was dropped without a file, and the extension
// its file gets: PNG or JPEG data as given, any other image as PNG.
std::optional<std::pair<QByteArray, QString>> droppedImage(const QMimeData& data) {
    if (data.hasFormat(u"image/png"_s)) {
        return std::pair(data.data(u"image/png"_s), u"png"_s);
    }
    if (data.hasFormat(u"image/jpeg"_s)) {
        return std::pair(data.data(u"image/jpeg"_s), u"jpg"_s);
    }
    if (data.hasImage()) {
        const QImage image = qvariant_cast<QImage>(data.imageData());
        QByteArray bytes;
        QBuffer buffer(&bytes);
        if (!image.isNull() && buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG")) {
            return std::pair(bytes, u"png"_s);
        }
    }
    return std::nullopt;
}

}  // namespace

void AppController::openURLs(const QList<QUrl>& urls, Origin origin, bool showEditor, bool ephemeral,
                             bool requiresInitialSave, Completion completion, DocumentCompletion documentCompletion) {
    // With show in editor, only the first document of this call that becomes ready is selected.
    auto shown = std::make_shared<bool>(false);
    for (const QUrl& url : urls) {
        const QUrl source = standardizedFileURL(url);
        const QString path = source.toLocalFile();
        const QString key = ImageDocument::standardURLKey(source);
        const size_t hash = qHash(key);
        const auto open = std::find_if(documents.begin(), documents.end(), [&](const auto& document) {
            return document->standardURLHash() == hash && document->currentURL() && document->standardURLKey() == key;
        });
        if (open != documents.end()) {
            const auto document = *open;
            if (showEditor) {
                includeInEditor({document});
                if (!*shown) {
                    *shown = true;
                    edit(document);
                }
            }
            if (completion) {
                completion(nullptr);
            }
            if (documentCompletion) {
                documentCompletion(document);
            }
            continue;
        }
        if (importingURLs.contains(path)) {
            const auto failure = std::make_exception_ptr(ImageFailure::invalid());
            if (completion) {
                completion(failure);
            }
            if (documentCompletion) {
                documentCompletion(failure);
            }
            continue;
        }
        nextOverlayArrival += 1;
        importingURLs.insert(path);
        importing += 1;
        const QUuid id = QUuid::createUuid();
        const QString destination =
            root_ + u"/originals/"_s + id.toString(QUuid::WithoutBraces).toUpper() + u".image"_s;
        const bool scoped = source.isLocalFile() && Bookmark::startAccessingSecurityScope(path);
        pendingImports_.insert(id, PendingImport {source, destination, nextOverlayArrival, origin, showEditor, ephemeral,
                                                  requiresInitialSave, scoped, shown, completion, documentCompletion});
        importsUnderWay_.emplace(nextOverlayArrival, id);
        importsInFlight_.insert(destination);
        // Named in the ledger before it is made: a copy of a capture a kill
        // keeps from being delivered goes at the next start.
        if (origin == Origin::screenshot) {
            inbox_->noteCopy(source, destination);
        }
        emit changed();

        // The task holds only values. The controller waits for its worker
        // before it goes away, so the result can always be posted to it; Qt
        // drops the posted call once it is gone.
        // Imports decode side by side; their cards still go in arrival order.
        worker_->submitSideBySide([this, source, destination, id, afterCopy = afterPrivateCopy, handoff = captureHandoff_,
                                   held = heldDecodeBytes_, showEditor, restingSide = overlays().thumbnailPixels(),
                                   stopped = importsStopped_] {
            if (stopped->load()) {
                return;
            }
            std::variant<std::pair<DecodedImageAsset, FileVersion>, std::exception_ptr> result;
            std::shared_ptr<void> hold;
            // A decode made here holds its share of the decode work bound
            // until its pixels are let go or counted among the held decodes.
            MemoryShare share;
            try {
                if (!source.isLocalFile()) {
                    throw ImageFailure::invalid();
                }
                std::optional<ReadCapture> read = handoff->take(source.toLocalFile());
                auto imported = read ? importRead(*read, source, destination, afterCopy) : std::nullopt;
                read.reset();
                if (imported) {
                    result = std::move(*imported);
                } else {
                    const qint64 fileBytes = std::max<qint64>(0, QFileInfo(source.toLocalFile()).size());
                    share = ImagePipeline::decodeWorkGate().acquire(
                        MemoryGate::mibFor(fileBytes + ImageAsset::decodeBytes(source)),
                        [stopped] { return stopped->load(); });
                    result = importPrivately(source, destination, afterCopy);
                }
            } catch (...) {
                result = std::current_exception();
            }
            if (stopped->load()) {
                // The run ended while this copy was made: no image will list it.
                QFile::remove(destination);
                return;
            }
            if (auto* imported = std::get_if<std::pair<DecodedImageAsset, FileVersion>>(&result)) {
                // What waits for the main thread is bounded, like what waits for a render.
                hold = holdDecode(held, imported->first);
                if (!showEditor) {
                    // A card is all it shows until an editor asks for more.
                    imported->first.asset.preview =
                        ImageDocument::restingPreview(imported->first.asset.preview, restingSide);
                }
            }
            share.release();
            // Moved along, so that nothing else keeps the full decode alive.
            QMetaObject::invokeMethod(
                this,
                [this, id, result = std::move(result), hold = std::move(hold)]() mutable {
                    importDone(id, std::move(result), std::move(hold));
                },
                Qt::QueuedConnection);
        });
    }
}

void AppController::importDone(const QUuid& id, ImportResult result, std::shared_ptr<void> decodeHold) {
    importsDone_.insert(id, {std::move(result), std::move(decodeHold)});
    scheduleImportPass();
}

void AppController::scheduleImportPass() {
    if (std::exchange(importPassScheduled_, true)) {
        return;
    }
    // A turn of its own: a signal, a click or a new capture waiting in the
    // event loop is answered between two passes.
    QTimer::singleShot(0, this, [this] {
        importPassScheduled_ = false;
        finishImportPass();
    });
}

void AppController::finishImportPass() {
    if (terminating_) {
        return;
    }
    QElapsedTimer spent;
    spent.start();
    bool listed = false;
    bool recorded = false;
    // Each finishes once every import that began before it has.
    while (!importsUnderWay_.empty()) {
        const QUuid next = importsUnderWay_.begin()->second;
        const auto done = importsDone_.find(next);
        if (done == importsDone_.end()) {
            break;
        }
        auto [nextResult, nextHold] = std::move(*done);
        importsDone_.erase(done);
        importsUnderWay_.erase(importsUnderWay_.begin());
        if (const auto document = finishImport(next, std::move(nextResult), std::move(nextHold))) {
            listed = true;
            ++listedSinceLayout_;
            // A new image has a record only while it was never saved; a
            // plain screenshot changes nothing in the recovery list.
            recorded = recorded || document->requiresInitialSave();
        }
        if (spent.elapsed() >= importPassBudget.count()) {
            break;
        }
    }
    if (listed) {
        importLayoutPacer_.request(!burstUnderWay());
    }
    importRecordsOwed_ = importRecordsOwed_ || recorded;
    for (const auto& step : std::exchange(deliveredInPass_, {})) {
        step();
    }
    for (auto& render : std::exchange(firstRendersInPass_, {})) {
        render();
    }
    emit changed();
    recordImportsSoon();
    if (!importsUnderWay_.empty() && importsDone_.contains(importsUnderWay_.begin()->second)) {
        scheduleImportPass();
    }
}

void AppController::recordImportsSoon() {
    // Nothing to write: what the pass reports is told at once.
    if (!importRecordsOwed_) {
        recordImports();
        return;
    }
    importRecordsPacer_.request(!burstUnderWay());
}

bool AppController::burstUnderWay() const {
    // A capture whose import just finished is still in flight in the inbox
    // until it is told: only those waiting behind it count.
    return !importsUnderWay_.empty() || inbox_->waitingCount() > 0;
}

void AppController::recordImports() {
    const bool recorded = std::exchange(importRecordsOwed_, false);
    if (recorded) {
        persist();
    }
    tellUnrecordedCaptures();
    // Told once the records naming the images are written.
    for (const auto& step : std::exchange(afterImportPass_, {})) {
        step();
    }
}

void AppController::layoutImports() {
    if (terminating_) {
        return;
    }
    // Each of these looks at every open image: once for all that came meanwhile.
    batchSession().syncDocuments();
    if (!burstUnderWay()) {
        layoutImportedCards();
        return;
    }
    // During a burst the cards come on a turn of their own, so that what
    // waits in the event loop is answered between the two passes over thousands.
    if (!std::exchange(cardLayoutOwed_, true)) {
        QTimer::singleShot(0, this, [this] {
            if (std::exchange(cardLayoutOwed_, false) && !terminating_) {
                layoutImportedCards();
            }
        });
    }
}

void AppController::layoutImportedCards() {
    cardLayoutOwed_ = false;
    // While more are coming, or when the last of a burst leaves many cards
    // without windows, a pass opens only a few windows, the newest first;
    // the passes that follow on every turn open the rest.
    const bool many = std::exchange(listedSinceLayout_, 0) > 1;
    overlays().setPaced(!importsUnderWay_.empty() || restoring() || many);
    overlays().update();
    emit changed();
}

std::shared_ptr<ImageDocument> AppController::finishImport(const QUuid& id,
                                 std::variant<std::pair<DecodedImageAsset, FileVersion>, std::exception_ptr> result,
                                 std::shared_ptr<void> decodeHold) {
    const auto pending = pendingImports_.constFind(id);
    if (pending == pendingImports_.constEnd()) {
        return nullptr;
    }
    const PendingImport import = *pending;
    pendingImports_.erase(pending);
    const QUrl& source = import.source;
    importingURLs.remove(source.toLocalFile());
    importsInFlight_.remove(import.destination);
    importing -= 1;
    const QString name = source.fileName();

    if (auto* failure = std::get_if<std::exception_ptr>(&result)) {
        if (import.scoped) {
            Bookmark::stopAccessingSecurityScope(source.toLocalFile());
        }
        QFile::remove(import.destination);
        // After the pass: an alert runs an event loop of its own.
        afterImportPass_.push_back([this, import, name, failure = *failure] {
            if (import.documentCompletion) {
                import.documentCompletion(failure);
            }
            if (import.completion) {
                import.completion(failure);
            } else if (!terminating_) {
                present(dataFolderGone().value_or(VorLocalization::text(u"%1$@：%2$@"_s, {name, describeError(failure)})));
            }
        });
        return nullptr;
    }

    auto& [decoded, version] = std::get<std::pair<DecodedImageAsset, FileVersion>>(result);
    auto document = std::make_shared<ImageDocument>(
        id, std::move(decoded.asset), name, import.ephemeral ? std::nullopt : std::optional(source),
        import.ephemeral ? std::nullopt : std::optional(version), import.origin,
        import.requiresInitialSave || import.ephemeral, documentClock);
    if (import.scoped) {
        document->setScopedURL(source);
    }
    if (!import.ephemeral) {
        document->setBookmark(Bookmark::make(source.toLocalFile()));
    }
    attach(document);
    listByArrival(document, import.arrival);
    insertOverlay(id, import.arrival);
    // The first render draws the decode the import made; later ones decode the copy.
    firstRendersInPass_.push_back([this, document, pixels = std::exchange(decoded.pixels, QImage()),
                                   decodeHold = std::move(decodeHold)]() mutable {
        if (isOpen(document.get())) {
            exportDocument(document, false, std::move(pixels), std::move(decodeHold), ExportStart::atOnce);
        }
    });
    // A page capture's exchange file goes once a record of its image is on
    // disk: the pass writes the records after its imports.
    if (pageCapturesImporting_.remove(source.toLocalFile())) {
        exchangeFilesAwaitingRecord_.append(source.toLocalFile());
    }
    if (import.origin == Origin::screenshot) {
        overlays().notifyHiddenCapture(source, false);
    }
    if (import.showEditor) {
        includeInEditor({document});
        if (!*import.shown) {
            *import.shown = true;
            edit(document);
        }
    }
    if (import.completion || import.documentCompletion) {
        const std::weak_ptr<ImageDocument> weakDocument = document;
        // One that needs a record is told once the record is written, and a
        // caller that takes the image on once its first render is under way.
        auto& told = document->requiresInitialSave() || import.documentCompletion ? afterImportPass_ : deliveredInPass_;
        told.push_back([import, weakDocument] {
            if (import.completion) {
                import.completion(nullptr);
            }
            if (import.documentCompletion) {
                if (const auto listed = weakDocument.lock()) {
                    import.documentCompletion(listed);
                } else {
                    import.documentCompletion(std::make_exception_ptr(ImageFailure::invalid()));
                }
            }
        });
    }
    return document;
}

void AppController::abandonPendingImports() {
    importsStopped_->store(true);
    for (const PendingImport& import : std::as_const(pendingImports_)) {
        // Made by an import that ran, or never made at all.
        QFile::remove(import.destination);
        importingURLs.remove(import.source.toLocalFile());
        importsInFlight_.remove(import.destination);
        if (import.scoped) {
            Bookmark::stopAccessingSecurityScope(import.source.toLocalFile());
        }
    }
    importing -= int(pendingImports_.size());
    pendingImports_.clear();
}

void AppController::importURLs(const QList<QUrl>& urls, ImportIntent intent) {
    if (urls.isEmpty()) {
        return;
    }
    // Shared by the completions of this call; documents are held weakly, so
    // an image closed meanwhile is left out.
    struct Batch {
        qsizetype remaining = 0;
        QHash<QUrl, std::weak_ptr<ImageDocument>> opened;
    };
    auto batch = std::make_shared<Batch>();
    batch->remaining = urls.size();
    QPointer<AppController> weak(this);
    for (const QUrl& url : urls) {
        const QUrl key = standardizedFileURL(url);
        openURLs({url}, Origin::imported, false, false, false, {}, [weak, batch, key, urls, intent](const DocumentResult& result) {
            if (!weak) {
                return;
            }
            if (const auto* document = std::get_if<std::shared_ptr<ImageDocument>>(&result)) {
                batch->opened.insert(key, *document);
            }
            if (--batch->remaining > 0) {
                return;
            }
            // In the order of the list, not of completion.
            std::vector<std::shared_ptr<ImageDocument>> opened;
            for (const QUrl& each : urls) {
                const auto document = batch->opened.value(standardizedFileURL(each)).lock();
                if (weak->isOpen(document.get())) {
                    opened.push_back(document);
                }
            }
            if (opened.empty()) {
                return;
            }
            switch (intent) {
            case ImportIntent::edit:
                weak->includeInEditor(opened);
                weak->edit(opened.front());
                break;
            case ImportIntent::addToBatch:
                if (weak->batchPresented && weak->batchSession().isOpen()) {
                    QSet<QUuid> ids;
                    for (const auto& document : opened) {
                        ids.insert(document->id());
                    }
                    weak->batchSession().includeImportedDocuments(ids);
                }
                break;
            }
        });
    }
}

void AppController::presentOpenPanel(ImportIntent intent) {
    DialogPort::OpenPanel panel;
    panel.title = VorLocalization::text(u"打开图片"_s);
    panel.message = VorLocalization::text(u"打开图片，圈出重点或调整大小。"_s);
    panel.directory = openPanelDirectory();
    panel.mimeTypes = {u"image/png"_s, u"image/jpeg"_s};
    panel.multipleSelection = true;
    QPointer<AppController> weak(this);
    showFilePanel([weak, panel]() -> std::optional<QStringList> {
        return weak ? weak->ports_.dialogs->openPanel(panel) : std::nullopt;
    },
                  [weak, intent](const std::optional<QStringList>& chosen) {
                      if (!weak || !chosen) {
                          return;
                      }
                      QList<QUrl> urls;
                      for (const QString& path : *chosen) {
                          urls.append(QUrl::fromLocalFile(path));
                      }
                      weak->importURLs(urls, intent);
                  });
}

QString AppController::openPanelDirectory() const {
    // Where captures land, unless that is the application's own folder (an
    // isolated run's incoming); else the pictures folder; else home.
    const QString dataFolder = QDir::cleanPath(root_) + u'/';
    if (const auto& watched = inbox_->directory()) {
        const QString folder = QDir::cleanPath(watched->toLocalFile());
        if (!(folder + u'/').startsWith(dataFolder) && QFileInfo(folder).isDir()) {
            return folder;
        }
    }
    const QString pictures = DesktopCaptureFolders::picturesFolder();
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir()) {
        return pictures;
    }
    return QDir::homePath();
}

void AppController::openPanel() {
    presentOpenPanel(ImportIntent::edit);
}

void AppController::showFilePanel(const FilePanel& panel, const FilePanelCompletion& completion) {
    if (filePanelShown) {
        completion(std::nullopt);
        return;
    }
    filePanelShown = true;
    emit changed();
    QPointer<AppController> weak(this);
    // The panel runs its own event loop: anything may happen meanwhile, the
    // controller's end included.
    const std::optional<QStringList> chosen = panel();
    if (weak) {
        weak->filePanelShown = false;
        emit weak->changed();
    }
    completion(chosen);
}

void AppController::receive(const QMimeData& data, bool showEditor) {
    QList<QUrl> urls;
    // A card dragged onto the program's own window offers its transfer copy:
    // that is an image already open, never a new one.
    std::shared_ptr<ImageDocument> ownImage;
    bool ownCopy = false;
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile()) {
            continue;
        }
        if (const QUuid id = transferURLs.key(url); !id.isNull()) {
            ownCopy = true;
            const auto open = std::find_if(documents.begin(), documents.end(),
                                           [&](const auto& document) { return document->id() == id; });
            if (!ownImage && open != documents.end()) {
                ownImage = *open;
            }
            continue;
        }
        urls.append(url);
    }
    if (ownCopy && urls.isEmpty()) {
        if (ownImage && showEditor) {
            edit(ownImage);
        }
        return;
    }
    if (!urls.isEmpty()) {
        if (showEditor) {
            importURLs(urls, ImportIntent::edit);
        } else {
            openURLs(urls, Origin::imported, false, false, false);
        }
        return;
    }
    const auto image = droppedImage(data);
    if (!image) {
        present(VorLocalization::text(u"请拖入 PNG 或 JPEG 图片文件。"_s));
        return;
    }
    // An image without a file is written into a folder of its own and opened
    // like any new capture: unlinked, and in need of its first save.
    const QString folder = root_ + u"/incoming/"_s + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString path = folder + u'/' + VorLocalization::text(u"拖入的图片"_s) + u'.' + image->second;
    try {
        PosixFile::makeFolders(folder, 0755);
        PosixFile::writeReplacing(path, image->first, 0644);
    } catch (const FileError& failure) {
        present(failure.localizedDescription());
        return;
    }
    openURLs({QUrl::fromLocalFile(path)}, Origin::imported, showEditor, true, true);
}

void AppController::focusDocumentInBatch(const QUuid& id) {
    const auto found = std::find_if(documents.begin(), documents.end(),
                                    [&](const auto& document) { return document->id() == id; });
    if (found == documents.end()) {
        return;
    }
    const auto document = *found;
    rememberRecentImage(document);
    if (selected) {
        selected->setEditing(false);
    }
    selected = document;
    document->setEditing(true);
    emit changed();
}

void AppController::includeInEditor(const std::vector<std::shared_ptr<ImageDocument>>& shown) {
    bool added = false;
    for (const auto& document : shown) {
        if (document && !editorDocumentIDs.contains(document->id())) {
            editorDocumentIDs.append(document->id());
            added = true;
        }
    }
    // A newly listed image stops counting down while the editor shows it.
    updateEditorQueued();
    if (added) {
        emit changed();
    }
}

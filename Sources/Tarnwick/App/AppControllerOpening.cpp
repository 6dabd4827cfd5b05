#include "App/AppController.h"

#include "App/ErrorDescription.h"
#include "Document/ImageDocument.h"
#include "Image/ImageFailure.h"
#include "Platform/FileError.h"
#include "Platform/SerialQueue.h"
#include "Ports/BatchPort.h"
#include "Ports/CardsPort.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

QUrl standardized(const QUrl& url) {
    return QUrl::fromLocalFile(QDir::cleanPath(QFileInfo(url.toLocalFile()).absoluteFilePath()));
}

// The private copy: byte for byte, with the time of the copy as its own
// modification time. Throws FileError.
void copyPrivately(const QString& source, const QString& destination) {
    QFile::remove(destination);
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly)) {
        throw FileError(FileError::Code::fileReadUnknown, source);
    }
    QFile output(destination);
    if (!output.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        throw FileError(FileError::Code::fileWriteUnknown, destination);
    }
    constexpr qint64 chunk = 1 << 20;
    while (!input.atEnd()) {
        const QByteArray bytes = input.read(chunk);
        if (bytes.isEmpty() && input.error() != QFileDevice::NoError) {
            throw FileError(FileError::Code::fileReadUnknown, source);
        }
        if (output.write(bytes) != bytes.size()) {
            throw FileError(FileError::Code::fileWriteOutOfSpace, destination);
        }
    }
    if (!output.flush()) {
        throw FileError(FileError::Code::fileWriteUnknown, destination);
    }
}

}  // namespace

void AppController::openURLs(const QList<QUrl>& urls, Origin origin, bool showEditor, bool ephemeral,
                             bool requiresInitialSave, Completion completion, DocumentCompletion documentCompletion) {
    // With show in editor, only the first document of this call that becomes ready is shown.
    auto shown = std::make_shared<bool>(false);
    for (const QUrl& url : urls) {
        const QUrl source = standardized(url);
        const QString path = source.toLocalFile();
        const auto open = std::find_if(documents.begin(), documents.end(), [&](const auto& document) {
            return document->currentURL() && standardized(*document->currentURL()) == source;
        });
        if (open != documents.end()) {
            const auto document = *open;
            if (showEditor && !*shown) {
                *shown = true;
                edit(document);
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
        const quint64 arrival = nextOverlayArrival;
        importingURLs.insert(path);
        importing += 1;
        const QUuid id = QUuid::createUuid();
        const QString destination =
            root_ + u"/originals/"_s + id.toString(QUuid::WithoutBraces).toUpper() + u".image"_s;
        importsInFlight_.insert(destination);
        emit changed();

        // The controller waits for its worker before it goes away, so the
        // result can always be posted to it; Qt drops it once it is gone.
        worker_->submit([=, this] {
            std::variant<std::pair<ImageAsset, FileVersion>, std::exception_ptr> result;
            try {
                ImageAsset::load(source);
                const FileVersion before = FileVersion::read(source);
                copyPrivately(path, destination);
                ImageAsset asset = ImageAsset::load(QUrl::fromLocalFile(destination));
                const FileVersion after = FileVersion::read(source);
                if (before == after) {
                    result = std::pair(std::move(asset), before);
                } else {
                    throw ImageFailure::changed();
                }
            } catch (...) {
                result = std::current_exception();
            }
            QMetaObject::invokeMethod(
                this,
                [=, this] {
                    finishImport(source, destination, id, arrival, origin, ephemeral, requiresInitialSave, shown,
                                 showEditor, result, completion, documentCompletion);
                },
                Qt::QueuedConnection);
        });
    }
}

void AppController::finishImport(const QUrl& source, const QString& destination, const QUuid& id, quint64 arrival,
                                 Origin origin, bool ephemeral, bool requiresInitialSave,
                                 const std::shared_ptr<bool>& shown, bool showEditor,
                                 std::variant<std::pair<ImageAsset, FileVersion>, std::exception_ptr> result,
                                 const Completion& completion, const DocumentCompletion& documentCompletion) {
    importingURLs.remove(source.toLocalFile());
    importsInFlight_.remove(destination);
    importing -= 1;
    if (auto* failure = std::get_if<std::exception_ptr>(&result)) {
        QFile::remove(destination);
        emit changed();
        if (documentCompletion) {
            documentCompletion(*failure);
        }
        if (completion) {
            completion(*failure);
        } else {
            present(QFileInfo(source.toLocalFile()).fileName() + u"："_s + describeError(*failure));
        }
        return;
    }
    auto& [asset, version] = std::get<std::pair<ImageAsset, FileVersion>>(result);
    const QString name = QFileInfo(source.toLocalFile()).fileName();
    auto document = std::make_shared<ImageDocument>(
        id, std::move(asset), name, ephemeral ? std::nullopt : std::optional(source),
        ephemeral ? std::nullopt : std::optional(version), origin, requiresInitialSave || ephemeral);
    attach(document);
    documents.push_back(document);
    batchSession().syncDocuments();
    insertOverlay(id, arrival);
    overlays().update();
    exportDocument(document, false);
    persist();
    if (showEditor && !*shown) {
        *shown = true;
        edit(document);
    }
    emit changed();
    if (completion) {
        completion(nullptr);
    }
    if (documentCompletion) {
        documentCompletion(document);
    }
}

void AppController::insertOverlay(const QUuid& id, quint64 arrival) {
    overlayArrival.insert(id, arrival);
    overlayOrder.removeAll(id);
    const auto later = std::find_if(overlayOrder.begin(), overlayOrder.end(),
                                    [&](const QUuid& other) { return overlayArrival.value(other) > arrival; });
    overlayOrder.insert(later, id);
}

#include "App/AppController.h"

#include "Localization/ErrorDescription.h"
#include "App/StandardizedURL.h"
#include "Capture/ScreenshotInbox.h"
#include "Document/ImageDocument.h"
#include "Files/FileStore.h"
#include "Files/GeneratedName.h"
#include "Image/ImageFailure.h"
#include "Localization/VorLocalization.h"
#include "Platform/Bookmark.h"
#include "Platform/WorkQueue.h"
#include "Ports/BatchPort.h"
#include "Ports/DialogPort.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

bool extensionMatches(const std::optional<QUrl>& url, ImageFormat format) {
    if (!url) {
        return false;
    }
    const QString extension = QFileInfo(url->toLocalFile()).suffix().toLower();
    return format == ImageFormat::jpeg ? extension == u"jpg"_s || extension == u"jpeg"_s : extension == u"png"_s;
}

// Writable as the file manager sees it. A file whose every write bit is off
// was made read-only on purpose, so it is not written over in place even by
// a user to whom the system would allow it.
bool isWritableFile(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    struct stat status {};
    if (::stat(encoded.constData(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    return (status.st_mode & 0222) != 0 && ::access(encoded.constData(), W_OK) == 0;
}

// While a question or panel about the image is up, the image counts as in
// use, so its countdown cannot remove it underneath. Restores the flag as it
// was, since a close confirmation may already hold it.
class HeldForQuestion {
public:
    explicit HeldForQuestion(ImageDocument& document) : document_(document), was_(document.questionShown()) {
        document_.setQuestionShown(true);
    }
    ~HeldForQuestion() { document_.setQuestionShown(was_); }
    HeldForQuestion(const HeldForQuestion&) = delete;
    HeldForQuestion& operator=(const HeldForQuestion&) = delete;

private:
    ImageDocument& document_;
    bool was_;
};

}  // namespace

bool AppController::isCropping(const ImageDocument& document) const {
    return cropEditingDocumentID == document.id();
}

void AppController::save(const std::shared_ptr<ImageDocument>& document, bool asNew, std::function<void()> completion) {
    if (!document || isCropping(*document) || filePanelShown) {
        return;
    }
    if (document->saving()) {
        // Pressed again while the image is written: saved once more after
        // that, with whatever edit is newest then.
        if (!asNew) {
            awaitExport(document, ExportRequest::save, std::move(completion));
        }
        return;
    }
    if (document->inputError()) {
        present(*document->inputError());
        return;
    }
    const std::optional<QUrl>& url = document->currentURL();
    if (!asNew && !document->needsSaving() && url && QFileInfo::exists(url->toLocalFile())) {
        if (completion) {
            completion();
        }
        return;
    }
    if (!document->ready() || !document->result()) {
        // Asked for while the export is being made: done as soon as it is.
        if (!awaitExport(document, asNew ? ExportRequest::saveAs : ExportRequest::save, std::move(completion))) {
            present(document->exportError().value_or(VorLocalization::text(u"图片正在处理，请完成后再保存。"_s)));
        }
        return;
    }
    const ExportResult result = *document->result();
    const ImageFormat format = document->state().format;
    if (!asNew && url && extensionMatches(url, format) && isWritableFile(url->toLocalFile())) {
        write(document, result, *url, document->fileVersion(), std::move(completion));
        return;
    }

    DialogPort::SavePanel panel;
    panel.title = VorLocalization::text(u"另存为"_s);
    panel.jpeg = format == ImageFormat::jpeg;
    panel.canCreateFolders = true;
    panel.proposedName = GeneratedName::fitted(
        GeneratedName::stem(document->name()), VorLocalization::text(u"-已处理.%1$@"_s, {panel.jpeg ? u"jpg"_s : u"png"_s}));
    if (isolated_) {
        panel.directory = root_;
    } else if (url) {
        panel.directory = QFileInfo(url->toLocalFile()).path();
    } else {
        panel.directory = QStandardPaths::standardLocations(QStandardPaths::DesktopLocation).value(0);
    }

    std::optional<QUrl> chosen;
    DialogPort* dialogs = ports_.dialogs;
    QPointer<AppController> weak(this);
    {
        HeldForQuestion held(*document);
        showFilePanel(
            [&]() -> std::optional<QStringList> {
                chosen = dialogs->savePanel(panel);
                return chosen ? std::optional(QStringList {chosen->toString()}) : std::nullopt;
            },
            [](const std::optional<QStringList>&) {});
    }
    // The panel runs its own event loop: the image may have gone meanwhile,
    // or a signal may have ended the run.
    if (!weak || !chosen || !chosen->isLocalFile() || !isOpen(document.get()) || isQuitting) {
        return;
    }
    std::optional<FileVersion> expected;
    if (QFileInfo::exists(chosen->toLocalFile())) {
        try {
            expected = FileVersion::read(*chosen);
        } catch (const std::exception&) {
            // Unreadable: the write then refuses to replace it.
        }
    }
    write(document, result, *chosen, expected, std::move(completion));
}

void AppController::write(const std::shared_ptr<ImageDocument>& document, const ExportResult& result, const QUrl& url,
                          const std::optional<FileVersion>& expected, std::function<void()> completion) {
    if (!document || !isOpen(document.get()) || document->saving()) {
        return;
    }
    const QUrl destination = standardizedFileURL(url);
    for (const auto& other : documents) {
        if (other->id() != document->id() && other->currentURL() &&
            standardizedFileURL(*other->currentURL()) == destination) {
            present(VorLocalization::text(u"“%1$@”已经在另一个卡片中打开，请选择不同的文件名。"_s, {other->name()}));
            return;
        }
    }
    const QString path = url.toLocalFile();
    const bool accessing = Bookmark::startAccessingSecurityScope(path);
    document->setSaving(true);
    emit changed();
    // Both watchers must leave the file alone: the page-capture watcher would
    // import a file saved into its folder and then delete it.
    inbox_->beginWrite(url);
    webInbox_->beginWrite(url);

    std::weak_ptr<ImageDocument> weakDocument = document;
    QPointer<AppController> weakController(this);
    const EditState written = result.state;
    // The controller drains its worker before it goes away, so `this` is
    // alive in the job; Qt drops the queued result once it is gone. The
    // bytes are read there from the transfer copy, which stays while the
    // worker has a job that may read it.
    worker_->submit([this, weakController, weakDocument, result, written, url, path, expected, accessing,
                     completion = std::move(completion)] {
        std::optional<FileVersion> version;
        std::exception_ptr failure;
        qint64 size = 0;
        try {
            const QByteArray bytes = result.bytes();
            size = bytes.size();
            version = FileStore::write(bytes, url, expected);
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(
            this,
            [weakController, weakDocument, size, written, url, path, version, failure, accessing, completion] {
                if (weakController) {
                    weakController->inbox_->endWrite(url);
                    weakController->webInbox_->endWrite(url);
                    if (const auto document = weakDocument.lock()) {
                        weakController->finishWrite(document, written, url, size, version, failure,
                                                    completion);
                    }
                }
                if (accessing) {
                    Bookmark::stopAccessingSecurityScope(path);
                }
            },
            Qt::QueuedConnection);
    });
}

void AppController::finishWrite(const std::shared_ptr<ImageDocument>& document, const EditState& written,
                                const QUrl& url, qint64 bytes, const std::optional<FileVersion>& version,
                                std::exception_ptr failure, const std::function<void()>& completion) {
    document->setSaving(false);
    if (!isOpen(document.get())) {
        emit changed();
        return;
    }
    if (failure) {
        emit changed();
        present(describeError(failure));
        return;
    }
    document->setCurrentURL(url);
    document->setName(QFileInfo(url.toLocalFile()).fileName());
    document->setFileVersion(version);
    document->setSavedState(written);
    document->setRequiresInitialSave(false);
    batchSession().documentChanged(document->id());
    batchSession().syncDocuments();
    document->setBookmark(Bookmark::make(url.toLocalFile()));
    // Refreshed when it is there; saving alone does not make an image recent.
    if (std::any_of(recentImages.begin(), recentImages.end(),
                    [&](const RecentImage& entry) { return entry.documentID == document->id(); })) {
        rememberRecentImage(document);
    }
    document->setNotice(document->needsSaving()
                           ? VorLocalization::text(u"此版本已保存；还有新的修改未保存。"_s)
                           : VorLocalization::text(u"已保存 · %1$@"_s, {ImageFailure::bytes(bytes)}));
    emit changed();
    persist();
    if (completion) {
        completion();
    }
}

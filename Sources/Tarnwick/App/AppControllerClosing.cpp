#include "App/AppController.h"

#include "Document/ImageDocument.h"
#include "Localization/VorLocalization.h"
#include "Platform/BackgroundPool.h"
#include "Platform/MemoryRelease.h"
#include "Platform/WorkToken.h"
#include "Ports/BatchPort.h"
#include "Ports/CardsPort.h"
#include "Ports/DialogPort.h"
#include "Ports/TextRecognitionPort.h"
#include "Ports/WindowsPort.h"

#include <QScopeGuard>
#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The buttons of the close confirmation, in the order they are added.
enum CloseAnswer { saveAndClose = 0, dontSave = 1 };

// Runs on the next turn of the event loop, also when the controller has gone meanwhile.
void nextTurn(std::function<void()> work) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

}  // namespace

void AppController::close(const std::shared_ptr<ImageDocument>& document) {
    if (!document || document->saving() || document->dragging() || filePanelShown || closeConfirmationShown ||
        ports_.windows->editorHasSheet()) {
        return;
    }
    if (cropEditingDocumentID == document->id()) {
        present(VorLocalization::text(u"请先应用或取消当前裁切，再关闭图片。"_s));
        return;
    }
    if (!document->needsSaving()) {
        remove(document);
        return;
    }
    closeConfirmationShown = true;
    document->setQuestionShown(true);
    emit changed();
    QPointer<AppController> weak(this);
    nextTurn([weak, document] {
        if (weak) {
            weak->showCloseConfirmation(document);
        } else {
            document->setQuestionShown(false);
        }
    });
}

void AppController::showCloseConfirmation(const std::shared_ptr<ImageDocument>& document) {
    QPointer<AppController> weak(this);
    ports_.windows->showEditor();
    placeEditorIfOffscreen();
    if (!ports_.windows->editorExists()) {
        closeConfirmationShown = false;
        document->setQuestionShown(false);
        emit changed();
        return;
    }
    const DialogPort::Alert alert {
        VorLocalization::text(u"Vorlane"_s),
        VorLocalization::text(u"保存对“%1$@”的修改？"_s, {document->name()}),
        VorLocalization::text(u"关闭卡片不会删除原图。"_s),
        {VorLocalization::text(u"保存并关闭"_s), VorLocalization::text(u"不保存"_s), VorLocalization::text(u"取消"_s)},
    };
    // Modal: the clock keeps ticking meanwhile, and questionShown keeps this image from running out.
    const int answer = ports_.dialogs->alert(alert);
    nextTurn([weak, document, answer] {
        document->setQuestionShown(false);
        if (weak) {
            weak->answerCloseConfirmation(document, answer);
        }
    });
}

void AppController::answerCloseConfirmation(const std::shared_ptr<ImageDocument>& document, int answer) {
    closeConfirmationShown = false;
    emit changed();
    if (!isOpen(document.get())) {
        return;
    }
    if (answer == dontSave) {
        remove(document);
    } else if (answer == saveAndClose) {
        QPointer<AppController> weak(this);
        std::weak_ptr<ImageDocument> weakDocument = document;
        save(document, false, [weak, weakDocument] {
            const auto saved = weakDocument.lock();
            // An edit made while it was written leaves the image open and unsaved.
            if (weak && saved && !saved->needsSaving()) {
                weak->remove(saved);
            }
        });
    }
    // Cancel, or Escape: the image stays.
}

std::vector<std::shared_ptr<ImageDocument>> AppController::editorDocuments() const {
    std::vector<std::shared_ptr<ImageDocument>> listed;
    for (const QUuid& id : editorDocumentIDs) {
        const auto found = std::find_if(documents.begin(), documents.end(),
                                        [&](const auto& document) { return document->id() == id; });
        if (found != documents.end()) {
            listed.push_back(*found);
        }
    }
    return listed;
}

void AppController::updateEditorQueued() {
    const bool visible = ports_.windows->editorExists() && ports_.windows->editorVisible() && !homePresented &&
                         !batchPresented;
    for (const auto& document : documents) {
        // The setter settles the countdown under the old value first.
        document->setEditorQueued(visible && editorDocumentIDs.contains(document->id()));
    }
}

void AppController::remove(const std::shared_ptr<ImageDocument>& document) {
    // The clock may rest once the last card has gone.
    const auto rest = qScopeGuard([this] { updateClock(); });
    if (!document) {
        return;
    }
    const QUuid id = document->id();
    const bool wasSelected = selected && selected->id() == id;

    // The image after the removed one takes its place; after the last, the new last.
    auto remaining = editorDocuments();
    const auto position = std::find_if(remaining.begin(), remaining.end(),
                                       [&](const auto& listed) { return listed->id() == id; });
    const std::size_t index = position == remaining.end() ? 0 : std::size_t(position - remaining.begin());
    std::erase_if(remaining, [&](const auto& listed) { return listed->id() == id; });
    const std::shared_ptr<ImageDocument> neighbour =
        remaining.empty() ? nullptr : remaining[std::min(index, remaining.size() - 1)];

    if (cropEditingDocumentID == id) {
        cropEditingDocumentID.reset();
    }
    if (activeOCRSession && activeOCRSession->document() == document.get()) {
        activeOCRSession->cancel(true);
    }
    // A running export of this image discards its result.
    if (const auto token = tokens.take(id)) {
        token->cancel();
    }
    std::erase_if(documents, [&](const auto& listed) { return listed->id() == id; });
    transferURLs.remove(id);
    // The copy stays on disk for housekeeping; only the record of it goes.
    transferCopies_.remove(id);
    // An entry with a file can still reopen it; one without a file leads nowhere now.
    std::erase_if(recentImages, [&](const RecentImage& entry) { return entry.documentID == id && !entry.url; });
    batchSession().documentRemoved(id);
    if (selected && selected->id() == id) {
        selected.reset();
    }
    editorDocumentIDs.removeAll(id);
    document->setEditorQueued(false);
    document->setEditing(false);

    if (wasSelected && !homePresented && !batchPresented) {
        if (neighbour) {
            selected = neighbour;
            neighbour->setEditing(ports_.windows->editorVisible());
            rememberRecentImage(neighbour);
        } else if (ports_.windows->editorVisible()) {
            showHome();
        }
    }
    updateEditorQueued();
    overlayOrder.removeAll(id);
    overlayArrival.remove(id);
    overlays().update();
    persist();
    emit changed();
    releaseMemorySoon();
}

void AppController::releaseMemorySoon() {
    if (!memoryRelease_) {
        memoryRelease_ = new QTimer(this);
        memoryRelease_->setSingleShot(true);
        // Once a burst of closings is over and its images are let go.
        memoryRelease_->setInterval(2000);
        // Handing back a heap full of freed image buffers takes long enough
        // to hold up the main thread, so a pool thread does it.
        connect(memoryRelease_, &QTimer::timeout, this,
                [] { backgroundPool().start([] { MemoryRelease::handBack(); }); });
    }
    memoryRelease_->start();
}

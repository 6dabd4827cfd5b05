#include "App/AppController.h"

#include "Document/ImageDocument.h"
#include "Ports/BatchPort.h"
#include "Ports/TextRecognitionPort.h"
#include "Ports/WindowsPort.h"

void AppController::showSettings() {
    emit settingsRequested();
}

void AppController::about() {
    emit aboutRequested();
}

void AppController::showMainWindow() {
    if (homePresented || documents.empty()) {
        showHome();
        return;
    }
    ports_.windows->showEditor();
}

void AppController::presentBatchPanel() {
    homePresented = false;
    // The session first, so that the panel draws its entries from the start;
    // the mode before the window shows, so that it never draws the editor on
    // the way to the panel.
    const bool listed = batchSession().isOpen();
    batchSession().opened();
    if (!listed) {
        // Its rows show the pictures that waiting cards let go.
        settleEveryPreview();
    }
    batchPresented = true;
    ports_.windows->showEditor();
    updateEditorQueued();
    emit changed();
}

void AppController::closeBatchPanel() {
    batchPresented = false;
    const bool listed = batchSession().isOpen();
    batchSession().closed();
    if (listed) {
        // Waiting cards let their pictures go again.
        settleEveryPreview();
    }
    updateEditorQueued();
    emit changed();
}

void AppController::prepareEditorContent() {
    if (homePresented) {
        return;
    }
    if (!selected && !documents.empty()) {
        selected = documents.front();
        emit changed();
    }
    if (selected) {
        selected->setEditing(true);
    }
}

void AppController::editorWindowWillClose() {
    if (activeOCRSession) {
        activeOCRSession->cancel(true);
    }
    if (selected) {
        selected->setEditing(false);
    }
    closeBatchPanel();
    // The window is still up while it closes, so the rule would count it as shown.
    for (const auto& document : documents) {
        document->setEditorQueued(false);
    }
    emit changed();
}

void AppController::setHomeDropTargeted(bool value) {
    if (homeDropTargeted == value) {
        return;
    }
    homeDropTargeted = value;
    emit changed();
}

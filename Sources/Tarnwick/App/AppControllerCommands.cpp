/*
 * Gates the single-image commands and decides which history an undo or redo steps. Saving needs
 * the editor's image on show and not being cropped. Undo and redo ask the focused object first and
 * reach the image only when no text field takes the step.
 */
#include "App/AppController.h"

#include "Commands/TextResponder.h"
#include "Document/ImageDocument.h"

#include <QApplication>
#include <QWidget>

// Callers dereference selected as soon as this returns true, so the test of selected has to stay
// part of it.
bool AppController::canUseSingleDocumentCommands() const {
    return !homePresented && !batchPresented && selected;
}

void AppController::setCropping(bool on, const QUuid& documentID) {
    std::optional<QUuid> next = cropEditingDocumentID;
    if (on) {
        next = documentID;
    } else if (cropEditingDocumentID == documentID) {
        // Only the image being cropped can end its crop. With B cropping, an "off" for A leaves
        // next equal to B, and the method returns without a signal.
        next.reset();
    }
    if (next == cropEditingDocumentID) {
        return;
    }
    cropEditingDocumentID = next;
    emit changed();
}

void AppController::saveCurrent() {
    if (!canUseSingleDocumentCommands() || isCropping(*selected)) {
        return;
    }
    save(selected, false);
}

void AppController::saveAsCurrent() {
    if (!canUseSingleDocumentCommands() || isCropping(*selected)) {
        return;
    }
    save(selected, true);
}

void AppController::routeUndo(QObject* firstResponder) {
    // Asked before the image checks, so text with its own history can still be undone on the home
    // page or during a crop.
    if (TextResponder::keepsOwnHistory(firstResponder)) {
        TextResponder::undo(firstResponder);
        return;
    }
    if (!canUseSingleDocumentCommands() || isCropping(*selected)) {
        return;
    }
    // A field whose typing edits the image commits that typing before the image steps.
    if (QObject* owner = TextResponder::historyOwner(firstResponder)) {
        QMetaObject::invokeMethod(owner, "undo");
        return;
    }
    selected->undo();
}

void AppController::routeRedo(QObject* firstResponder) {
    if (TextResponder::keepsOwnHistory(firstResponder)) {
        TextResponder::redo(firstResponder);
        return;
    }
    if (!canUseSingleDocumentCommands() || isCropping(*selected)) {
        return;
    }
    // A field whose typing edits the image commits that typing before the image steps.
    if (QObject* owner = TextResponder::historyOwner(firstResponder)) {
        QMetaObject::invokeMethod(owner, "redo");
        return;
    }
    selected->redo();
}

void AppController::undoCurrent() {
    routeUndo(firstResponder());
}

void AppController::redoCurrent() {
    routeRedo(firstResponder());
}

QObject* AppController::firstResponder() const {
    // Once set, the override decides alone: a null from it is returned as it is, without falling
    // back to the focused widget.
    if (firstResponderOverride) {
        return firstResponderOverride();
    }
    QWidget* window = QApplication::activeWindow();
    return window ? window->focusWidget() : nullptr;
}

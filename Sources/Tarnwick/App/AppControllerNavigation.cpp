/*
 * Steps between the editor's images, closes the current one and decides what the window's close
 * button does. Moving and closing share canNavigateEditorDocuments, which holds them back during a
 * crop, a close confirmation or a file panel.
 */
#include "App/AppController.h"

#include "Document/ImageDocument.h"
#include "Ports/WindowsPort.h"

#include <algorithm>

bool AppController::canNavigateEditorDocuments() const {
    return !homePresented && !batchPresented && !cropEditingDocumentID && !closeConfirmationShown && !filePanelShown;
}

std::optional<int> AppController::editorDocumentIndex() const {
    if (!selected) {
        return std::nullopt;
    }
    const auto listed = editorDocuments();
    const auto found = std::find_if(listed.begin(), listed.end(),
                                    [&](const auto& document) { return document->id() == selected->id(); });
    if (found == listed.end()) {
        return std::nullopt;
    }
    return int(found - listed.begin());
}

void AppController::moveEditorDocument(int offset) {
    const std::optional<int> index = editorDocumentIndex();
    if (!index) {
        return;
    }
    const auto listed = editorDocuments();
    // Signed, so that a step before the start shows as negative. There is no wrapping: from index
    // 0 an offset of -1 gives -1, and from index 2 of three images +1 gives 3; both are refused.
    const qsizetype target = qsizetype(*index) + offset;
    if (target < 0 || target >= qsizetype(listed.size())) {
        return;
    }
    if (!canNavigateEditorDocuments()) {
        return;
    }
    const auto& document = listed[std::size_t(target)];
    if (!editorDocumentIDs.contains(document->id())) {
        return;
    }
    edit(document);
}

void AppController::closeCurrentEditorDocument() {
    if (canNavigateEditorDocuments() && selected) {
        // close() may drop the selection; it must keep its own reference.
        const std::shared_ptr<ImageDocument> current = selected;
        close(current);
    }
}

bool AppController::windowShouldClose() {
    if (!ports_.windows->editorExists() || homePresented || batchPresented || !selected) {
        return true;
    }
    // While a crop, confirmation or panel is up, nothing is closed, yet the result is still false
    // and the window stays.
    if (canNavigateEditorDocuments()) {
        const std::shared_ptr<ImageDocument> current = selected;
        close(current);
    }
    // The close button closes the image, not the window; once the last image
    // is gone the window shows home, and a further click closes it.
    return false;
}

void AppController::clearRecentImages() {
    // The list is emptied before the signal and the write, so both see it empty.
    recentImages.clear();
    emit changed();
    persistRecentImages();
}

#include "App/AppController.h"

#include "Document/ImageDocument.h"

void AppController::attach(const std::shared_ptr<ImageDocument>&) {
    // Transfer copies come next; until then an edit changes only the document.
}

void AppController::exportDocument(const std::shared_ptr<ImageDocument>&, bool) {
    // Transfer copies come next.
}

/*
 * Maps the session's state to one page by the first test that holds, so a running job hides an
 * older error or text.
 */
#include "Editor/OCRSheetContent.h"

#include "TextRecognition/OCRSession.h"

OCRSheetContent ocrSheetContent(const OCRSession& session) {
    if (session.loading()) {
        return OCRSheetContent::progress;
    }
    if (session.error()) {
        return OCRSheetContent::error;
    }
    if (!session.text().isEmpty() || session.hasEditableResult()) {
        return OCRSheetContent::result;
    }
    return OCRSheetContent::empty;
}

#pragma once

class OCRSession;

// What the recognised-text sheet shows for the state of its session: the
// progress while a job runs, else its error, else the text (kept as a text
// area once a result was shown, even emptied), else that nothing was found.
enum class OCRSheetContent { progress, error, result, empty };

OCRSheetContent ocrSheetContent(const OCRSession& session);

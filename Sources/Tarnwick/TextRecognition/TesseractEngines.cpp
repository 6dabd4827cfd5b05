/*
 * Keeps loaded Tesseract engines for reuse per language set and wraps one engine's reading of one
 * page. EngineLoan takes an engine out of the idle lists for its own lifetime and puts it back on
 * destruction, so an engine serves one borrower at a time. A reading sets a page, runs recognize,
 * then walks the engine's iterators into boxes and text. The iterators describe the last page
 * recognized, so results must be collected before the next page is set.
 */
#include "TextRecognition/TesseractEngines.h"

#include "Image/CancellationError.h"
#include "TextRecognition/TextRecognitionFailure.h"
#include "TextRecognition/TextRecognitionRequest.h"

#include <QFile>

#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

TesseractRecognizer::Engines::Engine TesseractRecognizer::Engines::borrow(const QString& dataPath,
                                                                          const QByteArray& languages) {
    {
        // The lock ends with this block, so a slow load below does not hold up other threads
        // borrowing or returning engines.
        const std::lock_guard lock(mutex_);
        auto& idle = idle_[languages];
        if (!idle.empty()) {
            Engine engine = std::move(idle.back());
            idle.pop_back();
            return engine;
        }
    }
    auto engine = std::make_unique<tesseract::TessBaseAPI>();
    const QByteArray folder = QFile::encodeName(dataPath);
    // On failure the null engine makes the EngineLoan test false, and nothing is added to the
    // loaded count.
    if (engine->Init(folder.constData(), languages.constData(), tesseract::OEM_LSTM_ONLY) != 0) {
        return nullptr;
    }
    loaded_.fetch_add(1);
    return engine;
}

void TesseractRecognizer::Engines::giveBack(const QByteArray& languages, Engine engine) {
    // No lock is needed yet: the engine belongs to this call alone until it is pushed onto the
    // idle list.
    engine->Clear();
    const std::lock_guard lock(mutex_);
    auto& idle = idle_[languages];
    // When the list is full the engine is not moved from, and is destroyed with the parameter.
    if (idle.size() < keptPerSet) {
        idle.push_back(std::move(engine));
    }
}

// The members are initialised in their declared order, so engines_ and languages_ are already
// filled when engine_ borrows with them. An empty language set borrows nothing.
EngineLoan::EngineLoan(std::shared_ptr<TesseractRecognizer::Engines> engines, const QString& dataPath,
                       QByteArray languages)
    : engines_(std::move(engines)), languages_(std::move(languages)),
      engine_(languages_.isEmpty() ? nullptr : engines_->borrow(dataPath, languages_)) {}

EngineLoan::~EngineLoan() {
    // A cancelled job's engine is as good as any.
    if (engine_) {
        engines_->giveBack(languages_, std::move(engine_));
    }
}

namespace {

// One reading of the job's, and the part of the job's progress it spans.
struct Reading {
    TextRecognitionRequest& request;
    int from = 0;
    int to = 100;
};

// The engine asks this between words, so a cancelled request ends a long
// page early instead of running to its end.
bool cancelRequested(void* reading, int /*words*/) {
    return static_cast<const Reading*>(reading)->request.isCancelled();
}

// Called before each word of the page's reading.
bool reportProgress(tesseract::ETEXT_DESC* monitor, int, int, int, int) {
    const Reading& reading = *static_cast<const Reading*>(monitor->cancel_this);
    // Maps the engine's percentage into the reading's span: from 0 to 70, an engine at 50 reports
    // 35. With equal ends the progress stays put.
    reading.request.setProgress(reading.from + (reading.to - reading.from) * monitor->progress / 100);
    return true;
}

QString takeText(char* text) {
    // The engine hands over a new[] array, which the caller must free with delete[].
    const std::unique_ptr<char[]> owned(text);
    return owned ? QString::fromUtf8(owned.get()) : QString();
}

}  // namespace

namespace TesseractReading {

void stopIfCancelled(const TextRecognitionRequest& request) {
    if (request.isCancelled()) {
        throw CancellationError();
    }
}

void setPage(tesseract::TessBaseAPI& engine, const QImage& page) {
    // Three bytes per pixel, so the page must be RGB888. Rows are padded to four bytes, hence the
    // stride: 5 pixels take 15 bytes in a row of 16.
    engine.SetImage(page.constBits(), page.width(), page.height(), 3, int(page.bytesPerLine()));
}

void recognize(tesseract::TessBaseAPI& engine, TextRecognitionRequest& request, int from, int to) {
    Reading reading {request, from, to};
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = &cancelRequested;
    monitor.cancel_this = &reading;
    monitor.progress_callback2 = &reportProgress;
    const int status = engine.Recognize(&monitor);
    // Checked before the status, so a cancelled run is reported as a cancellation whatever the
    // engine returned.
    stopIfCancelled(request);
    if (status != 0) {
        throw TextRecognitionFailure::engineFailed();
    }
}

std::vector<RecognizedLine> readWords(tesseract::TessBaseAPI& engine, QPoint offset) {
    std::vector<RecognizedLine> lines;
    const std::unique_ptr<tesseract::ResultIterator> word(engine.GetIterator());
    if (!word || word->Empty(tesseract::RIL_WORD)) {
        return lines;
    }
    do {
        int left = 0, top = 0, right = 0, bottom = 0;
        // The second test guarantees a line for back() to return below.
        if (word->IsAtBeginningOf(tesseract::RIL_TEXTLINE) || lines.empty()) {
            lines.emplace_back();
        }
        if (!word->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom)) {
            // In a do-while, continue still evaluates the condition, so the iterator moves on.
            continue;
        }
        const QString text = takeText(word->GetUTF8Text(tesseract::RIL_WORD)).trimmed();
        if (text.isEmpty()) {
            continue;
        }
        // The engine's right and bottom lie one past the box while QRect's corners are inclusive:
        // 10 to 30 becomes 10 to 29, 20 wide. The last field is true for a line's first kept word
        // or one after a blank.
        lines.back().words.push_back(
            {text, QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)).translated(offset),
             word->Confidence(tesseract::RIL_WORD),
             lines.back().words.empty() || word->BlanksBeforeWord() > 0});
    } while (word->Next(tesseract::RIL_WORD));
    // A line is opened before its words are checked, so one whose words were all skipped is still
    // empty here.
    std::erase_if(lines, [](const RecognizedLine& line) { return line.words.empty(); });
    return lines;
}

std::vector<RecognizedWord> readCharacters(tesseract::TessBaseAPI& engine, QPoint offset) {
    std::vector<RecognizedWord> characters;
    const std::unique_ptr<tesseract::ResultIterator> symbol(engine.GetIterator());
    if (!symbol || symbol->Empty(tesseract::RIL_SYMBOL)) {
        return characters;
    }
    do {
        int left = 0, top = 0, right = 0, bottom = 0;
        if (!symbol->BoundingBox(tesseract::RIL_SYMBOL, &left, &top, &right, &bottom) || right <= left ||
            bottom <= top) {
            continue;
        }
        const QString text = takeText(symbol->GetUTF8Text(tesseract::RIL_SYMBOL));
        if (!text.isEmpty()) {
            characters.push_back({text, QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)).translated(offset),
                                  symbol->Confidence(tesseract::RIL_SYMBOL)});
        }
    } while (symbol->Next(tesseract::RIL_SYMBOL));
    return characters;
}

std::vector<QRect> layoutLines(tesseract::PageIterator* found) {
    std::vector<QRect> boxes;
    // Owned before the null test, so every return frees it.
    const std::unique_ptr<tesseract::PageIterator> line(found);
    if (!line || line->Empty(tesseract::RIL_TEXTLINE)) {
        return boxes;
    }
    do {
        int left = 0, top = 0, right = 0, bottom = 0;
        if (line->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom) && right > left && bottom > top) {
            boxes.emplace_back(QPoint(left, top), QPoint(right - 1, bottom - 1));
        }
    } while (line->Next(tesseract::RIL_TEXTLINE));
    return boxes;
}

std::vector<RecognizedLine> readBlock(tesseract::TessBaseAPI& engine, TextRecognitionRequest& request,
                                      const QImage& page, const QRect& area, int progress) {
    // A page of its own: a rectangle of a page read before comes back with
    // each line's text beside the next line's box.
    const QImage part = page.copy(area);
    // The mode stays set on the engine afterwards; a caller wanting another must set it again.
    engine.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
    setPage(engine, part);
    recognize(engine, request, progress, progress);
    return readWords(engine, area.topLeft());
}

}  // namespace TesseractReading

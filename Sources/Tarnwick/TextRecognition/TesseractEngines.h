#pragma once

#include "TextRecognition/RecognizedLine.h"
#include "TextRecognition/TesseractRecognizer.h"

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <tesseract/baseapi.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class TextRecognitionRequest;

// The loaded engines not lent out now, per language set.
class TesseractRecognizer::Engines {
public:
    // Idle engines kept per set; more are made while jobs run at once, and let go after.
    static constexpr size_t keptPerSet = TesseractRecognizer::maxParallelReads;

    using Engine = std::unique_ptr<tesseract::TessBaseAPI>;

    // An idle engine of the set, else a new one loaded on this thread; none
    // when the set's data cannot be loaded.
    Engine borrow(const QString& dataPath, const QByteArray& languages);
    // Takes the engine back once its job is over, its page let go.
    void giveBack(const QByteArray& languages, Engine engine);

    int loaded() const { return loaded_.load(); }

private:
    std::mutex mutex_;
    std::map<QByteArray, std::vector<Engine>> idle_;
    std::atomic<int> loaded_ {0};
};

// An engine of one language set for as long as it is in scope.
class EngineLoan {
public:
    EngineLoan(std::shared_ptr<TesseractRecognizer::Engines> engines, const QString& dataPath, QByteArray languages);
    ~EngineLoan();
    EngineLoan(const EngineLoan&) = delete;
    EngineLoan& operator=(const EngineLoan&) = delete;

    tesseract::TessBaseAPI* operator->() const { return engine_.get(); }
    tesseract::TessBaseAPI& operator*() const { return *engine_; }
    explicit operator bool() const { return bool(engine_); }

private:
    std::shared_ptr<TesseractRecognizer::Engines> engines_;
    QByteArray languages_;
    std::unique_ptr<tesseract::TessBaseAPI> engine_;
};

// One engine reading one page, for the passes of a job.
namespace TesseractReading {

void stopIfCancelled(const TextRecognitionRequest& request);
// The engine reads `page` until the next page is set; the image must outlive that.
void setPage(tesseract::TessBaseAPI& engine, const QImage& page);
// Reads the page set, reporting progress from `from` to `to` of the job.
void recognize(tesseract::TessBaseAPI& engine, TextRecognitionRequest& request, int from = 0, int to = 100);
// The words the engine read, line by line, in pixels of its page moved by `offset`.
std::vector<RecognizedLine> readWords(tesseract::TessBaseAPI& engine, QPoint offset = {});
// The characters the engine read, each with its box, in pixels of its page moved by `offset`.
std::vector<RecognizedWord> readCharacters(tesseract::TessBaseAPI& engine, QPoint offset = {});
// The lines the engine's layout found on its page, read or not: a line of a
// script the loaded data lacks comes back with no words, or with a few
// doubted ones. Takes the iterator.
std::vector<QRect> layoutLines(tesseract::PageIterator* found);
// `area` of `page` read as one block; its words in pixels of `page`.
std::vector<RecognizedLine> readBlock(tesseract::TessBaseAPI& engine, TextRecognitionRequest& request,
                                      const QImage& page, const QRect& area, int progress);

}  // namespace TesseractReading

#include "TextRecognition/TesseractRecognizer.h"

#include "Image/CancellationError.h"
#include "TextRecognition/FilledControls.h"
#include "TextRecognition/RecognizedLine.h"
#include "TextRecognition/TextRecognitionFailure.h"
#include "TextRecognition/TextRecognitionRequest.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRect>

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

void stopIfCancelled(const TextRecognitionRequest& request) {
    if (request.isCancelled()) {
        throw CancellationError();
    }
}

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
    reading.request.setProgress(reading.from + (reading.to - reading.from) * monitor->progress / 100);
    return true;
}

// The engine prints its warnings and progress to standard error unless its
// debug file is set; that setting belongs to the whole library, so it is
// written once, before any engine can read it.
void silenceDiagnostics() {
    static std::once_flag once;
    std::call_once(once, [] {
        tesseract::TessBaseAPI settings;
        settings.SetVariable("debug_file", "/dev/null");
    });
}

// The engine's OpenMP threads spin while they wait for each other; on a
// machine busy with other work they then wait for cores for far longer than
// the work takes. Letting the runtime choose fewer threads by the load keeps
// a job's time close to its work. Set per thread, on the thread that reads.
void fitThreadsToLoad() {
    using SetDynamic = void (*)(int);
    static const auto setDynamic = reinterpret_cast<SetDynamic>(dlsym(RTLD_DEFAULT, "omp_set_dynamic"));
    if (setDynamic) {
        setDynamic(1);
    }
}

// The page the engine reads: transparent pixels as white paper, not as
// black ink, and enlarged by `scale`.
QImage pageOf(const QImage& image, double scale) {
    QImage page(image.size(), QImage::Format_RGB888);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.drawImage(0, 0, image);
    painter.end();
    if (scale == 1) {
        return page;
    }
    return page
        .scaled(std::max(1, qRound(image.width() * scale)), std::max(1, qRound(image.height() * scale)),
                Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB888);
}

void setPage(tesseract::TessBaseAPI& engine, const QImage& page) {
    engine.SetImage(page.constBits(), page.width(), page.height(), 3, int(page.bytesPerLine()));
}

void recognize(tesseract::TessBaseAPI& engine, TextRecognitionRequest& request, int from = 0, int to = 100) {
    Reading reading {request, from, to};
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = &cancelRequested;
    monitor.cancel_this = &reading;
    monitor.progress_callback2 = &reportProgress;
    const int status = engine.Recognize(&monitor);
    stopIfCancelled(request);
    if (status != 0) {
        throw TextRecognitionFailure::engineFailed();
    }
}

QString takeText(char* text) {
    const std::unique_ptr<char[]> owned(text);
    return owned ? QString::fromUtf8(owned.get()) : QString();
}

// The words the engine read, line by line, in pixels of its page moved by `offset`.
std::vector<RecognizedLine> readWords(tesseract::TessBaseAPI& engine, QPoint offset = {}) {
    std::vector<RecognizedLine> lines;
    const std::unique_ptr<tesseract::ResultIterator> word(engine.GetIterator());
    if (!word || word->Empty(tesseract::RIL_WORD)) {
        return lines;
    }
    do {
        int left = 0, top = 0, right = 0, bottom = 0;
        if (word->IsAtBeginningOf(tesseract::RIL_TEXTLINE) || lines.empty()) {
            lines.emplace_back();
        }
        if (!word->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom)) {
            continue;
        }
        const QString text = takeText(word->GetUTF8Text(tesseract::RIL_WORD)).trimmed();
        if (text.isEmpty()) {
            continue;
        }
        lines.back().words.push_back(
            {text, QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)).translated(offset),
             word->Confidence(tesseract::RIL_WORD)});
    } while (word->Next(tesseract::RIL_WORD));
    std::erase_if(lines, [](const RecognizedLine& line) { return line.words.empty(); });
    return lines;
}

bool inside(const QRect& band, const RecognizedLine& line) {
    return band.contains(line.box().center());
}

// The words of the lines `taken` picks, as one line, to be rated together.
RecognizedLine asOneLine(const std::vector<RecognizedLine>& lines,
                         const std::function<bool(const RecognizedLine&)>& taken = {}) {
    RecognizedLine joined;
    for (const RecognizedLine& line : lines) {
        if (!taken || taken(line)) {
            joined.words.insert(joined.words.end(), line.words.begin(), line.words.end());
        }
    }
    return joined;
}

// Rereads each band of uniform text as one block, which keeps what the
// sparse reading drops there (single-digit cells, the colons of timestamps),
// and keeps the block's reading where it is read at least as confidently.
void rereadUniformBands(tesseract::TessBaseAPI& engine, TextRecognitionRequest& request, const QImage& page,
                        std::vector<RecognizedLine>& lines) {
    const std::vector<QRect> bands = uniformBands(lines, page.rect());
    for (size_t index = 0; index < bands.size(); ++index) {
        const QRect& band = bands[index];
        // A page of its own: a rectangle of the page read before comes back with each
        // line's text beside the next line's box.
        const QImage part = page.copy(band);
        engine.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
        setPage(engine, part);
        recognize(engine, request, 70 + int(25 * index / bands.size()), 70 + int(25 * (index + 1) / bands.size()));
        std::vector<RecognizedLine> block = readWords(engine, band.topLeft());
        const RecognizedLine sparse = asOneLine(lines, [&](const RecognizedLine& line) { return inside(band, line); });
        const RecognizedLine whole = asOneLine(block);
        // The block's words include what the sparse reading dropped, and
        // a word read in its line's context is rated a little lower.
        if (whole.confidence() < sparse.confidence() - 5) {
            continue;
        }
        if (const std::optional<double> advance = characterWidthOf(block)) {
            const int left = whole.box().left();
            for (RecognizedLine& line : block) {
                line.blockLeft = left;
                line.characterWidth = *advance;
            }
        }
        std::erase_if(lines, [&](const RecognizedLine& line) { return inside(band, line); });
        lines.insert(lines.end(), block.begin(), block.end());
    }
}

// Rereads the labels of filled controls that the page's reading lost or
// doubted, each as one line on a page of its own.
void rereadFilledControls(tesseract::TessBaseAPI& engine, TextRecognitionRequest& request, const QImage& page,
                          std::vector<RecognizedLine>& lines) {
    // Controls are large enough to be found on a smaller page, and the
    // search holds a few words of memory per pixel it looks at.
    constexpr double searchedPixels = 2'500'000;
    const double factor = std::min(1.0, std::sqrt(searchedPixels / (double(page.width()) * page.height())));
    const QImage searched = factor < 1 ? page.scaled(std::max(1, int(page.width() * factor)),
                                                     std::max(1, int(page.height() * factor)),
                                                     Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                       : page;
    for (const QRect& found : FilledControls::find(searched)) {
        const QRect control = factor < 1 ? QRect(QPoint(int(found.left() / factor), int(found.top() / factor)),
                                                 QPoint(int((found.right() + 1) / factor) - 1,
                                                        int((found.bottom() + 1) / factor) - 1))
                                                 .intersected(page.rect())
                                           : found;
        RecognizedLine before;
        for (const RecognizedLine& line : lines) {
            for (const RecognizedWord& word : line.words) {
                if (control.contains(word.box.center())) {
                    before.words.push_back(word);
                }
            }
        }
        if (!before.words.empty() && before.confidence() >= 60) {
            continue;
        }
        const FilledControls::Label label = FilledControls::label(page, control);
        if (label.image.isNull()) {
            continue;
        }
        engine.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
        setPage(engine, label.image);
        recognize(engine, request, 95, 95);
        RecognizedLine reread = asOneLine(readWords(engine, label.origin));
        if (reread.words.empty() || reread.confidence() < 50 || reread.confidence() <= before.confidence()) {
            continue;
        }
        // In place of what was read there, within its line when it had one.
        RecognizedLine* home = nullptr;
        for (RecognizedLine& line : lines) {
            if (std::erase_if(line.words, [&](const RecognizedWord& word) { return control.contains(word.box.center()); }) &&
                !home) {
                home = &line;
            }
        }
        if (home) {
            home->words.insert(home->words.end(), reread.words.begin(), reread.words.end());
            std::stable_sort(home->words.begin(), home->words.end(), [](const RecognizedWord& a, const RecognizedWord& b) {
                return a.box.left() < b.box.left();
            });
        } else {
            lines.push_back(std::move(reread));
        }
        std::erase_if(lines, [](const RecognizedLine& line) { return line.words.empty(); });
    }
}

}  // namespace

// The loaded engines not lent out now, per language set.
class TesseractRecognizer::Engines {
public:
    // Idle engines kept per set; more are made while jobs run at once, and let go after.
    static constexpr size_t keptPerSet = 2;

    using Engine = std::unique_ptr<tesseract::TessBaseAPI>;

    // An idle engine of the set, else a new one loaded on this thread; none
    // when the set's data cannot be loaded.
    Engine borrow(const QString& dataPath, const QByteArray& languages) {
        {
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
        if (engine->Init(folder.constData(), languages.constData(), tesseract::OEM_LSTM_ONLY) != 0) {
            return nullptr;
        }
        loaded_.fetch_add(1);
        return engine;
    }

    // Takes the engine back once its job is over, its page let go.
    void giveBack(const QByteArray& languages, Engine engine) {
        engine->Clear();
        const std::lock_guard lock(mutex_);
        auto& idle = idle_[languages];
        if (idle.size() < keptPerSet) {
            idle.push_back(std::move(engine));
        }
    }

    int loaded() const { return loaded_.load(); }

private:
    std::mutex mutex_;
    std::map<QByteArray, std::vector<Engine>> idle_;
    std::atomic<int> loaded_ {0};
};

TesseractRecognizer::TesseractRecognizer(QString dataPath)
    : dataPath_(std::move(dataPath)), engines_(std::make_shared<Engines>()) {}

int TesseractRecognizer::enginesLoaded() const {
    return engines_->loaded();
}

double TesseractRecognizer::scaleFor(QSize page, double pixelRatio) {
    const double pixels = std::max(1.0, double(page.width()) * page.height());
    const double wanted = std::max(1.0, pageScale / std::max(1.0, pixelRatio));
    return std::clamp(std::sqrt(largestScaledPixels / pixels), 1.0, wanted);
}

QString TesseractRecognizer::defaultDataPath() {
    const QString configured = qEnvironmentVariable("TESSDATA_PREFIX");
    if (!configured.isEmpty()) {
        return configured;
    }
    const QStringList installed {u"/usr/share/tesseract-ocr/5/tessdata"_s, u"/usr/share/tesseract-ocr/4.00/tessdata"_s,
                                 u"/usr/share/tessdata"_s, u"/usr/local/share/tessdata"_s};
    for (const QString& folder : installed) {
        if (QDir(folder).exists()) {
            return folder;
        }
    }
    return installed.front();
}

QStringList TesseractRecognizer::supportedLanguages() const {
    const QString suffix = u".traineddata"_s;
    QStringList languages;
    for (const QString& name : QDir(dataPath_).entryList({u"*"_s + suffix}, QDir::Files, QDir::Name)) {
        languages.append(name.chopped(suffix.size()));
    }
    return languages;
}

void TesseractRecognizer::perform(const QImage& image, TextRecognitionRequest& request) const {
    stopIfCancelled(request);
    if (image.isNull()) {
        // Nothing to read, and nothing the engine could be given.
        request.results.clear();
        request.setProgress(100);
        return;
    }
    silenceDiagnostics();
    fitThreadsToLoad();
    const double scale = scaleFor(image.size(), request.pixelRatio);
    const QImage page = pageOf(image, scale);

    const QByteArray languages = request.recognitionLanguages.join(u'+').toUtf8();
    Engines::Engine lent = languages.isEmpty() ? nullptr : engines_->borrow(dataPath_, languages);
    if (!lent) {
        throw TextRecognitionFailure::missingLanguageData();
    }
    // Back to the idle ones however the job ends; a cancelled job's engine is as good as any.
    const std::shared_ptr<Engines> engines = engines_;
    const auto giveBack = [&] { engines->giveBack(languages, std::move(lent)); };
    struct Return {
        const decltype(giveBack)& run;
        ~Return() { run(); }
    } returned {giveBack};
    tesseract::TessBaseAPI& engine = *lent;
    stopIfCancelled(request);

    engine.SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
    setPage(engine, page);
    recognize(engine, request, 0, 70);
    std::vector<RecognizedLine> lines = readWords(engine);
    rereadUniformBands(engine, request, page, lines);
    rereadFilledControls(engine, request, page, lines);
    for (RecognizedLine& line : lines) {
        std::erase_if(line.words, [](const RecognizedWord& word) { return !isPlausibleWord(word); });
    }
    std::erase_if(lines, [](const RecognizedLine& line) { return line.words.empty(); });

    std::vector<TextObservation> observations;
    const double width = page.width();
    const double height = page.height();
    for (const RecognizedLine& line : lines) {
        TextObservation observation;
        const QString text = lineText(line);
        if (!text.isEmpty()) {
            observation.candidate = text;
        }
        const QRect box = line.box();
        observation.boundingBox = QRectF(box.x() / width, 1.0 - (box.y() + box.height()) / height,
                                         box.width() / width, box.height() / height);
        observations.push_back(std::move(observation));
    }
    request.results = std::move(observations);
    request.setProgress(100);
}

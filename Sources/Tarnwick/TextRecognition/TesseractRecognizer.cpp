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
#include <limits>
#include <map>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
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

// The lines the engine's layout found on its page, read or not: a line of a
// script the loaded data lacks comes back with no words, or with a few
// doubted ones.
std::vector<QRect> layoutLines(tesseract::PageIterator* found) {
    std::vector<QRect> boxes;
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

// The height of the lowest line of the page's layout, specks left out; none
// for a page without lines.
int smallestLine(tesseract::TessBaseAPI& engine) {
    constexpr int speck = 6;
    int smallest = std::numeric_limits<int>::max();
    for (const QRect& line : layoutLines(engine.AnalyseLayout())) {
        if (line.height() >= speck) {
            smallest = std::min(smallest, line.height());
        }
    }
    return smallest;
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

qsizetype characters(const RecognizedLine& line) {
    qsizetype count = 0;
    for (const RecognizedWord& word : line.words) {
        count += word.text.size();
    }
    return count;
}

// The words whose centres lie in `area`, as one line.
RecognizedLine wordsIn(const std::vector<RecognizedLine>& lines, const QRect& area) {
    RecognizedLine found;
    for (const RecognizedLine& line : lines) {
        for (const RecognizedWord& word : line.words) {
            if (area.contains(word.box.center())) {
                found.words.push_back(word);
            }
        }
    }
    return found;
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
        // a word read in its line's context is rated a little lower; a block
        // that lost words the sparse reading had (text on two fills of a
        // band, read against one threshold) is not kept.
        if (whole.confidence() < sparse.confidence() - 5 || characters(whole) < characters(sparse) * 0.95) {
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
// The controls and panels of the page, in its pixels: they are large enough
// to be found on a smaller copy, and the search holds a few words of memory
// per pixel it looks at.
FilledControls::Found fillsOf(const QImage& page) {
    constexpr double searchedPixels = 2'500'000;
    const double factor = std::min(1.0, std::sqrt(searchedPixels / (double(page.width()) * page.height())));
    const QImage searched = factor < 1 ? page.scaled(std::max(1, int(page.width() * factor)),
                                                     std::max(1, int(page.height() * factor)),
                                                     Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                       : page;
    FilledControls::Found found = FilledControls::search(searched);
    if (factor < 1) {
        for (std::vector<QRect>* boxes : {&found.controls, &found.panels}) {
            for (QRect& box : *boxes) {
                box = QRect(QPoint(int(box.left() / factor), int(box.top() / factor)),
                            QPoint(int((box.right() + 1) / factor) - 1, int((box.bottom() + 1) / factor) - 1))
                          .intersected(page.rect());
            }
        }
    }
    return found;
}

// Rereads each panel (a card, a sidebar, a coloured region) from a page of
// its own, whose threshold is set by its fill and its text alone, and keeps
// that reading where it finds more text as surely.
void rereadPanels(tesseract::TessBaseAPI& engine, TextRecognitionRequest& request, const QImage& page,
                  const std::vector<QRect>& panels, std::vector<RecognizedLine>& lines) {
    for (const QRect& panel : panels) {
        const RecognizedLine before = wordsIn(lines, panel);
        engine.SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
        const QImage part = page.copy(panel);
        setPage(engine, part);
        recognize(engine, request, 95, 95);
        std::vector<RecognizedLine> reread = readWords(engine, panel.topLeft());
        const RecognizedLine whole = asOneLine(reread);
        if (characters(whole) <= characters(before) * TesseractRecognizer::morePanelText ||
            whole.confidence() < before.confidence() - 5) {
            continue;
        }
        for (RecognizedLine& line : lines) {
            std::erase_if(line.words, [&](const RecognizedWord& word) { return panel.contains(word.box.center()); });
        }
        std::erase_if(lines, [](const RecognizedLine& line) { return line.words.empty(); });
        lines.insert(lines.end(), reread.begin(), reread.end());
    }
}

void rereadFilledControls(tesseract::TessBaseAPI& engine, TextRecognitionRequest& request, const QImage& page,
                          const std::vector<QRect>& controls, std::vector<RecognizedLine>& lines) {
    for (const QRect& control : controls) {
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

namespace {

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

}  // namespace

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

// How many of a line's characters are Chinese characters, kana and Hangul,
// and how many letters and digits it has in all.
struct Scripts {
    int han = 0;
    int kana = 0;
    int hangul = 0;
    int letters = 0;

    explicit Scripts(const RecognizedLine& line) {
        for (const RecognizedWord& word : line.words) {
            for (const char32_t c : word.text.toUcs4()) {
                const QChar::Script script = QChar::script(c);
                han += script == QChar::Script_Han ? 1 : 0;
                kana += script == QChar::Script_Hiragana || script == QChar::Script_Katakana ? 1 : 0;
                hangul += script == QChar::Script_Hangul ? 1 : 0;
                letters += QChar::isLetterOrNumber(c) ? 1 : 0;
            }
        }
    }
    int eastAsian() const { return han + kana + hangul; }
    // Mostly of those scripts, two characters at least: an icon read as one
    // character, or a Latin line with one, is not.
    bool mostlyEastAsian() const { return eastAsian() >= 2 && eastAsian() * 2 >= letters; }
};

// The other sets in the order a line is tried with them: the set of the
// script its first reading shows first, as it most likely is that one.
QStringList triedOrder(const QStringList& alternatives, const Scripts& read) {
    QString first;
    if (read.hangul > 0) {
        first = u"kor"_s;
    } else if (read.kana > 0) {
        first = u"jpn"_s;
    }
    QStringList order = alternatives;
    if (order.removeOne(first)) {
        order.prepend(first);
    }
    return order;
}

// Reads parts of the page with other language sets, each loaded once for the job.
class Rereader {
public:
    Rereader(std::shared_ptr<TesseractRecognizer::Engines> engines, QString dataPath, TextRecognitionRequest& request,
             const QImage& page)
        : engines_(std::move(engines)), dataPath_(std::move(dataPath)), request_(request), page_(page) {}

    // The words of `area` read with `language` as one block; none without its data.
    RecognizedLine read(const QString& language, const QRect& area) {
        stopIfCancelled(request_);
        auto& loan = loans_[language];
        if (!loan) {
            loan = std::make_unique<EngineLoan>(engines_, dataPath_, language.toUtf8());
        }
        if (!*loan) {
            return {};
        }
        tesseract::TessBaseAPI& engine = **loan;
        engine.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
        const QImage part = page_.copy(area);
        setPage(engine, part);
        recognize(engine, request_, 97, 97);
        return asOneLine(readWords(engine, area.topLeft()));
    }

private:
    std::shared_ptr<TesseractRecognizer::Engines> engines_;
    QString dataPath_;
    TextRecognitionRequest& request_;
    const QImage& page_;
    std::map<QString, std::unique_ptr<EngineLoan>> loans_;
};

// A line of the layout the main set may have read with the wrong script.
struct Doubtful {
    QRect area;
    RecognizedLine before;
    Scripts read;
    // Read surely by the main set: only the page's choice of Chinese script may change it.
    bool sure = false;
    std::optional<RecognizedLine> after;
};

// The other set of Chinese characters when the main sets hold one of them.
QString otherChinese(const TextRecognitionRequest& request) {
    const QString simplified = u"chi_sim"_s;
    const QString traditional = u"chi_tra"_s;
    const QString other = request.recognitionLanguages.contains(simplified)    ? traditional
                          : request.recognitionLanguages.contains(traditional) ? simplified
                                                                               : QString();
    return request.alternativeLanguages.contains(other) ? other : QString();
}

// Whether the page's lines of Chinese characters are of the other set's
// script: they are read with it and its readings taken when, over all of
// them together, it reads them more surely. One line's confidence is too
// close between the two scripts to tell; a page's is not, and a page is
// written in one of them.
void decideChineseScript(Rereader& rereader, const QString& other, std::vector<Doubtful>& doubtful) {
    std::vector<Doubtful*> chinese;
    for (Doubtful& line : doubtful) {
        if (line.read.han >= 2 && line.read.kana == 0 && line.read.hangul == 0 && line.read.mostlyEastAsian()) {
            chinese.push_back(&line);
        }
    }
    // The longest lines tell the most; the rest are read only once the page is decided.
    std::stable_sort(chinese.begin(), chinese.end(),
                     [](const Doubtful* a, const Doubtful* b) { return a->read.letters > b->read.letters; });
    const size_t sampled = std::min(chinese.size(), TesseractRecognizer::sampledChineseLines);
    double before = 0;
    double after = 0;
    double weight = 0;
    std::vector<RecognizedLine> readings;
    for (size_t index = 0; index < sampled; ++index) {
        const Doubtful& line = *chinese[index];
        readings.push_back(rereader.read(other, line.area));
        const double characters = line.read.letters;
        before += line.before.confidence() * characters;
        after += readings.back().confidence() * characters;
        weight += characters;
    }
    // Fewer lines tell less: the margin shrinks toward its least as they add up.
    const double margin = TesseractRecognizer::otherChineseMargin * (1 + 2.0 / std::max<double>(1, sampled));
    if (weight == 0 || after <= before + margin * weight) {
        return;
    }
    for (size_t index = 0; index < chinese.size(); ++index) {
        RecognizedLine reread = index < sampled ? std::move(readings[index]) : rereader.read(other, chinese[index]->area);
        if (Scripts(reread).mostlyEastAsian()) {
            chinese[index]->after = std::move(reread);
        }
    }
}

// Rereads each line of the layout that the main set read badly or not at
// all with each other set of Chinese characters, kana or Hangul, alone, and
// keeps the most confident reading where it is mostly of those scripts and
// clearly better. A line the main set reads well is left, so the forms its
// script shares with the others are not swapped.
void rereadDoubtfulLines(const std::shared_ptr<TesseractRecognizer::Engines>& engines, const QString& dataPath,
                         TextRecognitionRequest& request, const QImage& page, const std::vector<QRect>& layout,
                         std::vector<RecognizedLine>& lines) {
    if (request.alternativeLanguages.isEmpty()) {
        return;
    }
    std::vector<Doubtful> doubtful;
    for (const QRect& found : layout) {
        if (found.height() < TesseractRecognizer::smallestRereadLine) {
            continue;
        }
        const int margin = std::max(4, found.height() / 4);
        const QRect area = found.adjusted(-margin, -margin, margin, margin).intersected(page.rect());
        RecognizedLine before = wordsIn(lines, area);
        const Scripts read(before);
        // A line of Chinese characters, kana or Hangul that is not read
        // surely may be of another of those scripts: the loaded set reads
        // one it lacks as its own look-alikes, and rates them fairly well.
        const double doubtfulBelow = read.eastAsian() > 0 ? TesseractRecognizer::sureLineConfidence
                                                          : TesseractRecognizer::doubtfulLineConfidence;
        const bool sure = !before.words.empty() && before.confidence() >= doubtfulBelow;
        if (!sure || read.han >= 2) {
            doubtful.push_back({area, std::move(before), read, sure, std::nullopt});
        }
    }

    Rereader rereader(engines, dataPath, request, page);
    const QString other = otherChinese(request);
    if (!other.isEmpty()) {
        decideChineseScript(rereader, other, doubtful);
    }
    QStringList alternatives = request.alternativeLanguages;
    alternatives.removeOne(other);
    for (Doubtful& line : doubtful) {
        if (line.after || line.sure) {
            continue;
        }
        double bestConfidence = std::max(line.before.confidence() + TesseractRecognizer::betterLineMargin,
                                         TesseractRecognizer::rereadLineConfidence);
        for (const QString& language : triedOrder(alternatives, line.read)) {
            RecognizedLine reread = rereader.read(language, line.area);
            if (Scripts(reread).mostlyEastAsian() && reread.confidence() > bestConfidence) {
                bestConfidence = reread.confidence();
                line.after = std::move(reread);
            }
            if (line.after && bestConfidence >= TesseractRecognizer::sureLineConfidence) {
                break;
            }
        }
    }

    for (Doubtful& line : doubtful) {
        if (!line.after || line.after->words.empty()) {
            continue;
        }
        for (RecognizedLine& kept : lines) {
            std::erase_if(kept.words, [&](const RecognizedWord& word) { return line.area.contains(word.box.center()); });
        }
        std::erase_if(lines, [](const RecognizedLine& kept) { return kept.words.empty(); });
        lines.push_back(std::move(*line.after));
    }
}

}  // namespace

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
    const EngineLoan lent(engines_, dataPath_, request.recognitionLanguages.join(u'+').toUtf8());
    if (!lent) {
        throw TextRecognitionFailure::missingLanguageData();
    }
    tesseract::TessBaseAPI& engine = *lent;
    stopIfCancelled(request);

    // A page whose every line is large is read as it is: enlarging it would
    // only cost time, most of all on a large capture. Its layout, found
    // here, is the one its reading then uses.
    engine.SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
    double scale = scaleFor(image.size(), request.pixelRatio);
    QImage page = pageOf(image, 1);
    setPage(engine, page);
    if (scale > 1 && smallestLine(engine) >= largeLine) {
        scale = 1;
    }
    if (scale > 1) {
        page = pageOf(image, scale);
        setPage(engine, page);
    }
    recognize(engine, request, 0, 70);
    std::vector<RecognizedLine> lines = readWords(engine);
    const std::vector<QRect> layout = layoutLines(engine.GetIterator());
    rereadUniformBands(engine, request, page, lines);
    const FilledControls::Found fills = fillsOf(page);
    rereadPanels(engine, request, page, fills.panels, lines);
    rereadFilledControls(engine, request, page, fills.controls, lines);
    rereadDoubtfulLines(engines_, dataPath_, request, page, layout, lines);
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

#include "TextRecognition/TesseractRecognizer.h"

#include "Image/CancellationError.h"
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

#include <algorithm>
#include <atomic>
#include <map>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

struct Line {
    QString text;
    QRect box;  // pixels of the page
};

void stopIfCancelled(const TextRecognitionRequest& request) {
    if (request.isCancelled()) {
        throw CancellationError();
    }
}

// The engine asks this between words, so a cancelled request ends a long
// page early instead of running to its end.
bool cancelRequested(void* request, int /*words*/) {
    return static_cast<const TextRecognitionRequest*>(request)->isCancelled();
}

// Called before each word of the page's reading.
bool reportProgress(tesseract::ETEXT_DESC* monitor, int, int, int, int) {
    static_cast<TextRecognitionRequest*>(monitor->cancel_this)->setProgress(monitor->progress);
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

void recognize(tesseract::TessBaseAPI& engine, TextRecognitionRequest& request) {
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = &cancelRequested;
    monitor.cancel_this = &request;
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

// Chinese and Japanese put no spaces between words; the engine's data for
// them sets one between every two characters.
bool unspaced(char32_t c) {
    const QChar::Script script = QChar::script(c);
    return script == QChar::Script_Han || script == QChar::Script_Hiragana || script == QChar::Script_Katakana ||
           (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFF60);
}

QString withoutSpacesBetweenUnspacedScripts(const QString& text) {
    const QList<uint> characters = text.toUcs4();
    QList<uint> kept;
    kept.reserve(characters.size());
    for (qsizetype i = 0; i < characters.size(); ++i) {
        if (characters[i] == u' ' && !kept.isEmpty() && unspaced(kept.back())) {
            qsizetype next = i;
            while (next < characters.size() && characters[next] == u' ') {
                ++next;
            }
            if (next < characters.size() && unspaced(characters[next])) {
                i = next - 1;
                continue;
            }
        }
        kept.append(characters[i]);
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size());
}

std::vector<Line> readLines(tesseract::TessBaseAPI& engine) {
    std::vector<Line> lines;
    const std::unique_ptr<tesseract::ResultIterator> line(engine.GetIterator());
    if (!line) {
        return lines;
    }
    do {
        int left = 0, top = 0, right = 0, bottom = 0;
        if (!line->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom)) {
            continue;
        }
        const QString text =
            withoutSpacesBetweenUnspacedScripts(takeText(line->GetUTF8Text(tesseract::RIL_TEXTLINE)).trimmed());
        lines.push_back({text, QRect(QPoint(left, top), QPoint(right - 1, bottom - 1))});
    } while (line->Next(tesseract::RIL_TEXTLINE));
    return lines;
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
    recognize(engine, request);
    const std::vector<Line> lines = readLines(engine);

    std::vector<TextObservation> observations;
    const double width = page.width();
    const double height = page.height();
    for (const Line& line : lines) {
        TextObservation observation;
        if (!line.text.isEmpty()) {
            observation.candidate = line.text;
        }
        const QRect& box = line.box;
        observation.boundingBox = QRectF(box.x() / width, 1.0 - (box.y() + box.height()) / height,
                                         box.width() / width, box.height() / height);
        observations.push_back(std::move(observation));
    }
    request.results = std::move(observations);
    request.setProgress(100);
}

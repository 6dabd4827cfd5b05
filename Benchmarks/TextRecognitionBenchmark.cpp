// How well and how fast the text of screenshots is read, beside the engine's
// own command on the same files in the same run.
//
// The pages are drawn by scripts/make_ocr_corpus.py (TARNWICK_OCR_CORPUS
// names a folder it filled; else it is run into a temporary one): thirty
// kinds of fifteen pages each, 1x and 2x, ten tuning and five checking pages
// drawn from seeds of their own. Settings are chosen on the tuning half;
// both are reported.
//
// The goals, on each half: in every kind at most the better of the two
// command settings' error rates, under maxOverallPercent overall, and in
// every kind no more time a page than the faster setting at one thread
// (TARNWICK_BENCH_THREADS=1, best pinned to one core with taskset), both
// with the engines an earlier page loaded and for the first job after a
// start, which loads them within its time, in a process of its own
// ("first"). A goal missed is printed as such.
//
// The application's reading is the editor's: an image opened from the file,
// with the marks its manifest lists drawn on it as an edit, read through
// OCRSession::recognize with the pixels and pixel ratio the document hands
// over, in the page's interface language, timed from OCRSession::recognize
// on (the image is opened before, as when its card is made; the command's
// time includes its decoding and its start). The command reads the same files,
// a marked page as the edit exports it, with that language's set beside
// English (see commandLanguages) in sparse-text mode (--psm 11) and in
// uniform-block mode (--psm 6). Both run with the same thread limit
// (TARNWICK_BENCH_THREADS, 4 unless set): OMP_THREAD_LIMIT for the command,
// and for the application the number of strips it reads side by side.
//
// The error rate counts characters without regard to order or spaces: for
// every character, how many the reading lacks or has too many, the larger of
// the two sums over the characters drawn. Reading order differs between the
// modes, and this counts what a user loses or must delete either way.
// Figures per kind and half go to standard error as a table, and the overall
// ones into the benchmark's counters.

#include "Image/ImageAsset.h"
#include "Image/ImagePipeline.h"
#include "Models/EditState.h"
#include "Models/Mark.h"
#include "TextRecognition/OCRSession.h"
#include "TextRecognition/TesseractRecognizer.h"
#include "TextRecognition/TextRecognitionRequest.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "LargeCapture.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>

using namespace Qt::StringLiterals;

namespace {

const QStringList interfaceLanguages {u"en"_s, u"zh-Hans"_s, u"zh-Hant"_s, u"ja"_s, u"ko"_s};

constexpr double maxOverallPercent = 2.5;

int threadLimit() {
    const int set = qEnvironmentVariableIntValue("TARNWICK_BENCH_THREADS");
    return set > 0 ? set : 4;
}

// Set before the first engine starts, and inherited by the command.
void limitThreads() {
    qputenv("OMP_THREAD_LIMIT", QByteArray::number(threadLimit()));
    // Waiting threads that spin take the cores of a busy machine from the
    // threads with work: a page the command reads in a second then takes
    // half a minute. Both readers wait passively.
    if (!qEnvironmentVariableIsSet("OMP_WAIT_POLICY")) {
        qputenv("OMP_WAIT_POLICY", "PASSIVE");
    }
}

struct Page {
    QString file;
    QString name;
    QString kind;
    QString half;
    QString language;
    QString truth;
    // The edit's marks, in the page's pixels; none for most pages.
    QJsonArray marks;
    // The page as the edit exports it, marks drawn; the file itself when it has none.
    QString exported;
};

// The corpus folder, made by the script when none is named.
QString corpusFolder(QTemporaryDir& made) {
    const QString named = qEnvironmentVariable("TARNWICK_OCR_CORPUS");
    if (!named.isEmpty() && QDir(named).exists()) {
        return named;
    }
    // Not beside __FILE__: a compiler cache writes that relative to the build folder.
    const QString script = QStringLiteral(TARNWICK_SOURCE_DIR "/scripts/make_ocr_corpus.py");
    const QString folder = named.isEmpty() ? made.path() : named;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(u"python3"_s, {script, folder});
    process.waitForFinished(-1);
    return process.exitCode() == 0 ? folder : QString();
}

std::vector<Page> corpus(const QString& folder) {
    std::vector<Page> pages;
    for (const QString& name : QDir(folder).entryList({u"*.json"_s}, QDir::Files, QDir::Name)) {
        QFile file(QDir(folder).filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QJsonObject manifest = QJsonDocument::fromJson(file.readAll()).object();
        QStringList texts;
        for (const QJsonValue& text : manifest[u"texts"_s].toArray()) {
            texts.append(text.toString());
        }
        pages.push_back({QDir(folder).filePath(QFileInfo(name).completeBaseName() + u".png"_s),
                         manifest[u"name"_s].toString(), manifest[u"kind"_s].toString(),
                         manifest[u"half"_s].toString(), manifest[u"language"_s].toString(), texts.join(u'\n'),
                         manifest[u"marks"_s].toArray(), {}});
    }
    return pages;
}

QPointF pointOf(const QJsonValue& value) {
    const QJsonArray xy = value.toArray();
    return {xy.at(0).toDouble(), xy.at(1).toDouble()};
}

// The edit of a page with its marks drawn as the editor draws them.
EditState editOf(const ImageAsset& asset, const QJsonArray& marks) {
    EditState state(ImageFormat::png, asset.width);
    for (const QJsonValue& value : marks) {
        const QJsonObject mark = value.toObject();
        const std::optional<ShapeKind> kind = shapeKindFromRawValue(mark[u"kind"_s].toString());
        const QJsonArray rect = mark[u"rect"_s].toArray();
        const QJsonArray colour = mark[u"colour"_s].toArray();
        if (!kind) {
            continue;
        }
        Mark made(QUuid::createUuid(), *kind,
                  QRectF(rect.at(0).toDouble(), rect.at(1).toDouble(), rect.at(2).toDouble(), rect.at(3).toDouble()),
                  colour.at(0).toDouble(), colour.at(1).toDouble(), colour.at(2).toDouble(),
                  mark[u"width"_s].toDouble());
        if (*kind == ShapeKind::arrow) {
            made.setArrow(pointOf(mark[u"start"_s]), pointOf(mark[u"end"_s]));
        }
        if (*kind == ShapeKind::text) {
            made.text = mark[u"text"_s].toString();
            made.fontSize = mark[u"fontSize"_s].toDouble();
        }
        state.putMark(made);
    }
    return state;
}

// Each marked page's export beside it in `folder`, for the command to read.
void exportMarkedPages(std::vector<Page>& pages, const QString& folder) {
    for (Page& page : pages) {
        page.exported = page.file;
        if (page.marks.isEmpty()) {
            continue;
        }
        const ImageAsset asset = ImageAsset::load(QUrl::fromLocalFile(page.file));
        const QString file = QDir(folder).filePath(QFileInfo(page.file).completeBaseName() + u" marked.png"_s);
        if (ImagePipeline::renderPixels(asset, editOf(asset, page.marks), [] { return false; }).image.save(file)) {
            page.exported = file;
        }
    }
}

// Characters the reading lacks or has too many, spaces left out.
struct Errors {
    qsizetype errors = 0;
    qsizetype characters = 0;
    double seconds = 0;
    int pages = 0;

    void add(const Errors& other) {
        errors += other.errors;
        characters += other.characters;
        seconds += other.seconds;
        pages += other.pages;
    }
    double percent() const { return characters ? 100.0 * double(errors) / double(characters) : 0; }
    double milliseconds() const { return pages ? 1000 * seconds / pages : 0; }
};

Errors compare(const QString& truth, const QString& read) {
    QHash<char32_t, qsizetype> count;
    qsizetype characters = 0;
    for (const char32_t c : truth.toUcs4()) {
        if (!QChar::isSpace(c)) {
            ++count[c];
            ++characters;
        }
    }
    for (const char32_t c : read.toUcs4()) {
        if (!QChar::isSpace(c)) {
            --count[c];
        }
    }
    qsizetype missing = 0;
    qsizetype extra = 0;
    for (const qsizetype left : count) {
        (left > 0 ? missing : extra) += std::abs(left);
    }
    return {std::max(missing, extra), characters, 0, 1};
}

// What a reader read, and in how many seconds.
struct Reading {
    QString text;
    double seconds = 0;
};

using Read = std::function<Reading(const Page& page, const QString& interfaceLanguage)>;

double secondsOf(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e9;
}

// The editor's reading: the file opened as an image, the page's marks drawn
// on it, and read as its job reads it. Timed from the job on: the document
// holds its image from the moment its card was made, long before the button.
Read application(const TextRecognizer& recognizer) {
    return [&recognizer](const Page& page, const QString& interfaceLanguage) {
        const ImageAsset asset = ImageAsset::load(QUrl::fromLocalFile(page.file));
        const EditState state = OCRSession::recognitionState(asset, editOf(asset, page.marks));
        TextRecognitionRequest request;
        QElapsedTimer timer;
        timer.start();
        QString text = OCRSession::recognize(recognizer, asset, state, interfaceLanguage, request, [] { return false; });
        return Reading {std::move(text), secondsOf(timer)};
    };
}

// What a process of its own reads for firstJob(), and where it writes it.
const char* const firstJobPage = "TARNWICK_BENCH_FIRST_JOB_PAGE";
const char* const firstJobLanguage = "TARNWICK_BENCH_FIRST_JOB_LANGUAGE";
const char* const firstJobMarks = "TARNWICK_BENCH_FIRST_JOB_MARKS";
const char* const firstJobOutput = "TARNWICK_BENCH_FIRST_JOB_OUTPUT";

// The first job after a start, in a process of its own: the engines load
// into memory the process has never used, as in a program just started. A
// job in this process would load them into memory the jobs before it gave
// back, which on this machine took a third of the time. The process's own
// start is not timed: the program is running when its button is pressed.
// The command loads its sets on every page.
Read firstJob() {
    return [](const Page& page, const QString& interfaceLanguage) {
        QTemporaryDir folder;
        const QString output = folder.filePath(u"read.txt"_s);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(firstJobPage), page.file);
        environment.insert(QString::fromLatin1(firstJobLanguage), interfaceLanguage);
        environment.insert(QString::fromLatin1(firstJobMarks),
                           QString::fromUtf8(QJsonDocument(page.marks).toJson(QJsonDocument::Compact)));
        environment.insert(QString::fromLatin1(firstJobOutput), output);
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QCoreApplication::applicationFilePath(), {u"--benchmark_filter=^FirstJobOfAStart/"_s});
        process.waitForFinished(-1);
        QFile read(output);
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 ||
            !read.open(QIODevice::ReadOnly)) {
            // Counted as endless, so the figure cannot pass for a fast one.
            std::fprintf(stderr, "the first job's process for %s failed:\n%s\n", qPrintable(page.name),
                         process.readAllStandardError().constData());
            return Reading {QString(), std::numeric_limits<double>::infinity()};
        }
        // The time in seconds on the first line, the text after it.
        const QString written = QString::fromUtf8(read.readAll());
        const qsizetype end = written.indexOf(u'\n');
        return Reading {written.mid(end + 1), written.left(end).toDouble()};
    };
}

// The process firstJob() starts: reads its page once, with a recogniser no
// job has used, and writes the time and the text for the one that started it.
void FirstJobOfAStart(benchmark::State& run) {
    limitThreads();
    Page page;
    page.file = qEnvironmentVariable(firstJobPage);
    page.marks = QJsonDocument::fromJson(qgetenv(firstJobMarks)).array();
    // The editor has drawn the edit before its button is pressed: fonts and
    // drawing are ready in a running program.
    const ImageAsset shown = ImageAsset::load(QUrl::fromLocalFile(page.file));
    ImagePipeline::renderPixels(shown, OCRSession::recognitionState(shown, editOf(shown, page.marks)),
                                [] { return false; });
    for (auto _ : run) {
        const TesseractRecognizer fresh;
        // Read and timed as the warm engine's pages are.
        const auto [text, seconds] = application(fresh)(page, qEnvironmentVariable(firstJobLanguage));
        QFile output(qEnvironmentVariable(firstJobOutput));
        if (!output.open(QIODevice::WriteOnly) ||
            output.write(QByteArray::number(seconds, 'f', 6) + '\n' + text.toUtf8()) < 0) {
            run.SkipWithError("cannot write the first job's reading");
        }
    }
}

// The sets the command reads a page with: the interface language's own set
// and English, or for English, English and Simplified Chinese. Fixed here,
// not taken from the application's choice, so that choice cannot move the
// figure it is measured against.
QString commandLanguages(const QStringList& supported, const QString& interfaceLanguage) {
    const QString own = interfaceLanguage == u"zh-Hant"_s ? u"chi_tra"_s
                        : interfaceLanguage == u"ja"_s    ? u"jpn"_s
                        : interfaceLanguage == u"ko"_s    ? u"kor"_s
                        : interfaceLanguage == u"en"_s    ? u"eng"_s
                                                          : u"chi_sim"_s;
    QStringList sets {own, own == u"eng"_s ? u"chi_sim"_s : u"eng"_s};
    sets.removeIf([&](const QString& set) { return !supported.contains(set); });
    return sets.join(u'+');
}

Read command(int mode, const QStringList& supported) {
    return [mode, supported](const Page& page, const QString& interfaceLanguage) {
        QElapsedTimer timer;
        timer.start();
        QProcess process;
        process.start(u"tesseract"_s, {page.exported.isEmpty() ? page.file : page.exported, u"stdout"_s, u"-l"_s,
                                       commandLanguages(supported, interfaceLanguage),
                                       u"--psm"_s, QString::number(mode)});
        process.waitForFinished(300000);
        QString text = QString::fromUtf8(process.readAllStandardOutput());
        return Reading {std::move(text), secondsOf(timer)};
    };
}

Errors timed(const Read& read, const Page& page, const QString& language, const QString& reader) {
    const auto [text, seconds] = read(page, language);
    Errors errors = compare(page.truth, text);
    errors.seconds = seconds;
    if (qEnvironmentVariableIsSet("TARNWICK_BENCH_SHOW")) {
        std::fprintf(stderr, "--- %s / %s in %s (%lld of %lld, %.0f ms)\n%s\n", qPrintable(reader),
                     qPrintable(page.name), qPrintable(language), qlonglong(errors.errors),
                     qlonglong(errors.characters), 1000 * errors.seconds, qPrintable(text));
    }
    return errors;
}

using Figures = std::map<QString, std::map<QString, std::map<QString, Errors>>>;

// Prints each goal the application missed on `half`: a kind, or the whole,
// read worse than the better command setting or in more time a page than the
// faster one, and the whole read worse than maxOverallPercent.
void reportMissedGoals(Figures& figures, const QString& half) {
    for (const auto& [kind, app] : figures[u"app"_s][half]) {
        const Errors& psm11 = figures[u"psm11"_s][half][kind];
        const Errors& psm6 = figures[u"psm6"_s][half][kind];
        // The command was left out.
        if (psm11.pages == 0 || psm6.pages == 0) {
            continue;
        }
        const QString name = kind.isEmpty() ? u"overall"_s : kind;
        const double better = std::min(psm11.percent(), psm6.percent());
        if (app.percent() > better) {
            std::fprintf(stderr, "GOAL MISSED (%s, %s): %.2f %% of characters wrong, the better command setting %.2f %%\n",
                         qPrintable(half), qPrintable(name), app.percent(), better);
        }
        if (kind.isEmpty() && app.percent() >= maxOverallPercent) {
            std::fprintf(stderr, "GOAL MISSED (%s, overall): %.2f %% of characters wrong, not under %.1f %%\n",
                         qPrintable(half), app.percent(), maxOverallPercent);
        }
        const double faster = std::min(psm11.milliseconds(), psm6.milliseconds());
        const Errors& first = figures[u"first"_s][half][kind];
        for (const auto& [job, timed] : {std::pair {"warm engine", &app}, std::pair {"first job", &first}}) {
            if (timed->pages > 0 && timed->milliseconds() > faster) {
                std::fprintf(stderr, "GOAL MISSED (%s, %s, time, %s): %.0f ms a page, the faster command setting %.0f ms at %d thread(s)%s\n",
                             qPrintable(half), qPrintable(name), job, timed->milliseconds(), faster, threadLimit(),
                             threadLimit() == 1 ? "" : " (the goal holds at one thread: TARNWICK_BENCH_THREADS=1)");
            }
        }
    }
}

void RecognitionCorpus(benchmark::State& run) {
    limitThreads();
    QTemporaryDir made;
    const QString folder = corpusFolder(made);
    std::vector<Page> pages = folder.isEmpty() ? std::vector<Page>() : corpus(folder);
    if (pages.empty()) {
        run.SkipWithError("no corpus: scripts/make_ocr_corpus.py needs python3 and ImageMagick");
        return;
    }
    // TARNWICK_BENCH_HALF=tuning or checking reads one half only.
    const QString onlyHalf = qEnvironmentVariable("TARNWICK_BENCH_HALF");
    if (!onlyHalf.isEmpty()) {
        std::erase_if(pages, [&](const Page& page) { return page.half != onlyHalf; });
    }
    // TARNWICK_BENCH_PAGES=text|text reads only the pages whose name holds one of them.
    const QStringList onlyPages = qEnvironmentVariable("TARNWICK_BENCH_PAGES").split(u'|', Qt::SkipEmptyParts);
    if (!onlyPages.isEmpty()) {
        std::erase_if(pages, [&](const Page& page) {
            return std::none_of(onlyPages.begin(), onlyPages.end(),
                                [&](const QString& part) { return page.name.contains(part); });
        });
    }
    if (pages.empty()) {
        run.SkipWithError("no page of the corpus is in the half or has a name that was asked for");
        return;
    }
    QTemporaryDir exports;
    exportMarkedPages(pages, exports.path());
    const TesseractRecognizer recognizer;
    const QStringList supported = recognizer.supportedLanguages();
    std::vector<std::pair<QString, Read>> readers {{u"app"_s, application(recognizer)}};
    const bool installed = !QStandardPaths::findExecutable(u"tesseract"_s).isEmpty();
    // TARNWICK_BENCH_APP_ONLY leaves the command out, for a quick look at the application's reading.
    if (installed && !qEnvironmentVariableIsSet("TARNWICK_BENCH_APP_ONLY")) {
        readers.push_back({u"psm11"_s, command(11, supported)});
        readers.push_back({u"psm6"_s, command(6, supported)});
    }
    // TARNWICK_BENCH_FIRST_JOB=0 leaves out the first job after a start.
    if (qEnvironmentVariable("TARNWICK_BENCH_FIRST_JOB") != u"0"_s) {
        readers.push_back({u"first"_s, firstJob()});
    }

    // reader → half → kind → errors; kind "" is the half's whole.
    Figures figures;
    // Pages with Chinese, kana or Hangul, read by the application in every interface language.
    std::map<QString, Errors> perLanguage;
    for (auto _ : run) {
        // One warm-up page, so no reader's figures carry the engine's first loads.
        application(recognizer)(pages.front(), pages.front().language);
        // Page by page, so a change in the machine's load falls on every reader alike.
        for (const Page& page : pages) {
            for (const auto& [reader, read] : readers) {
                const Errors errors = timed(read, page, page.language, reader);
                figures[reader][page.half][page.kind].add(errors);
                figures[reader][page.half][QString()].add(errors);
            }
        }
        // TARNWICK_BENCH_LANGUAGES=0 leaves out the reading of those pages in every interface language.
        for (const Page& page : pages) {
            if (qEnvironmentVariable("TARNWICK_BENCH_LANGUAGES") == u"0"_s) {
                break;
            }
            if (page.kind.contains(u"Chinese"_s) || page.kind.contains(u"Korean"_s) ||
                page.kind.contains(u"Japanese"_s) || page.kind.contains(u"marked"_s) ||
                page.kind.contains(u"annotated"_s)) {
                for (const QString& language : interfaceLanguages) {
                    perLanguage[language].add(timed(application(recognizer), page, language, u"app"_s));
                }
            }
        }
    }

    std::fprintf(stderr, "\n%-41s %-9s %8s %8s %8s %9s %9s %9s %7s %9s %7s\n", "kind", "half", "app %", "psm11 %",
                 "psm6 %", "app ms", "psm11 ms", "psm6 ms", "time", "first ms", "first");
    for (const QString& half : {u"tuning"_s, u"checking"_s}) {
        const auto& kinds = figures[u"app"_s][half];
        for (const auto& [kind, app] : kinds) {
            const Errors& psm11 = figures[u"psm11"_s][half][kind];
            const Errors& psm6 = figures[u"psm6"_s][half][kind];
            // The application's time as a share of the faster setting's.
            const Errors& first = figures[u"first"_s][half][kind];
            const double faster = std::min(psm11.milliseconds(), psm6.milliseconds());
            std::fprintf(stderr, "%-41s %-9s %8.2f %8.2f %8.2f %9.0f %9.0f %9.0f %7.2f %9.0f %7.2f\n",
                         qPrintable(kind.isEmpty() ? u"overall"_s : kind), qPrintable(half), app.percent(),
                         psm11.percent(), psm6.percent(), app.milliseconds(), psm11.milliseconds(),
                         psm6.milliseconds(), faster > 0 ? app.milliseconds() / faster : 0.0, first.milliseconds(),
                         faster > 0 ? first.milliseconds() / faster : 0.0);
        }
        reportMissedGoals(figures, half);
        for (const auto& [reader, halves] : figures) {
            const auto whole = halves.find(half);
            if (whole != halves.end() && whole->second.contains(QString())) {
                run.counters[(reader + u" "_s + half + u" %"_s).toStdString()] = whole->second.at(QString()).percent();
                run.counters[(reader + u" "_s + half + u" ms"_s).toStdString()] =
                    whole->second.at(QString()).milliseconds();
            }
        }
    }
    std::fprintf(stderr, "\nChinese, Japanese and Korean pages, both halves, by interface language (app):\n");
    for (const auto& [language, errors] : perLanguage) {
        std::fprintf(stderr, "%-8s %6.2f %%\n", qPrintable(language), errors.percent());
        run.counters[(u"app in "_s + language + u" %"_s).toStdString()] = errors.percent();
    }
    run.counters["pages"] = double(pages.size());
    run.counters["threads"] = threadLimit();
    run.counters["engine loads (app)"] = recognizer.enginesLoaded();
    if (!installed) {
        run.SkipWithError("the tesseract command is not installed (scripts/setup.sh installs tesseract-ocr)");
    }
}

// The capture a new user tries: three lines on a white 3840 x 2160 page and
// a blue rectangle, read in each interface language, beside the command.
// Drawn by ImageMagick where it is installed, else by Qt.
void LargeCapture(benchmark::State& run) {
    limitThreads();
    QTemporaryDir folder;
    const QString file = folder.filePath(u"capture.png"_s);
    const bool byImageMagick = largeCaptureByImageMagick(file);
    if (!byImageMagick) {
        largeCapture().save(file);
    }
    QStringList lines;
    for (const DrawnLine& line : largeCaptureLines()) {
        lines.append(line.text);
    }
    const Page page {file, u"capture"_s, u"capture"_s, {}, {}, lines.join(u'\n'), {}, file};
    const TesseractRecognizer recognizer;
    const QStringList supported = recognizer.supportedLanguages();
    // Every set loaded once first, as a running application has.
    for (const QString& language : interfaceLanguages) {
        timed(application(recognizer), page, language, u"app"_s);
    }
    for (auto _ : run) {
        for (const QString& language : interfaceLanguages) {
            const Errors app = timed(application(recognizer), page, language, u"app"_s);
            const Errors psm11 = timed(command(11, supported), page, language, u"psm11"_s);
            run.counters[(u"app "_s + language + u" s"_s).toStdString()] = app.seconds;
            run.counters[(u"app "_s + language + u" %"_s).toStdString()] = app.percent();
            run.counters[(u"psm11 "_s + language + u" s"_s).toStdString()] = psm11.seconds;
        }
    }
    run.counters["threads"] = threadLimit();
    run.counters["drawn by ImageMagick"] = byImageMagick ? 1 : 0;
}

// A second job of the same language set pays no load: the job on a blank
// page of one pixel, once the engine is loaded.
void WarmJob(benchmark::State& run) {
    limitThreads();
    QImage blank(1, 1, QImage::Format_RGB888);
    blank.fill(Qt::white);
    const TesseractRecognizer recognizer;
    const QStringList languages = OCRSession::recognitionLanguages(recognizer.supportedLanguages(), u"zh-Hans"_s);
    for (auto _ : run) {
        TextRecognitionRequest request;
        request.recognitionLanguages = languages;
        recognizer.perform(blank, request);
        benchmark::DoNotOptimize(request.results.size());
    }
    run.counters["engine loads"] = recognizer.enginesLoaded();
}

}  // namespace

BENCHMARK(RecognitionCorpus)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(LargeCapture)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(WarmJob)->Unit(benchmark::kMillisecond)->Iterations(5);
// Only in the process firstJob() starts.
[[maybe_unused]] const bool firstJobRegistered =
    qEnvironmentVariableIsSet(firstJobPage) &&
    benchmark::RegisterBenchmark("FirstJobOfAStart", &FirstJobOfAStart)->Iterations(1) != nullptr;

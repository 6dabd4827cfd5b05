#include "TextRecognition/TesseractRecognizer.h"

#include "TextRecognition/FilledControls.h"
#include "TextRecognition/PageStrips.h"
#include "TextRecognition/RecognizedLine.h"
#include "TextRecognition/ScriptRereading.h"
#include "TextRecognition/TesseractEngines.h"
#include "TextRecognition/TextRecognitionFailure.h"
#include "TextRecognition/TextRecognitionRequest.h"
#include "TextRecognition/ThresholdedPage.h"

#include <QDir>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QThread>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <thread>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

using namespace TesseractReading;

namespace {

// Where the blocks of Chinese characters, kana and Hangul begin.
constexpr char16_t firstEastAsian = 0x2e80;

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
// the work takes. A page is read on several threads of our own instead, as
// many as the thread limit allows, so the engine's own teams are switched
// off: each would add threads beyond that limit. The setting is each
// thread's own, so every thread that reads makes it: the job's pool thread
// and the strips' helpers, not only the first thread that ever read.
void fitThreadsToLoad() {
    using SetLevels = void (*)(int);
    static const auto setLevels = reinterpret_cast<SetLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
    thread_local bool fitted = false;
    if (setLevels && !fitted) {
        setLevels(0);
        fitted = true;
    }
}

// Whether most of the page is dark paper: a dark theme, a terminal.
bool isDark(const QImage& page) {
    // A sample of a few thousand pixels tells the paper from the ink.
    const qint64 pixels = qint64(page.width()) * page.height();
    const int step = std::max<int>(1, int(std::sqrt(double(pixels) / 4096)));
    qint64 dark = 0;
    qint64 seen = 0;
    for (int y = step / 2; y < page.height(); y += step) {
        const uchar* line = page.constScanLine(y);
        for (int x = step / 2; x < page.width(); x += step) {
            const uchar* pixel = line + 3 * x;
            dark += (299 * pixel[0] + 587 * pixel[1] + 114 * pixel[2]) < 128'000 ? 1 : 0;
            ++seen;
        }
    }
    return seen > 0 && double(dark) >= TesseractRecognizer::darkPaperShare * double(seen);
}

// The page the engine reads: transparent pixels as white paper, not as
// black ink, and enlarged by `scale`. A page of dark paper is turned to
// light: the engine reads light text on dark twice, the second time turned.
QImage pageOf(const QImage& image, double scale) {
    QImage page(image.size(), QImage::Format_RGB888);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.drawImage(0, 0, image);
    painter.end();
    if (scale != 1) {
        page = page.scaled(std::max(1, qRound(image.width() * scale)), std::max(1, qRound(image.height() * scale)),
                           Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                   .convertToFormat(QImage::Format_RGB888);
    }
    if (isDark(page)) {
        page.invertPixels();
    }
    return page;
}


// The height of the lowest of the layout's lines, specks left out; the
// largest int for a page without lines.
int smallestLine(const std::vector<QRect>& lines) {
    constexpr int speck = 6;
    int smallest = std::numeric_limits<int>::max();
    for (const QRect& line : lines) {
        if (line.height() >= speck) {
            smallest = std::min(smallest, line.height());
        }
    }
    return smallest;
}

bool inside(const QRect& band, const RecognizedLine& line) {
    return band.contains(line.box().center());
}

// Lines read as one block of Latin text keep their columns.
void placeInColumns(std::vector<RecognizedLine>& block) {
    if (const std::optional<double> advance = characterWidthOf(block)) {
        const int left = asOneLine(block).box().left();
        for (RecognizedLine& line : block) {
            line.blockLeft = left;
            line.characterWidth = *advance;
        }
    }
}

// Whether the lines of a strip's layout are, nearly all, one band of uniform
// text: such a strip is read as one block only.
bool isOneBlock(const std::vector<QRect>& layout, const QRect& strip) {
    const std::vector<QRect> bands = uniformBands(layout, strip);
    if (bands.size() != 1 || layout.size() < size_t(TesseractRecognizer::rowsPerStrip)) {
        return false;
    }
    const auto inBand = std::count_if(layout.begin(), layout.end(),
                                      [&](const QRect& line) { return bands.front().contains(line.center()); });
    return double(inBand) >= 0.9 * double(layout.size());
}

// Whether `word` of `line` is an icon's filled tile read as a few characters.
bool isIconTile(const RecognizedWord& word, const RecognizedLine& line, const ThresholdedPage& thresholded) {
    const QRect& box = word.box;
    if (word.text.toUcs4().size() > 3 || box.height() < TesseractRecognizer::smallestRereadLine ||
        box.width() * 5 < box.height() * 4 || box.width() * 5 > box.height() * 7) {
        return false;
    }
    // Chinese characters stand further apart than letters.
    const bool han = std::any_of(word.text.begin(), word.text.end(), [](QChar c) { return c.unicode() >= firstEastAsian; });
    const bool apart = std::all_of(line.words.begin(), line.words.end(), [&](const RecognizedWord& other) {
        const int gap = std::max(other.box.left() - box.right(), box.left() - other.box.right());
        return &other == &word || gap * 5 >= box.height() * (han ? 4 : 2);
    });
    return apart && thresholded.inkShare(box) >= TesseractRecognizer::iconTileInk;
}

// Whether a band's sparse reading holds what the band shows: every line of
// the layout in it has words, all rated surely. A dropped cell or a
// timestamp whose colons were doubted is read again as a block.
bool readWhole(const RecognizedLine& sparse, const std::vector<QRect>& layout, const QRect& band) {
    if (sparse.words.empty()) {
        return false;
    }
    // Marks (icons, borders) are rated low whatever is read around them, and
    // so are Chinese characters, kana and Hangul however well they are read:
    // only a doubted Latin letter or digit tells of a lost colon or cell.
    const bool doubted = std::any_of(sparse.words.begin(), sparse.words.end(), [](const RecognizedWord& word) {
        return word.confidence < TesseractRecognizer::sureBandConfidence &&
               std::any_of(word.text.begin(), word.text.end(),
                           [](QChar c) { return c.isLetterOrNumber() && c.unicode() < firstEastAsian; });
    });
    if (doubted) {
        return false;
    }
    return std::all_of(layout.begin(), layout.end(), [&](const QRect& line) {
        return !band.contains(line.center()) || line.height() < TesseractRecognizer::smallestRereadLine ||
               std::any_of(sparse.words.begin(), sparse.words.end(),
                           [&](const RecognizedWord& word) { return word.box.intersects(line); });
    });
}

// The widest gap between neighbouring lines of one row of the band, in
// heights of the taller of the two.
double widestGap(const std::vector<QRect>& layout, const QRect& band) {
    std::vector<QRect> lines;
    for (const QRect& line : layout) {
        if (band.contains(line.center()) && line.height() >= TesseractRecognizer::smallestRereadLine) {
            lines.push_back(line);
        }
    }
    std::sort(lines.begin(), lines.end(), [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
    double widest = 0;
    for (size_t index = 0; index < lines.size(); ++index) {
        const QRect& line = lines[index];
        // The next line to its right in its row.
        for (size_t next = index + 1; next < lines.size(); ++next) {
            const int height = std::max(line.height(), lines[next].height());
            if (std::abs(line.center().y() - lines[next].center().y()) <= height / 2) {
                widest = std::max(widest, double(lines[next].left() - line.right()) / height);
                break;
            }
        }
    }
    return widest;
}

// Whether most of the letters of `read` are Chinese characters, kana or Hangul.
bool mostlyEastAsian(const RecognizedLine& read) {
    int eastAsian = 0;
    int letters = 0;
    for (const RecognizedWord& word : read.words) {
        for (const QChar c : word.text) {
            if (c.isLetterOrNumber()) {
                ++letters;
                eastAsian += c.unicode() >= firstEastAsian ? 1 : 0;
            }
        }
    }
    return eastAsian > 0 && eastAsian * 2 >= letters;
}

// Rereads each band of uniform text as one block, which keeps what the
// sparse reading drops there (single-digit cells, the colons of timestamps),
// and keeps the block's reading where it is read at least as confidently.
// A band whose rows are split into columns far apart (a sidebar beside a
// form) is left: the block runs its columns together and loses to the
// sparse reading. So is a band of Chinese characters, kana or Hangul: it
// has no such tokens to lose, and its lines are read again line by line
// for their script.
void rereadUniformBands(tesseract::TessBaseAPI& engine, TextRecognitionRequest& request, const QImage& page,
                        const std::vector<QRect>& layout, std::vector<RecognizedLine>& lines) {
    // From the layout rather than the words read: a row the sparse reading
    // garbled or lost still belongs to its band.
    const std::vector<QRect> bands = uniformBands(layout, page.rect());
    for (size_t index = 0; index < bands.size(); ++index) {
        const QRect& band = bands[index];
        const RecognizedLine read = wordsIn(lines, band);
        if (widestGap(layout, band) >= TesseractRecognizer::columnGap || mostlyEastAsian(read) ||
            readWhole(read, layout, band)) {
            continue;
        }
        std::vector<RecognizedLine> block = readBlock(engine, request, page, band, 70 + int(25 * index / bands.size()));
        const RecognizedLine sparse = asOneLine(lines, [&](const RecognizedLine& line) { return inside(band, line); });
        const RecognizedLine whole = asOneLine(block);
        // The block's words include what the sparse reading dropped, and
        // a word read in its line's context is rated a little lower; a block
        // that lost words the sparse reading had (text on two fills of a
        // band, read against one threshold) is not kept.
        if (whole.confidence() < sparse.confidence() - 5 || characterCount(whole) < characterCount(sparse) * 0.95) {
            continue;
        }
        placeInColumns(block);
        std::erase_if(lines, [&](const RecognizedLine& line) { return inside(band, line); });
        lines.insert(lines.end(), block.begin(), block.end());
    }
}

// `box` on a copy of its page `divisor` times smaller.
QRect dividedBy(const QRect& box, double divisor) {
    return QRect(QPoint(int(box.left() / divisor), int(box.top() / divisor)),
                 QPoint(int((box.right() + 1) / divisor) - 1, int((box.bottom() + 1) / divisor) - 1));
}

// The controls and panels of the page, in its pixels: they are large enough
// to be found on a smaller copy, and the search holds a few words of memory
// and takes time for every pixel it looks at.
FilledControls::Found fillsOf(const QImage& page) {
    constexpr double searchedPixels = 300'000;
    const double factor = std::min(1.0, std::sqrt(searchedPixels / (double(page.width()) * page.height())));
    const QImage searched = factor < 1 ? page.scaled(std::max(1, int(page.width() * factor)),
                                                     std::max(1, int(page.height() * factor)),
                                                     Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                       : page;
    FilledControls::Found found = FilledControls::search(searched);
    if (factor < 1) {
        for (std::vector<QRect>* boxes : {&found.controls, &found.panels}) {
            for (QRect& box : *boxes) {
                box = dividedBy(box, factor).intersected(page.rect());
            }
        }
    }
    return found;
}

// Rereads each panel (a card, a sidebar, a coloured region) from a page of
// its own, whose threshold is set by its fill and its text alone, and keeps
// that reading where it finds more text as surely. A panel whose text the
// page's threshold already kept apart from its fill is left.
void rereadPanels(tesseract::TessBaseAPI& engine, TextRecognitionRequest& request, const QImage& page,
                  const std::vector<QRect>& panels, const ThresholdedPage& thresholded,
                  std::vector<RecognizedLine>& lines) {
    for (const QRect& panel : panels) {
        if (thresholded.keptApart(panel)) {
            continue;
        }
        const RecognizedLine before = wordsIn(lines, panel);
        engine.SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
        const QImage part = page.copy(panel);
        setPage(engine, part);
        recognize(engine, request, 95, 95);
        std::vector<RecognizedLine> reread = readWords(engine, panel.topLeft());
        const RecognizedLine whole = asOneLine(reread);
        if (characterCount(whole) <= characterCount(before) * TesseractRecognizer::morePanelText ||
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

// Rereads the labels of filled controls that the page's reading lost or
// doubted, each as one line on a page of its own.
void rereadFilledControls(tesseract::TessBaseAPI& engine, TextRecognitionRequest& request, const QImage& page,
                          const std::vector<QRect>& controls, std::vector<RecognizedLine>& lines) {
    for (const QRect& control : controls) {
        const RecognizedLine before = wordsIn(lines, control);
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

// How far the ink of a line's row runs on past the layout's right end of
// it, across gaps of at most half a line height: the layout leaves out a
// last character whose parts it takes for specks (会 at the end of 开会).
// It stops short of another line of the row.
int inkEnd(const ThresholdedPage& thresholded, const QRect& line, const std::vector<QRect>& layout, int width) {
    const int gap = std::max(2, line.height() / 2);
    int end = line.right();
    for (int x = end + 1, blank = 0; x < width && blank <= gap; ++x) {
        const bool blocked = std::any_of(layout.begin(), layout.end(), [&](const QRect& other) {
            // Lines much lower than this one on its row are its own parts.
            return other != line && other.left() <= x && x <= other.right() && other.top() <= line.bottom() &&
                   line.top() <= other.bottom() && other.height() * 5 >= line.height() * 3;
        });
        if (blocked) {
            break;
        }
        if (thresholded.inkInColumn(x, line.top(), line.bottom())) {
            end = x;
            blank = 0;
        } else {
            ++blank;
        }
    }
    return end;
}

// How many of the characters of `before`, spaces left out, `after` holds too.
double keptShare(const RecognizedLine& before, const RecognizedLine& after) {
    QHash<char32_t, int> held;
    for (const char32_t c : lineText(after).toUcs4()) {
        ++held[c];
    }
    int characters = 0;
    int kept = 0;
    for (const char32_t c : lineText(before).toUcs4()) {
        if (c == u' ') {
            continue;
        }
        ++characters;
        if (held.value(c) > 0) {
            --held[c];
            ++kept;
        }
    }
    return characters > 0 ? double(kept) / characters : 0;
}

// Lines of the layout whose ink runs on past their right end by a quarter
// of their height at least span it; each is read again as one block from
// end to end, and the reading kept where it holds the line's first reading
// and more, as surely. Ink that is mostly ink (an icon's tile, a switch) is
// no character.
void rereadLineEnds(tesseract::TessBaseAPI& engine, TextRecognitionRequest& request, const QImage& page,
                    const ThresholdedPage& thresholded, std::vector<QRect>& layout,
                    std::vector<RecognizedLine>& lines) {
    const std::vector<QRect> found = layout;
    for (QRect& line : layout) {
        if (line.height() < TesseractRecognizer::smallestRereadLine) {
            continue;
        }
        const int right = inkEnd(thresholded, line, found, page.width());
        if (right - line.right() < std::max(2, line.height() / 4) ||
            thresholded.inkShare(QRect(QPoint(line.right() + 1, line.top()), QPoint(right, line.bottom()))) > 0.5) {
            continue;
        }
        const QRect whole(line.topLeft(), QPoint(right, line.bottom()));
        const int margin = std::max(2, line.height() / 8);
        const QRect area = whole.adjusted(-margin, -margin, margin, margin).intersected(page.rect());
        line = whole;
        const RecognizedLine before = wordsIn(lines, area);
        const RecognizedLine reread = asOneLine(readBlock(engine, request, page, area, 95));
        if (characterCount(reread) <= characterCount(before) || keptShare(before, reread) < 0.75 ||
            reread.confidence() < before.confidence() - 5) {
            continue;
        }
        for (RecognizedLine& kept : lines) {
            std::erase_if(kept.words, [&](const RecognizedWord& word) { return area.contains(word.box.center()); });
        }
        std::erase_if(lines, [](const RecognizedLine& kept) { return kept.words.empty(); });
        lines.push_back(reread);
    }
}

// Whether `word` is a number: digits and the marks between them of a time,
// a date, an amount or a version.
bool isNumber(const RecognizedWord& word) {
    return std::any_of(word.text.begin(), word.text.end(), [](QChar c) { return c.isDigit(); }) &&
           std::all_of(word.text.begin(), word.text.end(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || QStringView(u":.,-/+%").contains(c);
           });
}

// The marks of a number without its digits: "10:05.3" has ":.".
QString marksOf(const QString& number) {
    QString marks;
    for (const QChar c : number) {
        if (!c.isDigit()) {
            marks.append(c);
        }
    }
    return marks;
}

// Rereads each doubted number of an enlarged page at the page's own size,
// one line of its own: enlarging smooths a small font's dotted or slashed
// zero into a 6 or an 8, which its own pixels keep apart. The reading
// replaces the word's where it is one number with the same marks, no
// longer and shorter by a character at most (enlarged, the dot of a zero
// can be read as a digit of its own), and rated higher.
void rereadDoubtedNumbers(tesseract::TessBaseAPI& engine, TextRecognitionRequest& request, const QImage& ownSize,
                          double scale, QPoint stripOrigin, std::vector<RecognizedLine>& lines) {
    if (ownSize.isNull()) {
        return;
    }
    engine.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    for (RecognizedLine& line : lines) {
        for (RecognizedWord& word : line.words) {
            if (word.confidence >= TesseractRecognizer::doubtedNumberConfidence || !isNumber(word)) {
                continue;
            }
            const QRect own = dividedBy(word.box.translated(stripOrigin), scale);
            // Little to the sides: a neighbour's edge would be read as a character.
            const int margin = std::max(2, own.height() / 3);
            const int side = std::max(1, own.height() / 6);
            const QRect area = own.adjusted(-side, -margin, side, margin).intersected(ownSize.rect());
            if (own.height() < TesseractRecognizer::smallestRereadLine / 2 || area.isEmpty()) {
                continue;
            }
            // On paper of its own, a line height wide: close to the edge the
            // engine reads the word's first stroke as a bracket.
            const int paper = std::max(6, own.height());
            QImage part(area.size() + QSize(2 * paper, 2 * paper), QImage::Format_RGB888);
            part.fill(Qt::white);
            QPainter painter(&part);
            painter.drawImage(paper, paper, ownSize, area.x(), area.y(), area.width(), area.height());
            painter.end();
            setPage(engine, part);
            recognize(engine, request, 96, 96);
            const RecognizedLine reread = asOneLine(readWords(engine));
            if (reread.words.size() != 1) {
                continue;
            }
            const RecognizedWord& read = reread.words.front();
            if (!isNumber(read) || read.text.size() > word.text.size() || read.text.size() < word.text.size() - 1 ||
                marksOf(read.text) != marksOf(word.text) || read.confidence <= word.confidence) {
                continue;
            }
            word.text = read.text;
            word.confidence = read.confidence;
        }
    }
}

// How many engines read one page side by side: the engine's own thread
// limit where one is set, so the job takes no more cores than the command
// would, else the machine's cores, at most maxParallelReads.
int readingThreads() {
    const int limit = qEnvironmentVariableIntValue("OMP_THREAD_LIMIT");
    const int cores = limit > 0 ? limit : QThread::idealThreadCount();
    return std::clamp(cores, 1, TesseractRecognizer::maxParallelReads);
}

// Runs `read` for each index, on this thread with `engine` and on up to
// readingThreads() - 1 others with no engine (each borrows its own). The
// first failure or cancellation is thrown once all have stopped.
void inParallel(size_t count, tesseract::TessBaseAPI& engine,
                const std::function<void(size_t, tesseract::TessBaseAPI*)>& read) {
    std::atomic<size_t> next {0};
    std::exception_ptr failure;
    std::mutex failureMutex;
    const auto work = [&](tesseract::TessBaseAPI* own) {
        fitThreadsToLoad();
        try {
            for (size_t index = next++; index < count; index = next++) {
                read(index, own);
            }
        } catch (...) {
            const std::lock_guard lock(failureMutex);
            if (!failure) {
                failure = std::current_exception();
            }
            next = count;
        }
    };
    std::vector<std::thread> others;
    const size_t helpers = std::min(count, size_t(readingThreads())) - 1;
    for (size_t index = 0; index < helpers; ++index) {
        others.emplace_back([&] { work(nullptr); });
    }
    work(&engine);
    for (std::thread& other : others) {
        other.join();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

}  // namespace

// Reads one strip of the page as a page of its own, every pass, and gives
// its lines in pixels of the page.
std::vector<RecognizedLine> TesseractRecognizer::readStrip(tesseract::TessBaseAPI& engine,
                                                           TextRecognitionRequest& request, const QImage& whole,
                                                           const QRect& strip,
                                                           const std::vector<QRect>& pageLayout, bool laidOut,
                                                           const QImage& ownSize, double scale) const {
    const QImage page = strip == whole.rect() ? whole : whole.copy(strip);
    // A strip that is one uniform band (a terminal, a log) is read as a
    // block from the start: read sparsely, its rows lose colons and short
    // tokens that a reread of the band does not always win back.
    std::vector<QRect> found;
    for (const QRect& line : pageLayout) {
        if (strip.contains(line.center())) {
            found.push_back(line.translated(-strip.topLeft()));
        }
    }
    std::vector<RecognizedLine> lines;
    std::vector<QRect> layout;
    std::optional<ThresholdedPage> thresholded;
    std::vector<RecognizedWord> firstCharacters;
    if (isOneBlock(found, page.rect())) {
        engine.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
        setPage(engine, page);
        recognize(engine, request, 0, 70);
        lines = readWords(engine);
        firstCharacters = readCharacters(engine);
        thresholded.emplace(engine, page);
        placeInColumns(lines);
        for (const RecognizedLine& line : lines) {
            layout.push_back(line.box());
        }
    } else {
        // An engine that laid out this very page in this mode reads it
        // without thresholding it and finding its lines again.
        if (!laidOut) {
            engine.SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
            setPage(engine, page);
        }
        recognize(engine, request, 0, 70);
        lines = readWords(engine);
        firstCharacters = readCharacters(engine);
        layout = layoutLines(engine.GetIterator());
        thresholded.emplace(engine, page);
        rereadUniformBands(engine, request, page, layout, lines);
    }
    const FilledControls::Found fills = fillsOf(page);
    rereadPanels(engine, request, page, fills.panels, *thresholded, lines);
    rereadFilledControls(engine, request, page, fills.controls, lines);
    rereadLineEnds(engine, request, page, *thresholded, layout, lines);
    rereadDoubtedNumbers(engine, request, ownSize, scale, strip.topLeft(), lines);
    ScriptRereading::rereadDoubtfulLines(engines_, dataPath_, request, page, *thresholded, layout, lines,
                                         firstCharacters);
    for (RecognizedLine& line : lines) {
        const RecognizedLine read = line;
        line.words.clear();
        for (const RecognizedWord& word : read.words) {
            if (!isIconTile(word, read, *thresholded)) {
                line.words.push_back(word);
            }
        }
    }
    for (RecognizedLine& line : lines) {
        for (RecognizedWord& word : line.words) {
            word.box.translate(strip.topLeft());
        }
        line.blockLeft += strip.left();
    }
    return lines;
}

TesseractRecognizer::TesseractRecognizer(QString dataPath)
    : dataPath_(std::move(dataPath)), engines_(std::make_shared<Engines>()) {}

int TesseractRecognizer::enginesLoaded() const {
    return engines_->loaded();
}

double TesseractRecognizer::readingScale(double upTo, int smallestLine) {
    if (smallestLine == std::numeric_limits<int>::max()) {
        return upTo;
    }
    if (smallestLine >= largeLine * reducedLineFactor) {
        return std::max(smallestScale, double(largeLine) / smallestLine);
    }
    return smallestLine >= largeLine ? 1 : upTo;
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
    const QByteArray languages = request.recognitionLanguages.join(u'+').toUtf8();
    const EngineLoan lent(engines_, dataPath_, languages);
    if (!lent) {
        throw TextRecognitionFailure::missingLanguageData();
    }
    stopIfCancelled(request);

    // The layout of the page at its own size, or of a large one at the
    // size its large text is read at, decides the scale it is read at and
    // where it is cut into strips.
    const double upTo = scaleFor(image.size(), request.pixelRatio);
    const double laidOutScale =
        upTo == 1 && double(image.width()) * image.height() >= largeLaidOutPixels ? smallestScale : 1;
    const QImage laidOutPage = pageOf(image, laidOutScale);
    lent->SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
    setPage(*lent, laidOutPage);
    const std::vector<QRect> found = layoutLines(lent->AnalyseLayout());
    const int smallest = smallestLine(found);
    const double scale = readingScale(
        upTo, smallest == std::numeric_limits<int>::max() ? smallest : int(smallest / laidOutScale));
    const QImage page = scale == laidOutScale ? laidOutPage : pageOf(image, scale);
    const double factor = scale / laidOutScale;
    // An enlarged page's doubted numbers are read again at its own size,
    // which is the size it was laid out at.
    const QImage ownSize = scale > 1 && laidOutScale == 1 ? laidOutPage : QImage();
    std::vector<QRect> scaledLines;
    for (const QRect& line : found) {
        scaledLines.push_back(QRect(QPoint(int(line.left() * factor), int(line.top() * factor)),
                                    QPoint(int((line.right() + 1) * factor) - 1, int((line.bottom() + 1) * factor) - 1)));
    }
    const std::vector<QRect> strips =
        PageStrips::split(scaledLines, page.rect(), readingThreads(), rowsPerStrip);

    std::vector<std::vector<RecognizedLine>> read(strips.size());
    inParallel(strips.size(), *lent, [&](size_t index, tesseract::TessBaseAPI* engine) {
        std::optional<EngineLoan> own;
        if (!engine) {
            own.emplace(engines_, dataPath_, languages);
            if (!*own) {
                throw TextRecognitionFailure::missingLanguageData();
            }
            engine = &**own;
        }
        // The lent engine still holds the layout of the page it laid out,
        // which is the page read when it is read whole at that scale.
        const bool laidOut = engine == &*lent && scale == laidOutScale && strips[index] == page.rect();
        read[index] = readStrip(*engine, request, page, strips[index], scaledLines, laidOut, ownSize, scale);
    });
    std::vector<RecognizedLine> lines;
    for (std::vector<RecognizedLine>& strip : read) {
        lines.insert(lines.end(), std::make_move_iterator(strip.begin()), std::make_move_iterator(strip.end()));
    }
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

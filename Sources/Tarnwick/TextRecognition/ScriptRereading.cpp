#include "TextRecognition/ScriptRereading.h"

#include "TextRecognition/GlyphForms.h"
#include "TextRecognition/TesseractEngines.h"
#include "TextRecognition/TextRecognitionRequest.h"

#include <QStringList>

#include <algorithm>
#include <map>
#include <optional>

using namespace Qt::StringLiterals;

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

    // The words of `area` read with `language` as one block, and its
    // characters into `characters` where asked; none without its data.
    RecognizedLine read(const QString& language, const QRect& area, std::vector<RecognizedWord>* characters = nullptr) {
        TesseractReading::stopIfCancelled(request_);
        auto& loan = loans_[language];
        if (!loan) {
            loan = std::make_unique<EngineLoan>(engines_, dataPath_, language.toUtf8());
        }
        if (!*loan) {
            return {};
        }
        RecognizedLine line = asOneLine(TesseractReading::readBlock(**loan, request_, page_, area, 97));
        if (characters) {
            *characters = TesseractReading::readCharacters(**loan, area.topLeft());
        }
        return line;
    }

    const QImage& page() const { return page_; }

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

bool isChineseSet(const QString& language) {
    return language == u"chi_sim"_s || language == u"chi_tra"_s;
}

// The set of the other script of Chinese characters; none for a set of neither.
QString otherChineseSet(const QString& language) {
    return language == u"chi_sim"_s ? u"chi_tra"_s : language == u"chi_tra"_s ? u"chi_sim"_s : QString();
}

// The set of Chinese characters among the main sets, and the other one
// where it may be loaded; both empty when the main sets hold neither.
struct ChineseSets {
    QString own;
    QString other;

    explicit ChineseSets(const TextRecognitionRequest& request) {
        const QString simplified = u"chi_sim"_s;
        own = request.recognitionLanguages.contains(simplified)    ? simplified
              : request.recognitionLanguages.contains(u"chi_tra"_s) ? u"chi_tra"_s
                                                                    : QString();
        other = otherChineseSet(own);
        if (!request.alternativeLanguages.contains(other)) {
            own.clear();
            other.clear();
        }
    }
};

// How many Chinese characters `text` holds.
int hanIn(const QString& text) {
    int han = 0;
    for (const char32_t c : text.toUcs4()) {
        han += QChar::script(c) == QChar::Script_Han ? 1 : 0;
    }
    return han;
}

// How surely a set read a line's Chinese characters: the confidence of the
// words that hold them, weighted by how many each holds, beside the other
// set's reading of the line. What is read beside them (Latin words, a stroke
// read as letters) tells nothing of their script; but a word read as Latin
// letters where the other set reads Chinese characters is this set's reading
// of those characters, and counts as one.
double hanConfidence(const RecognizedLine& line, const RecognizedLine& other) {
    double weighted = 0;
    int characters = 0;
    for (const RecognizedWord& word : line.words) {
        int counted = hanIn(word.text);
        if (counted == 0 && std::any_of(other.words.begin(), other.words.end(), [&](const RecognizedWord& read) {
                return hanIn(read.text) > 0 && read.box.intersects(word.box);
            })) {
            counted = std::max<int>(1, int(std::count_if(word.text.begin(), word.text.end(),
                                                         [](QChar c) { return c.isLetterOrNumber(); })));
        }
        weighted += double(word.confidence) * counted;
        characters += counted;
    }
    return characters > 0 ? weighted / characters : 0;
}

// Whether the page's lines of Chinese characters are of the other set's
// script: they are read with it and its readings taken when, over all of
// them together, it reads them surely better. One line's confidence is too
// close between the two scripts to tell; a page's mostly is. When the other
// set reads them better but not surely so, the forms on the page decide.
// Only lines one of the sets reads well take part: a line a mark crosses
// reads as whatever either set makes of the stroke, and would decide the
// forms of every line for it.
void decideChineseScript(Rereader& rereader, const ChineseSets& sets, std::vector<Doubtful>& doubtful) {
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
    size_t deciding = 0;
    std::vector<RecognizedLine> readings;
    std::vector<std::vector<RecognizedWord>> characters(sampled);
    std::vector<bool> readWell(sampled);
    for (size_t index = 0; index < sampled; ++index) {
        const Doubtful& line = *chinese[index];
        readings.push_back(rereader.read(sets.other, line.area, &characters[index]));
        const double own = hanConfidence(line.before, readings.back());
        const double other = hanConfidence(readings.back(), line.before);
        readWell[index] = std::max(own, other) >= TesseractRecognizer::decidingLineConfidence;
        if (!readWell[index]) {
            continue;
        }
        ++deciding;
        const double han = line.read.han;
        before += own * han;
        after += other * han;
        weight += han;
    }
    // Fewer lines tell less: the margin shrinks toward its least as they add up.
    const double margin = TesseractRecognizer::otherChineseMargin * (1 + 2.0 / std::max<double>(1, deciding));
    if (weight == 0 || after <= before) {
        return;
    }
    // Sure by confidence, every Chinese line takes the other set's reading.
    const bool sure = after > before + margin * weight;
    std::vector<bool> taken(chinese.size(), sure);
    if (!sure) {
        // Too close to tell by confidence: the characters the two sets read
        // apart tell by their strokes, line by line, as a page may hold
        // lines of both scripts; the lines not compared go with the most.
        GlyphForms::Votes page;
        std::vector<bool> compared(chinese.size(), false);
        for (size_t index = 0; index < sampled; ++index) {
            if (!readWell[index]) {
                continue;
            }
            compared[index] = true;
            std::vector<RecognizedWord> own;
            rereader.read(sets.own, chinese[index]->area, &own);
            const GlyphForms::Votes line = GlyphForms::compare(rereader.page(), own, characters[index]);
            taken[index] = line.other > line.own;
            page.own += line.own;
            page.other += line.other;
        }
        for (size_t index = 0; index < chinese.size(); ++index) {
            if (!compared[index]) {
                taken[index] = page.other > page.own;
            }
        }
    }
    for (size_t index = 0; index < chinese.size(); ++index) {
        if (!taken[index]) {
            continue;
        }
        RecognizedLine reread = index < sampled ? std::move(readings[index]) : rereader.read(sets.other, chinese[index]->area);
        if (Scripts(reread).mostlyEastAsian()) {
            chinese[index]->after = std::move(reread);
        }
    }
}

}  // namespace

// Rereads each line of the layout that the main set read badly or not at
// all with each other set of Chinese characters, kana or Hangul, alone, and
// keeps the most confident reading where it is mostly of those scripts and
// clearly better. A line the main set reads well is left, so the forms its
// script shares with the others are not swapped.
void ScriptRereading::rereadDoubtfulLines(const std::shared_ptr<TesseractRecognizer::Engines>& engines, const QString& dataPath,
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
        // A long line read as Latin text is rated low for its punctuation
        // (code, logs) rather than its script: the set that lacks a line's
        // script reads it as a few letters, or rates it far lower.
        const double doubtfulBelow = read.eastAsian() > 0 ? TesseractRecognizer::sureLineConfidence
                                     : characterCount(before) >= TesseractRecognizer::longLatinLine
                                         ? TesseractRecognizer::doubtfulLongLineConfidence
                                         : TesseractRecognizer::doubtfulLineConfidence;
        const bool sure = !before.words.empty() && before.confidence() >= doubtfulBelow;
        if (!sure || read.han >= 2) {
            doubtful.push_back({area, std::move(before), read, sure, std::nullopt});
        }
    }

    Rereader rereader(engines, dataPath, request, page);
    const ChineseSets sets(request);
    if (!sets.other.isEmpty()) {
        decideChineseScript(rereader, sets, doubtful);
    }
    QStringList alternatives = request.alternativeLanguages;
    alternatives.removeOne(sets.other);
    for (Doubtful& line : doubtful) {
        if (line.after || line.sure) {
            continue;
        }
        double bestConfidence = std::max(line.before.confidence() + TesseractRecognizer::betterLineMargin,
                                         TesseractRecognizer::rereadLineConfidence);
        if (bestConfidence >= TesseractRecognizer::surestLineConfidence) {
            continue;
        }
        // The characters each Chinese set read, to tell its forms from the other's.
        std::map<QString, std::pair<RecognizedLine, std::vector<RecognizedWord>>> chinese;
        QString chosen;
        for (const QString& language : triedOrder(alternatives, line.read)) {
            std::vector<RecognizedWord> characters;
            RecognizedLine reread =
                rereader.read(language, line.area, isChineseSet(language) ? &characters : nullptr);
            // Where one set finds no text at all (a window control, an
            // icon), the others find none either: the block's lines are
            // found before any set reads them.
            if (reread.words.empty()) {
                break;
            }
            if (isChineseSet(language)) {
                chinese[language] = {reread, std::move(characters)};
            }
            if (Scripts(reread).mostlyEastAsian() && reread.confidence() > bestConfidence) {
                bestConfidence = reread.confidence();
                line.after = std::move(reread);
                chosen = language;
            }
            if (line.after && bestConfidence >= TesseractRecognizer::sureLineConfidence) {
                break;
            }
        }
        // A line taken from one Chinese set is taken from the other where
        // its strokes show the other's forms: either reads the other's
        // script as its own forms, and about as surely.
        const QString counterpart = otherChineseSet(chosen);
        if (counterpart.isEmpty() || !alternatives.contains(counterpart)) {
            continue;
        }
        if (!chinese.contains(counterpart)) {
            std::vector<RecognizedWord> characters;
            RecognizedLine reread = rereader.read(counterpart, line.area, &characters);
            chinese[counterpart] = {std::move(reread), std::move(characters)};
        }
        auto& [reading, characters] = chinese[counterpart];
        const GlyphForms::Votes votes = GlyphForms::compare(page, chinese[chosen].second, characters);
        if (votes.other > votes.own && Scripts(reading).mostlyEastAsian()) {
            line.after = std::move(reading);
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


#include "TextRecognition/ScriptRereading.h"

#include "TextRecognition/GlyphForms.h"
#include "TextRecognition/TesseractEngines.h"
#include "TextRecognition/TextRecognitionRequest.h"
#include "TextRecognition/ThresholdedPage.h"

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

// The words of `line` that hold Hangul.
RecognizedLine hangulWordsOf(const RecognizedLine& line) {
    RecognizedLine hangul;
    for (const RecognizedWord& word : line.words) {
        if (std::any_of(word.text.begin(), word.text.end(), [](QChar c) { return c.script() == QChar::Script_Hangul; })) {
            hangul.words.push_back(word);
        }
    }
    return hangul;
}

// The other sets in the order a line is tried with them: the set of the
// script its first reading shows first, as it most likely is that one.
// The main set's own script is read with that set alone: beside English it
// may read a line of its script that it reads whole alone.
QStringList triedOrder(const QStringList& alternatives, const Scripts& read, const QString& main) {
    QString first;
    if (read.hangul > 0) {
        first = u"kor"_s;
    } else if (read.kana > 0) {
        first = u"jpn"_s;
    }
    QStringList order = alternatives;
    if (order.removeOne(first) || (!first.isEmpty() && first == main)) {
        order.prepend(first);
    }
    return order;
}

// The layout cuts a line whose syllables stand on stacked final consonants
// (목록을 in a serif face) into a row of their tops and a row of their
// bottoms, each lower than the words beside them on the line: such rows,
// one above the other, are joined into the line they are parts of.
std::vector<QRect> withStackedPartsJoined(std::vector<QRect> rows) {
    const auto besideOnALine = [&](const QRect& united, const QRect& a, const QRect& b) {
        return std::any_of(rows.begin(), rows.end(), [&](const QRect& other) {
            const bool apart = other.right() < united.left() || other.left() > united.right();
            const bool level = std::abs(other.center().y() - united.center().y()) * 4 <= united.height();
            const bool taller = other.height() * 5 >= united.height() * 4 && other.height() * 4 <= united.height() * 5 &&
                                a.height() * 5 < other.height() * 4 && b.height() * 5 < other.height() * 4;
            return !other.isNull() && apart && level && taller;
        });
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        for (size_t j = 0; j < rows.size() && !rows[i].isNull(); ++j) {
            const QRect& a = rows[i];
            const QRect& b = rows[j];
            if (i == j || b.isNull()) {
                continue;
            }
            const int overlap = std::min(a.right(), b.right()) - std::max(a.left(), b.left()) + 1;
            const QRect united = a.united(b);
            if (overlap * 2 >= std::min(a.width(), b.width()) && besideOnALine(united, a, b)) {
                rows[i] = united;
                rows[j] = QRect();
            }
        }
    }
    std::erase_if(rows, [](const QRect& row) { return row.isNull(); });
    return rows;
}

// The layout can take part of a short note squeezed between lines (the
// lower strokes of 這) for a line of its own and leave the rest of its ink
// out of every line, and English reads that part as a few doubtful
// letters. Such a row is grown over the ink it touches: a line's height
// at most above and below, and beside it across gaps of half its height,
// up to four heights; never into another row.
QRect grownOverItsInk(const ThresholdedPage& ink, const QRect& row, const std::vector<QRect>& rows) {
    const int gap = std::max(2, row.height() / 2);
    const auto free = [&](const QRect& strip) {
        return std::none_of(rows.begin(), rows.end(),
                            [&](const QRect& other) { return other != row && other.intersects(strip); });
    };
    QRect grown = row;
    // One row of pixels further up (-1) or down (+1), where it holds ink.
    const auto heighten = [&](int side) {
        const int y = side < 0 ? grown.top() - 1 : grown.bottom() + 1;
        if (std::abs(y - row.center().y()) > row.height() * 3 / 2 || !ink.inkInRow(y, grown.left(), grown.right()) ||
            !free(QRect(grown.left(), y, grown.width(), 1))) {
            return false;
        }
        side < 0 ? grown.setTop(y) : grown.setBottom(y);
        return true;
    };
    // To the next column of ink left (-1) or right (+1), across a gap.
    const auto widen = [&](int side) {
        for (int step = 1; step <= gap; ++step) {
            const int x = (side < 0 ? grown.left() : grown.right()) + side * step;
            if (std::abs(x - row.center().x()) > row.width() / 2 + 4 * row.height() ||
                !free(QRect(x, grown.top(), 1, grown.height()))) {
                return false;
            }
            if (ink.inkInColumn(x, grown.top(), grown.bottom())) {
                side < 0 ? grown.setLeft(x) : grown.setRight(x);
                return true;
            }
        }
        return false;
    };
    for (bool grew = true; grew;) {
        grew = false;
        for (const int side : {-1, 1}) {
            grew = heighten(side) || grew;
            grew = widen(side) || grew;
        }
    }
    return grown;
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
    // Read surely by the main set: only the choice of Chinese forms may change it.
    bool sure = false;
    // Its Chinese forms are chosen: no other set reads it again.
    bool decided = false;
    std::optional<RecognizedLine> after;
};

const QString simplifiedSet = u"chi_sim"_s;
const QString traditionalSet = u"chi_tra"_s;

bool isChineseSet(const QString& language) {
    return language == simplifiedSet || language == traditionalSet;
}

// The set of the other script of Chinese characters; none for a set of neither.
QString otherChineseSet(const QString& language) {
    return language == simplifiedSet ? traditionalSet : language == traditionalSet ? simplifiedSet : QString();
}

// The set of Chinese characters among the main sets; none when they hold neither.
QString mainChineseSet(const TextRecognitionRequest& request) {
    for (const QString& language : request.recognitionLanguages) {
        if (isChineseSet(language)) {
            return language;
        }
    }
    return {};
}

// Whether the request may read with both sets of Chinese characters.
bool readsBothChineseSets(const TextRecognitionRequest& request) {
    return (request.recognitionLanguages.contains(simplifiedSet) || request.alternativeLanguages.contains(simplifiedSet)) &&
           (request.recognitionLanguages.contains(traditionalSet) || request.alternativeLanguages.contains(traditionalSet));
}

// A line of Chinese characters: two at least, mostly, and no kana or Hangul.
bool isChineseLine(const Scripts& read) {
    return read.han >= 2 && read.kana == 0 && read.hangul == 0 && read.mostlyEastAsian();
}

// A line's reading by one set, with its characters.
struct SetReading {
    QString set;
    RecognizedLine line;
    std::vector<RecognizedWord> characters;
};

SetReading readWith(Rereader& rereader, const QString& set, const QRect& area) {
    SetReading reading {set, {}, {}};
    reading.line = rereader.read(set, area, &reading.characters);
    return reading;
}

// The Chinese characters of a reading, in order.
QString hanOf(const RecognizedLine& line) {
    QString han;
    for (const RecognizedWord& word : line.words) {
        for (const char32_t c : word.text.toUcs4()) {
            if (QChar::script(c) == QChar::Script_Han) {
                han += QString::fromUcs4(&c, 1);
            }
        }
    }
    return han;
}

// Whether a reading's characters all lie within the span of the words a
// line was first read as, give or take half a character's height: a
// Chinese set reads an icon beside a label as a character (圖), which the
// first reading left out.
bool withinFirstReading(const SetReading& reading, const RecognizedLine& first) {
    const QRect span = first.box();
    const int slack = span.height() / 2;
    return std::all_of(reading.characters.begin(), reading.characters.end(), [&](const RecognizedWord& character) {
        const int x = character.box.center().x();
        return span.left() - slack <= x && x <= span.right() + slack;
    });
}

// The line's first reading as the reading of `set`, a main set, with the
// characters of the page's first reading that lie in it; none where the
// line was read again since, or holds more than Chinese characters and
// punctuation, which that set alone may read better than beside English.
std::optional<SetReading> firstReading(const QString& set, const Doubtful& line,
                                       const std::vector<RecognizedWord>& firstCharacters) {
    if (set.isEmpty() || line.read.letters != line.read.han) {
        return std::nullopt;
    }
    SetReading reading {set, line.before, {}};
    QString read;
    for (const RecognizedWord& character : firstCharacters) {
        if (line.area.contains(character.box.center())) {
            reading.characters.push_back(character);
            read += character.text;
        }
    }
    read.remove(u' ');
    QString words;
    for (const RecognizedWord& word : line.before.words) {
        words += word.text;
    }
    if (read != words.remove(u' ')) {
        return std::nullopt;
    }
    return reading;
}

// Each line of Chinese characters is read with both sets, and its forms
// are those of the set whose reading the page shows: the strokes of the
// characters the two read apart where they tell; where they do not (two
// characters, or a stroke across them), the forms the strokes of the page's
// other lines showed; else how surely each set read them. So a line the
// strokes decide decides for itself, in every interface language alike,
// and only lines too short to tell share the page's decision. A line the
// main set read in the chosen forms keeps that reading; in a Japanese or
// Korean interface, the main set's reading stays where it shows the page's
// forms as well (kanji).
void decideChineseForms(Rereader& rereader, const TextRecognitionRequest& request, std::vector<Doubtful>& doubtful,
                        const std::vector<RecognizedWord>& firstCharacters) {
    struct Candidate {
        Doubtful* line;
        SetReading simplified;
        SetReading traditional;
        GlyphForms::Votes votes;
    };
    const QString chineseMain = mainChineseSet(request);
    std::vector<Candidate> candidates;
    int pageVotes = 0;
    for (Doubtful& line : doubtful) {
        if (!isChineseLine(line.read)) {
            continue;
        }
        line.decided = true;
        // The main Chinese set's reading of the line is its first one where
        // that still stands and holds no Latin letters beside English.
        std::optional<SetReading> first = firstReading(chineseMain, line, firstCharacters);
        const auto reading = [&](const QString& set) {
            return first && first->set == set ? std::move(*first) : readWith(rereader, set, line.area);
        };
        Candidate candidate {&line, reading(simplifiedSet), reading(traditionalSet), {}};
        candidate.votes =
            GlyphForms::compare(rereader.page(), candidate.simplified.characters, candidate.traditional.characters);
        pageVotes += candidate.votes.own - candidate.votes.other;
        candidates.push_back(std::move(candidate));
    }
    const QString main = request.recognitionLanguages.value(0);
    for (Candidate& candidate : candidates) {
        const bool apart = hanOf(candidate.simplified.line) != hanOf(candidate.traditional.line);
        if (!apart && !chineseMain.isEmpty()) {
            continue;
        }
        const GlyphForms::Votes& votes = candidate.votes;
        const double preferred =
            !apart             ? candidate.simplified.line.confidence() - candidate.traditional.line.confidence()
            : votes.own != votes.other ? double(votes.own - votes.other)
            : pageVotes != 0           ? double(pageVotes)
                                       : GlyphForms::surerBy(candidate.simplified.characters,
                                                             candidate.traditional.characters);
        SetReading& chosen = preferred >= 0 ? candidate.simplified : candidate.traditional;
        if (chosen.set == chineseMain) {
            // Read beside English, a line of them may lose characters to
            // Latin letters that its own set alone reads.
            if (chosen.line.confidence() >= candidate.line->before.confidence() + TesseractRecognizer::betterLineMargin &&
                Scripts(chosen.line).mostlyEastAsian() && withinFirstReading(chosen, candidate.line->before)) {
                candidate.line->after = std::move(chosen.line);
            }
            continue;
        }
        if (chineseMain.isEmpty() && !main.isEmpty()) {
            // The page's first reading of the line stands for the main set's
            // where it still matches: a line of kanji alone reads the same
            // beside English.
            std::optional<SetReading> first = firstReading(main, *candidate.line, firstCharacters);
            const SetReading own = first ? std::move(*first) : readWith(rereader, main, candidate.line->area);
            if (GlyphForms::preference(rereader.page(), own.characters, chosen.characters) >= 0) {
                continue;
            }
        }
        if (Scripts(chosen.line).mostlyEastAsian() && withinFirstReading(chosen, candidate.line->before)) {
            candidate.line->after = std::move(chosen.line);
        }
    }
}

// A line a Chinese set read as Chinese characters, not surely, may be kana
// or Hangul, which that set reads as its look-alikes: the set of its script
// reads it far more surely. Each such line is read with the sets of kana
// and Hangul among `alternatives`, and a reading that holds those scripts
// replaces it where it is rated enoughLineConfidence at least and clearly
// above the Chinese reading.
void rereadKanaAndHangul(Rereader& rereader, const QStringList& alternatives, std::vector<Doubtful>& doubtful) {
    for (Doubtful& line : doubtful) {
        if (!line.decided || line.sure) {
            continue;
        }
        const double chinese = line.after ? line.after->confidence() : line.before.confidence();
        const double wanted = std::max(chinese + TesseractRecognizer::betterLineMargin,
                                       TesseractRecognizer::enoughLineConfidence);
        if (wanted >= TesseractRecognizer::surestLineConfidence) {
            continue;
        }
        for (const QString& language : alternatives) {
            if (language != u"jpn"_s && language != u"kor"_s) {
                continue;
            }
            RecognizedLine reread = rereader.read(language, line.area);
            const Scripts read(reread);
            if (read.kana + read.hangul >= 2 && read.mostlyEastAsian() && reread.confidence() >= wanted) {
                line.after = std::move(reread);
                break;
            }
        }
    }
}

// Whether `text` holds only what a Korean label is written with: Hangul,
// and the letters, digits and marks of ASCII beside it. Chinese
// characters, kana, and the brackets and marks of Chinese and Japanese
// text have no place in one.
bool isKoreanLabelText(const QString& text) {
    const auto characters = text.toUcs4();
    return std::all_of(characters.begin(), characters.end(),
                       [](char32_t c) { return c < 0x80 || QChar::script(c) == QChar::Script_Hangul; });
}

// The words of a Korean set's and an English set's readings of one line,
// each stretch taken from the set that reads it more surely. Each set reads
// the other's letters as its own look-alikes (Dropbox as 00600×, 연결 as
// 34), rated far below what the set of their script rates them: so an
// English word stands where it is rated above the Korean words within its
// span, and Korean words stand elsewhere.
RecognizedLine mergedByWord(const RecognizedLine& korean, const RecognizedLine& english) {
    RecognizedLine merged;
    std::vector<bool> covered(korean.words.size(), false);
    for (const RecognizedWord& word : english.words) {
        RecognizedLine under;
        for (size_t index = 0; index < korean.words.size(); ++index) {
            const int x = korean.words[index].box.center().x();
            if (!covered[index] && word.box.left() <= x && x <= word.box.right()) {
                covered[index] = true;
                under.words.push_back(korean.words[index]);
            }
        }
        // English reads Hangul as digits and marks (연결 as 34, #2): over
        // Hangul only a word with a Latin letter stands.
        const bool overHangul = !hangulWordsOf(under).words.empty();
        const bool latin = std::any_of(word.text.begin(), word.text.end(),
                                       [](QChar c) { return c.script() == QChar::Script_Latin; });
        // A Latin word read surely stands over a Korean reading that holds
        // a mark no Korean label uses, however surely that was read: the
        // Korean set reads some Latin words as such a mark beside a
        // syllable (PDF as 『매).
        const bool foreignMarks = std::any_of(under.words.begin(), under.words.end(), [](const RecognizedWord& read) {
            return !isKoreanLabelText(read.text);
        });
        const bool sureLatin = latin && word.confidence >= TesseractRecognizer::enoughLineConfidence;
        if (under.words.empty() || (sureLatin && foreignMarks) ||
            (word.confidence > under.confidence() && (latin || !overHangul))) {
            merged.words.push_back(word);
        } else {
            merged.words.insert(merged.words.end(), under.words.begin(), under.words.end());
        }
    }
    for (size_t index = 0; index < korean.words.size(); ++index) {
        if (!covered[index]) {
            merged.words.push_back(korean.words[index]);
        }
    }
    std::stable_sort(merged.words.begin(), merged.words.end(),
                     [](const RecognizedWord& a, const RecognizedWord& b) { return a.box.left() < b.box.left(); });
    return merged;
}

// `area` without the icon its line begins with: a settings row's tile,
// read with the label, turns the label's first word into look-alikes. An
// icon is read as a short word of no Hangul, about as wide as it is tall
// and set apart from the next.
QRect withoutLeadingIcon(const RecognizedLine& line, const QRect& area) {
    if (line.words.size() < 2) {
        return area;
    }
    std::vector<RecognizedWord> words = line.words;
    std::sort(words.begin(), words.end(),
              [](const RecognizedWord& a, const RecognizedWord& b) { return a.box.left() < b.box.left(); });
    const RecognizedWord& first = words.front();
    const RecognizedWord& next = words[1];
    const QRect& box = first.box;
    const bool hangul =
        std::any_of(first.text.begin(), first.text.end(), [](QChar c) { return c.script() == QChar::Script_Hangul; });
    const bool square = box.width() * 5 >= box.height() * 3 && box.width() * 5 <= box.height() * 8;
    const bool apart = (next.box.left() - box.right()) * 3 >= box.height();
    if (hangul || first.text.toUcs4().size() > 3 || !square || !apart) {
        return area;
    }
    QRect kept = area;
    kept.setLeft(std::max(area.left(), next.box.left() - std::max(2, box.height() / 4)));
    return kept;
}

// The most characters English reads in the part of a note the layout took for a line.
constexpr qsizetype notePartCharacters = 3;

// The widest label of a form, in heights of its line.
constexpr int longestLabel = 10;

// In a Korean interface the Korean set reads beside English, and a line that
// mixes the two (Wi-Fi 설정, Dropbox 연결) loses words of one script to the
// other's look-alikes. Each line it doubts is read by each set alone and
// taken word by word from the surer one, where that reads it well and more
// surely; such a line is Korean and Latin, and no other set reads it again,
// so it leaves `rows`. A line of Chinese characters or kana is left to the
// sets of its script.
void rereadMixedKoreanLines(Rereader& rereader, const TextRecognitionRequest& request, std::vector<QRect>& rows,
                            std::vector<RecognizedLine>& lines) {
    const QString korean = u"kor"_s;
    const QString english = u"eng"_s;
    if (request.recognitionLanguages.value(0) != korean || !request.recognitionLanguages.contains(english)) {
        return;
    }
    std::erase_if(rows, [&](const QRect& found) {
        if (found.height() < TesseractRecognizer::smallestRereadLine) {
            return false;
        }
        const int margin = std::max(4, found.height() / 4);
        const QRect area = found.adjusted(-margin, -margin, margin, margin).intersected(rereader.page().rect());
        const RecognizedLine before = wordsIn(lines, area);
        const Scripts read(before);
        const bool doubted = std::any_of(before.words.begin(), before.words.end(), [](const RecognizedWord& word) {
            return word.confidence < TesseractRecognizer::sureLineConfidence;
        });
        // A long row read without Hangul is a sentence of another script
        // (Chinese read as Latin letters), not a label with a Latin name.
        const bool sentence = read.hangul == 0 && found.width() > longestLabel * found.height();
        if (before.words.empty() || !doubted || sentence || read.han >= 2 || read.kana >= 2) {
            return false;
        }
        const QRect label = withoutLeadingIcon(before, area);
        const RecognizedLine hangul = rereader.read(korean, label);
        // Hangul the Korean set alone reads surely, every word, needs no
        // English beside it: a Latin word it reads as Hangul it doubts. Not
        // where it holds a mark a Korean label does not use: the set reads
        // some Latin words surely as such a mark beside a syllable (PDF as 『매).
        const bool sureHangul =
            Scripts(hangul).hangul > 0 &&
            std::all_of(hangul.words.begin(), hangul.words.end(), [](const RecognizedWord& word) {
                return word.confidence >= TesseractRecognizer::sureLineConfidence && isKoreanLabelText(word.text);
            });
        const RecognizedLine latin = sureHangul ? RecognizedLine() : rereader.read(english, label);
        // Neither finds text where the row is a window's controls or an
        // icon: no other set finds any either.
        if (hangul.words.empty() && latin.words.empty()) {
            return true;
        }
        const RecognizedLine merged = mergedByWord(hangul, latin);
        const Scripts mergedRead(merged);
        if (merged.words.empty() || mergedRead.han >= 2 || mergedRead.kana >= 2 ||
            merged.confidence() < TesseractRecognizer::enoughLineConfidence ||
            merged.confidence() <= before.confidence()) {
            return false;
        }
        for (RecognizedLine& kept : lines) {
            std::erase_if(kept.words, [&](const RecognizedWord& word) { return area.contains(word.box.center()); });
        }
        std::erase_if(lines, [](const RecognizedLine& kept) { return kept.words.empty(); });
        lines.push_back(merged);
        return true;
    });
}

}  // namespace

// Rereads each line of the layout that the main set read badly or not at
// all with each other set of Chinese characters, kana or Hangul, alone, and
// keeps the most confident reading where it is mostly of those scripts and
// clearly better. A line the main set reads well is left, so the forms its
// script shares with the others are not swapped.
void ScriptRereading::rereadDoubtfulLines(const std::shared_ptr<TesseractRecognizer::Engines>& engines,
                                          const QString& dataPath, TextRecognitionRequest& request, const QImage& page,
                                          const ThresholdedPage& thresholded, const std::vector<QRect>& layout,
                                          std::vector<RecognizedLine>& lines,
                                          const std::vector<RecognizedWord>& firstCharacters) {
    if (request.alternativeLanguages.isEmpty()) {
        return;
    }
    // Words read where the layout found no line (beside a stroke across the
    // row) are a line of their own.
    std::vector<QRect> rows = layout;
    for (const RecognizedLine& line : lines) {
        const QRect box = line.box();
        if (std::none_of(layout.begin(), layout.end(), [&](const QRect& found) { return found.contains(box.center()); })) {
            rows.push_back(box);
        }
    }
    rows = withStackedPartsJoined(std::move(rows));
    Rereader rereader(engines, dataPath, request, page);
    rereadMixedKoreanLines(rereader, request, rows, lines);
    const bool hasHangul = request.recognitionLanguages.contains(u"kor"_s);
    std::vector<Doubtful> doubtful;
    for (const QRect& found : rows) {
        if (found.height() < TesseractRecognizer::smallestRereadLine) {
            continue;
        }
        const int margin = std::max(4, found.height() / 4);
        QRect area = found.adjusted(-margin, -margin, margin, margin).intersected(page.rect());
        RecognizedLine before = wordsIn(lines, area);
        Scripts read(before);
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
        // Hangul the Korean set read fairly surely is Korean: no other set
        // has its letters to read it better. A line of another script it
        // reads as Hangul it rates far lower. Only its words of Hangul are
        // rated for this: an icon beside a label is read as a doubtful
        // letter or two, which says nothing of the label's script.
        const bool korean = hasHangul && read.hangul >= 2 && read.hangul * 2 >= read.letters &&
                            hangulWordsOf(before).confidence() >= TesseractRecognizer::doubtfulLineConfidence;
        const bool sure = korean || (!before.words.empty() && before.confidence() >= doubtfulBelow);
        if (!sure && characterCount(before) <= notePartCharacters) {
            const QRect grown = grownOverItsInk(thresholded, found, rows);
            if (grown != found) {
                area = grown.adjusted(-margin, -margin, margin, margin).intersected(page.rect());
                before = wordsIn(lines, area);
                // What was read of a part says nothing of the script of the whole.
                read = Scripts(RecognizedLine());
            }
        }
        if (!sure || read.han >= 2) {
            doubtful.push_back({area, std::move(before), read, sure, false, std::nullopt});
        }
    }

    if (readsBothChineseSets(request)) {
        decideChineseForms(rereader, request, doubtful, firstCharacters);
    }
    // Lines of Chinese characters were read with both sets above; the
    // other set of a main one would read the rest as its look-alikes. A
    // line read without any (English took it) may be of either.
    QStringList alternatives = request.alternativeLanguages;
    alternatives.removeOne(otherChineseSet(mainChineseSet(request)));
    rereadKanaAndHangul(rereader, alternatives, doubtful);
    for (Doubtful& line : doubtful) {
        if (line.after || line.sure || line.decided) {
            continue;
        }
        QStringList tried = line.read.han > 0 ? alternatives : request.alternativeLanguages;
        // A line English took may be one the main Chinese set reads alone
        // (這裡 read as 16 beside English): that set is loaded already, and
        // is read after the others.
        const QString chineseMain = mainChineseSet(request);
        if (line.read.han == 0 && !chineseMain.isEmpty() && !tried.contains(chineseMain)) {
            tried.append(chineseMain);
        }
        double bestConfidence = std::max(line.before.confidence() + TesseractRecognizer::betterLineMargin,
                                         TesseractRecognizer::rereadLineConfidence);
        if (bestConfidence >= TesseractRecognizer::surestLineConfidence) {
            continue;
        }
        // The characters each Chinese set read, to tell its forms from the other's.
        std::map<QString, std::pair<RecognizedLine, std::vector<RecognizedWord>>> chinese;
        QString chosen;
        // A Chinese set that reads the line as no Chinese text says as much
        // for the other. How surely it reads Chinese characters says nothing
        // of the other's: the Simplified set reads Traditional forms it lacks
        // as unlike characters and rates them low (這裡 as 迄住), which the
        // Traditional set reads surely.
        bool notChinese = false;
        // The Japanese set reads a line of Chinese characters as kanji, in
        // its own forms and fairly surely (這裡 as 造神): where it reads one
        // without kana, only the Chinese sets read it after, the surest kept.
        bool onlyChinese = false;
        const QStringList order = triedOrder(tried, line.read, request.recognitionLanguages.value(0));
        for (const QString& language : order) {
            if ((notChinese && isChineseSet(language)) || (onlyChinese && !isChineseSet(language))) {
                continue;
            }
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
            const Scripts readBy(reread);
            notChinese = notChinese || (isChineseSet(language) && !readBy.mostlyEastAsian());
            if (readBy.mostlyEastAsian() && reread.confidence() > bestConfidence) {
                bestConfidence = reread.confidence();
                line.after = std::move(reread);
                chosen = language;
            }
            if (line.after && bestConfidence >= TesseractRecognizer::enoughLineConfidence) {
                if (chosen != u"jpn"_s || Scripts(*line.after).kana > 0) {
                    break;
                }
                onlyChinese = true;
            }
            // A set of these scripts that reads the line as Latin letters
            // and not one of its own characters, fairly surely, was shown
            // Latin text: the others read it so too, and each set not loaded
            // yet would cost a first job its load. A set shown characters of
            // a script it lacks reads them as a few letters or digits too
            // (這裡 as 16 with the Korean set), rated far lower.
            if (readBy.eastAsian() == 0 && readBy.letters >= 2 &&
                reread.confidence() >= TesseractRecognizer::rereadLineConfidence) {
                break;
            }
            // Kana or Hangul in the first reading put their set first; where
            // that set reads the line as its script fairly surely, the line
            // is of it, and the other sets would read look-alikes.
            const int ownScript = language == u"kor"_s ? readBy.hangul : language == u"jpn"_s ? readBy.kana : 0;
            if (language == order.front() && ownScript >= 2 && readBy.mostlyEastAsian() &&
                reread.confidence() >= TesseractRecognizer::rereadLineConfidence) {
                break;
            }
        }
        // A line taken from one Chinese set is taken from the other where
        // its strokes show the other's forms: either reads the other's
        // script as its own forms, and about as surely.
        const QString counterpart = otherChineseSet(chosen);
        if (counterpart.isEmpty() || !(tried.contains(counterpart) || counterpart == mainChineseSet(request))) {
            continue;
        }
        if (!chinese.contains(counterpart)) {
            std::vector<RecognizedWord> characters;
            RecognizedLine reread = rereader.read(counterpart, line.area, &characters);
            chinese[counterpart] = {std::move(reread), std::move(characters)};
        }
        auto& [reading, characters] = chinese[counterpart];
        if (GlyphForms::preference(page, characters, chinese[chosen].second) > 0 && Scripts(reading).mostlyEastAsian()) {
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


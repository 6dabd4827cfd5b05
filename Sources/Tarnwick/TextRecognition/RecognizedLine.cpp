#include "TextRecognition/RecognizedLine.h"

#include <QList>
#include <QStringList>

#include <algorithm>
#include <limits>
#include <cmath>

namespace {

bool chineseOrJapanese(char32_t c) {
    const QChar::Script script = QChar::script(c);
    // The kana blocks hold marks of no one script that only kana use: the
    // long vowel ー, the middle dot ・ and the iteration marks.
    const bool kanaBlock = (c >= 0x3040 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) || (c >= 0xFF66 && c <= 0xFF9F);
    return script == QChar::Script_Han || script == QChar::Script_Hiragana || script == QChar::Script_Katakana ||
           kanaBlock;
}

bool hangul(char32_t c) {
    return QChar::script(c) == QChar::Script_Hangul;
}

bool fullWidthPunctuation(char32_t c) {
    return (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFF60) || c == 0x201C || c == 0x201D;
}

// Chinese and Japanese put no spaces between words; the engine's data for
// them sets one between every two characters.
bool unspaced(char32_t c) {
    return chineseOrJapanese(c) || fullWidthPunctuation(c);
}

bool asciiLetterOrDigit(char32_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

char32_t fullWidthOf(char32_t c) {
    switch (c) {
    case u',': return U'，';
    case u'.': return U'。';
    case u':': return U'：';
    case u';': return U'；';
    case u'!': return U'！';
    case u'?': return U'？';
    case u'(': return U'（';
    case u')': return U'）';
    default: return 0;
    }
}

QString fromCharacters(const std::vector<char32_t>& characters) {
    return QString::fromUcs4(characters.data(), qsizetype(characters.size()));
}

std::vector<char32_t> charactersOf(const QString& text) {
    std::vector<char32_t> characters;
    for (const char32_t c : text.toUcs4()) {
        characters.push_back(c);
    }
    return characters;
}

// The nearest character other than a space before (step -1) or after (+1) `at`; 0 at an end.
char32_t neighbour(const std::vector<char32_t>& characters, std::ptrdiff_t at, std::ptrdiff_t step) {
    for (std::ptrdiff_t i = at + step; i >= 0 && i < std::ptrdiff_t(characters.size()); i += step) {
        if (characters[size_t(i)] != u' ') {
            return characters[size_t(i)];
        }
    }
    return 0;
}

QString withoutSpacesBetweenUnspacedScripts(const QString& text) {
    const std::vector<char32_t> characters = charactersOf(text);
    std::vector<char32_t> kept;
    kept.reserve(characters.size());
    for (size_t i = 0; i < characters.size(); ++i) {
        if (characters[i] == u' ' && !kept.empty()) {
            size_t next = i;
            while (next < characters.size() && characters[next] == u' ') {
                ++next;
            }
            // Full-width punctuation carries its own spacing on either side.
            const bool unneeded = next < characters.size() ? unspacedBetween(kept.back(), characters[next])
                                                           : fullWidthPunctuation(kept.back());
            if (unneeded) {
                i = next - 1;
                continue;
            }
        }
        kept.push_back(characters[i]);
    }
    return fromCharacters(kept);
}

}  // namespace

QRect RecognizedLine::box() const {
    QRect united;
    for (const RecognizedWord& word : words) {
        united = united.united(word.box);
    }
    return united;
}

double RecognizedLine::confidence() const {
    double weighted = 0;
    double characters = 0;
    for (const RecognizedWord& word : words) {
        weighted += double(word.confidence) * double(word.text.size());
        characters += double(word.text.size());
    }
    return characters > 0 ? weighted / characters : 0;
}

bool unspacedBetween(char32_t before, char32_t after) {
    return (unspaced(before) && unspaced(after)) || fullWidthPunctuation(before) || fullWidthPunctuation(after);
}

QString withFullWidthPunctuation(const QString& text) {
    std::vector<char32_t> characters = charactersOf(text);
    const std::vector<char32_t> read = characters;
    for (size_t i = 0; i < read.size(); ++i) {
        const char32_t wide = fullWidthOf(read[i]);
        if (!wide) {
            continue;
        }
        const char32_t before = neighbour(read, std::ptrdiff_t(i), -1);
        const char32_t after = neighbour(read, std::ptrdiff_t(i), 1);
        bool replaced = false;
        if (read[i] == u'(') {
            replaced = chineseOrJapanese(after);
        } else if (read[i] == u')') {
            replaced = chineseOrJapanese(before);
        } else {
            // "说明: 截图" and "完成," but not "10:30" after Chinese nor "截图.png".
            replaced = chineseOrJapanese(before) && (after == 0 || !asciiLetterOrDigit(after));
        }
        if (replaced) {
            characters[i] = wide;
        }
    }
    return fromCharacters(characters);
}

QString lineText(const RecognizedLine& line) {
    if (line.characterWidth > 0) {
        return fixedPitchText(line, line.blockLeft, line.characterWidth);
    }
    QString text;
    for (const RecognizedWord& word : line.words) {
        if (word.text.isEmpty()) {
            continue;
        }
        // Korean sets spaces between words, not syllables: the engine reads
        // each syllable of a word as a word of its own, without a blank.
        const bool syllables = !text.isEmpty() && !word.spaced && hangul(text.toUcs4().back()) &&
                               hangul(word.text.toUcs4().front());
        if (!text.isEmpty() && !syllables) {
            text += u' ';
        }
        text += word.text;
    }
    return withoutSpacesBetweenUnspacedScripts(withFullWidthPunctuation(text.trimmed()));
}

bool isPlausibleWord(const RecognizedWord& word) {
    const std::vector<char32_t> characters = charactersOf(word.text.trimmed());
    if (characters.empty()) {
        return false;
    }
    bool letters = false;
    bool pictograms = true;
    bool chinese = false;
    for (const char32_t c : characters) {
        letters = letters || QChar::isLetterOrNumber(c);
        chinese = chinese || chineseOrJapanese(c);
        pictograms = pictograms && QChar::category(c) == QChar::Symbol_Other;
    }
    // An icon comes back as "©" or "©)", often with full confidence.
    if (pictograms || (!letters && std::any_of(characters.begin(), characters.end(), [](char32_t c) {
                           return QChar::category(c) == QChar::Symbol_Other;
                       }))) {
        return false;
    }
    // Window controls and borders come back as "eee", "@@" or "|", doubted;
    // the engine rates Chinese characters lower than Latin ones, so their
    // words are kept. "1", "L." and ";" stay whatever their confidence.
    if (!letters) {
        return word.confidence >= 60;
    }
    const bool single = characters.size() == 1 || (characters.size() == 2 && characters[1] == u'.');
    if (chinese || single) {
        return true;
    }
    return characters.size() > 3 || word.confidence >= 40;
}

std::optional<double> characterWidthOf(const std::vector<RecognizedLine>& lines) {
    // From one word's left edge to the next, most often a word and one space
    // apart: the ink of a word is narrower than its characters' advance.
    std::vector<double> widths;
    for (const RecognizedLine& line : lines) {
        for (size_t index = 0; index < line.words.size(); ++index) {
            const RecognizedWord& word = line.words[index];
            for (const char32_t c : word.text.toUcs4()) {
                if (unspaced(c) || hangul(c)) {
                    return std::nullopt;
                }
            }
            if (index > 0) {
                const RecognizedWord& previous = line.words[index - 1];
                widths.push_back(double(word.box.left() - previous.box.left()) / double(previous.text.size() + 1));
            }
        }
    }
    if (widths.size() < 3) {
        return std::nullopt;
    }
    std::nth_element(widths.begin(), widths.begin() + qsizetype(widths.size() / 2), widths.end());
    const double width = widths[widths.size() / 2];
    return width > 0 ? std::optional(width) : std::nullopt;
}

QString fixedPitchText(const RecognizedLine& line, int left, double characterWidth) {
    // From left edge to left edge, where fixed-width glyphs differ least.
    QString text;
    int start = left;
    qsizetype length = 0;
    for (const RecognizedWord& word : line.words) {
        const int spaces = int(std::lround((word.box.left() - start) / characterWidth)) - int(length);
        text += QString(std::max(text.isEmpty() ? 0 : 1, spaces), u' ') + word.text;
        start = word.box.left();
        length = word.text.size();
    }
    return text;
}

std::vector<QRect> uniformBands(const std::vector<RecognizedLine>& lines, const QRect& page) {
    std::vector<QRect> boxes;
    for (const RecognizedLine& line : lines) {
        if (!line.words.empty()) {
            boxes.push_back(line.box());
        }
    }
    return uniformBands(std::move(boxes), page);
}

std::vector<QRect> uniformBands(std::vector<QRect> boxes, const QRect& page) {
    // Rows: lines whose centres lie within half a line's height of each other.
    struct Row {
        double centre;
        int top, bottom, height;
    };
    std::vector<Row> rows;
    std::sort(boxes.begin(), boxes.end(), [](const QRect& a, const QRect& b) { return a.center().y() < b.center().y(); });
    for (const QRect& box : boxes) {
        const double centre = box.y() + box.height() / 2.0;
        if (!rows.empty() && std::abs(centre - rows.back().centre) <= 0.5 * std::max(box.height(), rows.back().height)) {
            Row& row = rows.back();
            row.top = std::min(row.top, box.top());
            row.bottom = std::max(row.bottom, box.bottom());
            row.height = std::max(row.height, box.height());
            continue;
        }
        rows.push_back({centre, box.top(), box.bottom(), box.height()});
    }

    // Runs of rows of one height whose centres step by a whole number (one
    // or two, for a blank line) of one pitch.
    std::vector<QRect> bands;
    size_t start = 0;
    while (start + 2 < rows.size()) {
        // The smaller of the first two steps, so a blank line among the first rows is one step of two.
        const double pitch = std::min(rows[start + 1].centre - rows[start].centre,
                                      rows[start + 2].centre - rows[start + 1].centre);
        const double height = rows[start].height;
        const auto fits = [&](size_t index) {
            const double step = rows[index].centre - rows[index - 1].centre;
            const double multiple = std::round(step / pitch);
            const bool sameHeight = std::abs(rows[index].height - height) <= 0.35 * height;
            return sameHeight && multiple >= 1 && multiple <= 2 && std::abs(step - multiple * pitch) <= 0.15 * pitch;
        };
        const bool regular = pitch <= 3.2 * height && pitch >= height;
        size_t end = start;
        if (regular) {
            while (end + 1 < rows.size() && fits(end + 1)) {
                ++end;
            }
        }
        if (regular && end - start + 1 >= 3) {
            const int margin = int(std::lround(0.4 * pitch));
            bands.push_back(
                QRect(QPoint(page.left(), std::max(page.top(), rows[start].top - margin)),
                      QPoint(page.right(), std::min(page.bottom(), rows[end].bottom + margin))));
            start = end + 1;
        } else {
            ++start;
        }
    }
    return bands;
}

RecognizedLine asOneLine(const std::vector<RecognizedLine>& lines,
                         const std::function<bool(const RecognizedLine&)>& taken) {
    RecognizedLine joined;
    for (const RecognizedLine& line : lines) {
        if (!taken || taken(line)) {
            joined.words.insert(joined.words.end(), line.words.begin(), line.words.end());
        }
    }
    return joined;
}

qsizetype characterCount(const RecognizedLine& line) {
    qsizetype count = 0;
    for (const RecognizedWord& word : line.words) {
        count += word.text.size();
    }
    return count;
}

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

#pragma once

#include <QRect>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// The engine's reading of one page as words and lines, in pixels of the page
// it read, and the rules that turn them into the text a user copies. Pure;
// callable on any thread.

struct RecognizedWord {
    QString text;
    QRect box;
    float confidence = 0;  // 0 to 100, as the engine rates it
    // The engine set a blank before it: its ink stands apart from the word
    // before as a word's does, not as a syllable's. A line's first word is.
    bool spaced = true;
};

struct RecognizedLine {
    std::vector<RecognizedWord> words;
    // Set for a line of a block of uniform text: the block's left edge and
    // the advance of one character, which place its words in columns.
    int blockLeft = 0;
    double characterWidth = 0;

    QRect box() const;
    // Character-weighted mean confidence of the words; 0 for none.
    double confidence() const;
};

// The words of a line joined as a user would type them: a space between two
// words unless both sides are Chinese or Japanese, or Hangul the engine set
// no blank between (it reads each syllable as a word), and ASCII punctuation the
// engine reads beside those characters in its full-width form. A line of a
// block keeps its indentation and the spaces between its words.
QString lineText(const RecognizedLine& line);

// Whether a space between these two characters is none a user would type:
// Chinese and Japanese set none between their characters and full-width
// punctuation.
bool unspacedBetween(char32_t before, char32_t after);

// ASCII punctuation that touches a Chinese or Japanese character replaced by
// its full-width form (":" → "：", "," → "，", "(" → "（"). Latin text and
// punctuation between digits or Latin letters are left as they are.
QString withFullWidthPunctuation(const QString& text);

// Whether a word read with this confidence is text rather than a mark the
// engine took for text (a window control, an icon, a border). Short words are
// only dropped when the engine doubts them and they are not plausible short
// words: single digits, initials like "L." and code punctuation stay.
bool isPlausibleWord(const RecognizedWord& word);

// The advance of one character of a block of Latin text, to lay out a
// table's columns or the indentation of code in spaces; none for Chinese,
// Japanese or Korean, or too few words to tell.
std::optional<double> characterWidthOf(const std::vector<RecognizedLine>& lines);

// A line of a block with its indentation from `left` (the block's left edge)
// and the gaps between its words as runs of spaces of `characterWidth`.
QString fixedPitchText(const RecognizedLine& line, int left, double characterWidth);

// The horizontal bands of the page that hold uniform text: three or more rows
// of lines of one height at a regular pitch (a table, a log, code). `page` is
// the page's rectangle; each band spans its width.
std::vector<QRect> uniformBands(const std::vector<RecognizedLine>& lines, const QRect& page);
// The same bands from the boxes of lines, as the engine's layout finds them.
std::vector<QRect> uniformBands(std::vector<QRect> lines, const QRect& page);

// The words of the lines `taken` picks (all when none), as one line, to be rated together.
RecognizedLine asOneLine(const std::vector<RecognizedLine>& lines,
                         const std::function<bool(const RecognizedLine&)>& taken = {});

// How many characters the line's words hold.
qsizetype characterCount(const RecognizedLine& line);

// The words whose centres lie in `area`, as one line.
RecognizedLine wordsIn(const std::vector<RecognizedLine>& lines, const QRect& area);

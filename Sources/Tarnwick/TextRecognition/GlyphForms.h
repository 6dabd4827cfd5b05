#pragma once

#include "TextRecognition/RecognizedLine.h"

#include <QImage>

#include <vector>

// Which of two readings of a line of Chinese characters its pixels show.
// Where the Simplified and the Traditional sets read a character apart (测
// and 測, or 图 and a look-alike), both readings are drawn and compared with
// the character on the page: the forms differ in their strokes, and a set
// rates a form it lacks nearly as surely as one it has.
namespace GlyphForms {

struct Votes {
    int own = 0;    // characters that look more like the first reading's
    int other = 0;  // and those that look more like the second's
};

// `own` and `other`: the characters two sets read in one line of `page`,
// each with its box. A character neither installed font draws, or a page
// read with no application to draw text, counts for neither.
Votes compare(const QImage& page, const std::vector<RecognizedWord>& own, const std::vector<RecognizedWord>& other);

// How much more surely the first set read the characters the two read apart
// than the second: the log of the ratio of their doubts (100 less the
// confidence), summed over those characters. Positive for the first.
double surerBy(const std::vector<RecognizedWord>& own, const std::vector<RecognizedWord>& other);

// Which of two sets' readings of a line shows the forms of its characters:
// the strokes of the characters they read apart where they tell, else how
// surely each set read them. Positive for the first, negative for the
// second, 0 when the readings do not differ.
double preference(const QImage& page, const std::vector<RecognizedWord>& own, const std::vector<RecognizedWord>& other);

}  // namespace GlyphForms

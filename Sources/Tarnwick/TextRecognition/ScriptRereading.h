#pragma once

#include "TextRecognition/RecognizedLine.h"
#include "TextRecognition/TesseractRecognizer.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <memory>
#include <vector>

class TextRecognitionRequest;
class ThresholdedPage;

// Lines the main language set read badly, or whose Chinese characters may be
// of the other script, read again with the request's alternative sets.
namespace ScriptRereading {

// Rereads each line of `layout` that the main set read badly or not at all
// with each other set of Chinese characters, kana or Hangul, and keeps the
// most confident reading where it is mostly of those scripts and clearly
// better. Each line of Chinese characters is read with both Chinese sets and
// takes the forms its pixels show, whatever the main set. A line the main
// set reads well is otherwise left, so the forms its script shares with the
// others are not swapped. In a Korean interface a doubted line of Hangul and
// Latin names is first read by the Korean and the English set each alone and
// taken word by word from the surer. `firstCharacters`: the characters of the page's
// first reading, with their boxes, which stand for the main Chinese set's
// reading of a line they still match. `thresholded`: the page as the first
// reading's threshold inked it.
void rereadDoubtfulLines(const std::shared_ptr<TesseractRecognizer::Engines>& engines, const QString& dataPath,
                         TextRecognitionRequest& request, const QImage& page, const ThresholdedPage& thresholded,
                         const std::vector<QRect>& layout, std::vector<RecognizedLine>& lines,
                         const std::vector<RecognizedWord>& firstCharacters);

}  // namespace ScriptRereading

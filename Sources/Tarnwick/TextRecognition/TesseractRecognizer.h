#pragma once

#include "TextRecognition/TextRecognizer.h"

#include <QRect>
#include <QSize>
#include <QString>

#include <cstddef>
#include <memory>
#include <vector>

struct RecognizedLine;
namespace tesseract {
class TessBaseAPI;
}

// Tesseract 5 through its C++ API. An engine with its language data loaded
// is kept after a job and lent to the next job of the same language set, so
// only the first job of a set pays the load, on the thread that runs it. A
// job has an engine to itself: jobs on several threads at once each get one.
//
// A page is cut across into strips between its lines, read side by side by
// engines of the same set. A page of dark paper is turned to light first.
// Each strip is read as sparse text first; bands of rows at a regular pitch
// in the engine's layout (tables, logs, code) whose reading lost a line or
// doubted a Latin word are read again as one block, panels (cards, sidebars,
// coloured regions) whose text the page's threshold ran into their fill and
// the labels of filled controls again from a page of their own, each kept
// where it reads better. A line whose ink runs on past the layout's right
// end (a last character taken for specks) is read again whole, and a number
// the enlarged page's reading doubted at the page's own size. Lines the
// main set read badly are read again with the request's alternative sets
// (Korean with the Korean set alone), lines of Chinese characters with both
// Chinese sets, their forms chosen from the page, and those read unsurely
// as Chinese with the kana and Hangul sets too. Marks taken for words (window controls, icons) are
// dropped at the end.
//
// The settings below were chosen on the tuning half of the corpus that
// scripts/make_ocr_corpus.py draws, and checked on its other half.
class TesseractRecognizer final : public TextRecognizer {
public:
    // Chosen by reading rendered screenshot-like images: two columns, Latin
    // and Chinese lines of 9 to 64 pixels, light and dark panels, and whole
    // windows of 13-pixel text. Sparse text finds the scattered labels of a
    // window, which the block and page modes merge into lines padded with
    // spaces or lose. Read at its own size, small text loses characters and
    // whole words; the page read at twice its size loses none, at some cost
    // in time. Rereading only the small lines enlarged misses the words the
    // first reading lost.
    static constexpr double pageScale = 2;
    // Beyond this the enlarged page would cost more memory than it is worth;
    // a larger page is enlarged less, and one this size already not at all.
    static constexpr double largestScaledPixels = 32'000'000;
    // A page whose layout has no line lower than this many pixels is not
    // enlarged: its text reads as well at its own size.
    static constexpr int largeLine = 22;
    // A page whose smallest line is this many times largeLine is read
    // reduced, its smallest line to largeLine but the page to no less than
    // smallestScale: a 4K page of large text reads as well at half its size.
    static constexpr double reducedLineFactor = 2;
    static constexpr double smallestScale = 0.5;
    // A page of at least this many pixels that is not to be enlarged is laid
    // out at smallestScale first: where its text is large (a 4K capture),
    // that is the page it is read as, and the layout serves the reading.
    static constexpr double largeLaidOutPixels = 6'000'000;
    // A page is cut into strips read side by side, on as many threads as the
    // engine's thread limit allows, up to this many; a strip holds this
    // many rows of text at least.
    static constexpr int maxParallelReads = 4;
    static constexpr int rowsPerStrip = 6;
    // A panel read on its own replaces the page's reading of it when it has
    // this many times as many characters, as surely.
    static constexpr double morePanelText = 1.1;
    // A band of uniform text is read again as one block unless every word
    // of its sparse reading is rated at least this and every line has one.
    static constexpr double sureBandConfidence = 90;
    // Nor is a band one of whose rows has a gap this many line heights wide:
    // columns that far apart are a form, not a table.
    static constexpr double columnGap = 20;
    // A page whose pixels are this share dark (a dark theme, a terminal) is
    // turned to dark text on light before it is read.
    static constexpr double darkPaperShare = 0.8;
    // A word of three characters at most whose box is about square and at
    // least this share ink, set apart from the words of its line, is an
    // icon's tile ("@", "ia)", "圖" for a settings icon): the ink of a
    // character leaves more of its box paper, and a dense Chinese character
    // that does not stands closer to its neighbours than a tile to its label.
    static constexpr double iconTileInk = 0.75;

    // The text of a capture at one pixel per point is enlarged to pageScale
    // pixels per point; a 2x capture is read as it is.
    // How much a page of this size, captured at `pixelRatio` pixels per
    // point, is enlarged before it is read.
    static double scaleFor(QSize page, double pixelRatio = 1);
    // The scale a page is read at, given the height in pixels of the lowest
    // line its layout found (the largest int for none): enlarged as far as
    // `upTo` unless every line is large, reduced where even the lowest is.
    static double readingScale(double upTo, int smallestLine);


    // `dataPath` is the folder of the *.traineddata files.
    explicit TesseractRecognizer(QString dataPath = defaultDataPath());

    // TESSDATA_PREFIX when set, else the first installed data folder found.
    static QString defaultDataPath();
    const QString& dataPath() const { return dataPath_; }

    // The names of the data files in the folder; empty when there is none.
    QStringList supportedLanguages() const override;
    void perform(const QImage& image, TextRecognitionRequest& request) const override;

    // How many engines have had their language data loaded so far.
    int enginesLoaded() const;

    // A line of the layout is read again with the other sets of Chinese
    // characters, kana or Hangul when its words are rated below this (0 to
    // 100) or it has none, or below sureLineConfidence when they hold such
    // characters; a reading replaces it when rated at least
    // rereadLineConfidence and betterLineMargin above it, and one rated
    // enoughLineConfidence ends the search: the sets still untried lack the
    // script a set read that surely, and read it as look-alikes rated lower.
    // Lines lower than smallestRereadLine pixels of the enlarged page are
    // marks, not text.
    static constexpr double doubtfulLineConfidence = 75;
    static constexpr double sureLineConfidence = 92;
    static constexpr double enoughLineConfidence = 85;
    static constexpr double rereadLineConfidence = 60;
    // The engine rates hardly any line above this: a line that only a
    // reading rated higher could replace is not read again.
    static constexpr double surestLineConfidence = 97;
    static constexpr double betterLineMargin = 10;
    static constexpr int smallestRereadLine = 10;
    // A line read as Latin text with at least longLatinLine characters is
    // doubted only below doubtfulLongLineConfidence.
    static constexpr double doubtfulLongLineConfidence = 50;
    static constexpr qsizetype longLatinLine = 6;
    // A number (a time, an amount) that an enlarged page's reading rates
    // below this is read again at the page's own size.
    static constexpr double doubtedNumberConfidence = 75;

    // The loaded engines not lent out now, per language set.
    class Engines;

private:
    // `laidOut`: the engine has this strip set in sparse-text mode with its
    // layout found. `ownSize`: the page at its own size when `page` is it
    // enlarged by `scale`, else null.
    std::vector<RecognizedLine> readStrip(tesseract::TessBaseAPI& engine, TextRecognitionRequest& request,
                                          const QImage& page, const QRect& strip,
                                          const std::vector<QRect>& pageLayout, bool laidOut, const QImage& ownSize,
                                          double scale) const;

    QString dataPath_;
    std::shared_ptr<Engines> engines_;
};

#pragma once

#include "TextRecognition/TextRecognizer.h"

#include <QSize>
#include <QString>

#include <memory>

// Tesseract 5 through its C++ API. An engine with its language data loaded
// is kept after a job and lent to the next job of the same language set, so
// only the first job of a set pays the load, on the thread that runs it. A
// job has an engine to itself: jobs on several threads at once each get one.
//
// A page is read as sparse text first; bands of rows at a regular pitch
// (tables, logs, code) are read again as one block, and the labels of filled
// controls again from a page of their own, each kept where it reads better.
// Marks taken for words (window controls, icons) are dropped at the end.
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

    // The text of a capture at one pixel per point is enlarged to pageScale
    // pixels per point; a 2x capture is read as it is.
    // How much a page of this size, captured at `pixelRatio` pixels per
    // point, is enlarged before it is read.
    static double scaleFor(QSize page, double pixelRatio = 1);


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

private:
    class Engines;

    QString dataPath_;
    std::shared_ptr<Engines> engines_;
};

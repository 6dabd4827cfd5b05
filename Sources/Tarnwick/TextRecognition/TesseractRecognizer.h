#pragma once

#include "TextRecognition/TextRecognizer.h"

#include <QSize>
#include <QString>

// Tesseract 5 through its C++ API: one engine per call, made and ended on
// the calling thread, so calls on several threads never share one.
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

    // How much a page of this size is enlarged before it is read.
    static double scaleFor(QSize page);

    // `dataPath` is the folder of the *.traineddata files.
    explicit TesseractRecognizer(QString dataPath = defaultDataPath());

    // TESSDATA_PREFIX when set, else the first installed data folder found.
    static QString defaultDataPath();
    const QString& dataPath() const { return dataPath_; }

    // The names of the data files in the folder; empty when there is none.
    QStringList supportedLanguages() const override;
    void perform(const QImage& image, TextRecognitionRequest& request) const override;

private:
    QString dataPath_;
};

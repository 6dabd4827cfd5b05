// Cost of recognising the text of a screenshot with Tesseract, as one job of
// the text recognition session does it: a fresh engine with the Chinese and
// English data, then the page. Run with `make bench`; the figures are wall
// time per iteration and the number of lines the engine found.

#include "TextRecognition/OCRSession.h"
#include "TextRecognition/ReadingOrder.h"
#include "TextRecognition/TesseractRecognizer.h"
#include "TextRecognition/TextRecognitionRequest.h"

#include <QFont>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// A 1440 x 900 window: a title bar, a heading in Latin and Chinese, a
// sidebar of labels and two columns of 13-pixel text, half of the right
// column in Chinese.
QImage screenshotLike() {
    QImage image(1440, 900, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(246, 246, 248));
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, 1440, 36), QColor(222, 224, 230));
    painter.fillRect(QRect(0, 36, 220, 864), QColor(236, 238, 242));
    QFont latin(u"DejaVu Sans"_s);
    QFont chinese(u"Noto Sans CJK SC"_s);
    painter.setPen(QColor(34, 34, 34));
    latin.setPixelSize(20);
    painter.setFont(latin);
    painter.drawText(260, 80, u"Settings — Capture"_s);
    chinese.setPixelSize(20);
    painter.setFont(chinese);
    painter.drawText(820, 80, u"截图设置与最近使用的图片"_s);
    latin.setPixelSize(13);
    chinese.setPixelSize(13);
    for (int row = 0; row < 22; ++row) {
        const int baseline = 130 + row * 34;
        painter.setFont(latin);
        painter.drawText(24, baseline, u"Folder %1"_s.arg(row + 1));
        painter.drawText(260, baseline, u"Item %1 saved to the Downloads folder"_s.arg(row + 1));
        if (row % 2 == 0) {
            painter.drawText(820, baseline, u"Last edited %1 minutes ago by Mara"_s.arg(row + 2));
        } else {
            painter.setFont(chinese);
            painter.drawText(820, baseline, u"最近编辑的图片第%1张，已复制全部文字"_s.arg(row + 1));
        }
    }
    painter.end();
    return image;
}

const QStringList languages = OCRSession::recognitionLanguages(TesseractRecognizer().supportedLanguages(), u"zh-Hans"_s);

void RecognizeScreenshot1440x900(benchmark::State& run) {
    const QImage image = screenshotLike();
    const TesseractRecognizer recognizer;
    qsizetype lines = 0;
    qsizetype characters = 0;
    for (auto _ : run) {
        TextRecognitionRequest request;
        request.recognitionLanguages = languages;
        recognizer.perform(image, request);
        lines = qsizetype(request.results.size());
        characters = readingOrder(request.results).size();
    }
    run.counters["lines"] = double(lines);
    run.counters["characters"] = double(characters);
}

// What of that is loading the engine and its data, which every job pays:
// the same job on a blank image of one pixel.
void LoadEngine(benchmark::State& run) {
    QImage blank(1, 1, QImage::Format_RGB888);
    blank.fill(Qt::white);
    const TesseractRecognizer recognizer;
    for (auto _ : run) {
        TextRecognitionRequest request;
        request.recognitionLanguages = languages;
        recognizer.perform(blank, request);
        benchmark::DoNotOptimize(request.results.size());
    }
}

}  // namespace

BENCHMARK(RecognizeScreenshot1440x900)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(LoadEngine)->Unit(benchmark::kMillisecond)->Iterations(3);

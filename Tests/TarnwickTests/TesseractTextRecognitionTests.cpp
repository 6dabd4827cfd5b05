#include "ControllerFixture.h"

#include "Image/CancellationError.h"
#include "Image/ImageAsset.h"
#include "TextRecognition/CapturePixelRatio.h"
#include "TextRecognition/OCRSession.h"
#include "TextRecognition/ReadingOrder.h"
#include "TextRecognition/TesseractRecognizer.h"
#include "TextRecognition/TextRecognitionFailure.h"
#include "TextRecognition/TextRecognitionRequest.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <numeric>

using namespace Qt::StringLiterals;

namespace {

const QString latinFont = u"DejaVu Sans"_s;
const QString chineseFont = u"Noto Sans CJK SC"_s;

struct Label {
    QString text;
    QPoint baseline;
    int pixels;
    QString family = latinFont;
};

void draw(QImage& image, const std::vector<Label>& labels, QColor ink) {
    QPainter painter(&image);
    painter.setPen(ink);
    for (const Label& label : labels) {
        QFont font(label.family);
        font.setPixelSize(label.pixels);
        painter.setFont(font);
        painter.drawText(label.baseline, label.text);
    }
}

// A flat screenshot-like picture: dark text on a light window.
QImage screenshot(QSize size, const std::vector<Label>& labels) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xf6, 0xf6, 0xf6));
    draw(image, labels, QColor(0x22, 0x22, 0x22));
    return image;
}

// How many characters to insert, delete or replace to turn one text into the other.
qsizetype editDistance(const QString& from, const QString& to) {
    std::vector<qsizetype> row(to.size() + 1);
    std::iota(row.begin(), row.end(), 0);
    for (qsizetype i = 1; i <= from.size(); ++i) {
        qsizetype diagonal = row[0];
        row[0] = i;
        for (qsizetype j = 1; j <= to.size(); ++j) {
            const qsizetype above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (from[i - 1] == to[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row.back();
}

// Loading an engine's data is most of a small job's time (and far more under
// the address sanitizer), so images without Chinese are read with English alone.
const QStringList english {u"eng"_s};

std::vector<TextObservation> recognize(const QImage& image) {
    TextRecognitionRequest request;
    request.recognitionLanguages = english;
    TesseractRecognizer().perform(image, request);
    EXPECT_EQ(request.progress(), 100);
    return request.results;
}

// Collects what the process writes to standard error while it lives.
class StandardErrorCapture {
public:
    StandardErrorCapture() : saved_(::dup(STDERR_FILENO)) {
        file_ = directory_.path() + u"/stderr"_s;
        const int sink = ::open(QFile::encodeName(file_).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(sink, STDERR_FILENO);
        ::close(sink);
    }
    ~StandardErrorCapture() { restore(); }

    QByteArray finish() {
        restore();
        return readFile(file_);
    }

private:
    void restore() {
        if (saved_ >= 0) {
            ::fflush(stderr);
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            saved_ = -1;
        }
    }

    QTemporaryDir directory_;
    QString file_;
    int saved_;
};

}  // namespace

// Black text on a transparent image: the engine must see it as ink on paper.
TEST(TesseractTextRecognition, reportsEachLineWithANormalisedBoxFromTheBottomLeft) {
    QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    QFont font(latinFont);
    font.setPixelSize(28);
    painter.setFont(font);
    painter.drawText(40, 50, u"TOP"_s);
    painter.drawText(200, 170, u"BOTTOM"_s);
    painter.end();

    const std::vector<TextObservation> lines = recognize(image);

    ASSERT_EQ(lines.size(), 2u);
    for (const TextObservation& line : lines) {
        ASSERT_TRUE(line.candidate);
        const QRectF& box = line.boundingBox;
        EXPECT_GT(box.width(), 0);
        EXPECT_GT(box.height(), 0);
        EXPECT_GE(box.left(), 0);
        EXPECT_LE(box.right(), 1);
        // y is the lower edge, y + height the upper one.
        if (*line.candidate == u"TOP"_s) {
            // Capitals of 28 pixels standing on the line 50 pixels from the top of 200.
            EXPECT_NEAR(box.x(), 40.0 / 400, 0.02);
            EXPECT_NEAR(box.y(), 1 - 50.0 / 200, 0.02);
            EXPECT_NEAR(box.y() + box.height(), 1 - 30.0 / 200, 0.03);
        } else {
            EXPECT_EQ(*line.candidate, u"BOTTOM"_s);
            EXPECT_NEAR(box.x(), 200.0 / 400, 0.02);
            EXPECT_NEAR(box.y(), 1 - 170.0 / 200, 0.02);
        }
    }
}

// Pages of one pixel per point are read at twice their size, a 2x capture
// as it is, and the enlarged page stays within a memory bound: a 5K
// screenshot is enlarged less, a huge image not at all.
TEST(TesseractTextRecognition, enlargesThePageByItsPixelRatioWithinABound) {
    const struct {
        QSize page;
        double pixelRatio;
        double scale;
    } cases[] = {
        {{1, 1}, 1, 2.0},
        {{1440, 900}, 1, 2.0},
        {{2880, 1800}, 1, 2.0},
        {{2880, 1800}, 2, 1.0},
        {{2880, 1800}, 3, 1.0},
        {{2880, 1800}, 0, 2.0},
        {{5120, 2880}, 1, std::sqrt(TesseractRecognizer::largestScaledPixels / (5120.0 * 2880))},
        {{10000, 10000}, 1, 1.0},
        {{0, 0}, 1, 2.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(TesseractRecognizer::scaleFor(c.page, c.pixelRatio), c.scale)
            << c.page.width() << " x " << c.page.height() << " at " << c.pixelRatio;
    }
}

// A page of small text is enlarged, one whose lowest line is large is read
// as it is, and one whose lowest line is twice that is reduced, to no less
// than half: a 4K capture of large text costs a quarter as much to read.
TEST(TesseractTextRecognition, readsLargeTextAtItsOwnSizeOrSmaller) {
    constexpr int none = std::numeric_limits<int>::max();
    const int large = TesseractRecognizer::largeLine;
    const struct {
        double upTo;
        int smallestLine;
        double scale;
    } cases[] = {
        {2, none, 2},
        {2, 12, 2},
        {2, large - 1, 2},
        {2, large, 1},
        {1, large, 1},
        {2, 2 * large - 1, 1},
        {2, 2 * large, 0.5},
        {1, 3 * large, 0.5},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(TesseractRecognizer::readingScale(c.upTo, c.smallestLine), c.scale)
            << "up to " << c.upTo << ", lowest line " << c.smallestLine;
    }
}

TEST(CapturePixelRatio, readsTheDensityTheScreenshotToolsWrite) {
    const auto encoded = [](const char* format, int dotsPerMeterX, int dotsPerMeterY) {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::white);
        image.setDotsPerMeterX(dotsPerMeterX);
        image.setDotsPerMeterY(dotsPerMeterY);
        return encodedImage(image, format, 90);
    };
    const auto perMeter = [](double dotsPerInch) { return qRound(dotsPerInch / 0.0254); };
    const struct {
        const char* name;
        QByteArray head;
        double ratio;
    } cases[] = {
        {"PNG at 72 dpi", encoded("PNG", perMeter(72), perMeter(72)), 1},
        {"PNG at 96 dpi, an ordinary screen", encoded("PNG", perMeter(96), perMeter(96)), 1},
        {"PNG at 144 dpi", encoded("PNG", perMeter(144), perMeter(144)), 2},
        {"PNG at 216 dpi", encoded("PNG", perMeter(216), perMeter(216)), 3},
        {"PNG with unequal axes", encoded("PNG", perMeter(144), perMeter(72)), 1},
        {"JPEG at 144 dpi", encoded("JPEG", perMeter(144), perMeter(144)), 2},
        {"JPEG at 72 dpi", encoded("JPEG", perMeter(72), perMeter(72)), 1},
        {"not an image", QByteArray("hello"), 1},
        {"a PNG cut inside its header", encoded("PNG", perMeter(144), perMeter(144)).left(20), 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CapturePixelRatio::ofBytes(c.head), c.ratio) << c.name;
    }
}

TEST(TesseractTextRecognition, missingLanguageDataFailsWithoutAWord) {
    QTemporaryDir empty;
    const TesseractRecognizer recognizer(empty.path());
    EXPECT_EQ(recognizer.supportedLanguages(), QStringList());
    EXPECT_TRUE(TesseractRecognizer().supportedLanguages().contains(u"chi_sim"_s))
        << "the installed data is found without configuration";

    TextRecognitionRequest request;
    request.recognitionLanguages = {u"eng"_s};
    StandardErrorCapture errors;
    try {
        recognizer.perform(screenshot({200, 60}, {{u"TEXT"_s, {20, 40}, 24}}), request);
        ADD_FAILURE() << "the engine started without its data";
    } catch (const TextRecognitionFailure& failure) {
        EXPECT_EQ(failure.errorDescription(), TextRecognitionFailure::missingLanguageData().errorDescription());
    }
    EXPECT_EQ(errors.finish(), QByteArray());
}

TEST(TesseractTextRecognition, aLanguageSetIsLoadedOnceAndLentToEveryLaterJob) {
    const TesseractRecognizer recognizer;
    const QImage page = screenshot({260, 60}, {{u"Reused"_s, {20, 40}, 24}});
    for (int job = 1; job <= 3; ++job) {
        SCOPED_TRACE(job);
        TextRecognitionRequest request;
        request.recognitionLanguages = english;
        recognizer.perform(page, request);
        EXPECT_EQ(readingOrder(request.results), u"Reused"_s) << "a lent engine reads as well as a new one";
        EXPECT_EQ(recognizer.enginesLoaded(), 1);
    }
    // Another set is an engine of its own; a set whose data is missing loads nothing.
    TextRecognitionRequest missing;
    missing.recognitionLanguages = {u"xyz"_s};
    EXPECT_THROW(recognizer.perform(page, missing), TextRecognitionFailure);
    EXPECT_EQ(recognizer.enginesLoaded(), 1);
}

// What a reading of scattered labels loses on a screenshot: the row numbers
// of a table, the colons and dots of small fixed-width timestamps, and a
// white label on a filled button; and what it makes up: an icon's "©".
TEST(TesseractTextRecognition, readsTablesLogsAndFilledButtonsAUserCopies) {
    QImage image(QSize(640, 300), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont mono(u"DejaVu Sans Mono"_s);
    mono.setPixelSize(11);
    QFont sans(latinFont);
    sans.setPixelSize(13);
    painter.setPen(QColor(0x30, 0x30, 0x30));
    const QStringList cities {u"Oslo"_s, u"Lima"_s, u"Kyiv"_s, u"Pune"_s};
    sans.setPixelSize(12);
    painter.setFont(sans);
    for (int row = 0; row < 4; ++row) {
        painter.drawText(QPointF(12, 21 + row * 32), QString::number(row + 1));
        painter.drawText(QPointF(52, 21 + row * 32), cities[row]);
        painter.drawText(QPointF(240, 21 + row * 32), u"%1.50"_s.arg(row * 3 + 12));
    }
    painter.setFont(mono);
    for (int row = 0; row < 4; ++row) {
        painter.drawText(QPointF(12, 150 + row * 20), u"10:1%1:0%2.%300 INFO done"_s.arg(row).arg(row + 2).arg(row + 3));
    }
    painter.setPen(QPen(QColor(0x6e, 0x6e, 0x73), 1.5));
    painter.drawRoundedRect(QRectF(20, 228, 14, 12), 2, 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x0a, 0x66, 0xd8));
    painter.drawRoundedRect(QRectF(440, 240, 140, 30), 6, 6);
    sans.setBold(true);
    sans.setPixelSize(13);
    painter.setFont(sans);
    painter.setPen(Qt::white);
    painter.drawText(QPointF(462, 260), u"Save changes"_s);
    painter.end();

    const QString text = readingOrder(recognize(image));
    const QStringList lines = text.split(u'\n');
    ASSERT_GE(lines.size(), 9) << text.toStdString();
    for (int row = 0; row < 4; ++row) {
        EXPECT_TRUE(lines[row].startsWith(QString::number(row + 1) + u' ')) << lines[row].toStdString();
        // The colons and the dot; the engine may misread a digit of so small a text.
        const QString stamp = u":1%1:0%2.%3"_s.arg(row).arg(row + 2).arg(row + 3);
        EXPECT_TRUE(QString(lines[4 + row]).remove(u' ').contains(stamp)) << lines[4 + row].toStdString();
    }
    EXPECT_TRUE(text.contains(u"Save changes"_s)) << text.toStdString();
    EXPECT_FALSE(text.contains(u"©"_s)) << text.toStdString();
}

// A large capture is searched for controls at a smaller size; the label is
// still read at the capture's own.
TEST(TesseractTextRecognition, findsTheFilledButtonsOfALargeCapture) {
    QImage image(QSize(2400, 1300), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xf6, 0xf6, 0xf7));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font(latinFont);
    font.setPixelSize(26);
    painter.setFont(font);
    painter.setPen(QColor(0x22, 0x22, 0x22));
    painter.drawText(QPointF(80, 120), u"Preferences"_s);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x0a, 0x84, 0xff));
    painter.drawRoundedRect(QRectF(1900, 1160, 280, 60), 12, 12);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QPointF(1950, 1200), u"Send now"_s);
    painter.end();

    TextRecognitionRequest request;
    request.recognitionLanguages = english;
    request.pixelRatio = 2;
    TesseractRecognizer().perform(image, request);
    const QString text = readingOrder(request.results);
    EXPECT_TRUE(text.contains(u"Preferences"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Send now"_s)) << text.toStdString();
}

TEST(TesseractTextRecognition, cancellingStopsARunningRecognitionPartWay) {
    std::vector<Label> labels;
    for (int row = 0; row < 30; ++row) {
        for (int column = 0; column < 2; ++column) {
            labels.push_back({u"Row %1 column %2 of the quarterly report"_s.arg(row).arg(column),
                              {20 + column * 560, 30 + row * 28}, 18});
        }
    }
    const QImage page = screenshot({1140, 870}, labels);
    TextRecognitionRequest request;
    request.recognitionLanguages = english;

    // Cancelled from the engine's own thread as soon as it reads, so that
    // however slowly the machine runs the engine cannot get far first.
    request.progressed = [&request](int percent) {
        if (percent > 0)
            request.cancel();
    };
    EXPECT_THROW(TesseractRecognizer().perform(page, request), CancellationError);
    EXPECT_GT(request.progress(), 0) << "the engine never began reading words";
    EXPECT_LT(request.progress(), 70) << "the engine read every word instead of stopping";
    EXPECT_TRUE(request.results.empty());
}

// One window-like picture holds every layout the session must read: large
// Latin and Chinese lines, two columns, small grey text of 13 pixels beside
// each other, and small light Latin and Chinese text on a dark panel.
TEST(TesseractTextRecognition, theSessionReadsAScreenshotInReadingOrder) {
    QImage image = screenshot({900, 400},
                              {{u"HELLO 123"_s, {40, 50}, 28},
                               {u"图片文字识别测试"_s, {40, 100}, 28, chineseFont},
                               {u"Project notes"_s, {40, 150}, 18},
                               {u"Weekly report"_s, {500, 150}, 18},
                               {u"Release build"_s, {40, 190}, 18},
                               {u"Budget review"_s, {500, 190}, 18}});
    draw(image, {{u"Saved 3 images to Downloads"_s, {40, 232}, 13}, {u"Last edited 5 minutes ago"_s, {500, 232}, 13}},
         QColor(0x55, 0x55, 0x55));
    QPainter(&image).fillRect(QRect(0, 260, 900, 140), QColor(0x1e, 0x1f, 0x22));
    draw(image,
         {{u"Terminal output: 12 files changed"_s, {40, 305}, 13},
          {u"最近使用的图片列表已更新"_s, {40, 350}, 13, chineseFont}},
         QColor(0xdd, 0xdd, 0xdd));
    ControllerFixture f;
    const QString path = f.app.home.path() + u"/screenshot.png"_s;
    ASSERT_TRUE(image.save(path));
    const QUrl url = QUrl::fromLocalFile(path);
    const auto document = f.add(std::make_shared<ImageDocument>(QUuid::createUuid(), ImageAsset::load(url),
                                                                u"shot.png"_s, url, std::nullopt, Origin::screenshot,
                                                                false, f.controller().documentClock));
    OCRSession session;

    session.start(document, f.controller());
    ASSERT_TRUE(waitUntil([&] { return !session.loading(); }, 180000));

    EXPECT_FALSE(session.error());
    EXPECT_TRUE(session.canCopy());
    const QStringList lines = session.text().split(u'\n');
    // The large lines are read exactly; small text only nearly so, as the
    // engine may take a stray mark for a character. A line from the wrong
    // place or column would be far off. A row read as one block keeps the
    // space between its columns, which is no error here.
    EXPECT_TRUE(session.text().startsWith(u"HELLO 123\n图片文字识别测试\n"_s)) << session.text().toStdString();
    const QStringList expected {u"HELLO 123"_s,
                                u"图片文字识别测试"_s,
                                u"Project notes Weekly report"_s,
                                u"Release build Budget review"_s,
                                u"Saved 3 images to Downloads Last edited 5 minutes ago"_s,
                                u"Terminal output: 12 files changed"_s,
                                u"最近使用的图片列表已更新"_s};
    ASSERT_EQ(lines.size(), expected.size()) << session.text().toStdString();
    for (qsizetype index = 0; index < expected.size(); ++index) {
        EXPECT_LE(editDistance(lines[index].simplified(), expected[index]), expected[index].size() / 5)
            << "line " << index + 1 << ": " << lines[index].toStdString();
    }
}

// A line the loaded set lacks the script of is read again with the other
// sets and kept from the one that reads it; a line the loaded set reads
// surely keeps its own forms, so shared characters are not swapped.
TEST(TesseractTextRecognition, readsALineOfAnotherScriptWithTheSetThatHasIt) {
    const QImage image = screenshot({640, 150}, {{u"Hello 12:30"_s, {30, 50}, 28},
                                                 {u"截图测试 文字识别"_s, {30, 110}, 28, chineseFont}});
    const struct {
        QStringList languages;
        QStringList alternatives;
    } cases[] = {
        {{u"kor"_s, u"eng"_s}, {u"chi_sim"_s}},
        {{u"chi_sim"_s, u"eng"_s}, {u"chi_tra"_s, u"jpn"_s}},
    };
    const TesseractRecognizer recognizer;
    for (const auto& c : cases) {
        TextRecognitionRequest request;
        request.recognitionLanguages = c.languages;
        request.alternativeLanguages = c.alternatives;
        recognizer.perform(image, request);
        const QString text = readingOrder(request.results);
        EXPECT_EQ(text, u"Hello 12:30\n截图测试文字识别"_s) << c.languages.join(u'+').toStdString();
    }
}

// In a Japanese or Korean interface, a line of Traditional Chinese is read
// with the Chinese sets, and keeps the Traditional forms its strokes show
// although the Simplified set reads it as surely in its own forms.
TEST(TesseractTextRecognition, readsTraditionalChineseInItsFormsInAJapaneseOrKoreanInterface) {
    const QString line = u"點擊右上角的按鈕即可查看詳細資訊"_s;
    const QImage image = screenshot({760, 90}, {{line, {30, 55}, 32, u"Noto Sans CJK TC"_s}});
    const TesseractRecognizer recognizer;
    const QStringList supported = recognizer.supportedLanguages();
    for (const QString& interfaceLanguage : {u"ja"_s, u"ko"_s}) {
        TextRecognitionRequest request;
        request.recognitionLanguages = OCRSession::recognitionLanguages(supported, interfaceLanguage);
        request.alternativeLanguages = OCRSession::alternativeLanguages(supported, interfaceLanguage);
        recognizer.perform(image, request);
        const QString text = readingOrder(request.results);
        EXPECT_LE(editDistance(text, line), 1) << interfaceLanguage.toStdString() << " read: " << text.toStdString();
    }
}

// A terminal filled with log rows of one height at one pitch is read as one
// block: every row, in order, with the indentation of its continuation lines.
TEST(TesseractTextRecognition, readsATerminalOfUniformRowsAsOneBlock) {
    QImage image(QSize(720, 420), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x1e, 0x1e, 0x1e));
    QPainter painter(&image);
    QFont mono(u"DejaVu Sans Mono"_s);
    mono.setPixelSize(14);
    painter.setFont(mono);
    painter.setPen(QColor(0xd4, 0xd4, 0xd4));
    QStringList drawn;
    for (int row = 0; row < 18; ++row) {
        const QString text = row % 3 == 2 ? u"    at worker.run (job %1)"_s.arg(row + 40)
                                          : u"12:0%1:%2 INFO queue %3 ready"_s.arg(row % 10).arg(row + 10).arg(row * 7);
        painter.drawText(QPointF(10, 20 + row * 22), text);
        drawn.append(text);
    }
    painter.end();

    const QStringList lines = readingOrder(recognize(image)).split(u'\n');
    ASSERT_EQ(lines.size(), drawn.size()) << lines.join(u'\n').toStdString();
    for (qsizetype row = 0; row < drawn.size(); ++row) {
        EXPECT_LE(editDistance(lines[row], drawn[row]), 2) << lines[row].toStdString();
        EXPECT_EQ(lines[row].startsWith(u"    "_s), drawn[row].startsWith(u' ')) << lines[row].toStdString();
    }
}

// A small monospace font draws its zero with a dot inside; enlarged, that
// zero reads as a 6 or an 8, and every timestamp of a log goes wrong.
TEST(TesseractTextRecognition, readsTheDottedZerosOfASmallLogAsZeros) {
    QImage image(QSize(560, 330), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont mono(u"DejaVu Sans Mono"_s);
    mono.setPixelSize(10);
    painter.setFont(mono);
    const QStringList levels {u"DEBUG"_s, u"INFO "_s, u"WARN "_s, u"ERROR"_s};
    const QColor colours[] {QColor(0x1f, 0x6f, 0xd0), QColor(0x2e, 0x7d, 0x32), QColor(0xc0, 0x6a, 0x00),
                            QColor(0xc6, 0x28, 0x28)};
    const QColor grey(0x44, 0x44, 0x44);
    QStringList stamps;
    unsigned seed = 11;
    const auto next = [&seed](unsigned below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % below;
    };
    for (int row = 0; row < 16; ++row) {
        const QString stamp = u"10:%1:%2.%3"_s.arg(next(60), 2, 10, QChar(u'0'))
                                  .arg(next(60), 2, 10, QChar(u'0'))
                                  .arg(next(1000), 3, 10, QChar(u'0'));
        stamps.append(stamp);
        const int baseline = 20 + row * 18;
        painter.setPen(grey);
        painter.drawText(QPointF(12, baseline), stamp);
        painter.setPen(colours[row % 4]);
        painter.drawText(QPointF(12 + 14 * 7, baseline), levels[row % 4]);
        painter.setPen(grey);
        painter.drawText(QPointF(12 + 20 * 7, baseline), u"job %1 done in %2 ms"_s.arg(next(9000) + 1000).arg(next(900)));
    }
    painter.end();

    const QStringList lines = readingOrder(recognize(image)).split(u'\n');
    ASSERT_EQ(lines.size(), stamps.size()) << lines.join(u'\n').toStdString();
    // Enlarged, every one of these reads with a 16 for its hour; the engine
    // may still misread a digit or two of so small a text.
    qsizetype right = 0;
    for (qsizetype row = 0; row < stamps.size(); ++row) {
        right += lines[row].startsWith(stamps[row] + u' ') ? 1 : 0;
    }
    EXPECT_GE(right, stamps.size() - 2) << lines.join(u'\n').toStdString();
}

// A dark theme is read as a light one: its light labels, and the dark text
// of a light card on it, whose polarity is the other way round.
TEST(TesseractTextRecognition, readsADarkThemeAndTheLightCardOnIt) {
    QImage image(QSize(720, 360), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x1f, 0x20, 0x23));
    draw(image,
         {{u"Account settings"_s, {30, 50}, 22},
          {u"Sync photos over mobile data"_s, {30, 110}, 14},
          {u"Keep 30 days of history"_s, {30, 150}, 14}},
         QColor(0xe0, 0xe0, 0xe0));
    QPainter(&image).fillRect(QRect(400, 200, 280, 110), QColor(0xf2, 0xf2, 0xf2));
    draw(image, {{u"Storage 42 GB free"_s, {420, 250}, 16}}, QColor(0x22, 0x22, 0x22));

    const QString text = readingOrder(recognize(image));
    for (const QString& expected : {u"Account settings"_s, u"Sync photos over mobile data"_s,
                                    u"Keep 30 days of history"_s, u"Storage 42 GB free"_s}) {
        EXPECT_TRUE(text.contains(expected)) << text.toStdString();
    }
}

// Cards of several fills: the page's one threshold loses the white text of a
// saturated card, which is read again on a page of its own, while the dark
// text of a light card, which that threshold keeps apart from its fill, is
// read with the page and not again.
TEST(TesseractTextRecognition, readsTheTextOfLightAndSaturatedCards) {
    QImage image(QSize(820, 260), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x2e, 0x7d, 0x32));
        painter.drawRoundedRect(QRectF(20, 20, 380, 210), 10, 10);
        painter.setBrush(QColor(0xfd, 0xd8, 0x35));
        painter.drawRoundedRect(QRectF(420, 20, 380, 210), 10, 10);
    }
    draw(image, {{u"Update worker domain"_s, {40, 80}, 16}, {u"Pending system count"_s, {40, 130}, 16}}, Qt::white);
    draw(image, {{u"Request privacy channel"_s, {440, 80}, 16}, {u"Monthly issue track"_s, {440, 130}, 16}},
         QColor(0x22, 0x22, 0x22));

    const QString text = readingOrder(recognize(image));
    for (const QString& expected : {u"Update worker domain"_s, u"Pending system count"_s,
                                    u"Request privacy channel"_s, u"Monthly issue track"_s}) {
        EXPECT_TRUE(text.contains(expected)) << text.toStdString();
    }
}

// A settings list draws a filled tile with a white drawing beside each
// label; the tile is no text, and what the engine makes of it ("@", "e",
// "6") is left out. A dense Chinese character that opens a line, mostly ink
// in its box too, stays.
TEST(TesseractTextRecognition, leavesTheTilesOfSettingsIconsOutAndKeepsDenseCharacters) {
    const QStringList labels {u"Network"_s, u"Display"_s, u"Sounds"_s, u"Privacy"_s, u"Keyboard"_s};
    QImage image(QSize(420, 60 + 40 * int(labels.size())), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xf6, 0xf6, 0xf6));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fills[] {QColor(0x0a, 0x84, 0xff), QColor(0x34, 0xc7, 0x59), QColor(0xff, 0x95, 0x00),
                          QColor(0xaf, 0x52, 0xde), QColor(0xff, 0x3b, 0x30)};
    QFont font(latinFont);
    font.setPixelSize(14);
    painter.setFont(font);
    for (qsizetype row = 0; row < labels.size(); ++row) {
        const QRectF tile(20, 20 + 40 * row, 20, 20);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fills[row % 5]);
        painter.drawRoundedRect(tile, 5, 5);
        // A gear's ring and hub, or a bell, in white.
        painter.setBrush(Qt::white);
        if (row % 2 == 0) {
            painter.setPen(QPen(Qt::white, 1.6));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(tile.center(), 5.6, 5.6);
            painter.setBrush(Qt::white);
            painter.drawEllipse(tile.center(), 2, 2);
        } else {
            painter.drawRoundedRect(QRectF(tile.left() + 6, tile.top() + 5, 8, 8), 3, 3);
            painter.drawRect(QRectF(tile.left() + 4.4, tile.top() + 12, 11.2, 1.6));
        }
        painter.setPen(QColor(0x1d, 0x1d, 0x1f));
        painter.drawText(QPointF(tile.right() + 12, tile.top() + 15), labels[row]);
    }
    QFont chinese(u"Noto Sans CJK TC"_s);
    chinese.setPixelSize(22);
    painter.setFont(chinese);
    const QString line = u"網路連線已恢復"_s;
    painter.drawText(QPointF(20, 50 + 40 * labels.size()), line);
    painter.end();

    const TesseractRecognizer recognizer;
    const QStringList supported = recognizer.supportedLanguages();
    TextRecognitionRequest request;
    request.recognitionLanguages = OCRSession::recognitionLanguages(supported, u"zh-Hant"_s);
    request.alternativeLanguages = OCRSession::alternativeLanguages(supported, u"zh-Hant"_s);
    recognizer.perform(image, request);
    const QString text = readingOrder(request.results);
    EXPECT_EQ(text.toStdString(), (labels + QStringList {line}).join(u'\n').toStdString());
}

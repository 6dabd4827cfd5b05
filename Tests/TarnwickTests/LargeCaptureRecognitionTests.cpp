#include "ControllerFixture.h"
#include "LargeCapture.h"
#include "MarkedCapture.h"

#include "Image/ImageAsset.h"
#include "Image/ImagePipeline.h"
#include "Models/EditState.h"
#include "Models/Mark.h"
#include "TextRecognition/OCRSession.h"
#include "TextRecognition/TesseractRecognizer.h"
#include "TextRecognition/TextRecognitionRequest.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QString withoutSpaces(QString text) {
    text.remove(u' ');
    return text;
}

// The capture, as `state` edits it, read through the editor's path in each
// interface language: every one of its lines is read.
void readsEveryLineInEveryInterfaceLanguage(const ImageAsset& asset, const EditState& state) {
    const auto recognizer = OCRSession::defaultRecognizer();
    for (const QString& language : {u"en"_s, u"zh-Hans"_s, u"zh-Hant"_s, u"ja"_s, u"ko"_s}) {
        TextRecognitionRequest request;
        const QString text = OCRSession::recognize(*recognizer, asset, OCRSession::recognitionState(asset, state),
                                                   language, request, [] { return false; });
        const QString read = withoutSpaces(text);
        for (const DrawnLine& line : largeCaptureLines()) {
            const QString expected = withoutSpaces(line.text);
            EXPECT_TRUE(read.contains(expected)) << language.toStdString() << " lost " << expected.toStdString()
                                                 << " in:\n" << text.toStdString();
        }
    }
}

}  // namespace

// The editor's button reads the edit with its marks through OCRSession; with
// a rectangle and a text mark drawn beside the Chinese line, every line is
// read in every interface language, Chinese in the Japanese and Korean ones too.
TEST(LargeCaptureRecognition, readsEveryLineBesideMarksInEveryInterfaceLanguage) {
    ControllerFixture f;
    const QString path = f.app.home.path() + u"/capture.png"_s;
    ASSERT_TRUE(largeCapture().save(path));
    const QUrl url = QUrl::fromLocalFile(path);
    const auto document = f.add(std::make_shared<ImageDocument>(QUuid::createUuid(), ImageAsset::load(url),
                                                                u"capture.png"_s, url, std::nullopt,
                                                                Origin::screenshot, false, f.controller().documentClock));
    EditState edit = document->state();
    edit.putMark(Mark(QUuid::createUuid(), ShapeKind::rectangle, QRectF(700, 630, 260, 100), 1, 0.2, 0.2, 4));
    Mark note(QUuid::createUuid(), ShapeKind::text, QRectF(1000, 640, 200, 80), 1, 0.2, 0.2, 4);
    note.text = u"AA"_s;
    note.fontSize = 48;
    edit.putMark(note);
    document->change(edit);

    readsEveryLineInEveryInterfaceLanguage(document->asset(), document->state());

    // The button's own job, in the process's language, reads the same.
    OCRSession session;
    session.start(document, f.controller());
    ASSERT_TRUE(waitUntil([&] { return !session.loading(); }, 180000));
    EXPECT_FALSE(session.error());
    EXPECT_TRUE(withoutSpaces(session.text()).contains(u"截图测试文字识别"_s)) << session.text().toStdString();
}

// The same capture as ImageMagick draws it: its Chinese line in the
// collection's Japanese face, which the Traditional set rates nearly as
// surely as the Simplified one, so a zh-Hant reading once kept 測試 and read
// 图 as 回. Each interface language reads the line in the forms drawn.
TEST(LargeCaptureRecognition, readsTheCaptureImageMagickDrewInEveryInterfaceLanguage) {
    ControllerFixture f;
    const QString path = f.app.home.path() + u"/capture.png"_s;
    if (!largeCaptureByImageMagick(path)) {
        GTEST_SKIP() << "ImageMagick's convert is not installed (scripts/setup.sh installs it)";
    }
    const ImageAsset asset = ImageAsset::load(QUrl::fromLocalFile(path));
    readsEveryLineInEveryInterfaceLanguage(asset, EditState(ImageFormat::png, asset.width));
}

namespace {

// The Traditional forms of the marked capture's Chinese characters, and 回,
// which the Traditional set reads for 图.
const QString traditionalForms = u"圖測試識別點開會回"_s;

QString readThrough(const ImageAsset& asset, const EditState& state, const QString& language) {
    TextRecognitionRequest request;
    return OCRSession::recognize(*OCRSession::defaultRecognizer(), asset, OCRSession::recognitionState(asset, state),
                                 language, request, [] { return false; });
}

// Whether `text` holds each of the capture's lines `wanted` (by index) whole, in the forms drawn.
void expectLinesWhole(const QString& text, const std::vector<size_t>& wanted) {
    const std::vector<DrawnLine>& lines = markedCaptureLines();
    QStringList read = text.split(u'\n');
    for (QString& line : read) {
        line = withoutSpaces(line);
    }
    for (const size_t index : wanted) {
        EXPECT_TRUE(read.contains(withoutSpaces(lines[index].text)))
            << "lost " << lines[index].text.toStdString() << " in:\n" << text.toStdString();
    }
    for (const QChar form : traditionalForms) {
        EXPECT_FALSE(text.contains(form)) << "Traditional " << QString(form).toStdString() << " in:\n"
                                          << text.toStdString();
    }
}

// The marked capture, Simplified Chinese with a line that ends in 会, read
// in every interface language: each line whole, its last character too, in
// the forms the page shows, whatever forms the interface's set reads with.
// A red rectangle drawn in the editor across the first Chinese line changes
// nothing. Drawn into the pixels (a capture annotated by another program),
// it decides nothing for the lines it does not cross: they read whole and
// Simplified, the Chinese line below it too.
void readsTheMarkedCaptureInEveryInterfaceLanguage(const QString& path, bool drawnByUser, const ControllerFixture& f) {
    const ImageAsset capture = ImageAsset::load(QUrl::fromLocalFile(path));
    const EditState plain(ImageFormat::png, capture.width);
    EditState marked = plain;
    marked.putMark(Mark(QUuid::createUuid(), ShapeKind::rectangle, QRectF(200, 380, 300, 140), 1, 0, 0, 6));
    const QString exported = f.app.home.path() + u"/marked.png"_s;
    ASSERT_TRUE(ImagePipeline::renderPixels(capture, marked, [] { return false; }).image.save(exported));
    const ImageAsset drawnOn = ImageAsset::load(QUrl::fromLocalFile(exported));

    for (const QString& language : {u"en"_s, u"zh-Hans"_s, u"zh-Hant"_s, u"ja"_s, u"ko"_s}) {
        SCOPED_TRACE(language.toStdString());
        const QString unmarked = readThrough(capture, plain, language);
        // The Korean set's Latin letters still read the lone B of Qt's first line as 8.
        const bool loneLetter = language == u"ko"_s && !drawnByUser;
        expectLinesWhole(unmarked, loneLetter ? std::vector<size_t> {1, 2, 3} : std::vector<size_t> {0, 1, 2, 3});
        EXPECT_EQ(readThrough(capture, marked, language), unmarked);
        expectLinesWhole(readThrough(drawnOn, plain, language),
                         loneLetter ? std::vector<size_t> {1, 3} : std::vector<size_t> {0, 1, 3});
    }
}

}  // namespace

// The capture as Qt draws it, in the faces named (Noto Sans CJK SC's own
// Simplified forms): the Traditional set reads it as surely in its own forms,
// and the layout takes the parts of the last 会 for specks.
TEST(LargeCaptureRecognition, theMarkedCaptureDrawnByQtReadsInItsOwnFormsInEveryInterfaceLanguage) {
    ControllerFixture f;
    const QString path = f.app.home.path() + u"/capture.png"_s;
    ASSERT_TRUE(drawPage(markedCapturePage()).save(path));
    readsTheMarkedCaptureInEveryInterfaceLanguage(path, false, f);
}

// The same capture as a user makes it with ImageMagick, where it is installed.
TEST(LargeCaptureRecognition, theMarkedCaptureAsDrawnByAUserReadsInItsOwnFormsInEveryInterfaceLanguage) {
    ControllerFixture f;
    const QString path = f.app.home.path() + u"/capture.png"_s;
    if (!drawPageByImageMagick(markedCapturePage(), path)) {
        GTEST_SKIP() << "ImageMagick's convert is not installed (scripts/setup.sh installs it)";
    }
    readsTheMarkedCaptureInEveryInterfaceLanguage(path, true, f);
}

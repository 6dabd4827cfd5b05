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

// The Traditional forms of the marked capture's Chinese characters.
const QString traditionalForms = u"圖測試識別點開會"_s;

// The line of `text` that holds `part`; empty when none does.
QString lineWith(const QString& text, const QString& part) {
    for (const QString& line : text.split(u'\n')) {
        if (withoutSpaces(line).contains(part)) {
            return withoutSpaces(line);
        }
    }
    return {};
}

QString readThrough(const ImageAsset& asset, const EditState& state, const QString& language) {
    TextRecognitionRequest request;
    return OCRSession::recognize(*OCRSession::defaultRecognizer(), asset, OCRSession::recognitionState(asset, state),
                                 language, request, [] { return false; });
}

}  // namespace

// A red rectangle drawn across one line of a capture, as the canvas draws it.
// As a mark of the edit, it is no text: in every interface language the
// capture reads as it does unmarked. Drawn into the pixels of an image (an
// edit exported and opened again), the line it crosses decides nothing for
// the others: the Latin lines still read, and a page read with the
// Simplified set keeps its Simplified forms, the untouched line's included.
TEST(LargeCaptureRecognition, aMarkAcrossOneLineChangesNoOtherLineInEveryInterfaceLanguage) {
    ControllerFixture f;
    const QString path = f.app.home.path() + u"/capture.png"_s;
    ASSERT_TRUE(writeMarkedCapture(path));
    const ImageAsset capture = ImageAsset::load(QUrl::fromLocalFile(path));
    const EditState plain(ImageFormat::png, capture.width);
    EditState marked = plain;
    marked.putMark(Mark(QUuid::createUuid(), ShapeKind::rectangle, QRectF(200, 380, 300, 140), 1, 0, 0, 6));
    const QString exported = f.app.home.path() + u"/marked.png"_s;
    ASSERT_TRUE(ImagePipeline::renderPixels(capture, marked, [] { return false; }).image.save(exported));
    const ImageAsset drawnOn = ImageAsset::load(QUrl::fromLocalFile(exported));

    const std::vector<DrawnLine>& lines = markedCaptureLines();
    for (const QString& language : {u"en"_s, u"zh-Hans"_s, u"zh-Hant"_s, u"ja"_s, u"ko"_s}) {
        SCOPED_TRACE(language.toStdString());
        const QString unmarked = readThrough(capture, plain, language);
        EXPECT_EQ(readThrough(capture, marked, language), unmarked);
        const QString inPixels = readThrough(drawnOn, plain, language);
        for (const QString& untouched : {lines[0].text, lines[1].text}) {
            EXPECT_TRUE(withoutSpaces(inPixels).contains(withoutSpaces(untouched))) << inPixels.toStdString();
        }
        if (language == u"en"_s || language == u"zh-Hans"_s) {
            EXPECT_TRUE(lineWith(inPixels, u"下午"_s).contains(u"今天下午三点"_s)) << inPixels.toStdString();
            for (const QChar form : traditionalForms) {
                EXPECT_FALSE(inPixels.contains(form)) << inPixels.toStdString();
            }
        }
    }
}

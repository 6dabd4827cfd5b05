#include "ControllerFixture.h"
#include "LargeCapture.h"

#include "Image/ImageAsset.h"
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
        for (const LargeCaptureLine& line : largeCaptureLines()) {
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

#include "CanvasInputFixture.h"

#include "Image/ImageAsset.h"
#include "Platform/WorkQueue.h"

#include "TestSupport.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

namespace {

// A 200 × 100 PNG on disk: the left half #123456 above red, the right half
// transparent above half-transparent blue.
class CanvasEyedropperInput : public CanvasInputFixture {
protected:
    void SetUp() override
    {
        CanvasInputFixture::SetUp();
        ASSERT_TRUE(folder.isValid());
        path = folder.filePath(QStringLiteral("picked.png"));
        QImage pixels(200, 100, QImage::Format_ARGB32);
        pixels.fill(Qt::transparent);
        QPainter painter(&pixels);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(0, 0, 100, 50, QColor(0x12, 0x34, 0x56));
        painter.fillRect(0, 50, 100, 50, Qt::red);
        painter.fillRect(100, 50, 100, 50, QColor(0, 0, 255, 128));
        painter.end();
        ASSERT_TRUE(pixels.save(path, "PNG"));
        show(ImageAsset::load(QUrl::fromLocalFile(path)), QRectF(50, 50, 200, 100));
        settings.setTool(EditorTool::eyedropper);
    }

    std::optional<QString> pickAt(QPoint point)
    {
        click(point);
        return settings.pickedHex();
    }

    QTemporaryDir folder;
    QString path;
};

}  // namespace

TEST_F(CanvasEyedropperInput, readsTheImagesColourUnderThePointerOverWhite) {
    EXPECT_EQ(pickAt(view(20, 20)), QStringLiteral("#123456"));
    EXPECT_EQ(pickAt(view(99, 99)), QStringLiteral("#FF0000"));
    EXPECT_EQ(pickAt(view(150, 20)), QStringLiteral("#FFFFFF")) << "a transparent pixel looks white";
    const QString half = pickAt(view(150, 70)).value_or(QString());
    EXPECT_TRUE(half == QStringLiteral("#7F7FFF") || half == QStringLiteral("#8080FF")) << half.toStdString();

    // A mark over the spot is not what is picked, and picking changes no mark and no tool.
    add(ShapeKind::rectangle, QRectF(0, 0, 60, 60));
    const size_t steps = undoSteps();
    EXPECT_EQ(pickAt(view(20, 20)), QStringLiteral("#123456"));
    EXPECT_EQ(settings.tool(), EditorTool::eyedropper);
    EXPECT_EQ(undoSteps(), steps);

    // Outside the image the press only clears the selection.
    settings.setPickedHex(std::nullopt);
    EXPECT_FALSE(pickAt(QPoint(10, 10)));
}

TEST_F(CanvasEyedropperInput, picksFromThePixelsAlreadyShownAndFollowsCropAndTurns) {
    // Nothing is decoded for a pick: with the file gone the shown pixels still answer.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(pickAt(view(20, 20)), QStringLiteral("#123456"));
    EXPECT_EQ(pickAt(view(60, 80)), QStringLiteral("#FF0000"));

    // A quarter turn clockwise shows the source's bottom-left corner at the top left.
    edit([](EditState& state) { state.rotation = 1; });
    canvas.setImageRect(QRectF(50, 50, 100, 200));
    EXPECT_EQ(pickAt(QPoint(51, 51)), QStringLiteral("#FF0000"));
    EXPECT_EQ(pickAt(QPoint(149, 51)), QStringLiteral("#123456")) << "and its top-left corner at the top right";

    // Mirrored left to right, the source's right half shows on the left.
    edit([](EditState& state) {
        state.rotation = 0;
        state.mirroredHorizontally = true;
    });
    canvas.setImageRect(QRectF(50, 50, 200, 100));
    EXPECT_EQ(pickAt(QPoint(51, 51)), QStringLiteral("#FFFFFF"));
    EXPECT_EQ(pickAt(QPoint(249, 51)), QStringLiteral("#123456"));

    // A crop shows only its part: its top-left pixel is the source's (100, 50).
    edit([](EditState& state) {
        state.mirroredHorizontally = false;
        state.cropRect = QRectF(100, 50, 100, 50);
    });
    canvas.setImageRect(QRectF(50, 50, 100, 50));
    const QString half = pickAt(QPoint(51, 51)).value_or(QString());
    EXPECT_TRUE(half == QStringLiteral("#7F7FFF") || half == QStringLiteral("#8080FF")) << half.toStdString();
}

TEST_F(CanvasEyedropperInput, whileZoomedThePickReadsTheZoomImageTheWorkerMade) {
    // The preview says red where the file, which only the zoom render reads, is magenta.
    QImage file(200, 100, QImage::Format_RGB32);
    file.fill(Qt::magenta);
    ASSERT_TRUE(file.save(path, "PNG"));
    ImageAsset asset = DocumentFixtures::asset(200, 100);
    asset.url = QUrl::fromLocalFile(path);
    show(asset, QRectF(50, 50, 200, 100));
    EXPECT_EQ(pickAt(view(10, 10)), QStringLiteral("#FF0000"));

    WorkQueue worker(QStringLiteral("local.tarnwick.image"));
    settings.setScale(1);
    settings.updateZoom(*document, worker);
    EXPECT_EQ(pickAt(view(10, 10)), QStringLiteral("#FF0000")) << "the preview answers while the render runs";
    ASSERT_TRUE(waitUntil([&] { return !settings.zoomLoading(); }));
    ASSERT_FALSE(settings.zoomImage().isNull());
    EXPECT_EQ(pickAt(view(10, 10)), QStringLiteral("#FF00FF"));

    settings.selectViewMode(0);
    settings.updateZoom(*document, worker);
    EXPECT_EQ(pickAt(view(10, 10)), QStringLiteral("#FF0000"));
}

TEST_F(CanvasEyedropperInput, anImageWithoutPixelsLeavesThePickedColourAlone) {
    ImageAsset asset = DocumentFixtures::asset(200, 100);
    asset.preview = QImage();
    show(asset, QRectF(50, 50, 200, 100));
    settings.setPickedHex(QStringLiteral("#ABCDEF"));
    EXPECT_EQ(pickAt(view(20, 20)), QStringLiteral("#ABCDEF"));
}

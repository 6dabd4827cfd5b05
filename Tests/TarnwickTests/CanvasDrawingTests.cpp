/*
 * Renders the annotation canvas into an image and checks single pixels, along with its coordinate
 * mapping and cursors. A test shows a document, changes its edit state or the settings shared with
 * the canvas, renders again and samples points whose colour tells which layer was painted. With
 * the default layout a source point lies 50 further right and down on the canvas, so most sample
 * positions are source positions plus 50. Tests that turn or shrink the image have to set a
 * matching image rectangle themselves.
 */
#include "Canvas/AnnotationCanvasView.h"
#include "Canvas/CanvasSettings.h"

#include "AppTestSupport.h"
#include "DocumentFixtures.h"

#include "Document/ImageDocument.h"
#include "Image/ImagePipeline.h"
#include "Platform/WorkQueue.h"
#include "Theme/VorTheme.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

// A 200 × 100 image shown at scale 1 at (50, 50) of a 300 × 200 canvas; its
// preview has red, green, blue and grey quadrants.
class CanvasDrawing : public ::testing::Test {
protected:
    // The margins are 50 on each side: (300 - 200) / 2 and (200 - 100) / 2. No document is set
    // here, so a test that needs one calls show first.
    void SetUp() override
    {
        canvas.resize(300, 200);
        canvas.setSettings(&settings);
        canvas.setImageRect(QRectF(50, 50, 200, 100));
    }

    // Each call builds a new document, so edits made to an earlier one do not carry over.
    void show(const ImageAsset& asset = DocumentFixtures::asset(200, 100))
    {
        document = DocumentFixtures::document(clock, asset);
        canvas.setDocument(document);
    }

    // Works on a copy of the state and hands it back in one call, so everything `change` does
    // arrives as a single edit.
    void edit(const std::function<void(EditState&)>& change)
    {
        EditState state = document->state();
        change(state);
        document->change(state);
    }

    // QWidget::render puts the top left of the region at the given offset. Passing the region's
    // own corner keeps canvas coordinates valid in the image, so (67, 67) is the same spot in a
    // full and a partial rendering. Pixels outside the region stay transparent.
    QImage render(const QRegion& region = QRegion())
    {
        QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        canvas.render(&image, region.isEmpty() ? QPoint() : region.boundingRect().topLeft(), region);
        return image;
    }

    // Colour channels run from 0 to 1 and the line is 4 source pixels wide. The inside is not
    // filled, so tests have to sample an edge to see the mark.
    static Mark rectangle(const QRectF& rect, double red, double green, double blue)
    {
        return Mark(QUuid::createUuid(), ShapeKind::rectangle, rect, red, green, blue, 4);
    }

    // Resolved through the canvas's own palette, so the expected colours follow the light or dark
    // appearance the tests run under.
    QColor background() const { return VorTheme::canvas.resolved(canvas.palette()); }
    QColor accent() const { return VorTheme::controlAccent.resolved(canvas.palette()); }

    DocumentFixtures::HandClock clock;
    // Declared before the canvas, which keeps a pointer to it: members are destroyed in reverse
    // order, so the settings outlive the canvas.
    CanvasSettings settings;
    AnnotationCanvasView canvas;
    std::shared_ptr<ImageDocument> document;
};

// Within `tolerance` on each channel.
bool near(const QColor& actual, const QColor& expected, int tolerance = 2)
{
    // Alpha is not compared.
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance;
}

std::string describe(const QColor& color)
{
    return color.name().toStdString();
}

}  // namespace

TEST_F(CanvasDrawing, withoutADocumentOnlyTheBackgroundIsPainted) {
    const QImage image = render();
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            ASSERT_EQ(image.pixelColor(x, y), background()) << x << "," << y;
    // Without a document there is no mapping, and the conversions answer with null points and
    // rectangles.
    EXPECT_EQ(canvas.viewPoint(QPointF(10, 10)), QPointF());
    EXPECT_EQ(canvas.viewRect(QRectF(1, 1, 5, 5)), QRectF());
    EXPECT_EQ(canvas.sourcePoint(QPointF(100, 100)), QPointF());
}

TEST_F(CanvasDrawing, theImageFillsItsRectangleOnTheBackground) {
    show();
    const QImage image = render();
    EXPECT_EQ(image.pixelColor(10, 10), background());
    EXPECT_EQ(image.pixelColor(290, 190), background());
    // (60, 60) is source (10, 10) in the red quadrant; the next two samples are source (190, 10)
    // and (10, 90).
    EXPECT_TRUE(near(image.pixelColor(60, 60), Qt::red)) << describe(image.pixelColor(60, 60));
    EXPECT_TRUE(near(image.pixelColor(240, 60), Qt::green));
    EXPECT_TRUE(near(image.pixelColor(60, 140), Qt::blue));
}

TEST_F(CanvasDrawing, cropEditingDarkensOutsideTheDraftDrawsEightHandlesAndHidesMarks) {
    show();
    edit([](EditState& state) { state.marks.append(rectangle(QRectF(10, 10, 60, 30), 0, 0, 0)); });
    // The mark is selected as well, so its handles would show if crop editing did not hide them.
    settings.setSelectedID(document->state().marks.front().id);
    settings.setTool(EditorTool::crop);
    // The draft is in source coordinates: the right half of the image, which is (150, 50, 100,
    // 100) on the canvas.
    settings.setCropDraft(QRectF(100, 0, 100, 100));
    const QImage image = render();

    // Outside the draft the red is shaded by black at 0.48; the mark is not shown.
    const QColor shaded = image.pixelColor(100, 75);
    // 255 × (1 - 0.48) is 132.6, hence 133.
    EXPECT_TRUE(near(shaded, QColor(133, 0, 0), 3)) << describe(shaded);
    // This is the mark's top-left corner, source (10, 10). A painted mark would make it black and
    // a selection handle would make it white.
    EXPECT_TRUE(near(image.pixelColor(60, 60), QColor(133, 0, 0), 3)) << describe(image.pixelColor(60, 60));
    // Inside it, and around the image, nothing is shaded.
    EXPECT_TRUE(near(image.pixelColor(225, 75), Qt::green));
    EXPECT_EQ(image.pixelColor(10, 10), background());
    // The outline is the accent colour, the handles white squares on it.
    EXPECT_TRUE(near(image.pixelColor(175, 50), accent(), 3)) << describe(image.pixelColor(175, 50));
    // The corners and edge midpoints of the draft on the canvas. The outline sample above, (175,
    // 50), lies between two of them.
    const QPointF handles[] = {{150, 50}, {200, 50}, {250, 50}, {250, 100},
                               {250, 150}, {150, 150}, {200, 150}, {150, 100}};
    for (const QPointF& handle : handles) {
        const QColor centre = image.pixelColor(handle.toPoint());
        EXPECT_EQ(centre, QColor(Qt::white)) << handle.x() << "," << handle.y() << " " << describe(centre);
        // Four points out, still inside the square's outline.
        const QColor rim = image.pixelColor((handle + QPointF(-4, 0)).toPoint());
        // A handle without a border, or one much larger, would still be white here.
        EXPECT_FALSE(near(rim, Qt::white, 10)) << handle.x() << "," << handle.y() << " " << describe(rim);
    }
}

TEST_F(CanvasDrawing, aCheckerboardShowsOnlyThroughTransparentPNG) {
    ImageAsset transparent = DocumentFixtures::asset(200, 100);
    // The flag and the pixels are set separately; the end of this test changes the flag alone.
    transparent.hasAlpha = true;
    transparent.preview.fill(Qt::transparent);
    show(transparent);
    const QColor grey(224, 224, 224);

    const QImage png = render();
    // Seen from the image's corner at (50, 50), offsets 5 and 17 fall in neighbouring cells. One
    // step across gives white, and a step both across and down gives grey again.
    EXPECT_EQ(png.pixelColor(55, 55), grey);
    EXPECT_EQ(png.pixelColor(67, 55), QColor(Qt::white));
    EXPECT_EQ(png.pixelColor(67, 67), grey);
    EXPECT_EQ(png.pixelColor(10, 10), background());

    // Redrawing a part keeps the cells anchored at the image's corner.
    const QImage part = render(QRegion(60, 60, 30, 30));
    EXPECT_EQ(part.pixelColor(67, 67), grey);
    EXPECT_EQ(part.pixelColor(79, 67), QColor(Qt::white));
    EXPECT_EQ(part.pixelColor(85, 85), grey);

    // JPEG has no transparency, so the same transparent pixels are shown on white as soon as the
    // edit's format changes.
    edit([](EditState& state) { state.format = ImageFormat::jpeg; });
    const QImage jpeg = render();
    for (const QPoint& point : {QPoint(55, 55), QPoint(67, 55), QPoint(67, 67), QPoint(240, 140)})
        EXPECT_EQ(jpeg.pixelColor(point), QColor(Qt::white)) << point.x() << "," << point.y();

    // A source without transparency never shows it.
    ImageAsset opaque = transparent;
    // The preview pixels are still transparent; hasAlpha being false is enough to keep the
    // checkerboard away.
    opaque.hasAlpha = false;
    show(opaque);
    EXPECT_EQ(render().pixelColor(55, 55), QColor(Qt::white));
}

TEST_F(CanvasDrawing, marksArePaintedWithTheDraftOnTopAndTheEditedTextLeftOut) {
    show();
    // Both boxes have the same rectangle, so the colour of their shared edge tells which was
    // painted last.
    const Mark first = rectangle(QRectF(20, 20, 60, 40), 0, 0, 0);
    const Mark second = rectangle(QRectF(20, 20, 60, 40), 1, 1, 1);
    Mark text(QUuid::createUuid(), ShapeKind::text, QRectF(110, 10, 80, 80), 0, 0, 1, 4, std::nullopt, std::nullopt,
              u"MM"_s, 24.0);
    edit([&](EditState& state) { state.marks = {first, second, text}; });

    const QImage both = render();
    // The later mark ends on top.
    EXPECT_TRUE(near(both.pixelColor(70, 90), Qt::white)) << describe(both.pixelColor(70, 90));
    // The text's box is (160, 60, 80, 80) on the canvas, over the green and grey quadrants, so
    // blue there can come from the text alone. The wide tolerance lets in antialiased pixels.
    int blue = 0;
    for (int y = 60; y < 140; ++y)
        for (int x = 160; x < 240; ++x)
            blue += near(both.pixelColor(x, y), Qt::blue, 40) ? 1 : 0;
    EXPECT_GT(blue, 30) << "the text is drawn from the same bitmap as the export";

    // The copy keeps the id of `second`, which is how the canvas knows which stored mark the draft
    // stands for.
    Mark moved = second;
    moved.rect.translate(0, 30);
    canvas.setDraft(moved);
    canvas.setEditingMark(text);
    const QImage dragging = render();
    // (70, 90) is source (20, 40), on the left edge of both stored boxes. The draft now starts at
    // source y 50, so with the stored white box skipped the black one below it appears.
    EXPECT_TRUE(near(dragging.pixelColor(70, 90), Qt::black)) << "the stored copy of the draft is not painted";
    EXPECT_TRUE(near(dragging.pixelColor(70, 120), Qt::white)) << "the draft is painted where it is dragged";
    for (int y = 60; y < 140; ++y)
        for (int x = 160; x < 240; ++x)
            ASSERT_FALSE(near(dragging.pixelColor(x, y), Qt::blue, 40)) << "the text open in the editor shows";
}

TEST_F(CanvasDrawing, aThinLineStaysVisibleAtASmallZoom) {
    show();
    Mark line = rectangle(QRectF(20, 20, 100, 60), 0, 0, 0);
    line.lineWidth = 1;
    edit([&](EditState& state) { state.marks = {line}; });
    // 1 source pixel at scale 0.05 would be 0.05 points wide.
    canvas.setImageRect(QRectF(50, 50, 10, 5));
    const QImage image = render();
    // At scale 0.05 the box (20, 20, 100, 60) becomes (51, 51, 5, 3) on the canvas.
    const QRectF edge = canvas.viewRect(line.rect);
    const QColor onEdge = image.pixelColor(QPointF(edge.left(), edge.center().y()).toPoint());
    EXPECT_LT(onEdge.red(), 200) << describe(onEdge);
}

TEST_F(CanvasDrawing, selectionOutlinesShapesAndMarksArrowEnds) {
    show();
    const Mark box = rectangle(QRectF(20, 20, 60, 40), 0, 0, 0);
    Mark arrow(QUuid::createUuid(), ShapeKind::arrow, QRectF(), 0, 0, 0, 4);
    // The ends land at (160, 70) and (230, 130) on the canvas, where the handles are looked for
    // below.
    arrow.setArrow(QPointF(110, 20), QPointF(180, 80));
    Mark mosaic(QUuid::createUuid(), ShapeKind::mosaic, QRectF(), 0, 0, 0, 20, std::nullopt, std::nullopt,
                std::nullopt, std::nullopt, QList<QPointF> {QPointF(30, 70), QPointF(60, 70)});
    // The mark was built with an empty rectangle. Its bounds have to be worked out from the points
    // before the outline can be located through mosaic.rect.
    mosaic.updateMosaicBounds();
    edit([&](EditState& state) { state.marks = {box, arrow, mosaic}; });

    settings.setSelectedID(box.id);
    const QImage boxSelected = render();
    // The box (20, 20, 60, 40) has its corners here on the canvas. Its line is black, so white
    // must come from the handles.
    for (const QPoint& corner : {QPoint(70, 70), QPoint(130, 70), QPoint(70, 110), QPoint(130, 110)})
        EXPECT_EQ(boxSelected.pixelColor(corner), QColor(Qt::white)) << corner.x() << "," << corner.y();

    settings.setSelectedID(arrow.id);
    const QImage arrowSelected = render();
    EXPECT_EQ(arrowSelected.pixelColor(160, 70), QColor(Qt::white));
    EXPECT_EQ(arrowSelected.pixelColor(230, 130), QColor(Qt::white));
    // No outline along the arrow's box.
    EXPECT_TRUE(near(arrowSelected.pixelColor(200, 70), Qt::green)) << describe(arrowSelected.pixelColor(200, 70));

    // The unselected rendering is the baseline: the outline is counted as pixels that differ from
    // it, whatever colours lie below.
    settings.setSelectedID(std::nullopt);
    const QImage unselected = render();
    settings.setSelectedID(mosaic.id);
    const QImage mosaicSelected = render();
    const QRectF outline = canvas.viewRect(mosaic.rect);
    EXPECT_NE(mosaicSelected.pixelColor(outline.topLeft().toPoint()), QColor(Qt::white)) << "no handles";
    int dashes = 0;
    const int top = int(outline.top());
    for (int x = int(outline.left()) + 1; x < int(outline.right()) - 1; ++x)
        dashes += mosaicSelected.pixelColor(x, top) != unselected.pixelColor(x, top) ? 1 : 0;
    // More than 10 changed pixels prove there is an outline, and at least some 10 unchanged ones
    // prove it has gaps. A solid line would fail the second check.
    EXPECT_GT(dashes, 10) << "a dashed outline";
    EXPECT_LT(dashes, int(outline.width()) - 10) << "a dashed outline";
}

TEST_F(CanvasDrawing, exportPreviewShowsTheEncodedResultAlone) {
    show();
    edit([&](EditState& state) { state.marks = {rectangle(QRectF(20, 20, 60, 40), 0, 0, 0)}; });
    settings.setSelectedID(document->state().marks.front().id);
    QImage encoded(200, 100, QImage::Format_RGB32);
    // Magenta does not occur in the preview, so it can come from the encoded result alone.
    encoded.fill(Qt::magenta);
    // The result is given the state it belongs to, so it is built after the edit above. A later
    // edit would leave it describing an older state.
    document->setResult(ExportResult {QByteArray(), encoded, 200, 100, document->state()});
    ASSERT_TRUE(document->ready());
    settings.setExportPreview(true);
    // Crop editing is switched on to show that the export preview overrides it as well.
    settings.setTool(EditorTool::crop);
    settings.setCropDraft(QRectF(100, 0, 100, 100));

    const QImage image = render();
    // In this order the points would show crop shading, the mark's left edge, a crop handle and
    // the plain image if the export preview let them through.
    for (const QPoint& point : {QPoint(60, 60), QPoint(70, 90), QPoint(150, 50), QPoint(240, 140)})
        EXPECT_TRUE(near(image.pixelColor(point), Qt::magenta)) << point.x() << "," << point.y();

    // Until the export of this very edit is ready, the edit itself shows.
    document->setComputing(true);
    EXPECT_FALSE(near(render().pixelColor(60, 60), Qt::magenta));
}

TEST_F(CanvasDrawing, zoomedViewsDrawTheZoomImageAndFitWindowTheOrdinaryOne) {
    QTemporaryDir folder;
    QImage file(200, 100, QImage::Format_RGB32);
    // The file is magenta while the asset's preview keeps its coloured quadrants, so one pixel
    // tells which image was drawn.
    file.fill(Qt::magenta);
    ASSERT_TRUE(file.save(folder.filePath(u"copy.image"_s), "PNG"));
    ImageAsset asset = DocumentFixtures::asset(200, 100);
    asset.url = QUrl::fromLocalFile(folder.filePath(u"copy.image"_s));
    show(asset);

    WorkQueue worker(u"local.tarnwick.image"_s);
    settings.setScale(1);
    // The render runs on the worker and its result arrives later, so the next line still sees the
    // preview. Only after waitUntil sees loading end may the zoom image be checked.
    settings.updateZoom(*document, worker);
    EXPECT_TRUE(near(render().pixelColor(60, 60), Qt::red)) << "the preview stands in while the render runs";
    ASSERT_TRUE(waitUntil([&] { return !settings.zoomLoading(); }));
    ASSERT_FALSE(settings.zoomImage().isNull());
    EXPECT_TRUE(near(render().pixelColor(60, 60), Qt::magenta));

    // Going back to fit the window takes effect at the next drawing, without another updateZoom.
    settings.selectViewMode(0);
    EXPECT_TRUE(near(render().pixelColor(60, 60), Qt::red));
}

TEST_F(CanvasDrawing, mosaicMarksShowBlocksAndTheBrushRingsThePointer) {
    // Alternate black and white pixels average to grey blocks.
    ImageAsset striped = DocumentFixtures::asset(200, 100);
    striped.preview = QImage(200, 100, QImage::Format_ARGB32_Premultiplied);
    // Neighbouring pixels always differ, so a block averages to about 127 while an untouched pixel
    // is 0 or 255.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            striped.preview.setPixelColor(x, y, (x + y) % 2 ? Qt::white : Qt::black);
    show(striped);
    // The stroke runs from (90, 100) to (170, 100) on the canvas and is 30 wide, so the samples
    // from 95 to 158 along its middle are inside it.
    Mark mosaic(QUuid::createUuid(), ShapeKind::mosaic, QRectF(), 0, 0, 0, 30, std::nullopt, std::nullopt,
                std::nullopt, std::nullopt, QList<QPointF> {QPointF(40, 50), QPointF(120, 50)});
    mosaic.updateMosaicBounds();
    edit([&](EditState& state) { state.marks = {mosaic}; });

    const QImage image = render();
    for (int x = 95; x < 165; x += 7) {
        const QColor block = image.pixelColor(x, 100);
        // The bounds rule out pure black and pure white but leave room for blocks that average
        // unevenly.
        EXPECT_GT(block.red(), 60) << x;
        EXPECT_LT(block.red(), 195) << x;
    }
    // Drawing a mosaic leaves the block pixels in the painter, together with the address of the
    // asset they were made from.
    EXPECT_EQ(canvas.painter().mosaicAssetURL(), striped.url);
    ASSERT_TRUE(canvas.painter().mosaicPixels());

    settings.setTool(EditorTool::mosaic);
    settings.setMosaicWidth(40);
    // The brush point is in canvas coordinates, and the square counted below reaches 30 points
    // from it on each side, enough for a ring 40 wide.
    canvas.setBrushPoint(QPointF(150, 130));
    const QImage brushed = render();
    int changed = 0;
    for (int y = 100; y < 160; ++y)
        for (int x = 120; x < 180; ++x)
            changed += brushed.pixelColor(x, y) != image.pixelColor(x, y) ? 1 : 0;
    // A circle 40 across is about 126 pixels round, so 60 still passes if part of the ring matches
    // the colours below it.
    EXPECT_GT(changed, 60) << "a ring around the pointer";
    EXPECT_EQ(brushed.pixelColor(150, 130), image.pixelColor(150, 130)) << "the ring is open in the middle";

    // (20, 20) is on the canvas but in the margin around the image.
    canvas.setBrushPoint(QPointF(20, 20));
    EXPECT_EQ(render(), image) << "no ring while the pointer is off the image";
}

TEST_F(CanvasDrawing, cursorsFollowTheToolAndTheSelectedText) {
    show();
    const Mark box = rectangle(QRectF(20, 20, 60, 40), 0, 0, 0);
    const Mark text(QUuid::createUuid(), ShapeKind::text, QRectF(110, 10, 80, 40), 0, 0, 1, 4, std::nullopt,
                    std::nullopt, u"A"_s, 24.0);
    edit([&](EditState& state) { state.marks = {box, text}; });
    using Rects = std::vector<std::pair<QRectF, Qt::CursorShape>>;
    const QRectF image(50, 50, 200, 100);

    // Tools that act anywhere on the image give one cursor area covering it, with or without a
    // selection.
    settings.setTool(EditorTool::text);
    EXPECT_EQ(canvas.cursorRects(), (Rects {{image, Qt::IBeamCursor}}));
    settings.setTool(EditorTool::eyedropper);
    EXPECT_EQ(canvas.cursorRects(), (Rects {{image, Qt::CrossCursor}}));
    settings.setTool(EditorTool::select);
    EXPECT_EQ(canvas.cursorRects(), Rects {});
    settings.setSelectedID(text.id);
    // The text's source rectangle moved by 50 each way. With the select tool this is the area for
    // dragging the text.
    EXPECT_EQ(canvas.cursorRects(), (Rects {{QRectF(160, 60, 80, 40), Qt::OpenHandCursor}}));
    settings.setSelectedID(box.id);
    EXPECT_EQ(canvas.cursorRects(), Rects {});
    // The text stays selected through the loop, so it is the tool that takes the hand away.
    settings.setSelectedID(text.id);
    for (EditorTool other : {EditorTool::crop, EditorTool::arrow, EditorTool::mosaic}) {
        settings.setTool(other);
        EXPECT_EQ(canvas.cursorRects(), Rects {}) << rawValue(other).toStdString();
    }

    settings.setTool(EditorTool::text);
    // updateCursor takes canvas coordinates: the first point is on the image, the second in the
    // margin.
    canvas.updateCursor(QPointF(100, 100));
    EXPECT_EQ(canvas.cursor().shape(), Qt::IBeamCursor);
    canvas.updateCursor(QPointF(10, 10));
    EXPECT_EQ(canvas.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(CanvasDrawing, marksTurnWithTheImage) {
    show();
    const Mark box = rectangle(QRectF(20, 20, 60, 40), 0, 0, 0);
    edit([&](EditState& state) {
        state.marks = {box};
        // The arguments are the size of the source. The turned image is 100 × 200, so the image
        // rectangle has to change with it.
        state.rotateClockwise(200, 100);
    });
    canvas.setImageRect(QRectF(100, 0, 100, 200));
    const QImage image = render();
    // A quarter turn carries the box to (40, 20, 40, 60) of the turned image.
    EXPECT_EQ(canvas.viewRect(box.rect), QRectF(140, 20, 40, 60));
    // Source (x, y) goes to (100 - y, x), so x runs from 100 - 60 to 100 - 20 and y from 20 to 80.
    // The image starts at x 100, which puts the upright edges at 140 and 180.
    EXPECT_TRUE(near(image.pixelColor(140, 50), Qt::black)) << describe(image.pixelColor(140, 50));
    EXPECT_TRUE(near(image.pixelColor(180, 50), Qt::black)) << describe(image.pixelColor(180, 50));
    EXPECT_FALSE(near(image.pixelColor(160, 50), Qt::black)) << "the box is not filled";
}

// How many of the pixels that are dark in one image are light in the other, and how many are dark in `a`.
std::pair<int, int> inkDifference(const QImage& a, const QImage& b)
{
    // The loops follow the size of `a`, so `b` has to be at least as large.
    int ink = 0;
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const bool inA = qGray(a.pixel(x, y)) < 128;
            const bool inB = qGray(b.pixel(x, y)) < 128;
            ink += inA ? 1 : 0;
            differing += inA != inB ? 1 : 0;
        }
    }
    // The ink of `a` comes first and the differing pixels second; callers unpack them in this
    // order.
    return {ink, differing};
}

TEST_F(CanvasDrawing, textIsShownAsTheExportWritesItAndMirrorsNeverWriteItBackwards) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(u"plain.png"_s);
    // On a white page every dark pixel belongs to the text, which is what inkDifference counts on.
    QImage white(200, 100, QImage::Format_RGB32);
    white.fill(Qt::white);
    ASSERT_TRUE(white.save(path, "PNG"));
    show(ImageAsset::load(QUrl::fromLocalFile(path)));

    Mark text(QUuid::createUuid(), ShapeKind::text, QRectF(20, 15, 150, 60), 0, 0, 0, 4);
    text.text = u"Fg7"_s;
    text.fontSize = 40;
    const auto exportOf = [&](int rotation, bool horizontally, bool vertically) {
        // Each call sets the marks, turn, mirrors and size afresh, so nothing is left from the
        // case before. The document stays in this state afterwards, and the canvas draws it.
        edit([&](EditState& state) {
            state.marks = {text};
            state.rotation = rotation;
            state.mirroredHorizontally = horizontally;
            state.mirroredVertically = vertically;
            // An odd number of quarter turns swaps the sides, so a width of 100 keeps the export
            // at one pixel per source pixel, like the canvas.
            state.outputWidth = rotation % 2 == 0 ? 200 : 100;
            state.outputScale.reset();
        });
        return ImagePipeline::renderPixels(document->asset(), document->state(), [] { return false; }).image;
    };
    struct Case {
        const char* name;
        int rotation;
        bool horizontally;
        bool vertically;
    };
    const std::vector<Case> cases {
        {"mirrored left to right", 0, true, false},
        {"mirrored top to bottom", 0, false, true},
        {"mirrored both ways", 0, true, true},
        {"a quarter turn", 1, false, false},
        {"a quarter turn, mirrored left to right", 1, true, false},
        {"three quarter turns, mirrored top to bottom", 3, false, true},
        {"half a turn", 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This has to come before the mirrored export: the last call decides the state that render
        // and viewRect see below.
        const QImage turnedOnly = exportOf(c.rotation, false, false);
        const QImage exported = exportOf(c.rotation, c.horizontally, c.vertically);
        // At scale 1 the canvas shows the export's pixels one for one.
        const QRectF shown((300 - exported.width()) / 2.0, (200 - exported.height()) / 2.0, exported.width(),
                           exported.height());
        // Centres the export on the canvas: (50, 50, 200, 100) upright, or (100, 0, 100, 200)
        // after an odd number of quarter turns.
        canvas.setImageRect(shown);
        const QImage drawn = render().copy(shown.toRect());
        ASSERT_EQ(drawn.size(), exported.size());
        const auto [ink, differing] = inkDifference(exported, drawn);
        // The limit below is a share of the ink, so there has to be enough of it: 400 inked pixels
        // allow fewer than 20 to differ.
        ASSERT_GT(ink, 200) << "the text is written";
        EXPECT_LT(differing, ink / 20) << differing << " of " << ink << " inked pixels differ";

        // Mirrors move the text's box but write the text as the turn alone does.
        const QRectF box = canvas.viewRect(text.rect).translated(-shown.topLeft());
        // `box` was measured with the mirrors on and has to be taken before this line. Clearing
        // them makes viewRect answer with the place the turn alone gives.
        edit([&](EditState& state) { state.mirroredHorizontally = state.mirroredVertically = false; });
        const QRectF unmirroredBox = canvas.viewRect(text.rect).translated(-shown.topLeft());
        // Each export is cut to its own text box before comparing. Mirrored left to right without
        // a turn, the box moves from x 20 to 200 - 170 = 30, yet the letters inside must match;
        // reversed letters would differ in far more pixels.
        const auto [boxInk, boxDiffering] =
            inkDifference(turnedOnly.copy(unmirroredBox.toRect()), exported.copy(box.toRect()));
        EXPECT_LT(boxDiffering, boxInk / 20) << boxDiffering << " of " << boxInk << " inked pixels differ";
    }
}

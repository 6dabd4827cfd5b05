/*
 * Draws one frame of the canvas from a CanvasScene, back to front. paint() picks the image to
 * show, builds a CanvasGeometry for the current edit and hands it to the helpers, which convert
 * source-pixel marks to view points with it. An export preview stops after the image, and an open
 * crop draft replaces marks, selection and brush with the crop overlay. The one thing carried over
 * between frames is the pixelated image for mosaic marks, which paintMark() renews when the asset
 * or its preview changes.
 */
#include "Canvas/CanvasPainter.h"

#include "Canvas/CanvasSettings.h"
#include "Document/ImageDocument.h"
#include "Image/ImagePipeline.h"
#include "Image/MosaicRenderer.h"
#include "Models/ArrowGeometry.h"
#include "Theme/VorTheme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Marks with a NaN or infinite rectangle are skipped with the help of this test instead of being
// handed to the painter.
bool isFinite(const QRectF& rect)
{
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width()) &&
           std::isfinite(rect.height());
}

// The mark's colour at full opacity, each channel held to 0...1 and a channel
// that is not a number taken as 0, as the export draws it.
QColor markColor(const Mark& mark)
{
    const auto channel = [](double value) { return float(std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0); };
    return QColor::fromRgbF(channel(mark.red), channel(mark.green), channel(mark.blue));
}

void paintHandle(QPainter& painter, const QPointF& centre, double side, const QColor& accent)
{
    const QRectF square(centre.x() - side / 2, centre.y() - side / 2, side, side);
    painter.fillRect(square, Qt::white);
    painter.setPen(QPen(accent, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(square);
}

}  // namespace

void CanvasPainter::paint(QPainter& painter, const CanvasScene& scene, const QRectF& dirty)
{
    painter.fillRect(scene.bounds, VorTheme::canvas.resolved(scene.palette));
    if (!scene.document)
        return;
    const ImageDocument& document = *scene.document;
    const CanvasSettings* settings = scene.settings;

    const bool exportPreview = settings && settings->exportPreview() && document.ready();
    // The export result is read only once the document is ready; until then the oriented preview
    // stands in and marks are painted over it as usual. A zoom image, when there is one, replaces
    // either.
    QImage image = exportPreview ? document.result()->image : document.orientedPreview();
    if (settings && settings->zoomed() && !settings->zoomImage().isNull())
        image = settings->zoomImage();

    const QRectF& imageRect = scene.imageRect;
    // White lies under the image, so transparent pixels look white unless the checkerboard below
    // covers it. The checkerboard is limited to PNG output of an image with alpha.
    painter.fillRect(imageRect, Qt::white);
    if (document.asset().hasAlpha && document.state().format == ImageFormat::png)
        paintCheckerboard(painter, imageRect, dirty);
    if (!image.isNull() && !imageRect.isEmpty()) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(imageRect, image);
        painter.restore();
    }
    // The export result is shown as it is: no marks, selection, crop overlay or brush go on top.
    if (exportPreview)
        return;

    const ImageAsset& asset = document.asset();
    const EditState& state = document.state();
    const CanvasGeometry geometry(asset.width, asset.height, state, imageRect);
    painter.setRenderHint(QPainter::Antialiasing);

    // While a crop is drafted the marks are not painted, only the image and the overlay.
    if (settings && settings->tool() == EditorTool::crop && settings->cropDraft()) {
        paintCropOverlay(painter, scene, geometry, *settings->cropDraft());
        return;
    }

    painter.save();
    // Marks and selection are cut off at the image's edge, which matters when a crop hides part of
    // a mark. The brush circle is painted after the restore, so it may reach past the edge.
    painter.setClipRect(imageRect);
    for (const Mark& mark : state.marks) {
        if (scene.draft && mark.id == scene.draft->id)
            continue;
        if (scene.editingMark && mark.id == scene.editingMark->id)
            continue;
        paintMark(painter, mark, document, geometry);
    }
    if (scene.draft)
        paintMark(painter, *scene.draft, document, geometry);
    paintSelection(painter, scene, geometry);
    painter.restore();

    paintBrush(painter, scene);
}

void CanvasPainter::paintCheckerboard(QPainter& painter, const QRectF& imageRect, const QRectF& dirty) const
{
    // Only cells touching the redrawn part are painted, which keeps small updates cheap on a large
    // image.
    const QRectF visible = imageRect & dirty;
    if (visible.isEmpty())
        return;
    painter.save();
    painter.setClipRect(imageRect);
    // Cells are anchored at the image's corner, whatever part is redrawn.
    const int firstRow = int((visible.top() - imageRect.top()) / checkerCell);
    const int lastRow = int((visible.bottom() - imageRect.top()) / checkerCell);
    const int firstColumn = int((visible.left() - imageRect.left()) / checkerCell);
    const int lastColumn = int((visible.right() - imageRect.left()) / checkerCell);
    const QColor grey = QColor::fromRgbF(0.88f, 0.88f, 0.88f);
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = firstColumn; column <= lastColumn; ++column) {
            // Cells with an odd sum stay as they are and show the white painted under the image.
            if ((row + column) % 2 != 0)
                continue;
            painter.fillRect(QRectF(imageRect.left() + checkerCell * column, imageRect.top() + checkerCell * row,
                                    checkerCell, checkerCell),
                             grey);
        }
    }
    painter.restore();
}

void CanvasPainter::paintCropOverlay(QPainter& painter, const CanvasScene& scene, const CanvasGeometry& geometry,
                                     const QRectF& crop) const
{
    const QColor accent = VorTheme::controlAccent.resolved(scene.palette);
    // The crop draft is in source pixels, so it takes the same way to the view as a mark.
    const QRectF k = geometry.viewRect(crop);

    QPainterPath outside;
    // With the odd-even rule the area inside both rectangles counts twice and stays unfilled, so
    // the shade covers the image around the crop.
    outside.setFillRule(Qt::OddEvenFill);
    outside.addRect(scene.imageRect);
    outside.addRect(k);
    painter.fillPath(outside, QColor::fromRgbF(0, 0, 0, float(cropShade)));

    painter.setPen(QPen(accent, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(k);
    for (const QPointF& handle : CanvasGeometry::cropHandles(k))
        paintHandle(painter, handle, cropHandleSide, accent);
}

void CanvasPainter::paintMark(QPainter& painter, const Mark& mark, const ImageDocument& document,
                              const CanvasGeometry& geometry)
{
    const ImageAsset& asset = document.asset();
    if (mark.kind == ShapeKind::mosaic) {
        // Pixelating the whole preview is done once and reused by every mosaic mark. Both keys are
        // needed: the URL tells assets apart, and the cache key changes when the same asset gets
        // another preview. They are stored whatever the result, so the work is not repeated on
        // each frame.
        if (mosaicAssetURL_ != asset.url || mosaicPreviewKey_ != asset.preview.cacheKey()) {
            mosaicPixels_ = MosaicRenderer::pixelated(asset.preview, asset.width, asset.height);
            mosaicAssetURL_ = asset.url;
            mosaicPreviewKey_ = asset.preview.cacheKey();
        }
        if (mosaicPixels_)
            MosaicRenderer::draw(mark, *mosaicPixels_, asset.width, asset.height, painter,
                                 geometry.sourceToView(QPointF(0, 0)), false);
        return;
    }
    if (mark.kind == ShapeKind::text) {
        const QRectF box = mark.rect.normalized();
        const auto bitmap = ImagePipeline::textImage(mark);
        if (!bitmap || !isFinite(box))
            return;
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Combined transforms apply to the drawing in reverse order: the bitmap, in coordinates
        // relative to the box's corner, first passes through textUnmirroring() and then through
        // the source-to-view map. Swapping the two calls would apply the correction in view space.
        painter.setTransform(geometry.sourceToView(box.topLeft()), true);
        painter.setTransform(ImagePipeline::textUnmirroring(document.state(), box.size()), true);
        painter.drawImage(QRectF(0, 0, box.width(), box.height()), *bitmap);
        painter.restore();
        return;
    }

    // Line widths are in source pixels and scale with the image, but never go below half a view
    // point: width 4 at scale 0.1 would be 0.4 and is drawn at 0.5.
    const double width =
        std::isfinite(mark.lineWidth) ? std::max(mark.lineWidth * geometry.scale(), 0.5) : 0.5;
    // The export's pen: round caps and joins for every kind.
    const QPen pen(markColor(mark), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.save();
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (mark.kind) {
    case ShapeKind::ellipse:
        if (isFinite(mark.rect))
            painter.drawEllipse(geometry.viewRect(mark.rect));
        break;
    case ShapeKind::rectangle:
        if (isFinite(mark.rect))
            painter.drawRect(geometry.viewRect(mark.rect));
        break;
    case ShapeKind::arrow:
        // The head is worked out in source pixels and only then mapped, so its proportions do not
        // change with the zoom. No arrow is drawn when make() gives nothing.
        if (const auto arrow = ArrowGeometry::make(mark.arrowStart(), mark.arrowEnd(), mark.lineWidth)) {
            const ArrowGeometry inView =
                arrow->mapped([&](const QPointF& point) { return geometry.viewPoint(point); });
            QPainterPath path;
            path.moveTo(inView.start());
            path.lineTo(inView.end());
            // The head is a second subpath running through the tip, so its two sides meet there in
            // a round join.
            path.moveTo(inView.leftHead());
            path.lineTo(inView.end());
            path.lineTo(inView.rightHead());
            painter.strokePath(path, pen);
        }
        break;
    // Both kinds have returned above; the cases only keep the switch complete.
    case ShapeKind::text:
    case ShapeKind::mosaic:
        break;
    }
    painter.restore();
}

void CanvasPainter::paintSelection(QPainter& painter, const CanvasScene& scene, const CanvasGeometry& geometry) const
{
    if (!scene.settings || !scene.settings->selectedID())
        return;
    const Mark* selected = nullptr;
    // During a gesture the selection follows the draft, not the stored mark, which is still at its
    // old place. A selected id without a stored mark gives null and paints nothing.
    if (scene.draft) {
        selected = &*scene.draft;
    } else {
        selected = scene.document->state().mark(*scene.settings->selectedID());
    }
    if (!selected)
        return;

    const QColor accent = VorTheme::controlAccent.resolved(scene.palette);
    painter.save();
    if (selected->kind == ShapeKind::arrow) {
        paintHandle(painter, geometry.viewPoint(selected->arrowStart()), markHandleSide, accent);
        paintHandle(painter, geometry.viewPoint(selected->arrowEnd()), markHandleSide, accent);
        painter.restore();
        return;
    }
    const QRectF outline = geometry.viewRect(selected->rect);
    QPen dashed(accent, 1);
    // Dash lengths are multiples of the pen width, here 1, so this is three on and three off.
    dashed.setDashPattern({3, 3});
    dashed.setDashOffset(0);
    painter.setPen(dashed);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(outline);
    // Mosaic marks get an outline without handles, in step with CanvasPointerInput::pressHandle(),
    // which catches none on them.
    if (selected->kind != ShapeKind::mosaic) {
        for (const QPointF& corner : {outline.topLeft(), outline.topRight(), outline.bottomLeft(),
                                      outline.bottomRight()})
            paintHandle(painter, corner, markHandleSide, accent);
    }
    painter.restore();
}

void CanvasPainter::paintBrush(QPainter& painter, const CanvasScene& scene) const
{
    if (!scene.settings || scene.settings->tool() != EditorTool::mosaic || !scene.brushPoint ||
        !scene.imageRect.contains(*scene.brushPoint))
        return;
    // The brush width is in view points and is not scaled, so the circle keeps its size on screen
    // at any zoom; the stroke's width in source pixels is derived from it on press.
    const double side = scene.settings->mosaicWidth();
    const QRectF circle(scene.brushPoint->x() - side / 2, scene.brushPoint->y() - side / 2, side, side);
    painter.save();
    painter.setBrush(Qt::NoBrush);
    // A dark ring 3 wide with a white one 1 wide on top stays visible on both light and dark
    // images.
    painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.7f), 3));
    painter.drawEllipse(circle);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawEllipse(circle);
    painter.restore();
}

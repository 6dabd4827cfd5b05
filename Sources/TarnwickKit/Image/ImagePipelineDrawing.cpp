/*
 * Renders an asset with its edits into the pixels of an export. The source is cropped and scaled
 * onto a canvas, the marks are painted over it in source coordinates mapped to that canvas, and
 * only then is the whole canvas turned and mirrored. Text is therefore mirrored in advance, so
 * that the final mirror makes it readable again. Large images are moved along and dropped as soon
 * as they are used up, which keeps the peak memory down. Cancellation is asked for between the
 * steps and before each mark.
 */
#include "Image/ImagePipeline.h"

#include "Image/ImageFailure.h"
#include "Image/ImageOpacity.h"
#include "Image/MosaicRenderer.h"
#include "Models/ArrowGeometry.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Rounds halves away from zero and never returns less than 1, so a thin crop at a small scale
// still has a canvas: 150.5 gives 151 and 0.3 gives 1.
long roundedSide(double value) {
    return std::max(1L, std::lround(value));
}

bool isFiniteRect(const QRectF& rect) {
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width()) &&
           std::isfinite(rect.height());
}

}  // namespace

ImagePipeline::RenderedPixels ImagePipeline::renderPixelsLocked(const ImageAsset& asset, const EditState& state,
                                                                const CancellationQuery& cancelled, QImage decoded) {
    checkOutputWidth(asset, state);
    throwIfCancelled(cancelled);

    const double scale = state.resolvedScale(asset.width, asset.height);
    const QRectF crop = state.resolvedCrop(asset.width, asset.height);
    // These are the sides before the turn; a quarter turn exchanges them later, and expected is
    // compared with the turned image.
    const int canvasWidth = int(roundedSide(crop.width() * scale));
    const int canvasHeight = int(roundedSide(crop.height() * scale));
    const auto expected = state.outputSize(asset.width, asset.height);

    QImage canvas = drawCanvas(asset, state, crop, canvasWidth, canvasHeight, cancelled, std::move(decoded));
    throwIfCancelled(cancelled);

    // An output without transparency is marked as such, so PNG stores three
    // channels instead of four and JPEG needs no white underlay.
    if (isOpaque(canvas)) {
        canvas.convertTo(QImage::Format_RGB32);
        if (canvas.isNull()) {
            throw ImageFailure::encode();
        }
    }
    QImage turned = transformed(canvas, state.rotation, state.mirroredHorizontally, state.mirroredVertically);
    // Drops this reference to the canvas, so its pixels are freed now if the turn made a new
    // image.
    canvas = QImage();
    // The size from outputSize and the size actually drawn are computed separately; a disagreement
    // fails the render instead of returning an image of another size.
    if (turned.width() != expected.width || turned.height() != expected.height) {
        throw ImageFailure::encode();
    }
    const int width = turned.width();
    const int height = turned.height();
    // True only when no edit changes the picture and the format is PNG. The mask lets four quarter
    // turns count as none.
    const bool plainDecode = state.format == ImageFormat::png && state.marks.empty() &&
                             crop == QRectF(0, 0, asset.width, asset.height) && width == asset.width &&
                             height == asset.height && (state.rotation & 3) == 0 && !state.mirroredHorizontally &&
                             !state.mirroredVertically;
    return RenderedPixels{std::move(turned), width, height, plainDecode};
}

QImage ImagePipeline::drawCanvas(const ImageAsset& asset, const EditState& state, const QRectF& crop,
                                 int canvasWidth, int canvasHeight, const CancellationQuery& cancelled,
                                 QImage decoded) {
    const int sourceWidth = asset.width;
    const int sourceHeight = asset.height;
    // A decode handed over is drawn when it has the asset's size and the
    // format of a decode; anything else gives way to decoding the file.
    QImage source;
    if (!decoded.isNull() && decoded.size() == QSize(sourceWidth, sourceHeight) &&
        decoded.format() == QImage::Format_ARGB32_Premultiplied) {
        source = std::move(decoded);
    } else {
        // An unsuitable decode is let go before the file is decoded, so that the two are not in
        // memory together.
        decoded = QImage();
        auto fromFile = ImageAsset::normalizedImage(asset.url, std::max(sourceWidth, sourceHeight));
        if (!fromFile) {
            throw ImageFailure::invalid();
        }
        source = std::move(*fromFile);
    }

    std::optional<QImage> blocks;
    const bool hasMosaic = std::any_of(state.marks.begin(), state.marks.end(),
                                       [](const Mark& mark) { return mark.kind == ShapeKind::mosaic; });
    if (hasMosaic) {
        // The blocks are made from the source before it is moved away below, and before any mark
        // is drawn, so they hold none of the other marks.
        blocks = MosaicRenderer::pixelated(source, sourceWidth, sourceHeight);
        if (!blocks) {
            throw ImageFailure::encode();
        }
    }

    // Each axis has its own scale because the canvas sides were rounded separately. A crop of 301
    // × 201 at 0.5 gives a canvas of 151 × 101, so scaleX is about 0.5017 and scaleY about 0.5025.
    const double scaleX = canvasWidth / crop.width();
    const double scaleY = canvasHeight / crop.height();
    // Maps x to scaleX × (x - crop.x): with a crop starting at 40 and a scale of 0.5, source x =
    // 100 lands on canvas x = 30. The y axis works alike.
    const QTransform toCanvas(scaleX, 0, 0, scaleY, -scaleX * crop.x(), -scaleY * crop.y());
    const bool jpeg = state.format == ImageFormat::jpeg;

    // The crop fills the canvas. When the decode has the asset's own size the
    // crop is cut in whole pixels and scaled with area averaging, which keeps
    // small text readable where bilinear drawing would skip pixels; the
    // source's memory is given up before the marks are drawn.
    QImage canvas;
    if (source.size() == QSize(sourceWidth, sourceHeight)) {
        // The aligned rectangle grows outwards to whole pixels, so a crop from 10.4 to 20.6 takes
        // columns 10 to 20; the intersection keeps it inside the source.
        const QRect cut = crop.toAlignedRect() & source.rect();
        QImage region = cut == source.rect() ? std::move(source) : source.copy(cut);
        source = QImage();
        if (region.isNull()) {
            throw ImageFailure::invalid();
        }
        // At equal size the pixels are taken over without resampling and stay exact.
        if (region.size() == QSize(canvasWidth, canvasHeight)) {
            canvas = std::move(region);
        } else {
            canvas = region.scaled(canvasWidth, canvasHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            region = QImage();
        }
        if (!canvas.isNull() && canvas.format() != QImage::Format_ARGB32_Premultiplied) {
            canvas.convertTo(QImage::Format_ARGB32_Premultiplied);
        }
        if (canvas.isNull()) {
            throw ImageFailure::invalid();
        }
        // White goes under the picture before the marks are painted, matching the white fill of
        // the other branch.
        if (jpeg) {
            flattenOntoWhite(canvas);
        }
    } else {
        canvas = QImage(canvasWidth, canvasHeight, QImage::Format_ARGB32_Premultiplied);
        if (canvas.isNull()) {
            throw ImageFailure::invalid();
        }
        canvas.fill(jpeg ? Qt::white : Qt::transparent);
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The decode is stretched over the place where the whole asset would lie; what falls
        // outside the crop is clipped by the canvas.
        painter.drawImage(toCanvas.mapRect(QRectF(0, 0, sourceWidth, sourceHeight)), source);
        painter.end();
        source = QImage();
    }

    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Marks are painted in list order, so later ones cover earlier ones.
    for (const Mark& mark : state.marks) {
        throwIfCancelled(cancelled);
        if (mark.kind == ShapeKind::mosaic) {
            // Dereferencing blocks relies on hasMosaic having looked through the same list of
            // marks.
            MosaicRenderer::draw(mark, *blocks, sourceWidth, sourceHeight, painter, toCanvas, jpeg);
        } else {
            drawMark(painter, mark, state, toCanvas, scaleX);
        }
    }
    if (!painter.end()) {
        throw ImageFailure::encode();
    }
    return canvas;
}

// Channels outside 0 to 1 are clamped and non-finite ones become 0; the colour is fully opaque.
QColor ImagePipeline::markColor(const Mark& mark) {
    const auto channel = [](double value) { return float(std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0); };
    return QColor::fromRgbF(channel(mark.red), channel(mark.green), channel(mark.blue));
}

// Flips within the box itself, so the text stays in its place: in a box 100 wide, x = 10 goes to
// 90.
QTransform ImagePipeline::textUnmirroring(const EditState& state, const QSizeF& box) {
    // A mirror of the turned image flips the source's y axis when the turn is
    // a quarter or three, its x axis otherwise.
    const bool turnedSideways = (state.rotation & 1) != 0;
    const bool flipX = turnedSideways ? state.mirroredVertically : state.mirroredHorizontally;
    const bool flipY = turnedSideways ? state.mirroredHorizontally : state.mirroredVertically;
    return QTransform(flipX ? -1 : 1, 0, 0, flipY ? -1 : 1, flipX ? box.width() : 0, flipY ? box.height() : 0);
}

void ImagePipeline::drawMark(QPainter& painter, const Mark& mark, const EditState& state, const QTransform& toCanvas,
                             double scaleX) {
    const QColor color = markColor(mark);
    // The line scales with the canvas but stays at least half a pixel wide, so it does not vanish
    // in small outputs: 4 × 0.1 = 0.4 becomes 0.5.
    const double width = std::isfinite(mark.lineWidth) ? std::max(scaleX * mark.lineWidth, 0.5) : 0.5;
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.save();
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (mark.kind) {
    case ShapeKind::arrow: {
        // The arrow is built in source pixels and its points are mapped afterwards, so the head
        // scales together with the shaft.
        const auto arrow = ArrowGeometry::make(mark.arrowStart(), mark.arrowEnd(), mark.lineWidth);
        if (arrow) {
            const ArrowGeometry onCanvas = arrow->mapped([&](const QPointF& point) { return toCanvas.map(point); });
            QPainterPath path;
            path.moveTo(onCanvas.start());
            path.lineTo(onCanvas.end());
            path.moveTo(onCanvas.leftHead());
            path.lineTo(onCanvas.end());
            path.lineTo(onCanvas.rightHead());
            painter.strokePath(path, pen);
        }
        break;
    }
    case ShapeKind::text: {
        if (auto image = textImage(mark)) {
            // Drawn in advance against the mirrors the whole canvas gets later.
            const QRectF target = toCanvas.mapRect(mark.rect.normalized());
            painter.translate(target.topLeft());
            // Combining puts the flip before the translation: it acts in the box's own
            // coordinates, and the result is then moved to the target.
            painter.setTransform(textUnmirroring(state, target.size()), true);
            painter.drawImage(QRectF(QPointF(0, 0), target.size()), *image);
        }
        break;
    }
    case ShapeKind::rectangle:
        if (isFiniteRect(mark.rect)) {
            painter.drawRect(toCanvas.mapRect(mark.rect.normalized()));
        }
        break;
    case ShapeKind::ellipse:
        if (isFiniteRect(mark.rect)) {
            painter.drawEllipse(toCanvas.mapRect(mark.rect.normalized()));
        }
        break;
    // Mosaics need the pixelated blocks, so drawCanvas sends them to MosaicRenderer and they do
    // not come through here.
    case ShapeKind::mosaic:
        break;
    }
    painter.restore();
}

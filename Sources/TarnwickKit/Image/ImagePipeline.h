#pragma once

#include "Image/CancellationError.h"
#include "Image/ExportResult.h"
#include "Image/ImageAsset.h"
#include "Image/MemoryGate.h"
#include "Models/EditState.h"
#include "Models/ImageFormat.h"
#include "Models/Mark.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include <optional>

class QPainter;

// Turns an image and its edit into pixels for the screen and into the output
// file. Every function is synchronous, runs on the caller's thread and keeps
// no state, except the gate that bounds the memory of the decodes, renders
// and encodes running at once.
class ImagePipeline {
public:
    ImagePipeline() = delete;

    // A rendered, oriented, full-size output bitmap.
    struct RenderedPixels {
        QImage image;
        int width = 0;
        int height = 0;
        // The pixels are the source's own decode for a PNG: nothing was cut,
        // scaled, drawn on, turned or mirrored.
        bool plainDecode = false;
    };

    static constexpr qint64 largestByteLimit = 100'000'000;
    // Renders smallerResult may spend before it gives up.
    static constexpr int maximumShrinkRenders = 45;
    // No on-screen decode holds more pixels than this.
    static constexpr qint64 displayPixelBudget = 24'000'000;
    // What the full-size decodes, renders and encodes running at once may
    // hold together, in MiB: the renders of eight screenshots of 1920 x 1080,
    // or of two of 3840 x 2160. Work larger than that runs alone.
    static constexpr int decodeWorkMemoryMiB = 160;

    // Rendering and encoding. Each throws ImageFailure or CancellationError.

    // Draws and encodes the edit; with a byte limit a JPEG is searched for
    // the highest quality that fits. `decoded` may hand over the asset's full
    // decode (DecodedImageAsset::pixels), which is then drawn instead of
    // decoding the file again; an image of another size or format is ignored.
    static ExportResult render(const ImageAsset& asset, const EditState& state, const CancellationQuery& cancelled,
                               QImage decoded = QImage());
    // Whether the render of this edit is the source file's own bytes: an
    // untouched PNG that holds its pixels plainly. A caller that knows this
    // hands no decode over, so the render copies the file.
    static bool sourceIsItsOwnOutput(const ImageAsset& asset, const EditState& state);
    // Like render, but narrows the output step by step until the limit is met.
    static ExportResult smallerResult(const ImageAsset& asset, const EditState& state,
                                      const CancellationQuery& cancelled, const QImage& decoded = QImage());
    // The rendered output bitmap, drawn while holding its share of the gate.
    // A render (above) holds its share from the drawing through its encodes.
    static RenderedPixels renderPixels(const ImageAsset& asset, const EditState& state,
                                       const CancellationQuery& cancelled, QImage decoded = QImage());
    // PNG with the encoder's defaults, or JPEG at quality 0...1 over white.
    static QByteArray encode(const QImage& image, ImageFormat format, double quality);
    // The export as PNG: the same bytes when it already is one.
    static QByteArray clipboardPNG(const ExportResult& result);

    // Images for the screen (no marks). Each throws ImageFailure.

    static QImage croppedAndRotated(const QImage& image, int assetWidth, int assetHeight, const EditState& state);
    static QImage displayPreview(const ImageAsset& asset, const EditState& state, int maxSize);
    static QImage displayPreview(const ExportResult& result, int maxSize);
    static QImage fullResolutionImage(const ImageAsset& asset, const std::optional<EditState>& state,
                                      const std::optional<ExportResult>& output);
    // Exact quarter turns and mirrors; the same image when there is nothing to do.
    static QImage rotated(const QImage& image, int quarterTurns);
    static QImage mirrored(const QImage& image, bool horizontally, bool vertically);
    static QImage transformed(const QImage& image, int quarterTurns, bool horizontally, bool vertically);
    // Longer side for an on-screen decode of a width × height image.
    static int displayDecodeLimit(int width, int height, int maxSize);

    // A text mark rasterised at source resolution into an image of its box;
    // nothing for a box that is empty, not finite or too large.
    static std::optional<QImage> textImage(const Mark& mark);
    // Where a text image of `box` (source pixels, origin at the box's corner)
    // goes inside its box so that the edit's mirrors move the text without
    // turning it into mirror writing; quarter turns still turn it.
    static QTransform textUnmirroring(const EditState& state, const QSizeF& box);

    // The process-wide bound of decode work: decodeWorkMemoryMiB, of which
    // each full-size decode, render and encode holds its share while it runs,
    // admitted in the order they ask.
    static MemoryGate& decodeWorkGate();
    // The MiB a render of the edit holds: its decode and its output canvas,
    // at least 1 and at most the whole gate.
    static int renderShare(const ImageAsset& asset, const EditState& state);
    // The MiB an encode of the image holds beside it: the copy the encoder
    // converts it into.
    static int encodeShare(const QImage& image);

private:
    // Throws invalidWidth unless the output width lies within 1...the oriented width.
    static void checkOutputWidth(const ImageAsset& asset, const EditState& state);
    static RenderedPixels renderPixelsLocked(const ImageAsset& asset, const EditState& state,
                                             const CancellationQuery& cancelled, QImage decoded);
    static QImage drawCanvas(const ImageAsset& asset, const EditState& state, const QRectF& crop, int canvasWidth,
                             int canvasHeight, const CancellationQuery& cancelled, QImage decoded);
    // The mark's stroke and text colour, fully opaque; a channel that is not a number is 0.
    static QColor markColor(const Mark& mark);
    static void drawMark(QPainter& painter, const Mark& mark, const EditState& state, const QTransform& toCanvas,
                         double scaleX);
};

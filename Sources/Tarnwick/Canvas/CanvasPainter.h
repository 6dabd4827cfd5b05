#pragma once

#include "Canvas/CanvasGeometry.h"
#include "Models/Mark.h"

#include <QImage>
#include <QPalette>
#include <QPointF>
#include <QRectF>
#include <QUrl>

#include <optional>

class CanvasSettings;
class ImageDocument;
class QPainter;

// What one drawing pass of the canvas reads.
struct CanvasScene {
    QRectF bounds;
    const ImageDocument* document = nullptr;  // none: only the background
    const CanvasSettings* settings = nullptr;
    QRectF imageRect;
    std::optional<Mark> draft;        // painted in place of its stored mark, last
    std::optional<Mark> editingMark;  // open in the text editor; not painted
    std::optional<QPointF> brushPoint;
    QPalette palette;                 // decides between the dark and light colours
};

// The canvas's drawing pass: background, image (or its zoom image),
// transparency checkerboard, crop overlay, marks, selection and mosaic brush,
// in that order. Marks go through the same arrow geometry, text bitmaps and
// mosaic blocks as the export, so the canvas shows what the file will hold.
// Keeps only the block image of mosaic marks between passes.
class CanvasPainter {
public:
    static constexpr double checkerCell = 12;
    static constexpr double cropHandleSide = 8;
    static constexpr double markHandleSide = 6;
    static constexpr double cropShade = 0.48;

    void paint(QPainter& painter, const CanvasScene& scene, const QRectF& dirty);

    // The block image of the asset last used for mosaic marks.
    const std::optional<QImage>& mosaicPixels() const { return mosaicPixels_; }
    const std::optional<QUrl>& mosaicAssetURL() const { return mosaicAssetURL_; }

private:
    void paintCheckerboard(QPainter& painter, const QRectF& imageRect, const QRectF& dirty) const;
    void paintCropOverlay(QPainter& painter, const CanvasScene& scene, const CanvasGeometry& geometry,
                          const QRectF& crop) const;
    void paintMark(QPainter& painter, const Mark& mark, const ImageDocument& document,
                   const CanvasGeometry& geometry);
    void paintSelection(QPainter& painter, const CanvasScene& scene, const CanvasGeometry& geometry) const;
    void paintBrush(QPainter& painter, const CanvasScene& scene) const;

    std::optional<QImage> mosaicPixels_;
    std::optional<QUrl> mosaicAssetURL_;
    // The preview the blocks were made from: the full one replaces a card's.
    qint64 mosaicPreviewKey_ = 0;
};

#pragma once

#include "Models/Mark.h"

#include <QPointF>
#include <QRectF>

#include <optional>

// What one press-drag-release on the canvas is doing. Between gestures every
// field is empty and `resizing` is false; the draft itself lives in the view,
// which paints it.
struct CanvasGesture {
    // Source-pixel press point; while a shape is resized, its fixed corner.
    std::optional<QPointF> start;
    // The mark as it was when a move, resize or arrow-end drag began.
    std::optional<Mark> initialMark;
    // A handle of the selected mark was caught.
    bool resizing = false;
    // Which arrow end is dragged: 0 the tail, 1 the tip.
    std::optional<int> arrowEndpoint;
    // The crop handle being dragged; absent while a new crop is drawn.
    std::optional<int> cropHandle;
    // The crop draft as the crop press left it.
    std::optional<QRectF> initialCrop;

    void endMarkGesture()
    {
        start.reset();
        initialMark.reset();
        resizing = false;
        arrowEndpoint.reset();
    }
};

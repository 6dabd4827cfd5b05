#pragma once

#include <QPointF>

class AnnotationCanvasView;
struct CanvasGesture;

// The crop tool on the canvas: a drag over the image draws a new crop, a drag
// on one of the eight handles moves edges of the current one. The rectangle
// lives in the settings' crop draft, in source pixels, and reaches the
// document only when it is applied.
class CropEditing {
public:
    // Reach of the crop handles, in view points.
    static constexpr double handleReach = 11;

    CropEditing(AnnotationCanvasView& canvas, CanvasGesture& gesture);

    // Each with the canvas's document and settings present, outside export preview.
    void press(const QPointF& view);
    void drag(const QPointF& view);
    void release();

    // Makes a draft of at least 2 × 2 the document's crop (one undo step) and
    // returns to the select tool; anything smaller changes nothing.
    void apply();
    // Ends any gesture, drops the draft and the selection, selects the select tool.
    void cancel();

private:
    AnnotationCanvasView& canvas_;
    CanvasGesture& gesture_;
};

#pragma once

#include "Canvas/CanvasGesture.h"
#include "Models/Mark.h"

#include <QList>
#include <QPointF>

#include <optional>

class AnnotationCanvasView;

// The mark gestures of the canvas: new shapes, mosaic strokes, the text tool's
// placing of a box, and selecting, moving and resizing with the select tool.
// Works on the canvas's document, settings and draft; the document changes at
// most once per gesture, on release.
class CanvasPointerInput {
public:
    // Reach of the corner and arrow-end handles of the selected mark, in view points.
    static constexpr double handleReach = 9;
    // How far from a mark a click still hits it, in view points.
    static constexpr double hitTolerance = 7;
    // The text tool's new box, in view points.
    static constexpr double textBoxWidth = 240;
    static constexpr double textBoxHeight = 100;

    explicit CanvasPointerInput(AnnotationCanvasView& canvas);

    CanvasGesture& gesture() { return gesture_; }
    const CanvasGesture& gesture() const { return gesture_; }

    // A press at a view point, once the canvas has a document and settings, is
    // not in export preview and took the focus; never with the crop tool.
    void press(const QPointF& view);
    // A drag to a view point; `square` holds new and resized boxes square.
    void drag(const QPointF& view, bool square);
    // The release at a view point: commits the draft when it is big enough.
    void release(const QPointF& view);
    // Removes the selected mark and clears the selection.
    void deleteSelection();

    // The top-most mark under a source point, `tolerance` source pixels around
    // boxes and arrows; mosaic strokes only on their painted path.
    static std::optional<Mark> hit(const QList<Mark>& marks, const QPointF& point, double tolerance);
    // The shape under the Shift key: the box from `start` towards `to` made
    // square, its side held so that it stays inside width × height.
    static QPointF squareCorner(const QPointF& start, const QPointF& to, double width, double height);

private:
    bool pressHandle(const Mark& selected, const QPointF& view, const QPointF& at);
    void placeText(const QPointF& view);
    Mark newMark(ShapeKind kind, const QRectF& rect, double lineWidth) const;

    AnnotationCanvasView& canvas_;
    CanvasGesture gesture_;
};

/*
 * Turns presses and drags into a crop draft. press() records the handle hit, the starting point
 * and the initial rectangle in the shared gesture; drag() recomputes the draft from these each
 * time, and release() clears them but keeps the draft. apply() then writes the draft to the
 * document, while cancel() drops it and leaves the document's crop as it was.
 */
#include "Canvas/CropEditing.h"

#include "Canvas/AnnotationCanvasView.h"
#include "Canvas/CanvasGesture.h"
#include "Canvas/CanvasSettings.h"
#include "Document/ImageDocument.h"
#include "Models/RotationGeometry.h"

#include <QLineF>

#include <algorithm>

CropEditing::CropEditing(AnnotationCanvasView& canvas, CanvasGesture& gesture) : canvas_(canvas), gesture_(gesture)
{
}

void CropEditing::press(const QPointF& view)
{
    const auto document = canvas_.document();
    CanvasSettings* settings = canvas_.settings();
    if (!document || !settings)
        return;
    const int width = document->asset().width;
    const int height = document->asset().height;
    // An earlier draft is taken up again; without one, editing starts from the document's crop.
    const QRectF current = settings->cropDraft().value_or(document->state().resolvedCrop(width, height));
    // From the first press on the crop overlay shows, whatever the press hits.
    settings->setCropDraft(current);
    gesture_.initialCrop = current;

    const auto handles = CanvasGeometry::cropHandles(canvas_.viewRect(current));
    for (size_t index = 0; index < handles.size(); ++index) {
        // Measured in view coordinates, so the reach stays the same on screen at every zoom. Where
        // handles crowd together on a small crop, the lowest index within reach wins.
        if (QLineF(handles[index], view).length() < handleReach) {
            gesture_.cropHandle = int(index);
            // drag() does nothing without a start, so it is set here too, although a handle drag
            // does not use its value.
            gesture_.start = canvas_.sourcePoint(view);
            canvas_.update();
            return;
        }
    }
    gesture_.cropHandle.reset();
    if (!canvas_.imageRect().contains(view)) {
        canvas_.update();
        return;
    }
    // Away from the handles a press begins a new crop; the draft does not move as a whole.
    const QPointF at = canvas_.sourcePoint(view);
    gesture_.start = at;
    // A click without a drag leaves this empty rectangle as the draft, which apply() refuses.
    const QRectF fresh(at, QSizeF(0, 0));
    settings->setCropDraft(fresh);
    gesture_.initialCrop = fresh;
    canvas_.update();
}

void CropEditing::drag(const QPointF& view)
{
    const auto document = canvas_.document();
    CanvasSettings* settings = canvas_.settings();
    if (!document || !settings || !gesture_.start || !gesture_.initialCrop)
        return;
    const double width = document->asset().width;
    const double height = document->asset().height;
    const EditState& state = document->state();
    const int rotation = state.rotation;
    const bool mirrorX = state.mirroredHorizontally;
    const bool mirrorY = state.mirroredVertically;

    // The pointer works in what the user sees, the turned and mirrored image.
    const QPointF o = canvas_.orientedPoint(view);
    QPointF first;
    QPointF second;
    if (!gesture_.cropHandle) {
        first = RotationGeometry::sourceToOriented(*gesture_.start, width, height, rotation, mirrorX, mirrorY);
        second = o;
    } else {
        const int h = *gesture_.cropHandle;
        // Starts from the crop at the time of the press, not the latest draft, so small moves add
        // up no error and dragging back restores the old edges.
        const QRectF r =
            RotationGeometry::sourceRectToOriented(*gesture_.initialCrop, width, height, rotation, mirrorX, mirrorY);
        // Handles run clockwise from the top left corner, 0 to 7: even ones are corners and move
        // two edges, odd ones move a single edge. Handle 2 takes right and top from the pointer,
        // handle 7 only left. For a crop from 100 to 300, dragging handle 7 to 350 gives 300 to
        // 350 after the sorting below.
        const double left = (h == 0 || h == 5 || h == 7) ? o.x() : r.left();
        const double right = (h == 2 || h == 3 || h == 4) ? o.x() : r.right();
        const double top = (h == 0 || h == 1 || h == 2) ? o.y() : r.top();
        const double bottom = (h == 4 || h == 5 || h == 6) ? o.y() : r.bottom();
        first = QPointF(left, top);
        second = QPointF(right, bottom);
    }
    // An edge dragged past the opposite one turns the rectangle over.
    const QRectF oriented(QPointF(std::min(first.x(), second.x()), std::min(first.y(), second.y())),
                          QPointF(std::max(first.x(), second.x()), std::max(first.y(), second.y())));
    // The draft is kept in source pixels, so the result is turned and mirrored back.
    settings->setCropDraft(
        RotationGeometry::orientedRectToSource(oriented, width, height, rotation, mirrorX, mirrorY));
    canvas_.scrollWhileDragging(view);
    canvas_.update();
}

void CropEditing::release()
{
    gesture_.start.reset();
    gesture_.cropHandle.reset();
    gesture_.initialCrop.reset();
    canvas_.update();
}

void CropEditing::apply()
{
    const auto document = canvas_.document();
    CanvasSettings* settings = canvas_.settings();
    if (!document || !settings || !settings->cropDraft())
        return;
    const QRectF draft = *settings->cropDraft();
    // Either side alone can fail this, so 1.5 × 400 is refused; the draft and the crop tool then
    // stay as they are.
    if (draft.width() < 2 || draft.height() < 2)
        return;
    EditState state = document->state();
    state.setCrop(draft, document->asset().width, document->asset().height);
    document->change(state);
    settings->setCropDraft(std::nullopt);
    settings->setTool(EditorTool::select);
    canvas_.update();
}

void CropEditing::cancel()
{
    canvas_.setDraft(std::nullopt);
    gesture_.endMarkGesture();
    gesture_.cropHandle.reset();
    gesture_.initialCrop.reset();
    if (CanvasSettings* settings = canvas_.settings()) {
        settings->setCropDraft(std::nullopt);
        settings->setSelectedID(std::nullopt);
        settings->setTool(EditorTool::select);
    }
    canvas_.update();
}

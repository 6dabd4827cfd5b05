/*
 * Turns presses, drags and releases on the canvas into new or changed marks. press() chooses by
 * tool and stores the start in gesture_ and the mark in the canvas's draft; drag() recomputes that
 * draft from them, and release() drops it or puts it into a copy of the edit state handed to the
 * document. The document is therefore untouched until release. Positions arrive in view points,
 * marks are kept in source pixels, and the reach of a handle is measured in the view. Text
 * bypasses the gesture and goes straight to the canvas's text editing.
 */
#include "Canvas/CanvasPointerInput.h"

#include "Canvas/AnnotationCanvasView.h"
#include "Canvas/CanvasSettings.h"
#include "Document/ImageDocument.h"
#include "Image/MosaicRenderer.h"
#include "Models/ArrowGeometry.h"

#include <QLineF>
#include <QUuid>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

// Sorts the corners, so the result has no negative size even when the drag crosses its starting
// point.
QRectF box(const QPointF& a, const QPointF& b)
{
    return QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                  QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

bool within(const QPointF& a, const QPointF& b, double distance)
{
    return QLineF(a, b).length() < distance;
}

}  // namespace

CanvasPointerInput::CanvasPointerInput(AnnotationCanvasView& canvas) : canvas_(canvas) {}

// Reads the settings without a null check, so callers must have made sure there are some, as
// press() does. The palette takes part in choosing the colour.
Mark CanvasPointerInput::newMark(ShapeKind kind, const QRectF& rect, double lineWidth) const
{
    const CanvasSettings& settings = *canvas_.settings();
    const QColor color = CanvasSettings::markColor(settings.colorIndex(), canvas_.palette());
    return Mark(QUuid::createUuid(), kind, rect, color.redF(), color.greenF(), color.blueF(), lineWidth);
}

void CanvasPointerInput::press(const QPointF& view)
{
    const auto document = canvas_.document();
    CanvasSettings* settings = canvas_.settings();
    if (!document || !settings)
        return;
    // A press beside the image only clears the selection; no gesture starts.
    if (!canvas_.imageRect().contains(view)) {
        settings->setSelectedID(std::nullopt);
        canvas_.update();
        return;
    }
    const EditorTool tool = settings->tool();
    if (tool == EditorTool::eyedropper) {
        canvas_.pickColor(view);
        return;
    }
    const CanvasGeometry geometry = canvas_.mapping();
    const QPointF at = geometry.sourcePoint(view);
    if (tool == EditorTool::text) {
        placeText(view);
        return;
    }

    // Whatever an earlier gesture left is cleared here, before the tool decides what the new one
    // is. Text and eyedropper have already returned and leave the gesture alone.
    gesture_.start = at;
    gesture_.resizing = false;
    gesture_.arrowEndpoint.reset();
    gesture_.initialMark.reset();
    canvas_.setDraft(std::nullopt);

    switch (tool) {
    case EditorTool::mosaic: {
        // The brush is set in view points, the stroke is stored in source pixels: a brush of 30 at
        // scale 0.5 makes a stroke 60 wide. The lower limit avoids dividing by a zero scale.
        const double width = settings->mosaicWidth() / std::max(geometry.scale(), 0.0001);
        Mark stroke(QUuid::createUuid(), ShapeKind::mosaic, QRectF(), 1.0, 0.18, 0.2, width, std::nullopt,
                    std::nullopt, std::nullopt, std::nullopt, QList<QPointF> {at});
        // The mark was made with an empty rectangle; its bounds come from the points and have to
        // be renewed whenever these change.
        stroke.updateMosaicBounds();
        settings->setSelectedID(std::nullopt);
        canvas_.setBrushPoint(view);
        canvas_.setDraft(stroke);
        return;
    }
    case EditorTool::ellipse:
    case EditorTool::rectangle:
    case EditorTool::arrow: {
        const ShapeKind kind = tool == EditorTool::ellipse     ? ShapeKind::ellipse
                               : tool == EditorTool::rectangle ? ShapeKind::rectangle
                                                               : ShapeKind::arrow;
        Mark shape = newMark(kind, QRectF(at, QSizeF(0, 0)), settings->lineWidth());
        if (kind == ShapeKind::arrow) {
            shape.start = at;
            shape.end = at;
        }
        // The new mark is selected before the document holds it, so the selection is painted
        // around the draft while it is being drawn.
        settings->setSelectedID(shape.id);
        canvas_.setDraft(shape);
        return;
    }
    default:
        break;
    }

    // The select tool: a handle of the selected mark wins over any hit.
    const QList<Mark>& marks = document->state().marks;
    if (settings->selectedID()) {
        if (const Mark* selected = document->state().mark(*settings->selectedID())) {
            if (pressHandle(*selected, view, at))
                return;
        }
    }
    // Carries the tolerance from view points to source pixels: a crop 1600 pixels wide shown 800
    // wide doubles it. The width is not zero here, because the image rectangle contains the press.
    const double tolerance = hitTolerance * geometry.orientedWidth() / canvas_.imageRect().width();
    if (const auto target = hit(marks, at, tolerance)) {
        settings->setSelectedID(target->id);
        // The draft starts equal to the hit mark, and the untouched copy is the base from which
        // drag() computes each move.
        gesture_.initialMark = target;
        canvas_.setDraft(target);
        return;
    }
    settings->setSelectedID(std::nullopt);
    canvas_.update();
}

bool CanvasPointerInput::pressHandle(const Mark& selected, const QPointF& view, const QPointF& at)
{
    const CanvasGeometry geometry = canvas_.mapping();
    if (selected.kind == ShapeKind::arrow) {
        // The ends are compared in view points, so they are equally easy to catch at every zoom.
        // When both are in reach, the tail is tested first and wins.
        const std::array<QPointF, 2> ends {geometry.viewPoint(selected.arrowStart()),
                                           geometry.viewPoint(selected.arrowEnd())};
        for (int index = 0; index < 2; ++index) {
            if (!within(ends[size_t(index)], view, handleReach))
                continue;
            gesture_.resizing = true;
            gesture_.arrowEndpoint = index;
            gesture_.initialMark = selected;
            gesture_.start = at;
            canvas_.setDraft(selected);
            return true;
        }
        return false;
    }
    if (selected.kind == ShapeKind::mosaic)
        return false;
    const QRectF r = geometry.viewRect(selected.rect);
    const std::array<QPointF, 4> corners {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()};
    // Paired with `corners` by index: catching the top-left corner fixes the bottom-right one.
    // Both are corners as seen in the view, so the pairing also holds on a turned or mirrored
    // image.
    const std::array<QPointF, 4> opposite {r.bottomRight(), r.bottomLeft(), r.topRight(), r.topLeft()};
    for (size_t index = 0; index < corners.size(); ++index) {
        if (!within(corners[index], view, handleReach))
            continue;
        gesture_.resizing = true;
        gesture_.initialMark = selected;
        // Unlike in a move, the start is not the press point but the corner that stays put, since
        // drag() spans the box from it to the pointer.
        gesture_.start = geometry.sourcePoint(opposite[index]);
        canvas_.setDraft(selected);
        return true;
    }
    return false;
}

void CanvasPointerInput::placeText(const QPointF& view)
{
    const CanvasGeometry geometry = canvas_.mapping();
    const double scale = std::max(geometry.scale(), 0.01);
    // The box grows right and down from the click as the image is seen, so on
    // a turned or mirrored image it is laid out in oriented space and carried
    // back; it is cut off by the edges of the whole image.
    const QPointF at = geometry.orientedPoint(view);
    const QSizeF whole = geometry.orientedImageSize();
    // The box has the same size on screen at every zoom, because its size is divided by the scale.
    // On an image 1000 wide, a click at x = 997 leaves 3, which is too narrow, and no text is
    // started.
    const double width = std::min(whole.width() - at.x(), textBoxWidth / scale);
    const double height = std::min(whole.height() - at.y(), textBoxHeight / scale);
    if (width <= 5 || height <= 5)
        return;
    Mark text = newMark(ShapeKind::text, geometry.sourceRect(QRectF(at.x(), at.y(), width, height)), 4);
    text.text = QString();
    // The font size is likewise set as seen on screen and stored in source pixels: 20 at scale 0.5
    // is stored as 40.
    text.fontSize = canvas_.settings()->fontSize() / scale;
    canvas_.beginText(text);
}

void CanvasPointerInput::drag(const QPointF& view, bool square)
{
    const auto document = canvas_.document();
    CanvasSettings* settings = canvas_.settings();
    // A press that made no draft, such as one on empty space with the select tool, makes the drag
    // do nothing.
    if (!document || !settings || !gesture_.start || !canvas_.draft())
        return;
    const double width = document->asset().width;
    const double height = document->asset().height;
    const QPointF q = canvas_.sourcePoint(view);
    const QPointF start = *gesture_.start;
    const bool selecting = settings->tool() == EditorTool::select;
    const std::optional<Mark>& initial = gesture_.initialMark;
    Mark draft = *canvas_.draft();

    switch (draft.kind) {
    case ShapeKind::arrow:
        // Three cases: a new arrow runs from the press point to the pointer, a caught end follows
        // the pointer while the other keeps its initial place, and otherwise the whole arrow
        // moves.
        if (!selecting) {
            draft.setArrow(start, q);
        } else if (gesture_.arrowEndpoint && initial) {
            if (*gesture_.arrowEndpoint == 0)
                draft.setArrow(q, initial->arrowEnd());
            else
                draft.setArrow(initial->arrowStart(), q);
        } else if (initial) {
            const QPointF a = initial->arrowStart();
            const QPointF b = initial->arrowEnd();
            // The shift is limited so that both ends stay in the image and the arrow keeps its
            // shape. With ends at x = 10 and 50 in a width of 100, a shift of -30 becomes -10 and
            // one of 80 becomes 50.
            const double dx = std::min(std::max(q.x() - start.x(), -std::min(a.x(), b.x())),
                                       width - std::max(a.x(), b.x()));
            const double dy = std::min(std::max(q.y() - start.y(), -std::min(a.y(), b.y())),
                                       height - std::max(a.y(), b.y()));
            draft.setArrow(a + QPointF(dx, dy), b + QPointF(dx, dy));
        }
        break;
    case ShapeKind::mosaic:
        if (settings->tool() == EditorTool::mosaic) {
            // Points closer than a twelfth of the stroke's width, or half a pixel for thin
            // strokes, are left out to keep the list short: a stroke 60 wide takes a point every 5
            // pixels or more.
            if (draft.points && !draft.points->isEmpty() &&
                QLineF(draft.points->last(), q).length() >= std::max(draft.lineWidth / 12, 0.5))
                draft.points->append(q);
        } else if (initial && initial->points) {
            // Moved from the initial points and not from the draft; adding the full shift to
            // points already moved would make it pile up with each event.
            QList<QPointF> moved = *initial->points;
            for (QPointF& point : moved)
                point += q - start;
            draft.points = moved;
        }
        draft.updateMosaicBounds();
        canvas_.setBrushPoint(view);
        break;
    case ShapeKind::ellipse:
    case ShapeKind::rectangle:
    case ShapeKind::text:
        if (!selecting || gesture_.resizing) {
            const QPointF corner = square ? squareCorner(start, q, width, height) : q;
            draft.rect = box(start, corner);
        } else if (initial) {
            const QRectF from = initial->rect.normalized();
            // Measured from the initial rectangle, so a mark stopped at an edge follows again as
            // soon as the pointer comes back. The upper limit subtracts the mark's size to keep
            // its far edge inside.
            const double x = std::min(std::max(from.x() + q.x() - start.x(), 0.0), width - draft.rect.width());
            const double y = std::min(std::max(from.y() + q.y() - start.y(), 0.0), height - draft.rect.height());
            draft.rect.moveTopLeft(QPointF(x, y));
        }
        break;
    }
    canvas_.setDraft(draft);
}

// Gives the corner of a square that opens towards the pointer. The longer side of the drag counts,
// limited by the room to the image's edge in both directions: from (80, 10) to (100, 60) in a 100
// x 100 image the sides are 20 and 50, the room is 20 and 90, so the side is 20 and the corner
// (100, 30).
QPointF CanvasPointerInput::squareCorner(const QPointF& start, const QPointF& to, double width, double height)
{
    const double dx = to.x() - start.x();
    const double dy = to.y() - start.y();
    const double roomX = dx < 0 ? start.x() : width - start.x();
    const double roomY = dy < 0 ? start.y() : height - start.y();
    const double side = std::min({std::max(std::abs(dx), std::abs(dy)), roomX, roomY});
    return QPointF(dx >= 0 ? start.x() + side : start.x() - side, dy >= 0 ? start.y() + side : start.y() - side);
}

void CanvasPointerInput::release(const QPointF& view)
{
    const auto document = canvas_.document();
    CanvasSettings* settings = canvas_.settings();
    if (!document || !canvas_.draft()) {
        gesture_.start.reset();
        return;
    }
    Mark draft = *canvas_.draft();
    bool keep = true;
    if (draft.kind == ShapeKind::arrow) {
        // An arrow is judged by whether it has a geometry, not by its rectangle, since a level or
        // upright arrow has no height or width to measure.
        keep = ArrowGeometry::make(draft.arrowStart(), draft.arrowEnd(), draft.lineWidth).has_value();
    } else {
        if (draft.kind == ShapeKind::mosaic && settings && settings->tool() == EditorTool::mosaic) {
            // drag() leaves out points that are too close, so the stroke's real end is added here
            // unless it is already the last point. A mosaic mark moved with the select tool must
            // not gain a point, hence the check of the tool.
            const QPointF last = canvas_.sourcePoint(view);
            if (draft.points && (draft.points->isEmpty() || draft.points->last() != last))
                draft.points->append(last);
            draft.updateMosaicBounds();
        }
        const QRectF size = draft.rect.normalized();
        // Anything under 2 source pixels in either direction is dropped, so a mere click leaves no
        // shape behind.
        keep = size.width() >= 2 && size.height() >= 2;
    }
    // Both are cleared before the outcome is decided, so a dropped mark does not stay on the
    // canvas as a draft. `draft` is a copy and outlives this.
    gesture_.endMarkGesture();
    canvas_.setDraft(std::nullopt);
    if (!keep)
        return;
    EditState state = document->state();
    state.putMark(draft);
    document->change(state);
}

void CanvasPointerInput::deleteSelection()
{
    const auto document = canvas_.document();
    CanvasSettings* settings = canvas_.settings();
    // Nothing is deleted during an export preview, where marks and selection are not painted as
    // objects of their own.
    if (!settings || settings->exportPreview() || !settings->selectedID() || !document)
        return;
    const QUuid id = *settings->selectedID();
    EditState state = document->state();
    state.marks.removeIf([&](const Mark& mark) { return mark.id == id; });
    document->change(state);
    settings->setSelectedID(std::nullopt);
}

// Walks the list backwards, because marks are painted in list order and the last one lies on top.
// Returns a copy, so the result does not depend on the list afterwards.
std::optional<Mark> CanvasPointerInput::hit(const QList<Mark>& marks, const QPointF& point, double tolerance)
{
    for (auto mark = marks.rbegin(); mark != marks.rend(); ++mark) {
        switch (mark->kind) {
        case ShapeKind::arrow: {
            const auto geometry = ArrowGeometry::make(mark->arrowStart(), mark->arrowEnd(), mark->lineWidth);
            // Half the line width is added so that the whole drawn stroke counts: width 8 and
            // tolerance 6 reach 10 pixels from the line.
            if (geometry && geometry->hitTest(point, tolerance + mark->lineWidth / 2))
                return *mark;
            break;
        }
        case ShapeKind::mosaic: {
            auto path = MosaicRenderer::mask(*mark);
            if (!path)
                break;
            // With the winding rule, places where a stroke crosses itself count as inside instead
            // of becoming holes.
            path->setFillRule(Qt::WindingFill);
            if (path->contains(point))
                return *mark;
            break;
        }
        case ShapeKind::ellipse:
        case ShapeKind::rectangle:
        case ShapeKind::text:
            // The whole box counts, including the empty inside of a rectangle and the corners
            // around an ellipse.
            if (mark->rect.normalized().adjusted(-tolerance, -tolerance, tolerance, tolerance).contains(point))
                return *mark;
            break;
        }
    }
    return std::nullopt;
}

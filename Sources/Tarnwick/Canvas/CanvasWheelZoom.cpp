/*
 * Sorts one event through a chain of early returns, so the order of the checks matters: sideways
 * movement is handed to scrolling before momentum, text editing or the zoom bounds can drop the
 * event. Two values last between calls, the gesture's decision and the wheel units left over.
 */
#include "Canvas/CanvasWheelZoom.h"

#include "Canvas/CanvasSettings.h"

#include <algorithm>
#include <cmath>

CanvasWheelZoom::Answer CanvasWheelZoom::handle(const Event& event, const Zoom& zoom)
{
    const bool gesture = event.phase != Qt::NoScrollPhase;
    if (event.phase == Qt::ScrollBegin)
        gestureIsZoom_.reset();
    if (event.shift)
        return {Action::scroll, std::nullopt};

    const bool precise = !event.pixelDelta.isNull();
    const QPointF delta = precise ? event.pixelDelta : event.angleDelta;
    const double dx = delta.x();
    double dy = delta.y();

    if (gesture) {
        // A tie counts as vertical. Events without movement leave the gesture undecided.
        if (!gestureIsZoom_ && (dx != 0 || dy != 0))
            gestureIsZoom_ = std::abs(dy) >= std::abs(dx);
        if (gestureIsZoom_ == false)
            return {Action::scroll, std::nullopt};
    } else if (std::abs(dy) < std::abs(dx)) {
        return {Action::scroll, std::nullopt};
    }

    if (event.phase == Qt::ScrollMomentum || dy == 0 || !zoom.hasSettings || zoom.textEditing)
        return {Action::ignore, std::nullopt};
    if (!event.pointerInside)
        return {Action::scroll, std::nullopt};

    if (event.inverted)
        dy = -dy;
    const bool zoomIn = dy > 0;
    if ((zoomIn && zoom.current >= CanvasSettings::largestScale) ||
        (!zoomIn && zoom.current <= CanvasSettings::smallestScale))
        return {Action::ignore, std::nullopt};

    if (precise) {
        // Exponential, so equal movements up and down cancel out. A delta of 10 multiplies the
        // zoom by about 1.08, and the clamp limits one event to about 1.62.
        const double factor = std::exp(std::clamp(dy, -60.0, 60.0) * 0.008);
        return {Action::zoom, zoom.current * factor};
    }

    // A change of direction starts a new notch.
    if ((pendingWheel_ > 0) != (dy > 0))
        pendingWheel_ = 0;
    pendingWheel_ += dy;
    // Truncation keeps the remainder for either direction: 100 pending plus 50 makes one notch and
    // leaves 30.
    const int notches = int(std::trunc(pendingWheel_ / notch));
    if (notches == 0)
        return {Action::ignore, std::nullopt};
    pendingWheel_ -= notches * double(notch);
    std::optional<double> scale;
    double from = zoom.current;
    // Each notch starts from the step before it, so two notches in from 1 give 1.5. At the end of
    // the steps the last one reached stands.
    for (int step = 0; step < std::abs(notches); ++step) {
        const auto next = CanvasSettings::zoomStep(from, zoomIn);
        if (!next)
            break;
        scale = *next;
        from = *next;
    }
    return {Action::zoom, scale};
}

#pragma once

#include <QPointF>
#include <Qt>

#include <optional>

// Decides what one scroll-wheel or trackpad scroll event does to the canvas:
// scroll it, zoom it, or nothing. A trackpad gesture is decided once, by its
// first movement (mostly vertical zooms, mostly sideways scrolls), and keeps
// that decision; a wheel zooms one step per notch. Wheel deltas are summed
// until they make whole notches of 120, since some touchpads and smooth
// wheels deliver a notch in many small events. Pure: the caller applies the
// answer.
class CanvasWheelZoom {
public:
    static constexpr int notch = 120;

    // The facts of one event the decision needs.
    struct Event {
        Qt::ScrollPhase phase = Qt::NoScrollPhase;
        QPointF pixelDelta;   // precise deltas, when the device has them
        QPointF angleDelta;   // in eighths of a degree
        bool inverted = false;
        bool shift = false;
        bool pointerInside = true;  // within the visible area
    };

    // The zoom state at the time of the event.
    struct Zoom {
        bool hasSettings = true;
        bool textEditing = false;
        double current = 1;  // customScale, else the displayed scale
    };

    enum class Action {
        scroll,  // the standard scrolling
        ignore,  // dropped: neither scrolls nor zooms
        zoom,    // anchored at the pointer, to `scale` when present
    };

    struct Answer {
        Action action = Action::ignore;
        std::optional<double> scale;

        friend bool operator==(const Answer&, const Answer&) = default;
    };

    Answer handle(const Event& event, const Zoom& zoom);

    // The decision of the trackpad gesture under way: absent until decided.
    const std::optional<bool>& gestureIsZoom() const { return gestureIsZoom_; }
    // Wheel units gathered towards the next notch.
    double pendingWheel() const { return pendingWheel_; }

private:
    std::optional<bool> gestureIsZoom_;
    double pendingWheel_ = 0;
};

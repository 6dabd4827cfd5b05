/*
 * Feeds single wheel and trackpad events to the decision object and compares its answers: zoom to
 * a factor, scroll, or ignore. The object applies nothing itself; the current factor is passed in
 * with each event. Between calls it remembers the part of a notch not yet used and what the
 * current gesture was taken for, so where a test shares one object, the order of its events
 * matters.
 */
#include "Canvas/CanvasWheelZoom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Action = CanvasWheelZoom::Action;
using Answer = CanvasWheelZoom::Answer;

CanvasWheelZoom::Event wheel(double dy, double dx = 0)
{
    CanvasWheelZoom::Event event;
    event.angleDelta = QPointF(dx, dy);
    return event;
}

CanvasWheelZoom::Event trackpad(Qt::ScrollPhase phase, double dy, double dx = 0)
{
    CanvasWheelZoom::Event event;
    event.phase = phase;
    event.pixelDelta = QPointF(dx, dy);
    return event;
}

CanvasWheelZoom::Zoom at(double current)
{
    CanvasWheelZoom::Zoom zoom;
    zoom.current = current;
    return zoom;
}

Answer zoomTo(double scale) { return {Action::zoom, scale}; }
const Answer scroll {Action::scroll, std::nullopt};
const Answer ignore {Action::ignore, std::nullopt};

}  // namespace

TEST(CanvasWheelZoom, aWheelNotchMovesOneZoomStep) {
    struct Case {
        double current;
        double dy;
        Answer answer;
    };
    const std::vector<Case> cases {
        {1, 120, zoomTo(1.25)},  {1, -120, zoomTo(0.75)}, {1.1, -120, zoomTo(1)},
        {1.1, 120, zoomTo(1.25)}, {1, 240, zoomTo(1.5)},   {8, 120, ignore},
        {0.01, -120, ignore},    {7.5, 120, zoomTo(8)},
    };
    for (const Case& c : cases) {
        // A new object per case keeps the leftovers of one case out of the next. 240 is two
        // notches, so 1 goes past 1.25 to 1.5; at 8 and 0.01 there is no step left and the event
        // is ignored.
        CanvasWheelZoom decision;
        EXPECT_EQ(decision.handle(wheel(c.dy), at(c.current)), c.answer) << c.current << " by " << c.dy;
    }
}

TEST(CanvasWheelZoom, smallWheelStepsAddUpToWholeNotches) {
    CanvasWheelZoom decision;
    // Seven times 15 is 105, still short of the 120 of a notch; the eighth step completes it and
    // leaves nothing pending.
    for (int event = 0; event < 7; ++event)
        EXPECT_EQ(decision.handle(wheel(15), at(1)), ignore) << event;
    EXPECT_EQ(decision.handle(wheel(15), at(1)), zoomTo(1.25));
    EXPECT_EQ(decision.pendingWheel(), 0);

    // Turning back starts a new notch instead of cancelling the old one.
    EXPECT_EQ(decision.handle(wheel(90), at(1.25)), ignore);
    // Had -90 cancelled the +90, the next event would leave just -30 pending. Counted afresh, -90
    // and -30 make -120, one notch down.
    EXPECT_EQ(decision.handle(wheel(-90), at(1.25)), ignore);
    EXPECT_EQ(decision.handle(wheel(-30), at(1.25)), zoomTo(1));
}

TEST(CanvasWheelZoom, sidewaysShiftedOrOutsideWheelEventsScroll) {
    CanvasWheelZoom decision;
    // More sideways than vertical movement, 120 against 30, is a scroll.
    EXPECT_EQ(decision.handle(wheel(30, 120), at(1)), scroll);
    auto shifted = wheel(120);
    shifted.shift = true;
    EXPECT_EQ(decision.handle(shifted, at(1)), scroll);
    auto outside = wheel(120);
    outside.pointerInside = false;
    EXPECT_EQ(decision.handle(outside, at(1)), scroll);
}

TEST(CanvasWheelZoom, nothingZoomsWithoutSettingsOrWhileATextIsEdited) {
    CanvasWheelZoom decision;
    CanvasWheelZoom::Zoom editing = at(1);
    editing.textEditing = true;
    EXPECT_EQ(decision.handle(wheel(120), editing), ignore);
    CanvasWheelZoom::Zoom none = at(1);
    none.hasSettings = false;
    EXPECT_EQ(decision.handle(wheel(120), none), ignore);
}

TEST(CanvasWheelZoom, invertedDevicesZoomTheOtherWay) {
    CanvasWheelZoom decision;
    auto event = wheel(120);
    event.inverted = true;
    EXPECT_EQ(decision.handle(event, at(1)), zoomTo(0.75));
}

TEST(CanvasWheelZoom, preciseDeltasZoomSmoothlyWithinBounds) {
    CanvasWheelZoom decision;
    const Answer small = decision.handle(trackpad(Qt::NoScrollPhase, 10), at(1));
    ASSERT_EQ(small.action, Action::zoom);
    // Smooth zoom multiplies by exp(0.008 * pixels), so 10 pixels give exp(0.08), about 1.08. One
    // event counts for 60 pixels at most: -500 is held to -60, hence exp(-0.48).
    EXPECT_DOUBLE_EQ(*small.scale, std::exp(0.08));
    const Answer large = decision.handle(trackpad(Qt::NoScrollPhase, -500), at(2));
    EXPECT_DOUBLE_EQ(*large.scale, 2 * std::exp(-0.48));
}

TEST(CanvasWheelZoom, aTrackpadGestureKeepsItsFirstDecision) {
    CanvasWheelZoom decision;
    // Vertical first: it zooms, even when it later moves sideways.
    EXPECT_EQ(decision.handle(trackpad(Qt::ScrollBegin, 0), at(1)), ignore);
    // The begin event has no movement to judge, so the choice waits for the first update.
    EXPECT_FALSE(decision.gestureIsZoom());
    EXPECT_EQ(decision.handle(trackpad(Qt::ScrollUpdate, 5, 1), at(1)).action, Action::zoom);
    EXPECT_EQ(decision.gestureIsZoom(), true);
    EXPECT_EQ(decision.handle(trackpad(Qt::ScrollUpdate, 2, 30), at(1)).action, Action::zoom);
    EXPECT_EQ(decision.handle(trackpad(Qt::ScrollEnd, 0), at(1)), ignore);
    // Its momentum is dropped.
    EXPECT_EQ(decision.handle(trackpad(Qt::ScrollMomentum, 8), at(1)), ignore);

    // Sideways first: it scrolls throughout.
    EXPECT_EQ(decision.handle(trackpad(Qt::ScrollBegin, 0), at(1)), ignore);
    // The new begin cleared the earlier zoom choice. 6 across against 1 down makes this gesture a
    // scroll, and the purely vertical update and the momentum after it follow suit.
    EXPECT_EQ(decision.handle(trackpad(Qt::ScrollUpdate, 1, 6), at(1)), scroll);
    EXPECT_EQ(decision.gestureIsZoom(), false);
    EXPECT_EQ(decision.handle(trackpad(Qt::ScrollUpdate, 40, 0), at(1)), scroll);
    EXPECT_EQ(decision.handle(trackpad(Qt::ScrollMomentum, 40, 0), at(1)), scroll);
}

#pragma once

#include "Home/HomeGlass.h"

#include <QPointF>

#include <array>
#include <vector>

// The wobble of the "＋" button's glass: its outline flows through eleven
// key shapes while the whole glass turns, stretches and shifts a little, each
// on a loop of its own length, so the pattern hardly ever repeats.
namespace HomeGlassMotion {

// The key shapes of the outline; the first is the resting shape.
const std::array<HomeGlass::Radii, 11>& keyShapes();

// A smooth closed loop through `frames` (uniform Catmull-Rom): 16 samples
// per frame, then the first frame again. Every frame must be as long as the
// first; an empty list or a shorter frame is refused.
std::vector<std::vector<double>> loopSamples(const std::vector<std::vector<double>>& frames);
// The same for single numbers whose last equals the first (dropped before looping).
std::vector<double> loopValues(const std::vector<double>& values);

// The 177 outlines the shape passes through, as radii.
const std::vector<HomeGlass::Radii>& shapeSamples();

using Pose = HomeGlass::Pose;

// `seconds` after the motion began.
Pose poseAt(double seconds);
// The one of the 177 outlines nearest to the one `seconds` after the motion began.
std::size_t nearestShape(double seconds);

}  // namespace HomeGlassMotion

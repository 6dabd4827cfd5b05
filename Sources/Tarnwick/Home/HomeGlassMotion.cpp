/*
 * Turns a time in seconds into the glass's pose. Short lists of key values are smoothed once, on
 * first use, into closed loops of samples kept in function-local statics; later calls only look up
 * their place in those loops. The outline and the five number tracks share one spline but run on
 * six different durations, so they drift against each other.
 */
#include "Home/HomeGlassMotion.h"

#include "Home/MotionCurve.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace HomeGlassMotion {

namespace {

constexpr double shapeSeconds = 14.8;

struct Track {
    std::vector<double> values;
    double duration;
};

// `keys` has to repeat its first value at the end: loopValues drops the last one unchecked, so a
// different value there would be lost. Seven keys give 6 × 16 + 1 = 97 samples.
Track track(const std::vector<double>& keys, double duration) {
    return {loopValues(keys), duration};
}

double valueAt(const Track& track, double seconds) {
    return MotionCurve::linear(track.values, MotionCurve::phase(seconds, track.duration));
}

// The keys are in degrees and Pose::rotation in radians, so a smoothed copy is converted once; -8
// becomes about -0.14.
const Track& rotation() {
    static const Track degrees = track({-8, 5, 14, 2, -13, -4, -8}, 9.7);
    static const Track radians = [] {
        Track converted = degrees;
        for (double& value : converted.values) {
            value = value * std::numbers::pi / 180;
        }
        return converted;
    }();
    return radians;
}

const Track& scaleX() {
    static const Track values = track({1, 0.94, 1.1, 0.99, 1.05, 0.96, 1}, 12.3);
    return values;
}

const Track& scaleY() {
    static const Track values = track({0.97, 1.1, 0.95, 1.04, 0.93, 1.07, 0.97}, 15.7);
    return values;
}

const Track& translationX() {
    static const Track values = track({0, 1.8, 0.6, -2.3, -0.8, 0}, 17.3);
    return values;
}

const Track& translationY() {
    static const Track values = track({0, -1.8, -0.4, 2, 0.7, 0}, 19.9);
    return values;
}

}  // namespace

const std::array<HomeGlass::Radii, 11>& keyShapes() {
    // Each opposite pair sums to 100, so every side is one curve without a straight part.
    static const std::array<HomeGlass::Radii, 11> shapes {{
        HomeGlass::restingRadii,
        {62, 38, 47, 53, 53, 64, 36, 47},
        {43, 57, 36, 64, 62, 43, 57, 38},
        {55, 45, 61, 39, 38, 55, 45, 62},
        {38, 62, 53, 47, 48, 36, 64, 52},
        {60, 40, 42, 58, 65, 51, 49, 35},
        {49, 51, 65, 35, 42, 61, 39, 58},
        {64, 36, 55, 45, 54, 40, 60, 46},
        {41, 59, 39, 61, 36, 58, 42, 64},
        {57, 43, 48, 52, 60, 46, 54, 40},
        {48, 52, 58, 42, 50, 63, 37, 50},
    }};
    return shapes;
}

std::vector<std::vector<double>> loopSamples(const std::vector<std::vector<double>>& frames) {
    if (frames.empty()) {
        throw std::invalid_argument("a loop needs at least one key frame");
    }
    const std::size_t n = frames.size();
    std::vector<std::vector<double>> samples;
    samples.reserve(16 * n + 1);
    for (std::size_t i = 0; i < n; ++i) {
        // Neighbours wrap round the list, which keeps the curve smooth across the seam. Adding n
        // first stops the unsigned index from dropping below zero: with 11 frames, i = 0 takes
        // frame 10 as p0.
        const std::vector<double>& p0 = frames[(i + n - 1) % n];
        const std::vector<double>& p1 = frames[i];
        const std::vector<double>& p2 = frames[(i + 1) % n];
        const std::vector<double>& p3 = frames[(i + 2) % n];
        // Guards the reads below. As each frame takes its turn as p1, any difference in length
        // around the loop ends up here.
        if (p0.size() < p1.size() || p2.size() < p1.size() || p3.size() < p1.size()) {
            throw std::invalid_argument("every key frame of a loop needs as many numbers as the others");
        }
        for (int j = 0; j < 16; ++j) {
            const double t = j / 16.0;
            std::vector<double> sample(p1.size());
            for (std::size_t c = 0; c < p1.size(); ++c) {
                // At t = 0 this is exactly p1, so every key is hit. The four weights sum to 1, so
                // radii pairs adding up to 100 in the keys still do in between. For scaleX with i
                // = 0 and t = 0.5, the values 0.96, 1, 0.94 and 1.1 give 0.9625.
                sample[c] = 0.5 * (2 * p1[c] + t * (p2[c] - p0[c]) +
                                   t * t * (2 * p0[c] - 5 * p1[c] + 4 * p2[c] - p3[c]) +
                                   t * t * t * (3 * p1[c] - p0[c] - 3 * p2[c] + p3[c]));
            }
            samples.push_back(std::move(sample));
        }
    }
    // Closes the loop, so the stretch after the last computed sample has an end point to run to.
    samples.push_back(frames.front());
    return samples;
}

std::vector<double> loopValues(const std::vector<double>& values) {
    if (values.size() < 2) {
        throw std::invalid_argument("a looping track needs its first value again at its end");
    }
    std::vector<std::vector<double>> frames;
    frames.reserve(values.size() - 1);
    for (std::size_t i = 0; i + 1 < values.size(); ++i) {
        frames.push_back({values[i]});
    }
    std::vector<double> looped;
    for (const std::vector<double>& sample : loopSamples(frames)) {
        looped.push_back(sample.front());
    }
    return looped;
}

const std::vector<HomeGlass::Radii>& shapeSamples() {
    static const std::vector<HomeGlass::Radii> samples = [] {
        std::vector<std::vector<double>> frames;
        for (const HomeGlass::Radii& shape : keyShapes()) {
            frames.emplace_back(shape.begin(), shape.end());
        }
        std::vector<HomeGlass::Radii> radii;
        for (const std::vector<double>& sample : loopSamples(frames)) {
            HomeGlass::Radii r {};
            std::copy(sample.begin(), sample.end(), r.begin());
            radii.push_back(r);
        }
        return radii;
    }();
    return samples;
}

std::size_t nearestShape(double seconds) {
    const std::size_t last = shapeSamples().size() - 1;
    // The first and last samples are the same outline, so 0 and 176 both name the resting shape. A
    // phase of 0.5 gives 88.
    return std::min(std::size_t(std::lround(MotionCurve::phase(seconds, shapeSeconds) * double(last))), last);
}

// At phase 0 the outline is the resting one, but the rotation is -8 degrees and the vertical scale
// 0.97, so the loop does not start from a default Pose.
Pose poseAt(double seconds) {
    Pose pose;
    // Between neighbouring samples the outline moves in a straight line, as a path does between two key frames.
    const std::vector<HomeGlass::Radii>& shapes = shapeSamples();
    const double position = MotionCurve::phase(seconds, shapeSeconds) * double(shapes.size() - 1);
    // Capped at 175 so that index + 1 stays valid: position 176 becomes index 175 with t = 1, the
    // last sample. Position 40.25 mixes samples 40 and 41 with t = 0.25.
    const std::size_t index = std::min(std::size_t(position), shapes.size() - 2);
    const double t = position - double(index);
    for (std::size_t c = 0; c < pose.radii.size(); ++c) {
        pose.radii[c] = shapes[index][c] + (shapes[index + 1][c] - shapes[index][c]) * t;
    }
    pose.rotation = valueAt(rotation(), seconds);
    pose.scale = {valueAt(scaleX(), seconds), valueAt(scaleY(), seconds)};
    pose.translation = {valueAt(translationX(), seconds), valueAt(translationY(), seconds)};
    return pose;
}

}  // namespace HomeGlassMotion

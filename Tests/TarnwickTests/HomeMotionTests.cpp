#include "TestSupport.h"

#include "Home/BubbleSymbolMotion.h"
#include "Home/HomeFace.h"
#include "Home/HomeFloatMotion.h"
#include "Home/HomeGlassMotion.h"
#include "Home/HomeMotion.h"
#include "Home/HomePlaybackClock.h"
#include "Home/MotionCurve.h"
#include "Home/PhasedImage.h"
#include "Home/VorBubble.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// A time source that moves only when the test moves it.
struct FakeTime {
    double now = 1000;
    HomePlaybackClock::TimeSource source() {
        return [this] { return now; };
    }
};

double degrees(double value) {
    return value * std::numbers::pi / 180;
}

void expectNear(QPointF actual, QPointF expected, const std::string& what, double tolerance = 1e-9) {
    EXPECT_NEAR(actual.x(), expected.x(), tolerance) << what;
    EXPECT_NEAR(actual.y(), expected.y(), tolerance) << what;
}

// The face of a home view in a window of the given activity.
HomeFace face(bool windowActive, bool reduceMotion = false, bool dropTargeted = false, bool hovered = false) {
    HomeInputs inputs;
    inputs.windowActive = windowActive;
    inputs.reduceMotion = reduceMotion;
    inputs.dropTargeted = dropTargeted;
    inputs.importHovered = hovered;
    return HomeFace::make(inputs, [](const QString&) { return 60.0; });
}

}  // namespace

TEST(HomePlaybackClock, speedChangesKeepLocalTimeContinuous) {
    FakeTime time;
    HomePlaybackClock clock(time.source());
    // Each step: move the source on, then set a speed; local time before and after must agree.
    const struct {
        double advance;
        double speed;
        double localBefore;
    } steps[] = {
        {5, 1, 0},                // stopped from the start: nothing has passed yet
        {2, 0, 2},                // two real seconds at speed 1
        {10, 1, 2},               // a pause lets no time pass
        {1, HomeMotion::highlightedSpeed, 3},
        {2, 1, 3 + 2 * 1.4615385},
        {0.5, 0, 3 + 2 * 1.4615385 + 0.5},
    };
    for (const auto& step : steps) {
        time.now += step.advance;
        EXPECT_NEAR(clock.localTime(), step.localBefore, 1e-9) << "before speed " << step.speed;
        clock.setSpeed(step.speed);
        EXPECT_NEAR(clock.localTime(), step.localBefore, 1e-9) << "after speed " << step.speed;
        EXPECT_EQ(clock.speed(), step.speed);
    }
    // The speed it already has changes neither the begin time nor the offset.
    time.now += 4;
    clock.setSpeed(1);
    time.now += 3;
    const double begin = clock.beginTime();
    const double offset = clock.timeOffset();
    clock.setSpeed(1);
    EXPECT_EQ(clock.beginTime(), begin);
    EXPECT_EQ(clock.timeOffset(), offset);
}

TEST(MotionCurve, easesInAndOutAndReadsTracksAtAPhase) {
    const struct {
        double x;
        double eased;
    } curve[] = {{-1, 0}, {0, 0}, {0.1, 0.0197224535}, {0.25, 0.1291619310}, {0.5, 0.5}, {0.75, 0.8708380690},
                 {1, 1}, {2, 1}};
    for (const auto& c : curve) {
        EXPECT_NEAR(MotionCurve::easeInOut(c.x), c.eased, 1e-7) << c.x;
    }
    EXPECT_NEAR(MotionCurve::phase(-1, 4), 0.75, 1e-12);
    EXPECT_NEAR(MotionCurve::phase(9, 4), 0.25, 1e-12);
    EXPECT_EQ(MotionCurve::phase(8, 4), 0);
    EXPECT_THROW(MotionCurve::phase(1, 0), std::invalid_argument);
    EXPECT_NEAR(MotionCurve::linear({0, 10, 4}, 0.75), 7, 1e-12);
    EXPECT_THROW(MotionCurve::linear({}, 0.5), std::invalid_argument);
    EXPECT_THROW(MotionCurve::eased({0, 1}, {0}, 0.5), std::invalid_argument);
}

TEST(HomeFloatMotion, pillsAndLogoSwingBetweenTheirExtremesAtTheirOffsets) {
    // Times chosen so that a swing stands at its start (−amplitude), middle (+amplitude) or a quarter in.
    const struct {
        const char* name;
        HomeFloatMotion motion;
        double seconds;
        QPointF offset;
    } cases[] = {
        {"logo at its start", HomeFloatMotion::logo(), 0, {0, 2}},
        {"logo half way", HomeFloatMotion::logo(), 3, {0, -3}},
        {"logo a loop later", HomeFloatMotion::logo(), 6, {0, 2}},
        {"logo a quarter in", HomeFloatMotion::logo(), 1.5, {0, -0.5}},
        // Pill 0 (X 8, Y 5, 11 s, 1.2 s in): its x swing starts 1.2 s before time 0.
        {"pill 0 x at its start", HomeFloatMotion::pill(0), 11 - 1.2, {-8, 0}},
        {"pill 0 x half way", HomeFloatMotion::pill(0), 5.5 - 1.2, {8, 0}},
        // Pill 1's horizontal values are 7, −7, 7.
        {"pill 1 x at its start", HomeFloatMotion::pill(1), 12.8 - 5.1, {7, 0}},
        {"pill 1 x half way", HomeFloatMotion::pill(1), 12.8 + 6.4 - 5.1, {-7, 0}},
        {"pill 3 y at its start", HomeFloatMotion::pill(3), 2 * 13.6 - 11.4, {0, 5}},
        {"pill 2 y half way", HomeFloatMotion::pill(2), 10.4 + 5.2 - 5.9, {0, -6}},
    };
    for (const auto& c : cases) {
        const QPointF at = c.motion.offsetAt(c.seconds);
        // The y swing is a quarter behind the x swing: check only the axis the case pins.
        if (c.offset.x() != 0) {
            EXPECT_NEAR(at.x(), c.offset.x(), 1e-9) << c.name;
        }
        if (c.offset.y() != 0 || c.motion.isLogo()) {
            EXPECT_NEAR(at.y(), c.offset.y(), 1e-9) << c.name;
        }
    }
    // When x stands at an extreme, y of the same pill is half way between its extremes: an oval.
    EXPECT_NEAR(HomeFloatMotion::pill(0).offsetAt(11 - 1.2).y(), 0, 1e-9);
    EXPECT_EQ(HomeFloatMotion::pill(2), HomeFloatMotion::pill(2));
    EXPECT_FALSE(HomeFloatMotion::pill(2) == HomeFloatMotion::pill(3));
    EXPECT_FALSE(HomeFloatMotion::logo() == HomeFloatMotion::pill(0));
    EXPECT_THROW(HomeFloatMotion::pill(4), std::out_of_range);
}

TEST(HomeGlassMotion, theLoopOfElevenShapesGives177WhoseSidesStayWhole) {
    const std::vector<HomeGlass::Radii>& samples = HomeGlassMotion::shapeSamples();
    ASSERT_EQ(samples.size(), 177u);
    const auto& keys = HomeGlassMotion::keyShapes();
    EXPECT_EQ(samples.front(), keys[0]);
    EXPECT_EQ(samples.back(), keys[0]);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        for (std::size_t c = 0; c < 8; ++c) {
            EXPECT_NEAR(samples[16 * i][c], keys[i][c], 1e-9) << "key shape " << i << " passes exactly";
        }
    }
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const HomeGlass::Radii& r = samples[i];
        EXPECT_NEAR(r[0] + r[1], 100, 1e-9) << i;
        EXPECT_NEAR(r[2] + r[3], 100, 1e-9) << i;
        EXPECT_NEAR(r[5] + r[6], 100, 1e-9) << i;
        EXPECT_NEAR(r[4] + r[7], 100, 1e-9) << i;
    }
    // Catmull-Rom half way between frames 0 and 1 of r0: P0 48 (frame 10), P1 46, P2 62, P3 43 (frame 2).
    EXPECT_NEAR(samples[8][0], 0.5 * (2 * 46 + 0.5 * (62 - 48) + 0.25 * (2 * 48 - 5 * 46 + 4 * 62 - 43) +
                                      0.125 * (3 * 46 - 48 - 3 * 62 + 43)),
                1e-9);

    EXPECT_EQ(HomeGlassMotion::loopValues({-8, 5, 14, 2, -13, -4, -8}).size(), 97u);
    EXPECT_EQ(HomeGlassMotion::loopValues({0, 1.8, 0.6, -2.3, -0.8, 0}).size(), 81u);
    EXPECT_EQ(HomeGlassMotion::loopValues({3, 3}), std::vector<double>(17, 3.0));
    EXPECT_THROW(HomeGlassMotion::loopSamples({}), std::invalid_argument);
    EXPECT_THROW(HomeGlassMotion::loopSamples({{1, 2}, {1}}), std::invalid_argument);
    EXPECT_THROW(HomeGlassMotion::loopValues({}), std::invalid_argument);
}

TEST(HomeGlassMotion, thePoseAtAMomentFollowsEveryTrack) {
    const auto& keys = HomeGlassMotion::keyShapes();
    using Value = std::optional<double>;
    // A track's key values fall on every 16th sample: 176 intervals for the shape, 96 or 80 for the others.
    const struct {
        const char* name;
        double seconds;
        std::optional<HomeGlass::Radii> radii;
        Value rotation, scaleX, scaleY, shiftX, shiftY;
    } cases[] = {
        {"the start", 0, keys[0], degrees(-8), 1, 0.97, 0, 0},
        {"the second key shape", 14.8 / 176 * 16, keys[1], {}, {}, {}, {}, {}},
        {"the sixth key shape", 14.8 / 176 * 80, keys[5], {}, {}, {}, {}, {}},
        {"a whole shape loop", 14.8 * 3, keys[0], {}, {}, {}, {}, {}},
        {"a whole rotation loop", 9.7, {}, degrees(-8), {}, {}, {}, {}},
        {"the rotation's second key", 9.7 / 96 * 16, {}, degrees(5), {}, {}, {}, {}},
        {"the horizontal scale's second key", 12.3 / 96 * 16, {}, {}, 0.94, {}, {}, {}},
        {"the vertical scale's third key", 15.7 / 96 * 32, {}, {}, {}, 0.95, {}, {}},
        {"the horizontal shift's fourth key", 17.3 / 80 * 48, {}, {}, {}, {}, -2.3, {}},
        {"the vertical shift's fourth key", 19.9 / 80 * 48, {}, {}, {}, {}, {}, 2},
    };
    for (const auto& c : cases) {
        const HomeGlassMotion::Pose pose = HomeGlassMotion::poseAt(c.seconds);
        if (c.radii) {
            for (std::size_t i = 0; i < 8; ++i) {
                EXPECT_NEAR(pose.radii[i], (*c.radii)[i], 1e-6) << c.name;
            }
        }
        const std::pair<Value, double> values[] = {{c.rotation, pose.rotation},      {c.scaleX, pose.scale.x()},
                                                   {c.scaleY, pose.scale.y()},       {c.shiftX, pose.translation.x()},
                                                   {c.shiftY, pose.translation.y()}};
        for (const auto& [expected, actual] : values) {
            if (expected) {
                EXPECT_NEAR(actual, *expected, 1e-6) << c.name;
            }
        }
    }
    // Between two samples the outline moves in a straight line.
    const double step = 14.8 / 176;
    const HomeGlassMotion::Pose between = HomeGlassMotion::poseAt(step * 2.5);
    const auto& samples = HomeGlassMotion::shapeSamples();
    EXPECT_NEAR(between.radii[3], (samples[2][3] + samples[3][3]) / 2, 1e-9);

    // The wobble turns and stretches about the centre, then shifts.
    HomeGlass::Pose turned;
    turned.rotation = degrees(90);
    turned.scale = {2, 1};
    turned.translation = {1, -1};
    const QTransform wobble = HomeGlass::wobble(turned, {26, 26});
    expectNear(wobble.map(QPointF(26, 26)), {27, 25}, "the centre only shifts", 1e-9);
    expectNear(wobble.map(QPointF(36, 26)), {27, 45}, "a point right of it is stretched, then turned down", 1e-9);
}

TEST(BubbleSymbolMotion, contourWalksAnyOutlineFromItsTopInOneSense) {
    EXPECT_TRUE(BubbleSymbolMotion::contour(QPainterPath()).empty());

    // A 40 × 20 rectangle drawn both ways round: the same ring, from its top left corner.
    QPainterPath clockwise;
    clockwise.moveTo(0, 0);
    clockwise.lineTo(40, 0);
    clockwise.lineTo(40, 20);
    clockwise.lineTo(0, 20);
    clockwise.closeSubpath();
    QPainterPath counter;
    counter.moveTo(0, 20);
    counter.lineTo(40, 20);
    counter.lineTo(40, 0);
    counter.lineTo(0, 0);
    counter.closeSubpath();
    for (const QPainterPath& path : {clockwise, counter}) {
        const std::vector<QPointF> ring = BubbleSymbolMotion::contour(path);
        ASSERT_EQ(ring.size(), 192u);
        // Perimeter 120 over 192 points: 0.625 apart, along the top first.
        expectNear(ring[0], {0, 0}, "the first of the topmost points");
        EXPECT_NEAR(ring[1].y(), 0, 1e-9);
        EXPECT_NEAR(std::abs(ring[1].x() - ring[0].x()), 0.625, 1e-9);
    }
    // Either way round, the ring turns the way the eye ellipses do (right along the top, then down).
    const std::vector<QPointF> right = BubbleSymbolMotion::contour(clockwise);
    EXPECT_GT(right[1].x(), right[0].x());
    EXPECT_NEAR(right[80].x(), 40, 1e-9);
    EXPECT_NEAR(right[80].y(), 10, 1e-9);

    // Curves are walked too: a circle's points all lie on it, the first at its top.
    QPainterPath circle;
    circle.addEllipse(QPointF(50, 50), 10, 10);
    const std::vector<QPointF> round = BubbleSymbolMotion::contour(circle);
    ASSERT_EQ(round.size(), 192u);
    expectNear(round[0], {50, 40}, "the circle's top", 1e-3);
    for (const QPointF& point : round) {
        EXPECT_NEAR(std::hypot(point.x() - 50, point.y() - 50), 10, 0.02);
    }
}

TEST(BubbleSymbolMotion, eyesMorphIntoCornerMarksPointByPoint) {
    const QSizeF size(200, 100);
    const std::vector<QPointF> leftEye = BubbleSymbolMotion::points(0, 0, size);
    ASSERT_EQ(leftEye.size(), 192u);
    // On the ellipse of (0.368, 0.391, 0.09, 0.153), from its top, turning right.
    expectNear(leftEye[0], {(0.368 + 0.045) * 200, 0.391 * 100}, "the left eye's top", 1e-9);
    expectNear(leftEye[48], {(0.368 + 0.09) * 200, (0.391 + 0.0765) * 100}, "a quarter on: its right end", 1e-9);
    const std::vector<QPointF> rightEye = BubbleSymbolMotion::points(7, 0, size);
    expectNear(rightEye[0], {(0.554 + 0.0365) * 200, 0.422 * 100}, "any other index: the right eye", 1e-9);

    // The marks: the stroke of the skeleton, 0.058 thick with round ends.
    const std::vector<QPointF> topLeft = BubbleSymbolMotion::points(0, 1, size);
    const std::vector<QPointF> bottomRight = BubbleSymbolMotion::points(1, 1, size);
    ASSERT_EQ(topLeft.size(), 192u);
    double top = 1e9, left = 1e9, bottom = -1e9, rightmost = -1e9;
    for (const QPointF& p : topLeft) {
        top = std::min(top, p.y());
        left = std::min(left, p.x());
    }
    for (const QPointF& p : bottomRight) {
        bottom = std::max(bottom, p.y());
        rightmost = std::max(rightmost, p.x());
    }
    EXPECT_NEAR(top, (0.34 - 0.029) * 100, 0.05);
    EXPECT_NEAR(left, (0.327 - 0.029) * 200, 0.1);
    EXPECT_NEAR(bottom, (0.6 + 0.029) * 100, 0.05);
    EXPECT_NEAR(rightmost, (0.652 + 0.029) * 200, 0.1);
    EXPECT_NEAR(topLeft[0].y(), top, 1e-9) << "the mark starts at its top too";

    // Half way is the point-wise midpoint; progress outside 0…1 is clamped.
    const std::vector<QPointF> half = BubbleSymbolMotion::points(0, 0.5, size);
    for (std::size_t j = 0; j < half.size(); j += 17) {
        expectNear(half[j], (leftEye[j] + topLeft[j]) / 2, "midpoint", 1e-9);
    }
    EXPECT_EQ(BubbleSymbolMotion::points(0, -0.5, size), leftEye);
    EXPECT_EQ(BubbleSymbolMotion::points(0, 3, size), topLeft);
    const QPainterPath polygon = BubbleSymbolMotion::path(0, 1, size);
    EXPECT_EQ(polygon.elementCount(), 193) << "one move, 191 lines and the line that closes it";

    const struct {
        double seconds;
        double progress;
    } cycle[] = {{0, 0}, {2.9, 0}, {3.7, 0.5}, {4.4, 1}, {5.9, 1}, {6.7, 0.5}, {7.4, 0}, {8, 0}, {11.7, 0.5}};
    for (const auto& c : cycle) {
        EXPECT_NEAR(BubbleSymbolMotion::morphProgressAt(c.seconds), c.progress, 1e-9) << c.seconds;
    }
}

TEST(HomeMotion, theRepaintTimerRunsOnlyWhileSomethingPlays) {
    FakeTime time;
    HomeMotion motion(time.source());
    motion.setShown(true);
    const struct {
        const char* name;
        HomeFace face;
        bool shown;
        bool playing;
        double pills;
        double glass;
    } cases[] = {
        {"a window that just opened", face(false), true, false, 0, 0},
        {"an active window", face(true), true, true, 1, 1},
        {"a drag hover pauses all but the glass", face(true, false, true), true, true, 0, 1},
        {"a hovered plus speeds the glass up", face(true, false, false, true), true, true, 1, 1.4615385},
        {"an inactive window", face(false, false, false, true), true, false, 0, 0},
        {"reduced motion", face(true, true), true, false, 0, 0},
        {"a view not shown", face(true), false, false, 1, 1},
    };
    for (const auto& c : cases) {
        motion.setShown(c.shown);
        motion.follow(c.face, false);
        // Let the glyph's short growth or shrinking end.
        time.now += 1;
        motion.follow(c.face, false);
        EXPECT_EQ(motion.playing(), c.playing) << c.name;
        EXPECT_EQ(motion.pillsClock().speed(), c.pills) << c.name;
        EXPECT_EQ(motion.bubbleClock().speed(), c.pills) << c.name;
        EXPECT_EQ(motion.glassClock().speed(), c.glass) << c.name;
    }
}

TEST(HomeMotion, pausingFreezesEverythingWhereItStandsAndReducedMotionRestsIt) {
    FakeTime time;
    HomeMotion motion(time.source());
    motion.setShown(true);
    motion.follow(face(true), false);
    time.now += 2.5;
    const HomeMotion::Frame playing = motion.frame();
    // 2.5 s in: pill 0 and the bubble stand where their tracks say.
    expectNear(playing.pills[0], HomeFloatMotion::pill(0).offsetAt(2.5), "pill 0");
    expectNear(playing.bubble, HomeFloatMotion::logo().offsetAt(2.5), "bubble");
    EXPECT_EQ(playing.glass, HomeGlassMotion::poseAt(2.5));

    // Inactive: nothing moves however long it stays so, and the timer rests.
    motion.follow(face(false), false);
    time.now += 40;
    EXPECT_EQ(motion.frame(), playing);
    EXPECT_FALSE(motion.playing());
    // Active again: every track continues from the same point, without a jump.
    motion.follow(face(true), false);
    EXPECT_EQ(motion.frame(), playing);
    time.now += 1;
    expectNear(motion.frame().pills[3], HomeFloatMotion::pill(3).offsetAt(3.5), "pill 3 a second later");
    EXPECT_NEAR(motion.frame().eyes, BubbleSymbolMotion::morphProgressAt(3.5), 1e-12);

    // A drag hover stops the pills and the bubble, not the glass.
    motion.follow(face(true, false, true), false);
    time.now += 2;
    expectNear(motion.frame().pills[1], HomeFloatMotion::pill(1).offsetAt(3.5), "pill 1 held");
    EXPECT_EQ(motion.frame().glass, HomeGlassMotion::poseAt(5.5));

    // Reduced motion: everything at rest; switching it off starts the loops afresh.
    motion.follow(face(true, true), false);
    const HomeMotion::Frame resting = motion.frame();
    EXPECT_EQ(resting, HomeMotion::Frame {});
    motion.follow(face(true), false);
    expectNear(motion.frame().pills[2], HomeFloatMotion::pill(2).offsetAt(0), "pill 2 from the start");
    EXPECT_EQ(motion.frame().glass, HomeGlassMotion::poseAt(0));
}

TEST(HomeMotion, theGlyphEasesToItsScaleExceptUnderReducedMotion) {
    FakeTime time;
    HomeMotion motion(time.source());
    motion.setShown(true);
    motion.follow(face(false), false);
    EXPECT_EQ(motion.frame().glyphScale, 1);
    // Hovered: grows to 1.12 over 0.2 s, eased; the timer runs meanwhile even in an inactive window.
    motion.follow(face(false, false, false, true), false);
    EXPECT_TRUE(motion.playing());
    time.now += 0.1;
    EXPECT_NEAR(motion.frame().glyphScale, 1.06, 1e-9);
    time.now += 0.1;
    EXPECT_NEAR(motion.frame().glyphScale, 1.12, 1e-12);
    // Pressed wins over hovered.
    motion.follow(face(false, false, false, true), true);
    time.now += 0.25;
    EXPECT_NEAR(motion.frame().glyphScale, 0.88, 1e-12);
    // Reduced motion: no scaling at all, at once.
    motion.follow(face(false, true, false, true), true);
    EXPECT_EQ(motion.frame().glyphScale, 1);
    EXPECT_FALSE(motion.playing());
}

TEST(VorBubble, theArtworkAndItsShadowsAreRenderedOncePerSize) {
    const TestHome home;  // the application folder, where the artwork lies
    QImage canvas(400, 400, QImage::Format_ARGB32_Premultiplied);
    const std::vector<VorTheme::Shadow> shadows {VorTheme::bubbleShadow};
    const QPalette palette;
    const auto draw = [&](VorBubble::Sprite& sprite, const QRectF& frame) {
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        sprite.paint(painter, frame, shadows, palette);
    };
    VorBubble::Sprite sprite(true);
    for (const QRectF& frame : {QRectF(10, 10, 134, 134), QRectF(40, 20, 134, 134), QRectF(10, 10, 134, 134)}) {
        draw(sprite, frame);
        // The bubble's body is drawn where the frame is, the shadow below it.
        const QColor body = canvas.pixelColor(frame.center().toPoint() + QPoint(0, 20));
        EXPECT_GT(body.blue(), 200) << body.name().toStdString();
        EXPECT_LT(body.red(), 190) << body.name().toStdString();
    }
    EXPECT_EQ(sprite.renders(), 1);
    draw(sprite, QRectF(10, 10, 142, 142));
    EXPECT_EQ(sprite.renders(), 2);

    // The printed eyes are covered by the blank bubble: the left eye's centre shows the body.
    VorBubble::Sprite covered(true);
    draw(covered, QRectF(0, 0, 200, 200));
    const QColor underEye = canvas.pixelColor(QPoint(int(0.413 * 200), int(0.4675 * 200)));
    EXPECT_LT(underEye.red(), 200) << underEye.name().toStdString();
    VorBubble::Sprite printed(false);
    draw(printed, QRectF(0, 0, 200, 200));
    const QColor eye = canvas.pixelColor(QPoint(int(0.413 * 200), int(0.4675 * 200)));
    EXPECT_GT(std::min({eye.red(), eye.green(), eye.blue()}), 225) << eye.name().toStdString();
}

// A frame repaints the bubble only where its image is not clear: every pixel
// a paint changes lies within the reach, wherever it lands within a pixel.
TEST(VorBubble, aPaintChangesNothingOutsideItsReach) {
    const TestHome home;  // the application folder, where the artwork lies
    const std::vector<VorTheme::Shadow> shadows {VorTheme::bubbleShadow,
                                                 {VorTheme::AdaptiveColor {0x7A76D9, 0x7A76D9, 0.16}, 13, {0, 12}}};
    for (const qreal ratio : {1.0, 1.5, 2.0}) {
        VorBubble::Sprite sprite(true);
        for (const QPointF& at : {QPointF(60, 60), QPointF(60.25, 60.5), QPointF(60.75, 59.9)}) {
            QImage canvas((QSizeF(300, 300) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            canvas.setDevicePixelRatio(ratio);
            canvas.fill(Qt::transparent);
            const QRectF art(at, QSizeF(134, 134));
            {
                QPainter painter(&canvas);
                sprite.paint(painter, art, shadows, QPalette());
            }
            const QRectF reach = sprite.reach().translated(art.topLeft());
            const QRect allowed = QRectF(reach.topLeft() * ratio, reach.size() * ratio).toAlignedRect();
            const QRect painted = PhasedImage::opaqueBounds(canvas);
            EXPECT_TRUE(allowed.contains(painted)) << ratio << " at " << at.x() << ", " << at.y();
            // The shadows fade out well inside the room kept for them.
            const qreal room = sprite.margin();
            EXPECT_LT(reach.width() * reach.height(), (134 + 2 * room) * (134 + 2 * room) * 0.75) << ratio;
        }
    }
}

TEST(PhasedImage, landsWhereAResampledDrawingWouldWithinAQuarterPixel) {
    // A soft dot, so that a shift by part of a pixel shows in the pixels around it.
    QImage dot(12, 12, QImage::Format_ARGB32_Premultiplied);
    dot.fill(Qt::transparent);
    {
        QPainter painter(&dot);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawEllipse(QRectF(2, 2, 8, 8));
    }
    PhasedImage phased(dot);
    const auto canvas = [] {
        QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        return image;
    };
    for (const QPointF& at : {QPointF(10, 7), QPointF(10.25, 7.5), QPointF(3.75, 20.5), QPointF(15.9, 3.1)}) {
        QImage drawn = canvas();
        QImage expected = canvas();
        {
            QPainter painter(&drawn);
            painter.translate(1, 2);  // the painter's own offset counts too
            phased.draw(painter, at);
        }
        {
            QPainter painter(&expected);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // Rounded to the nearest quarter, as the phases are.
            painter.drawImage(QPointF(std::round((at.x() + 1) * 4) / 4, std::round((at.y() + 2) * 4) / 4), dot);
        }
        int worst = 0;
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 40; ++x) {
                worst = std::max(worst, std::abs(qGray(drawn.pixel(x, y)) - qGray(expected.pixel(x, y))));
            }
        }
        EXPECT_LE(worst, 2) << at.x() << ", " << at.y();
    }
}

TEST(HomeGlass, theGlassIsDrawnOncePerOutlineAndLookThenOnlyTurnedAndMoved) {
    EXPECT_EQ(HomeGlassMotion::nearestShape(0), 0u);
    EXPECT_EQ(HomeGlassMotion::nearestShape(14.8 / 176 * 16.4), 16u);
    EXPECT_EQ(HomeGlassMotion::nearestShape(14.8 / 176 * 16.6), 17u);
    EXPECT_EQ(HomeGlassMotion::nearestShape(14.8 * 2 + 14.8 / 176 * 3), 3u);

    QImage canvas(120, 120, QImage::Format_ARGB32_Premultiplied);
    HomeGlass::Sprite sprite;
    const auto draw = [&](const HomeGlass::Look& look, const HomeGlass::Pose& pose) {
        canvas.fill(QColor(40, 40, 40));
        QPainter painter(&canvas);
        sprite.paint(painter, QRectF(30, 30, 52, 52), look, pose);
    };
    HomeGlass::Look look;
    HomeGlass::Pose pose = HomeGlassMotion::poseAt(0);
    for (const double seconds : {0.0, 1.0, 3.0}) {
        const HomeGlassMotion::Pose moving = HomeGlassMotion::poseAt(seconds);
        pose.rotation = moving.rotation;
        pose.scale = moving.scale;
        pose.translation = moving.translation;
        draw(look, pose);
    }
    EXPECT_EQ(sprite.renders(), 1) << "turning, stretching and moving reuse the drawing";
    EXPECT_EQ(sprite.glyphRenders(), 1) << "the glyph never turns: it is drawn once and copied";
    // The rim and body show over the dark background at the glass's middle edge, the glyph in its centre.
    const QColor rim = canvas.pixelColor(56, 31);
    EXPECT_GT(rim.red(), 60) << rim.name().toStdString();
    const QColor outside = canvas.pixelColor(5, 5);
    EXPECT_EQ(outside, QColor(40, 40, 40));

    pose.radii = HomeGlassMotion::shapeSamples()[40];
    draw(look, pose);
    EXPECT_EQ(sprite.renders(), 2) << "another outline";
    look.reducedTransparency = true;
    draw(look, pose);
    EXPECT_EQ(sprite.renders(), 3) << "another look";
    // Opaque: the body is the light surface colour, far from the dark background.
    const QColor body = canvas.pixelColor(40, 56);
    EXPECT_GT(body.red(), 200) << body.name().toStdString();
    look.pressed = true;
    draw(look, pose);
    EXPECT_EQ(sprite.renders(), 3) << "the glyph is drawn on top, not into the glass";
    EXPECT_EQ(sprite.glyphRenders(), 2) << "the glyph again at its pressed size; the body's look leaves it alone";
}

TEST(HomeGlass, aWholeLoopDrawsEachOutlineOnceAndTheNextLoopNone) {
    QImage canvas(120, 120, QImage::Format_ARGB32_Premultiplied);
    HomeGlass::Sprite sprite;
    const auto play = [&](double from, double to) {
        // Thirty frames a second, as the home view draws them.
        for (double seconds = from; seconds < to; seconds += 1.0 / 30) {
            HomeGlass::Pose pose = HomeGlassMotion::poseAt(seconds);
            pose.radii = HomeGlassMotion::shapeSamples()[HomeGlassMotion::nearestShape(seconds)];
            QPainter painter(&canvas);
            sprite.paint(painter, QRectF(30, 30, 52, 52), {}, pose);
        }
    };
    play(0, 14.8);
    // The loop's last sample is its first again.
    const int outlines = int(HomeGlassMotion::shapeSamples().size()) - 1;
    EXPECT_EQ(sprite.renders(), outlines);
    EXPECT_EQ(sprite.kept(), std::size_t(outlines));
    play(14.8, 2 * 14.8);
    EXPECT_EQ(sprite.renders(), outlines) << "the second loop reuses every drawing";
    sprite.release();
    EXPECT_EQ(sprite.kept(), 0u);
    play(0, 0.01);
    EXPECT_EQ(sprite.renders(), outlines + 1) << "after letting go, an outline is drawn again";
}

// The outlines ahead are drawn only with an outline drawn anew, and look as
// they would drawn on their own.
TEST(HomeGlass, outlinesAheadAreDrawnWithANewOutlineAndLookTheSame) {
    const std::vector<HomeGlass::Radii>& outlines = HomeGlassMotion::shapeSamples();
    QImage canvas(120, 120, QImage::Format_ARGB32_Premultiplied);
    const auto paint = [&](HomeGlass::Sprite& sprite, std::size_t shape, std::vector<HomeGlass::Radii> ahead) {
        HomeGlass::Pose pose = HomeGlassMotion::poseAt(1.3);
        pose.radii = outlines[shape];
        canvas.fill(QColor(40, 40, 40));
        QPainter painter(&canvas);
        sprite.paint(painter, QRectF(30, 30, 52, 52), {}, pose, std::nullopt, ahead);
    };
    HomeGlass::Sprite sprite;
    paint(sprite, 10, {outlines[11], outlines[12], outlines[13]});
    EXPECT_EQ(sprite.renders(), 4) << "a new outline and three ahead";
    paint(sprite, 12, {outlines[13], outlines[14], outlines[15]});
    EXPECT_EQ(sprite.renders(), 4) << "a kept outline draws nothing ahead";
    const QImage aheadOfTime = canvas.copy();
    paint(sprite, 14, {outlines[15]});
    EXPECT_EQ(sprite.renders(), 6);
    EXPECT_EQ(sprite.kept(), 6u);

    HomeGlass::Sprite alone;
    paint(alone, 12, {});
    EXPECT_TRUE(canvas == aheadOfTime) << "an outline drawn ahead is the one the pose names";
}

// A frame repaints the glass only within its reach: whatever the outline,
// look, pose and pixel ratio, the kept drawing and the glyph change no pixel
// outside it.
TEST(HomeGlass, aPaintChangesNothingOutsideItsReach) {
    HomeGlass::Look dark;
    dark.dark = true;
    HomeGlass::Look lit;
    lit.highlighted = true;
    lit.reducedTransparency = true;
    const std::vector<HomeGlass::Radii>& outlines = HomeGlassMotion::shapeSamples();
    // The glass turned and stretched furthest, and moved.
    std::vector<HomeGlass::Pose> poses(2);
    poses[0].rotation = degrees(14);
    poses[0].scale = {1.1, 0.95};
    poses[0].translation = {1.8, 2};
    poses[1].rotation = degrees(-13);
    poses[1].scale = {0.94, 1.1};
    poses[1].translation = {-2.3, -1.8};
    const QRectF frame(50.3, 40.6, 52, 52);
    for (const qreal ratio : {1.0, 1.5, 2.0}) {
        for (const HomeGlass::Look& look : {HomeGlass::Look(), dark, lit}) {
            HomeGlass::Sprite sprite;
            for (std::size_t i = 0; i < outlines.size(); i += 5) {
                HomeGlass::Pose& pose = poses[i % poses.size()];
                pose.radii = outlines[i];
                QImage canvas((QSizeF(160, 160) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
                canvas.setDevicePixelRatio(ratio);
                canvas.fill(Qt::transparent);
                {
                    QPainter painter(&canvas);
                    sprite.paint(painter, frame, look, pose, 1.12);
                }
                const QRectF reach = HomeGlass::Sprite::reach(frame, pose, 1.12);
                const QRect allowed = QRectF(reach.topLeft() * ratio, reach.size() * ratio).toAlignedRect();
                EXPECT_TRUE(allowed.contains(PhasedImage::opaqueBounds(canvas)))
                    << "ratio " << ratio << ", outline " << i << ", dark " << look.dark;
            }
        }
    }
}

TEST(HomeGlass, resamplingOnThePaintingThreadMatchesTheSmoothlyTransformedDrawing) {
    QImage glass(92, 92, QImage::Format_ARGB32_Premultiplied);
    glass.fill(Qt::transparent);
    {
        QPainter painter(&glass);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(250, 250, 255, 200), 1.5));
        painter.setBrush(QColor(90, 140, 200, 120));
        painter.drawPath(HomeGlass::outline(HomeGlass::restingRadii, {52, 52}).translated(20, 20));
    }
    HomeGlass::Pose pose;
    pose.rotation = 0.21;
    pose.scale = {1.07, 0.95};
    pose.translation = {1.3, -0.7};
    const struct {
        const char* name;
        QTransform transform;
    } cases[] = {
        {"upright", QTransform::fromTranslate(14, 9)},
        {"turned, stretched and shifted", HomeGlass::wobble(pose, {46, 46}) * QTransform::fromTranslate(10.4, 7.6)},
    };
    for (const auto& c : cases) {
        QImage expected(120, 120, QImage::Format_ARGB32_Premultiplied);
        expected.fill(QColor(40, 40, 40));
        QImage drawn = expected;
        {
            QPainter painter(&expected);
            painter.setTransform(c.transform);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QPointF(0, 0), glass);
        }
        const HomeGlass::Placed placed = HomeGlass::resample(glass, c.transform);
        ASSERT_FALSE(placed.image.isNull()) << c.name;
        {
            QPainter painter(&drawn);
            painter.drawImage(placed.topLeft, placed.image);
        }
        int worst = 0;
        for (int y = 0; y < 120; ++y) {
            for (int x = 0; x < 120; ++x) {
                const QRgb a = drawn.pixel(x, y), b = expected.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
            }
        }
        // Both weigh the four neighbours in fixed point, rounded a little differently.
        EXPECT_LE(worst, 8) << c.name;
    }
}

// The patch of blank bubble hides every pixel of the printed face and stays
// inside the bubble's body; all its figures are fractions of the width.
TEST(BubbleSymbolMotion, thePatchCoversThePrintedFaceInsideTheBody) {
    const TestHome home;  // the application folder, where the artwork lies
    EXPECT_EQ(BubbleSymbolMotion::patchRect(200), QRectF(67, 71, 65, 45));
    EXPECT_DOUBLE_EQ(BubbleSymbolMotion::patchCornerRadius(200), 7);
    EXPECT_DOUBLE_EQ(BubbleSymbolMotion::patchSoftness(200), 2.4);
    for (const int side : {72, 144, 288}) {
        SCOPED_TRACE(side);
        const QImage face = VorBubble::artwork(QSize(side, side), false);
        const QImage blank = VorBubble::artwork(QSize(side, side), true);
        ASSERT_FALSE(face.isNull() || blank.isNull());
        const QRectF patch = BubbleSymbolMotion::patchRect(side);
        int faceInside = 0;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const QColor a = face.pixelColor(x, y);
                const QColor b = blank.pixelColor(x, y);
                const int difference = std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                                       std::abs(a.blue() - b.blue()) + std::abs(a.alpha() - b.alpha());
                if (difference > 24) {
                    EXPECT_TRUE(patch.contains(QPointF(x + 0.5, y + 0.5))) << x << ',' << y;
                    faceInside += 1;
                }
            }
        }
        EXPECT_GT(faceInside, 0) << "the artwork prints a face";
        // The patch's corners lie on the bubble's opaque body.
        for (const QPointF corner : {patch.topLeft(), patch.topRight(), patch.bottomLeft(), patch.bottomRight()}) {
            EXPECT_EQ(blank.pixelColor(std::clamp(int(corner.x()), 0, side - 1),
                                       std::clamp(int(corner.y()), 0, side - 1)).alpha(), 255);
        }
    }
}

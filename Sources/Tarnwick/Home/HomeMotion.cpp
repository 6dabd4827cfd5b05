/*
 * Turns the face's flags into clock speeds and, when asked, the clocks' local times into a Frame
 * of offsets and poses. Both follow() and setShown() end in schedule(), which runs the timer only
 * while something on a shown view moves. Frames are computed from the current time and not from a
 * count of ticks, so a late tick doesn't slow the motion.
 */
#include "Home/HomeMotion.h"

#include "Home/BubbleSymbolMotion.h"
#include "Home/HomeFace.h"
#include "Home/HomeFloatMotion.h"
#include "Home/MotionCurve.h"

void HomeMotion::Track::setReduced(bool value) {
    if (value == reduced) {
        return;
    }
    reduced = value;
    // Motion starts again from the beginning of its loops.
    began = clock.localTime();
}

HomeMotion::HomeMotion(HomePlaybackClock::TimeSource time, QObject* parent)
    : QObject(parent),
      time_(time),
      pillsTrack_ {HomePlaybackClock(time)},
      bubbleTrack_ {HomePlaybackClock(time)},
      glassTrack_ {HomePlaybackClock(time)} {
    ticker_.setInterval(frameMilliseconds);
    ticker_.setTimerType(Qt::PreciseTimer);
    connect(&ticker_, &QTimer::timeout, this, &HomeMotion::onTick);
}

void HomeMotion::follow(const HomeFace& face, bool pressed) {
    const bool reduced = face.reduceMotion;
    pillsTrack_.setReduced(reduced);
    bubbleTrack_.setReduced(reduced);
    glassTrack_.setReduced(reduced);
    pills_.setSpeed(face.animates && !reduced ? 1 : 0);
    bubble_.setSpeed(face.animates && !reduced ? 1 : 0);
    // Reduced motion and a pause both win over the highlight.
    glass_.setSpeed(reduced || face.glassPaused ? 0 : face.glassHighlighted ? highlightedSpeed : 1);

    HomeGlass::Look look;
    look.highlighted = face.glassHighlighted;
    look.pressed = pressed;
    look.reducedMotion = reduced;
    const double target = HomeGlass::glyphScale(look);
    if (reduced) {
        // With both ends equal, glyphScale() gives the target whatever the progress, so nothing
        // eases.
        glyphFrom_ = glyphTo_ = target;
    } else if (target != glyphTo_) {
        // A change in mid-ease starts from the scale reached so far; it is read before glyphTo_
        // and glyphSince_ change, because glyphScale() uses both.
        glyphFrom_ = glyphScale();
        glyphTo_ = target;
        glyphSince_ = time_();
    }
    schedule();
}

void HomeMotion::setShown(bool shown) {
    // Hiding stops only the timer; the clocks run on, so the motion is further along when shown
    // again.
    shown_ = shown;
    schedule();
}

double HomeMotion::glyphScale() const {
    const double progress = (time_() - glyphSince_) / glyphSeconds;
    if (progress >= 1) {
        return glyphTo_;
    }
    return glyphFrom_ + (glyphTo_ - glyphFrom_) * MotionCurve::easeInOut(progress);
}

void HomeMotion::schedule() {
    const bool moving = pills_.speed() != 0 || bubble_.speed() != 0 || glass_.speed() != 0 || glyphScale() != glyphTo_;
    if (shown_ && moving) {
        if (!ticker_.isActive()) {
            ticker_.start();
        }
    } else {
        ticker_.stop();
    }
}

void HomeMotion::onTick() {
    // Emitted before schedule(), so the tick that finds the glyph's ease finished still announces
    // its final scale.
    emit tick();
    schedule();
}

HomeMotion::Frame HomeMotion::frame() const {
    Frame frame;
    // While reduced, the frame keeps its default values, which are the rest position.
    if (!pillsTrack_.reduced) {
        const double seconds = pillsTrack_.seconds();
        for (int i = 0; i < int(frame.pills.size()); ++i) {
            frame.pills[std::size_t(i)] = HomeFloatMotion::pill(i).offsetAt(seconds);
        }
    }
    if (!bubbleTrack_.reduced) {
        const double seconds = bubbleTrack_.seconds();
        frame.bubble = HomeFloatMotion::logo().offsetAt(seconds);
        frame.eyes = BubbleSymbolMotion::morphProgressAt(seconds);
    }
    if (!glassTrack_.reduced) {
        const double seconds = glassTrack_.seconds();
        frame.glass = HomeGlassMotion::poseAt(seconds);
        frame.glassShape = HomeGlassMotion::nearestShape(seconds);
    }
    frame.glyphScale = glyphScale();
    return frame;
}

#pragma once

#include "Home/HomeGlassMotion.h"
#include "Home/HomePlaybackClock.h"

#include <QObject>
#include <QPointF>
#include <QTimer>

#include <array>

struct HomeFace;

// What moves on the home view and where it is now: the drifting pills, the
// floating bubble with its eyes, and the glass of the "＋" button. Each has a
// clock that stands still while it may not move and resumes from the same
// point; reduced motion puts it back at rest. The repaint timer runs only
// while something plays and the view is shown.
class HomeMotion final : public QObject {
    Q_OBJECT

public:
    // The glass runs this much faster while the "＋" button is hovered or focused.
    static constexpr double highlightedSpeed = 1.4615385;
    // Between repaints while something moves: every motion here is slow, and
    // thirty frames a second keep it smooth at half the cost of sixty.
    static constexpr int frameMilliseconds = 33;
    // How long the "＋" glyph takes to grow or shrink.
    static constexpr double glyphSeconds = 0.2;

    explicit HomeMotion(HomePlaybackClock::TimeSource time = HomePlaybackClock::steadyTime(),
                        QObject* parent = nullptr);

    // What the home view's face says may move.
    void follow(const HomeFace& face, bool pressed);
    // Whether the view is on screen at all.
    void setShown(bool shown);

    // Where everything is at this moment.
    struct Frame {
        std::array<QPointF, 4> pills {};     // displacement of each pill
        QPointF bubble;                      // displacement of the bubble's artwork
        double eyes = 0;                     // 0 eyes, 1 corner marks
        HomeGlassMotion::Pose glass;
        std::size_t glassShape = 0;          // the nearest of the glass's sampled outlines
        double glyphScale = 1;

        friend bool operator==(const Frame&, const Frame&) = default;
    };
    Frame frame() const;

    const HomePlaybackClock& pillsClock() const { return pills_; }
    const HomePlaybackClock& bubbleClock() const { return bubble_; }
    const HomePlaybackClock& glassClock() const { return glass_; }
    // The repaint timer runs.
    bool playing() const { return ticker_.isActive(); }

signals:
    // Time to repaint what moves.
    void tick();

private:
    // An element's motion began at this local time of its clock; none while at rest.
    struct Track {
        HomePlaybackClock clock;
        bool reduced = true;
        double began = 0;

        double seconds() const { return clock.localTime() - began; }
        void setReduced(bool value);
    };

    double glyphScale() const;
    void schedule();
    void onTick();

    HomePlaybackClock::TimeSource time_;
    Track pillsTrack_;
    Track bubbleTrack_;
    Track glassTrack_;
    HomePlaybackClock& pills_ = pillsTrack_.clock;
    HomePlaybackClock& bubble_ = bubbleTrack_.clock;
    HomePlaybackClock& glass_ = glassTrack_.clock;
    bool shown_ = true;
    // The glyph's scale eases from `from` to `to` over a short time starting at `since`.
    double glyphFrom_ = 1;
    double glyphTo_ = 1;
    double glyphSince_ = -1e9;
    QTimer ticker_;
};

#pragma once

#include <QPointF>

// The slow drift of a feature pill or of the brand bubble: each swings
// along x and y from one extreme to the other and back, eased at both ends.
// A pill's two swings share one period a quarter apart, so it travels an
// oval; the pills' periods and offsets differ, so they never move in step.
class HomeFloatMotion {
public:
    // The pill with index 0 to 3.
    static HomeFloatMotion pill(int index);
    static HomeFloatMotion logo();

    bool isLogo() const { return pill_ < 0; }
    int pillIndex() const { return pill_; }

    // The displacement `seconds` after the motion began.
    QPointF offsetAt(double seconds) const;

    friend bool operator==(const HomeFloatMotion&, const HomeFloatMotion&) = default;

private:
    explicit HomeFloatMotion(int pill) : pill_(pill) {}

    int pill_;
};

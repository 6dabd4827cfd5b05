#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <vector>

// The brand bubble's eyes and their morph: every 8 seconds the two eyes
// turn into the top-left and bottom-right corner marks of a capture frame
// and back. Both shapes are 192 points walked from the top in the same
// turning sense, so any moment in between is the point-wise blend.
namespace BubbleSymbolMotion {

constexpr int contourPoints = 192;
constexpr double cycleSeconds = 8;

// 192 points evenly spaced along a closed outline, starting at its topmost
// point (the first of equally high ones) and turning like an ellipse drawn
// from its top with increasing angle. An empty path gives no points.
std::vector<QPointF> contour(const QPainterPath& outline);

// The points of eye `index` (0 the left eye and top-left mark, any other the
// right eye and bottom-right mark) at morph progress 0 (eye) to 1 (mark),
// clamped, for artwork of `size`.
std::vector<QPointF> points(int index, double progress, const QSizeF& size);
// The same as one closed polygon.
QPainterPath path(int index, double progress, const QSizeF& size);
// The point-wise blend of two equally long point lists, as a closed polygon.
QPainterPath blend(const std::vector<QPointF>& from, const std::vector<QPointF>& to, double progress);

// How far the eyes have turned into marks `seconds` after the motion began:
// they hold for 3 s, morph until 4.4 s, hold until 6 s, morph back until 7.4 s.
double morphProgressAt(double seconds);

// Where the blank bubble covers the eyes printed on the artwork, for artwork `width` wide.
QRectF patchRect(double width);
double patchCornerRadius(double width);
double patchSoftness(double width);

}  // namespace BubbleSymbolMotion

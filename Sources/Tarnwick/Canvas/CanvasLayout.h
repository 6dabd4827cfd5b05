#pragma once

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <optional>

// The scroll view's layout step as a pure function: from the view mode, the
// visible area and the image's pixel size to the view scale, the canvas size,
// the image rectangle and, while zooming, the scroll position that keeps the
// anchored image point still. All in view points except the image size.
namespace CanvasLayout {

// Free space kept around the image on every side.
inline constexpr double margin = 24;

// The view mode as the settings hold it; without settings the image fits.
struct Mode {
    bool hasSettings = true;
    std::optional<double> customScale;
    bool actualSize = false;
    bool fitWidth = false;
};

struct Input {
    QSizeF viewport;        // the visible area
    QPointF scrollOrigin;   // the visible area's origin in canvas points
    QRectF oldImageRect;    // the image rectangle of the previous layout
    std::optional<QPointF> anchor;  // canvas point to hold still; the visible centre when absent
    QSizeF imageSize;       // pixels of what is shown
    Mode mode;
};

struct Result {
    double scale = 1;
    int percent = 100;
    QSizeF canvasSize;
    QRectF imageRect;
    // Where the visible area should move, not yet held inside the canvas;
    // only when an earlier image rectangle changed size.
    std::optional<QPointF> scrollOrigin;
};

Result layout(const Input& input);

// The scale of a view mode; the fitting modes never enlarge beyond 100 %.
double scale(const Mode& mode, const QSizeF& viewport, const QSizeF& imageSize);
// The zoom shown to the user: the scale in per cent, halves away from zero, at least 1.
int percent(double scale);
// The canvas in whole pixels: rounded up, except for the floating-point
// remainder of a fit, which would make a fitted canvas one pixel taller than
// its viewport and show a scroll bar.
QSize wholeSize(const QSizeF& canvasSize);
// A scroll origin held where a viewport of that size stays inside the canvas.
QPointF constrained(const QPointF& origin, const QSizeF& canvasSize, const QSizeF& viewport);

}  // namespace CanvasLayout

#pragma once

#include <QImage>
#include <QRect>

#include <vector>

// Filled controls of a screenshot: buttons, badges and tabs drawn as a flat
// colour with a label in a contrasting colour. The engine binarises a page
// with one threshold, so a white label on a saturated button falls on the
// same side as its fill and vanishes; such a label is read again from a page
// of its own. Pure; callable on any thread.
namespace FilledControls {

// The boxes of flat fills about as tall as a control that hold marks of a
// clearly different brightness, in pixels of `page`.
std::vector<QRect> find(const QImage& page);

struct Found {
    std::vector<QRect> controls;  // as `find` finds them
    // Flat fills larger than a control and smaller than half the page that
    // hold marks of a clearly different brightness: cards, sidebars,
    // coloured regions, whose text one threshold for the page may lose.
    std::vector<QRect> panels;
};
// The controls and the panels from one look at the page.
Found search(const QImage& page);

struct Label {
    QImage image;
    QPoint origin;  // where the image's top left lies on the page
};

// The control's label as dark marks on white paper with a margin, whichever
// of the two is lighter on the screen; no image for a plain fill.
Label label(const QImage& page, const QRect& control);

}  // namespace FilledControls

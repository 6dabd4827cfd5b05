#pragma once

#include <QFont>
#include <QString>

// The text layout of text marks as the exporter draws them: the same faces,
// one font point per source pixel, wrapped at word boundaries or anywhere
// within the box's width, paragraph after paragraph. The in-place editor and
// the fitting of a finished text's box use it, so the box holds every line
// the export draws.
namespace CanvasTextLayout {

// The face of text marks at `pixels` per em, for a font measured in pixels.
QFont font(double pixels);
// The height of all lines of `text` laid out at `fontSize` in a box `width` wide.
double height(const QString& text, double fontSize, double width);

}  // namespace CanvasTextLayout

#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <QTextOption>

class QImage;

// How the text of a text mark is laid out, shared by the exporter that draws
// it and the editor that fits a box around it, so that the box holds every
// line the export draws: one face, one font point per source pixel (72 dots
// per inch), wrapped at word boundaries or anywhere within the box's width,
// paragraph after paragraph.
namespace MarkTextLayout {

// The face at `pointSize`; on a device of textResolution() a point is a pixel.
QFont font(double pointSize);
// The same face at `pixels` per em, for a screen.
QFont fontInPixels(double pixels);
QTextOption option();
// The text's paragraphs, whatever its line breaks.
QStringList paragraphs(const QString& text);
// Gives `image` the resolution the layout is made for.
void useTextResolution(QImage& image);
// The height of all lines of `text` at `pointSize` in a box `width` wide.
double height(const QString& text, double pointSize, double width);

}  // namespace MarkTextLayout

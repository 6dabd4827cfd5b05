#pragma once

#include <QByteArray>
#include <QString>

// How many pixels per point a capture was taken at, as its file says: the
// screenshot tools write 72 dots per inch per point (144 for a 2x screen)
// in a PNG's pHYs chunk or a JPEG's JFIF density. 1 when the file says
// nothing, says less than 1.5x, or cannot be read.
namespace CapturePixelRatio {

double of(const QString& path);
double ofBytes(const QByteArray& head);

}  // namespace CapturePixelRatio

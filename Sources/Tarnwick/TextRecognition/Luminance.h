#pragma once

#include <QRgb>

// The brightness of a colour, of 255, as the eye weighs its channels: what
// the passes that tell text from its fill compare.
inline int luminance(int red, int green, int blue) {
    return (299 * red + 587 * green + 114 * blue) / 1000;
}

inline int luminance(QRgb colour) {
    return luminance(qRed(colour), qGreen(colour), qBlue(colour));
}

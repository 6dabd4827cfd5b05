#pragma once

#include <QSize>

class QIODevice;

// Checks a finished page capture the way an image is loaded (complete PNG,
// within the pixel limit, decodes without error) without ever holding more
// than one 8-bit copy of its pixels: 8-bit colour is decoded row by row into a
// one-pixel picture, other layouts at their own depth. A layout the decoder
// can only hold at 16 bits a channel is refused; browsers never send one.
namespace CaptureCheck {

// The pixel size, stored orientation applied. Throws ImageFailure: tooLarge
// above the pixel limit, invalid for anything that is not a whole, readable
// PNG of at most four bytes a decoded pixel.
QSize verifiedSize(QIODevice& device);

}  // namespace CaptureCheck

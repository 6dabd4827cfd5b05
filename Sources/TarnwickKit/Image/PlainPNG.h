#pragma once

class QByteArray;

// Whether a PNG file holds its pixels plainly, so that the engine's decode of
// it is exactly the stored samples: 8-bit RGB without interlacing, nothing
// that changes colours (gamma, chromaticities, an ICC profile), transparency
// (tRNS), orientation (eXIf) or the frame (animation), every chunk intact and
// IEND last. Such a file, untouched by an edit, is its own PNG output.
namespace PlainPNG {

bool holdsPlainPixels(const QByteArray& bytes);

}  // namespace PlainPNG

#pragma once

class QByteArray;

// Whether a PNG file holds its pixels plainly, so that the file itself is what
// an untouched render of it should store: 8-bit RGB or RGBA without
// interlacing, nothing that changes colours (gamma, chromaticities, an ICC
// profile), a transparent colour (tRNS), orientation (eXIf) or the frame
// (animation), every chunk intact and IEND last. Such a file, untouched by an
// edit, is its own PNG output. With alpha it is even truer to the capture
// than a render: drawing goes through premultiplied pixels, which lose the
// colour of a pixel whose alpha is below 255.
namespace PlainPNG {

bool holdsPlainPixels(const QByteArray& bytes);

}  // namespace PlainPNG

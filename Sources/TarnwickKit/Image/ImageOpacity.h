#pragma once

class QImage;

// True when every pixel is fully opaque. Only 32-bit ARGB bitmaps are
// inspected; another format with an alpha channel counts as not opaque.
bool isOpaque(const QImage& image);

// Source over white in place, for outputs without transparency: what was
// transparent becomes white, as if drawn over a white page. The image must
// be premultiplied ARGB32, so no pixel needs a division.
void flattenOntoWhite(QImage& image);

#pragma once

class QImage;

// True when every pixel is fully opaque. Only 32-bit ARGB bitmaps are
// inspected; another format with an alpha channel counts as not opaque.
bool isOpaque(const QImage& image);

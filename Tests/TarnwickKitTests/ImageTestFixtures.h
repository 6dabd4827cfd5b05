#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <QUrl>

// Small images the image-engine tests make for themselves.
namespace ImageTestFixtures {

// A picture with a different colour in each corner region, so turns and
// mirrors show: red top-left, green top-right, blue bottom-left, rest grey.
QImage cornerImage(int width, int height);

QByteArray pngBytes(const QImage& image);
QByteArray jpegBytes(const QImage& image, int quality = 90);

// The JPEG with an Exif segment carrying the given orientation tag.
QByteArray withOrientation(const QByteArray& jpeg, int orientation);

// A PNG with a valid header for the size and no real pixel data.
QByteArray pngHeaderOnly(int width, int height);

// An opaque grey PNG with an alpha channel (decoded at four bytes a pixel),
// built by hand so a very large one is quick to make.
QByteArray solidGreyAlphaPNG(int width, int height);

// The PNG with its header's field at `offset` (0: width ... 12: interlacing) set to `value`.
QByteArray withHeaderByte(const QByteArray& png, int offset, char value);

// Writes bytes to path and returns its file URL.
QUrl write(const QString& path, const QByteArray& bytes);

// Decodes bytes without the engine.
QImage decode(const QByteArray& bytes);

}  // namespace ImageTestFixtures

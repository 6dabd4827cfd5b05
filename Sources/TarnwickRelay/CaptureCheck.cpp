#include "CaptureCheck.h"

#include "Image/DecoderWarningTrap.h"
#include "Image/EncodedImageCheck.h"
#include "Image/ImageAsset.h"
#include "Image/ImageDecoderSettings.h"
#include "Image/ImageFailure.h"

#include <QIODevice>
#include <QImage>
#include <QImageReader>

#include <cstring>

namespace {

// What the PNG header says about the stored pixels.
struct Header {
    int bitDepth = 0;
    int colourType = 0;
    bool interlaced = false;
};

Header readHeader(QIODevice& device) {
    // Signature, then IHDR first with its 13 bytes of data.
    static constexpr char ihdr[8] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    const QByteArray head = device.peek(33);
    if (head.size() < 33 || std::memcmp(head.constData() + 8, ihdr, sizeof ihdr) != 0) {
        throw ImageFailure::invalid();
    }
    return {std::uint8_t(head[24]), std::uint8_t(head[25]), head[28] != 0};
}

// The decoder reads 8-bit colour without interlacing a row at a time when it
// is asked for a smaller picture; every other layout it decodes whole.
bool decodesRowByRow(const Header& header, QSize size) {
    const bool colour = header.colourType == 2 || header.colourType == 4 || header.colourType == 6;
    return colour && header.bitDepth == 8 && !header.interlaced && size != QSize(1, 1);
}

}  // namespace

namespace CaptureCheck {

QSize verifiedSize(QIODevice& device) {
    if (!device.isOpen() || !device.seek(0) || !EncodedImageCheck::isCompletePNG(device) || !device.seek(0)) {
        throw ImageFailure::invalid();
    }
    const Header header = readHeader(device);

    ImageDecoderSettings::apply();
    QImageReader reader(&device, "png");
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.width() <= 0 || stored.height() <= 0) {
        throw ImageFailure::invalid();
    }
    if (ImageAsset::maximumPixels / stored.height() < stored.width()) {
        throw ImageFailure::tooLarge();
    }
    if (QImage::toPixelFormat(reader.imageFormat()).bitsPerPixel() > 32) {
        throw ImageFailure::invalid();
    }
    const bool quarterTurned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);

    if (!device.seek(0)) {
        throw ImageFailure::invalid();
    }
    QImageReader decoder(&device, "png");
    if (decodesRowByRow(header, stored)) {
        decoder.setScaledSize(QSize(1, 1));
    }
    QImage image;
    DecoderWarningTrap trap;
    if (!decoder.read(&image) || image.isNull() || trap.triggered()) {
        throw ImageFailure::invalid();
    }
    return quarterTurned ? stored.transposed() : stored;
}

}  // namespace CaptureCheck

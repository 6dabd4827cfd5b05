#include "Image/ImageAsset.h"

#include "Image/DecoderWarningTrap.h"
#include "Image/EncodedImageCheck.h"
#include "Image/ImageDecoderSettings.h"
#include "Image/ImageFailure.h"
#include "Image/ImagePipeline.h"
#include "Platform/FileError.h"
#include "Platform/PosixFile.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

std::atomic<quint64> decodeCount {0};

bool exceedsPixelLimit(qint64 width, qint64 height) {
    return ImageAsset::maximumPixels / height < width;
}

// Formats people convert screenshots from, named so the user hears that the
// format is the problem rather than that the file is broken.
bool looksLikeOtherImageFormat(QIODevice& device) {
    const QByteArray head = device.peek(16);
    auto startsWith = [&](const char* bytes, int count, int offset = 0) {
        return head.size() >= offset + count && std::memcmp(head.constData() + offset, bytes, size_t(count)) == 0;
    };
    return startsWith("II*\0", 4) || startsWith("MM\0*", 4) ||                     // TIFF
           (startsWith("RIFF", 4) && startsWith("WEBP", 4, 8)) ||                  // WebP
           startsWith("ftypheic", 8, 4) || startsWith("ftypheix", 8, 4) ||         // HEIC
           startsWith("ftypmif1", 8, 4) || startsWith("ftypavif", 8, 4) ||         // HEIF, AVIF
           startsWith("GIF8", 4) || startsWith("BM", 2) || startsWith("8BPS", 4);  // GIF, BMP, PSD
}

QSize scaledWithin(QSize size, int maxSize) {
    const int longer = std::max(size.width(), size.height());
    if (longer <= maxSize) {
        return size;
    }
    const double factor = double(maxSize) / double(longer);
    return QSize(std::max(1, int(std::lround(size.width() * factor))),
                 std::max(1, int(std::lround(size.height() * factor))));
}

bool isComplete(QIODevice& device, EncodedImageCheck::Kind kind) {
    switch (kind) {
    case EncodedImageCheck::Kind::png:
        return EncodedImageCheck::isCompletePNG(device);
    case EncodedImageCheck::Kind::jpeg:
        return EncodedImageCheck::isCompleteJPEG(device);
    case EncodedImageCheck::Kind::other:
        break;
    }
    return false;
}

// The PNG reader scales row by row as it decodes, which takes longer than a
// whole decode scaled down once; the JPEG reader scales cheaply in the codec.
bool decodesWholeBeforeScaling(const QByteArray& contentType, QSize stored) {
    return contentType == "png" && qint64(stored.width()) * stored.height() <= ImageAsset::wholeDecodePixels;
}

QImage scaledDown(const QImage& image, int maxSize) {
    const QSize target = scaledWithin(image.size(), std::max(1, maxSize));
    return target == image.size() ? image : image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// A decode with the share of the decode work bound it holds.
struct SharedDecode {
    QImage image;
    MemoryShare share;
};

MemoryShare decodeShare(QSize decoded, QImage::Format readerFormat) {
    return ImagePipeline::decodeWorkGate().acquire(MemoryGate::mibFor(ImageAsset::decodeBytes(decoded, readerFormat)));
}

// Scaling premultiplies an image with alpha into a copy first; done here in
// place, the same pixels come out without a second whole image.
void premultiplyInPlace(QImage& image) {
    if (image.format() == QImage::Format_ARGB32) {
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    }
}

// The decoder's own image of the first frame of a complete PNG or JPEG,
// stored orientation applied, longer side at most maxSize; it holds its
// share of the bound from before the decoder allocates anything.
std::optional<SharedDecode> decodeOriented(QIODevice& source, int maxSize) {
    if (!source.isOpen() || !source.seek(0)) {
        return std::nullopt;
    }
    const auto kind = EncodedImageCheck::sniff(source);
    if (!isComplete(source, kind) || !source.seek(0)) {
        return std::nullopt;
    }

    ImageDecoderSettings::apply();
    QImageReader reader(&source);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    const QByteArray contentType = reader.format();
    if (contentType != "png" && contentType != "jpeg") {
        return std::nullopt;
    }
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.width() <= 0 || stored.height() <= 0 ||
        exceedsPixelLimit(stored.width(), stored.height())) {
        return std::nullopt;
    }
    // The stored and the oriented size share their longer side, so the
    // scaled size can be chosen before the orientation is applied.
    const QSize target = scaledWithin(stored, std::max(1, maxSize));
    const bool scaleAfter = target != stored && decodesWholeBeforeScaling(contentType, stored);
    if (target != stored && !scaleAfter) {
        reader.setScaledSize(target);
    }

    SharedDecode decode {QImage(), decodeShare(scaleAfter || target == stored ? stored : target, reader.imageFormat())};
    decodeCount.fetch_add(1, std::memory_order_relaxed);
    {
        DecoderWarningTrap trap;
        if (!reader.read(&decode.image) || decode.image.isNull() || trap.triggered()) {
            return std::nullopt;
        }
    }
    if (scaleAfter) {
        premultiplyInPlace(decode.image);
        decode.image = scaledDown(decode.image, maxSize);
    }
    return decode;
}

// Premultiplied ARGB in sRGB.
std::optional<QImage> normalized(QImage image) {
    if (image.format() != QImage::Format_ARGB32_Premultiplied) {
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) {
            return std::nullopt;
        }
    }
    const QColorSpace space = image.colorSpace();
    if (space.isValid() && space != QColorSpace(QColorSpace::SRgb)) {
        image.convertToColorSpace(QColorSpace::SRgb);
    }
    return image;
}

// Checks a whole file's contents against the limits and reads the asset;
// with `pixels`, also its full decode; with no preview side, only the
// header. A failure throws ImageFailure.
ImageAsset readAsset(QIODevice& file, const QUrl& url, QImage* pixels, int previewSide = ImageAsset::previewSide) {
    ImageDecoderSettings::apply();
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead()) {
        file.seek(0);
        if (looksLikeOtherImageFormat(file)) {
            throw ImageFailure::unsupported();
        }
        throw ImageFailure::invalid();
    }
    const QByteArray contentType = reader.format();
    // The header's size, read before anything of that size is allocated.
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.width() <= 0 || stored.height() <= 0) {
        throw ImageFailure::invalid();
    }
    if (exceedsPixelLimit(stored.width(), stored.height())) {
        throw ImageFailure::tooLarge();
    }

    ImageAsset asset;
    asset.url = url;
    if (contentType == "png") {
        asset.format = ImageFormat::png;
    } else if (contentType == "jpeg" || contentType == "jpg") {
        asset.format = ImageFormat::jpeg;
    } else {
        throw ImageFailure::unsupported();
    }
    const bool quarterTurned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    asset.width = quarterTurned ? stored.height() : stored.width();
    asset.height = quarterTurned ? stored.width() : stored.height();
    asset.hasAlpha = QImage::toPixelFormat(reader.imageFormat()).alphaUsage() == QPixelFormat::UsesAlpha;
    asset.fullDecodeBytes = ImageAsset::decodeBytes(stored, reader.imageFormat());

    if (previewSide <= 0) {
        return asset;
    }
    if (!pixels) {
        auto preview = ImageAsset::normalizedImage(file, previewSide);
        if (!preview) {
            throw ImageFailure::invalid();
        }
        asset.preview = std::move(*preview);
        return asset;
    }

    // One share for the whole decode, its preview and its conversion.
    const MemoryShare share = decodeShare(stored, reader.imageFormat());
    auto whole = decodeOriented(file, std::max(asset.width, asset.height));
    if (!whole) {
        throw ImageFailure::invalid();
    }
    // A PNG's preview is scaled from the whole decode in hand: its reader
    // scaling while it decodes again would cost more than that decode did.
    // A JPEG's reader scales cheaply in the codec, as a plain load does.
    std::optional<QImage> preview;
    if (contentType == "png") {
        premultiplyInPlace(whole->image);
        preview = normalized(scaledDown(whole->image, previewSide));
    } else {
        preview = ImageAsset::normalizedImage(file, previewSide);
    }
    auto full = normalized(std::move(whole->image));
    if (!preview || !full) {
        throw ImageFailure::invalid();
    }
    asset.preview = std::move(*preview);
    *pixels = std::move(*full);
    return asset;
}

// Checks the file's size, then reads it as readAsset does.
ImageAsset loadFile(const QUrl& url, QImage* pixels, int previewSide = ImageAsset::previewSide) {
    const QString path = url.toLocalFile();
    QFile file;
    // Anything but a regular file (a FIFO would block, a device never end) is no image.
    if (const int error = PosixFile::openRegularFile(file, path)) {
        if (error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG) {
            throw FileError::reading(error, path);
        }
        throw ImageFailure::invalid();
    }
    if (file.size() > ImageAsset::maximumFileBytes) {
        throw ImageFailure::tooLarge();
    }
    return readAsset(file, url, pixels, previewSide);
}

// Contents in memory whose reads fail once the query says so: the decoder
// stops at its next read instead of finishing a decode nobody waits for.
class CancellableBuffer : public QBuffer {
public:
    explicit CancellableBuffer(const CancellationQuery& cancelled) : cancelled_(cancelled) {}
    bool refused() const { return refused_; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        if (cancelled_ && (refused_ || cancelled_())) {
            refused_ = true;
            return -1;
        }
        return QBuffer::readData(data, maxSize);
    }

private:
    const CancellationQuery& cancelled_;
    bool refused_ = false;
};

// Reads a file's contents already in memory as readAsset does.
ImageAsset loadBytes(const QByteArray& bytes, const QUrl& url, QImage* pixels, int previewSide,
                     const CancellationQuery& cancelled) {
    if (bytes.size() > ImageAsset::maximumFileBytes) {
        throw ImageFailure::tooLarge();
    }
    CancellableBuffer buffer(cancelled);
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        return readAsset(buffer, url, pixels, std::max(1, previewSide));
    } catch (const ImageFailure&) {
        // A refused read looks like a file cut short to the decoder.
        if (buffer.refused()) {
            throw CancellationError();
        }
        throw;
    }
}

}  // namespace

ImageAsset ImageAsset::load(const QUrl& url) {
    return loadFile(url, nullptr);
}

ImageAsset ImageAsset::load(const QUrl& url, int previewLimit) {
    return loadFile(url, nullptr, std::max(1, previewLimit));
}

DecodedImageAsset ImageAsset::loadDecoded(const QUrl& url) {
    DecodedImageAsset decoded;
    decoded.asset = loadFile(url, &decoded.pixels);
    return decoded;
}

DecodedImageAsset ImageAsset::loadDecoded(const QUrl& url, int previewLimit) {
    DecodedImageAsset decoded;
    decoded.asset = loadFile(url, &decoded.pixels, std::max(1, previewLimit));
    return decoded;
}

ImageAsset ImageAsset::loadHeader(const QUrl& url) {
    return loadFile(url, nullptr, 0);
}

quint64 ImageAsset::decodesStarted() {
    return decodeCount.load(std::memory_order_relaxed);
}

DecodedImageAsset ImageAsset::loadDecoded(const QByteArray& bytes, const QUrl& url, int previewLimit,
                                          const CancellationQuery& cancelled) {
    DecodedImageAsset decoded;
    decoded.asset = loadBytes(bytes, url, &decoded.pixels, previewLimit, cancelled);
    return decoded;
}

ImageAsset ImageAsset::load(const QByteArray& bytes, const QUrl& url, int previewLimit,
                            const CancellationQuery& cancelled) {
    return loadBytes(bytes, url, nullptr, previewLimit, cancelled);
}

EditState ImageAsset::initialState() const {
    return EditState(format, width);
}

std::optional<QImage> ImageAsset::normalizedImage(QIODevice& source, int maxSize) {
    auto decoded = decodeOriented(source, maxSize);
    if (!decoded) {
        return std::nullopt;
    }
    return normalized(std::move(decoded->image));
}

qint64 ImageAsset::decodeBytes(QSize stored, QImage::Format readerFormat) {
    const qint64 pixels = qint64(std::max(0, stored.width())) * std::max(0, stored.height());
    const int bits = readerFormat == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(readerFormat).bitsPerPixel();
    qint64 bytes = pixels * std::max(1, bits / 8);
    // Anything but 32 bits per pixel is converted into a second buffer.
    if (bits != 32) {
        bytes += pixels * 4;
    }
    return bytes;
}

qint64 ImageAsset::decodeBytes(const QUrl& url) {
    QFile file;
    if (PosixFile::openRegularFile(file, url.toLocalFile()) != 0) {
        return 0;
    }
    ImageDecoderSettings::apply();
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    const QSize stored = reader.size();
    if (!stored.isValid() || exceedsPixelLimit(std::max(1, stored.width()), std::max(1, stored.height()))) {
        return 0;
    }
    return decodeBytes(stored, reader.imageFormat());
}

std::optional<QImage> ImageAsset::normalizedImage(const QByteArray& data, int maxSize) {
    QByteArray bytes = data;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return normalizedImage(buffer, maxSize);
}

std::optional<QImage> ImageAsset::normalizedImage(const QUrl& url, int maxSize) {
    QFile file;
    if (PosixFile::openRegularFile(file, url.toLocalFile()) != 0) {
        return std::nullopt;
    }
    return normalizedImage(file, maxSize);
}

std::optional<QImage> ImageAsset::normalizedPNGImage(const QImage& pixels, int maxSize) {
    // These are the formats a PNG of the pixels decodes back to exactly:
    // premultiplying what the encoder unpremultiplied gives the same values.
    const bool exact = pixels.format() == QImage::Format_RGB32 ||
                       pixels.format() == QImage::Format_ARGB32_Premultiplied;
    const QColorSpace space = pixels.colorSpace();
    if (!exact || pixels.isNull() || (space.isValid() && space != QColorSpace(QColorSpace::SRgb)) ||
        !decodesWholeBeforeScaling("png", pixels.size())) {
        return std::nullopt;
    }
    return normalized(scaledDown(pixels, maxSize));
}

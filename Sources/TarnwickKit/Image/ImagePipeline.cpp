#include "Image/ImagePipeline.h"

#include "Image/ImageFailure.h"
#include "Image/ImageOpacity.h"
#include "Image/PlainPNG.h"
#include "Platform/PosixFile.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace {

constexpr double firstQuality = 0.94;
constexpr double lowestQuality = 0.55;
constexpr int qualitySearchSteps = 8;

// A JPEG has no transparency: what was transparent becomes white.
QImage overWhite(const QImage& image) {
    QImage flat = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!flat.isNull()) {
        flattenOntoWhite(flat);
    }
    return flat;
}

// The asset's own preview, where it is exactly what normalizedPNGImage
// makes of these pixels: the plain decode of an opaque PNG that named no
// colour space (so none was converted), small enough to be scaled whole.
std::optional<QImage> sharedPreview(const ImageAsset& asset, const QImage& pixels) {
    if (asset.format != ImageFormat::png || asset.hasAlpha || asset.preview.isNull() ||
        pixels.format() != QImage::Format_RGB32 || pixels.colorSpace().isValid() ||
        qint64(pixels.width()) * pixels.height() > ImageAsset::wholeDecodePixels) {
        return std::nullopt;
    }
    return asset.preview;
}

// The source file as it is, for an edit that changes nothing in a PNG that
// holds its pixels plainly: its decode is exactly what the render would
// draw and encode, so it is the output without a decode and an encode.
std::optional<QByteArray> sourceAsOutput(const ImageAsset& asset, const EditState& state) {
    const auto output = state.outputSize(asset.width, asset.height);
    const bool untouched = asset.format == ImageFormat::png && state.format == ImageFormat::png && !state.byteLimit &&
                           state.marks.empty() && (state.rotation & 3) == 0 && !state.mirroredHorizontally &&
                           !state.mirroredVertically &&
                           state.resolvedCrop(asset.width, asset.height) == QRectF(0, 0, asset.width, asset.height) &&
                           output.width == asset.width && output.height == asset.height;
    if (!untouched || !asset.url.isLocalFile()) {
        return std::nullopt;
    }
    std::optional<QByteArray> bytes =
        PosixFile::tryReadSmallRegularFile(asset.url.toLocalFile(), ImageAsset::maximumFileBytes).first;
    if (!bytes || !PlainPNG::holdsPlainPixels(*bytes)) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

bool ImagePipeline::sourceIsItsOwnOutput(const ImageAsset& asset, const EditState& state) {
    return sourceAsOutput(asset, state).has_value();
}

void ImagePipeline::checkOutputWidth(const ImageAsset& asset, const EditState& state) {
    const auto oriented = state.orientedSourceSize(asset.width, asset.height);
    if (state.outputWidth < 1 || state.outputWidth > oriented.width) {
        throw ImageFailure::invalidWidth();
    }
}

MemoryGate& ImagePipeline::decodeWorkGate() {
    // Made on first use and never destroyed, so work on a worker thread can
    // never meet a gate that static destruction already took away.
    static MemoryGate* gate = new MemoryGate(decodeWorkMemoryMiB);
    return *gate;
}

int ImagePipeline::renderShare(const ImageAsset& asset, const EditState& state) {
    const auto output = state.outputSize(asset.width, asset.height);
    // A 16-bit source decodes to twice the bytes of an 8-bit one, and is converted besides.
    const double source = asset.fullDecodeBytes > 0 ? double(asset.fullDecodeBytes) : 4.0 * asset.width * asset.height;
    const double bytes = source + 4.0 * double(output.width) * output.height;
    return int(std::clamp(std::ceil(bytes / (1024.0 * 1024.0)), 1.0, double(decodeWorkMemoryMiB)));
}

int ImagePipeline::encodeShare(const QImage& image) {
    return std::min(MemoryGate::mibFor(image.sizeInBytes()), decodeWorkMemoryMiB);
}

ExportResult ImagePipeline::render(const ImageAsset& asset, const EditState& state,
                                   const CancellationQuery& cancelled, QImage decoded) {
    checkOutputWidth(asset, state);
    if (state.byteLimit && (*state.byteLimit < 1 || *state.byteLimit > largestByteLimit)) {
        throw ImageFailure::invalidLimit();
    }
    throwIfCancelled(cancelled);
    // A decode handed over is the image as it was opened, which the render
    // must draw even if the file has been replaced since; openers hand none
    // over for a plain file.
    std::optional<QByteArray> same = decoded.isNull() ? sourceAsOutput(asset, state) : std::nullopt;
    if (same) {
        // The asset's preview is a decode of these very bytes.
        std::optional<QImage> preview = asset.preview;
        if (asset.preview.isNull()) {
            preview = ImageAsset::normalizedImage(*same, ImageAsset::previewSide);
        }
        if (!preview) {
            throw ImageFailure::invalid();
        }
        throwIfCancelled(cancelled);
        return ExportResult{std::move(*same), std::move(*preview), asset.width, asset.height, state};
    }
    // Its share covers the drawing, then the encodes of what was drawn.
    const MemoryShare share = decodeWorkGate().acquire(renderShare(asset, state), cancelled);
    RenderedPixels pixels = renderPixels(asset, state, cancelled, std::move(decoded));
    throwIfCancelled(cancelled);

    QByteArray bytes = encode(pixels.image, state.format, firstQuality);
    if (state.byteLimit && bytes.size() > *state.byteLimit) {
        const qint64 limit = *state.byteLimit;
        if (state.format == ImageFormat::png) {
            throw ImageFailure::limit(bytes.size(), limit);
        }
        bytes = encode(pixels.image, ImageFormat::jpeg, lowestQuality);
        if (bytes.size() > limit) {
            throw ImageFailure::limit(bytes.size(), limit, true);
        }
        // The encoder works in whole quality steps, so late steps of the
        // search can land on a step already encoded; its size is reused.
        std::map<int, qsizetype> sizeAtStep;
        double low = lowestQuality;
        double high = firstQuality;
        for (int step = 0; step < qualitySearchSteps; ++step) {
            throwIfCancelled(cancelled);
            const double quality = (low + high) * 0.5;
            const int encoderStep = int(std::lround(quality * 100));
            qsizetype size = 0;
            if (auto known = sizeAtStep.find(encoderStep); known != sizeAtStep.end()) {
                size = known->second;
            } else {
                QByteArray attempt = encode(pixels.image, ImageFormat::jpeg, quality);
                size = attempt.size();
                sizeAtStep[encoderStep] = size;
                if (size <= limit) {
                    bytes = std::move(attempt);
                }
            }
            if (size <= limit) {
                low = quality;
            } else {
                high = quality;
            }
        }
    }
    // A PNG holds exactly the rendered pixels, so its preview is made from
    // them rather than by decoding what was just encoded; for the plain
    // decode it is the one the asset already holds.
    std::optional<QImage> preview;
    if (state.format == ImageFormat::png) {
        if (pixels.plainDecode) {
            preview = sharedPreview(asset, pixels.image);
        }
        if (!preview) {
            preview = ImageAsset::normalizedPNGImage(pixels.image, ImageAsset::previewSide);
        }
    }
    pixels.image = QImage();
    if (!preview) {
        preview = ImageAsset::normalizedImage(bytes, ImageAsset::previewSide);
    }
    if (!preview) {
        throw ImageFailure::encode();
    }
    return ExportResult{bytes, std::move(*preview), pixels.width, pixels.height, state};
}

ExportResult ImagePipeline::smallerResult(const ImageAsset& asset, const EditState& state,
                                          const CancellationQuery& cancelled, const QImage& decoded) {
    if (!state.byteLimit) {
        return render(asset, state, cancelled, decoded);
    }
    EditState attempt = state;
    for (int renders = 1;; ++renders) {
        throwIfCancelled(cancelled);
        try {
            return render(asset, attempt, cancelled, decoded);
        } catch (const ImageFailure& failure) {
            if (failure.kind() != ImageFailure::Kind::limit || attempt.outputWidth <= 1) {
                throw;
            }
            attempt.setOutputWidth(int(attempt.outputWidth * 0.85), asset.width, asset.height);
            if (renders == maximumShrinkRenders) {
                throw ImageFailure::encode();
            }
        }
    }
}

ImagePipeline::RenderedPixels ImagePipeline::renderPixels(const ImageAsset& asset, const EditState& state,
                                                          const CancellationQuery& cancelled, QImage decoded) {
    checkOutputWidth(asset, state);
    const MemoryShare share = decodeWorkGate().acquire(renderShare(asset, state), cancelled);
    throwIfCancelled(cancelled);
    return renderPixelsLocked(asset, state, cancelled, std::move(decoded));
}

QByteArray ImagePipeline::encode(const QImage& image, ImageFormat format, double quality) {
    if (image.isNull()) {
        throw ImageFailure::encode();
    }
    const MemoryShare share = decodeWorkGate().acquire(encodeShare(image));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly)) {
        throw ImageFailure::encode();
    }
    bool written = false;
    if (format == ImageFormat::jpeg) {
        QImageWriter writer(&buffer, "jpeg");
        const double bounded = std::isfinite(quality) ? std::clamp(quality, 0.0, 1.0) : 1.0;
        writer.setQuality(int(std::lround(bounded * 100)));
        written = isOpaque(image) ? writer.write(image) : writer.write(overWhite(image));
    } else {
        // The encoder's own default level: the byte counts a size limit meets
        // follow from it.
        QImageWriter writer(&buffer, "png");
        written = writer.write(image);
    }
    buffer.close();
    if (!written || bytes.isEmpty()) {
        throw ImageFailure::encode();
    }
    return bytes;
}

QByteArray ImagePipeline::clipboardPNG(const ExportResult& result) {
    if (result.state.format == ImageFormat::png) {
        return result.bytes();
    }
    // At its own size whatever the result claims: the clipboard gets every
    // pixel. One share covers the decode and the encode of it.
    const MemoryShare share = decodeWorkGate().acquire(
        std::min(MemoryGate::mibFor(8 * qint64(result.width) * result.height), decodeWorkMemoryMiB));
    auto image = ImageAsset::normalizedImage(result.bytes(), std::numeric_limits<int>::max());
    if (!image) {
        throw ImageFailure::encode();
    }
    return encode(*image, ImageFormat::png, 1);
}

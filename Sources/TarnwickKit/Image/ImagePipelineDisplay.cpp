/*
 * Crops, turns and mirrors finished images, and decodes assets and exports for showing, at a
 * reduced size or in full. The crop is cut before the turn, because it is given in the coordinates
 * of the unturned asset. Turning and mirroring go through transformed, which ends in one tiled
 * copy loop over 32-bit pixels. The decoding functions pick a size limit first, then bring the
 * crop from the asset's size to the size of the decode. Marks are not drawn here, and a decode
 * without a result is thrown as an ImageFailure.
 */
#include "Image/ImagePipeline.h"

#include "Image/ImageFailure.h"
#include "Models/RotationGeometry.h"

#include <QColorSpace>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// The source pixel behind one output pixel, as a linear function of the
// output position: source index = origin + x × stepX + y × stepY, in pixels
// of a 32-bit image. Derived from the canvas's own point mapping at pixel
// centres, so turned pixels land exactly where the canvas draws the marks.
struct PixelMap {
    qint64 origin = 0;
    qint64 stepX = 0;
    qint64 stepY = 0;
};

// Three sampled positions are enough because quarter turns and mirrors are linear in x and y. For
// an unpadded image 4 pixels wide with only a horizontal mirror, x = 0 reads column 3 and x = 1
// reads column 2, so origin is 3, stepX is -1 and stepY is 4.
PixelMap pixelMap(int sourceWidth, int sourceHeight, int turns, bool horizontally, bool vertically,
                  qint64 wordsPerLine) {
    auto sourceIndex = [&](int x, int y) {
        const QPointF point = RotationGeometry::orientedToSource(QPointF(x + 0.5, y + 0.5), sourceWidth, sourceHeight,
                                                                 turns, horizontally, vertically);
        const auto column = qint64(std::floor(point.x()));
        const auto row = qint64(std::floor(point.y()));
        return row * wordsPerLine + column;
    };
    const qint64 origin = sourceIndex(0, 0);
    return PixelMap{origin, sourceIndex(1, 0) - origin, sourceIndex(0, 1) - origin};
}

QImage turnAndMirror(const QImage& input, int turns, bool horizontally, bool vertically) {
    QImage source = input;
    // The copy loop moves whole 32-bit words, so other depths are converted first. Formats that
    // already have 32 bits keep theirs, and the output takes the same one.
    if (source.depth() != 32) {
        source = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (source.isNull()) {
            throw ImageFailure::encode();
        }
    }
    const int width = source.width();
    const int height = source.height();
    const bool exchanged = (turns & 1) != 0;
    QImage output(exchanged ? height : width, exchanged ? width : height, source.format());
    if (output.isNull()) {
        throw ImageFailure::encode();
    }
    // A newly made QImage has no colour space of its own; without this line the copied values
    // would lose their meaning.
    output.setColorSpace(source.colorSpace());
    // Rows are stepped by stride rather than width, since a QImage line may be longer than its
    // pixels.
    const qint64 wordsPerLine = source.bytesPerLine() / 4;
    const PixelMap map = pixelMap(width, height, turns, horizontally, vertically, wordsPerLine);
    const auto* from = reinterpret_cast<const std::uint32_t*>(source.constBits());
    // Tiles keep the column-wise reads of a quarter turn inside the cache.
    constexpr int tile = 64;
    for (int tileY = 0; tileY < output.height(); tileY += tile) {
        const int endY = std::min(output.height(), tileY + tile);
        for (int tileX = 0; tileX < output.width(); tileX += tile) {
            const int endX = std::min(output.width(), tileX + tile);
            for (int y = tileY; y < endY; ++y) {
                auto* to = reinterpret_cast<std::uint32_t*>(output.scanLine(y));
                // The index is worked out afresh for every row of a tile, in 64 bits; inside the
                // row only stepX is added, which may be negative.
                qint64 index = map.origin + qint64(tileX) * map.stepX + qint64(y) * map.stepY;
                for (int x = tileX; x < endX; ++x, index += map.stepX) {
                    to[x] = from[index];
                }
            }
        }
    }
    return output;
}

QImage cropTurnAndMirror(const QImage& image, int assetWidth, int assetHeight, const EditState& state) {
    if (image.isNull() || assetWidth < 1 || assetHeight < 1) {
        throw ImageFailure::invalid();
    }
    const QRectF crop = state.resolvedCrop(assetWidth, assetHeight);
    // Multiplying before dividing keeps exact pixel edges exact.
    const double left = std::floor(crop.left() * image.width() / assetWidth);
    const double top = std::floor(crop.top() * image.height() / assetHeight);
    // The edges round outwards so that no partly covered pixel is lost. With an asset 1000 wide
    // decoded at 333, a crop from 100 to 500 gives 33.3 and 166.5, hence 33 and 167, and the cut
    // takes columns 33 to 166.
    const double right = std::ceil(crop.right() * image.width() / assetWidth);
    const double bottom = std::ceil(crop.bottom() * image.height() / assetHeight);
    // Converting NaN or infinity to int is undefined, so this check has to come before the cut is
    // built.
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom)) {
        throw ImageFailure::invalid();
    }
    // QRect's second corner is inclusive, hence the -1 on the exclusive right and bottom edges.
    const QRect cut = QRect(QPoint(int(left), int(top)), QPoint(int(right) - 1, int(bottom) - 1)) & image.rect();
    if (cut.isEmpty()) {
        throw ImageFailure::invalid();
    }
    QImage region = cut == image.rect() ? image : image.copy(cut);
    if (region.isNull()) {
        throw ImageFailure::encode();
    }
    return ImagePipeline::transformed(region, state.rotation, state.mirroredHorizontally, state.mirroredVertically);
}

}  // namespace

QImage ImagePipeline::transformed(const QImage& image, int quarterTurns, bool horizontally, bool vertically) {
    // The mask brings any count into 0 to 3, negative ones included: 5 becomes 1 and -1 becomes 3.
    const int turns = quarterTurns & 3;
    // With nothing to do the image is returned sharing its pixels, and a null image passes through
    // here without throwing.
    if (turns == 0 && !horizontally && !vertically) {
        return image;
    }
    if (image.isNull()) {
        throw ImageFailure::encode();
    }
    return turnAndMirror(image, turns, horizontally, vertically);
}

QImage ImagePipeline::rotated(const QImage& image, int quarterTurns) {
    return transformed(image, quarterTurns, false, false);
}

QImage ImagePipeline::mirrored(const QImage& image, bool horizontally, bool vertically) {
    return transformed(image, 0, horizontally, vertically);
}

// For an asset of 1000 × 10000 and a maxSize of 800, side becomes 10000 × 800 / 1000 = 8000, which
// leaves the width 800 pixels. The result is then capped by the asset's longer side and by the
// pixel budget.
int ImagePipeline::displayDecodeLimit(int width, int height, int maxSize) {
    const qint64 w = width;
    const qint64 h = height;
    double side = maxSize;
    if (h > 4 * w && w > 0) {
        // A very tall image: its width, not its height, gets about maxSize pixels.
        side = std::ceil(double(h) * maxSize / double(w));
    }
    const qint64 longer = std::max(w, h);
    // Scaling both sides by the square root of budget over pixels brings the area down to the
    // budget; the 1.0 prevents enlarging, and the inner max prevents a division by zero.
    const double budget =
        std::floor(std::min(1.0, std::sqrt(double(displayPixelBudget) / double(std::max<qint64>(1, w * h)))) *
                   double(longer));
    const double result = std::min({side, double(longer), budget});
    return int(std::max(1.0, result));
}

QImage ImagePipeline::croppedAndRotated(const QImage& image, int assetWidth, int assetHeight,
                                        const EditState& state) {
    return cropTurnAndMirror(image, assetWidth, assetHeight, state);
}

QImage ImagePipeline::displayPreview(const ImageAsset& asset, const EditState& state, int maxSize) {
    // The limit comes from the whole asset, not from the crop, so a small crop yields
    // correspondingly fewer pixels.
    auto decoded = ImageAsset::normalizedImage(asset.url, displayDecodeLimit(asset.width, asset.height, maxSize));
    if (!decoded) {
        throw ImageFailure::invalid();
    }
    return cropTurnAndMirror(*decoded, asset.width, asset.height, state);
}

QImage ImagePipeline::displayPreview(const ExportResult& result, int maxSize) {
    auto decoded = ImageAsset::normalizedImage(result.bytes(), displayDecodeLimit(result.width, result.height, maxSize));
    if (!decoded) {
        throw ImageFailure::invalid();
    }
    return std::move(*decoded);
}

// An export takes precedence over the state and is returned as decoded, with no further crop or
// turn. With neither, the whole asset comes back.
QImage ImagePipeline::fullResolutionImage(const ImageAsset& asset, const std::optional<EditState>& state,
                                          const std::optional<ExportResult>& output) {
    if (output) {
        auto decoded = ImageAsset::normalizedImage(output->bytes(), std::max(output->width, output->height));
        if (!decoded) {
            throw ImageFailure::invalid();
        }
        return std::move(*decoded);
    }
    auto decoded = ImageAsset::normalizedImage(asset.url, std::max(asset.width, asset.height));
    if (!decoded) {
        throw ImageFailure::invalid();
    }
    if (!state) {
        return std::move(*decoded);
    }
    return cropTurnAndMirror(*decoded, asset.width, asset.height, *state);
}

/*
 * Produces one zoom image from a request, choosing by two things: whether full resolution is
 * wanted and whether an export result is given. Only the full-resolution path without an export
 * goes through the pixel cache. Exceptions derived from std::exception end up as error text in the
 * outcome.
 */
#include "Canvas/ZoomRender.h"

#include "Image/ImageFailure.h"
#include "Image/ImagePipeline.h"
#include "Localization/ErrorDescription.h"

#include <algorithm>

namespace ZoomRender {

QImage fullResolutionSource(const ImageAsset& asset, const EditState& state, SourcePixelsCache& cache)
{
    QImage source = cache.pixelsFor(asset);
    if (source.isNull()) {
        // The longer side is the size limit, so a 3000 × 4000 asset passes 4000.
        auto decoded = ImageAsset::normalizedImage(asset.url, std::max(asset.width, asset.height));
        if (!decoded)
            throw ImageFailure::invalid();
        cache = SourcePixelsCache{asset.url, std::move(*decoded)};
        // Shares the pixels just stored in the cache; no second copy is made.
        source = cache.pixels;
    }
    return ImagePipeline::croppedAndRotated(source, asset.width, asset.height, state);
}

Outcome run(const Request& request)
{
    Outcome outcome;
    try {
        if (request.fullResolution && request.result) {
            outcome.image = ImagePipeline::fullResolutionImage(request.asset, request.state, request.result);
        } else if (request.fullResolution) {
            // The request is const, so a copy is worked on. It reaches the outcome only after
            // success, and on a cache hit it hands the same pixels back.
            SourcePixelsCache cache = request.cached;
            outcome.image = fullResolutionSource(request.asset, request.state, cache);
            outcome.decoded = std::move(cache);
        } else if (request.result) {
            outcome.image = ImagePipeline::displayPreview(*request.result, previewSide);
        } else {
            outcome.image = ImagePipeline::displayPreview(request.asset, request.state, previewSide);
        }
    } catch (const std::exception& failure) {
        outcome.image = QImage();
        outcome.error = describeError(failure);
    }
    return outcome;
}

}  // namespace ZoomRender

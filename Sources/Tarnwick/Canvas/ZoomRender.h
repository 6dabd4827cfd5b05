#pragma once

#include "Canvas/SourcePixelsCache.h"
#include "Image/ExportResult.h"
#include "Image/ImageAsset.h"
#include "Models/EditState.h"

#include <QImage>
#include <QString>

#include <optional>

// The body of a zoom render: the image the canvas draws instead of its
// ordinary preview while zoomed. It only decodes and applies crop, turns and
// mirrors; marks are drawn by the canvas on top. Runs on any thread and
// touches nothing but its arguments.
namespace ZoomRender {

// Longer side of the zoom image when a display preview suffices.
inline constexpr int previewSide = 4096;

struct Request {
    ImageAsset asset;
    EditState state;
    // The export to show, in export preview; none otherwise.
    std::optional<ExportResult> result;
    bool fullResolution = false;
    // A decode of the asset's file made earlier, used when it matches.
    SourcePixelsCache cached;
};

struct Outcome {
    QImage image;
    // The user message of a failure; the image is null then.
    std::optional<QString> error;
    // The full decode the render used, for the next render to reuse; empty
    // when none was made or needed.
    SourcePixelsCache decoded;
};

// Never throws: a failure is reported in the outcome.
Outcome run(const Request& request);

// The source at full size, cut to the state's crop, turned and mirrored, as
// ImagePipeline::fullResolutionImage makes it without an export, but cut from
// `cache` when that holds this file's decode; otherwise the file is decoded
// and the decode stored in `cache`. Throws ImageFailure.
QImage fullResolutionSource(const ImageAsset& asset, const EditState& state, SourcePixelsCache& cache);

}  // namespace ZoomRender

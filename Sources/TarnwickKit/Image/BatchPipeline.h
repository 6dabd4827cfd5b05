#pragma once

#include "Image/BatchInput.h"
#include "Image/BatchOutput.h"
#include "Image/BatchSettings.h"
#include "Image/CancellationError.h"

// Turns one image of a batch job into its reduced copy: the batch settings
// govern width, format and byte limit; the image keeps its own marks, crop,
// turns and mirrors.
namespace BatchPipeline {

// Throws ImageFailure, or CancellationError once the query returns true.
BatchOutput process(const BatchInput& input, const BatchSettings& settings, const CancellationQuery& cancelled);

}  // namespace BatchPipeline

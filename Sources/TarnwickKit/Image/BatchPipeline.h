#pragma once

#include "Image/BatchInput.h"
#include "Image/BatchOutput.h"
#include "Image/BatchSettings.h"
#include "Image/CancellationError.h"
#include "Models/ImageFormat.h"

#include <QImage>
#include <QString>

// Turns one image of a batch job into its reduced copy: the batch settings
// govern width, format and byte limit; the image keeps its own marks, crop,
// turns and mirrors.
namespace BatchPipeline {

// Room kept in every copy's name for the "-n" that makes it unique in a
// folder, so that such a name still fits the file system.
inline constexpr int uniquenessReserve = 5;  // "-9999"

// Throws ImageFailure, or CancellationError once the query returns true.
// `decoded` may hand over the source's full decode, made by the caller off
// the render's share of the decode work bound (see ImagePipeline::render).
BatchOutput process(const BatchInput& input, const BatchSettings& settings, const CancellationQuery& cancelled,
                    QImage decoded = QImage());

// The copy's file name for an image named `name`: the user's base name is
// shortened as far as the name, with the uniqueness reserve, needs to fit.
QString outputName(const QString& name, ImageFormat format);

}  // namespace BatchPipeline

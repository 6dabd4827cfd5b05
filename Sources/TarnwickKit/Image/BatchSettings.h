#pragma once

#include "Image/BatchFormatChoice.h"

#include <QtGlobal>

#include <optional>

// What a batch job applies to every image; stored as given, checked when an
// image is processed.
struct BatchSettings {
    int maximumWidth = 1;
    BatchFormatChoice format = BatchFormatChoice::original;
    std::optional<qint64> byteLimit;
    // Whether an image that misses the byte limit at its width may be narrowed.
    bool allowFurtherResize = false;

    bool operator==(const BatchSettings&) const = default;
};

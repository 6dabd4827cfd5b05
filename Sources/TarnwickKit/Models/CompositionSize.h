#pragma once

// A whole-pixel size: an oriented crop, an output image.
struct CompositionSize {
    int width = 0;
    int height = 0;

    bool operator==(const CompositionSize&) const = default;
};

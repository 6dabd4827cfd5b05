#pragma once

#include "Image/ImageAsset.h"

#include <QImage>
#include <QSize>
#include <QUrl>

// The full-size decode of one source file, kept so that later full-resolution
// images of the same file are cut from it instead of decoding it again. A
// document's private copy never changes, so its URL identifies the pixels.
// A plain value: QImage shares its pixels, and nothing here writes to them.
struct SourcePixelsCache {
    QUrl url;
    QImage pixels;

    // The decode of exactly this asset's file at its own size, else null.
    QImage pixelsFor(const ImageAsset& asset) const
    {
        if (pixels.isNull() || url != asset.url || pixels.size() != QSize(asset.width, asset.height))
            return QImage();
        return pixels;
    }
    bool isEmpty() const { return pixels.isNull(); }
};

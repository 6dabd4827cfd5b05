#pragma once

#include "Canvas/SourcePixelsCache.h"
#include "Image/ImageAsset.h"
#include "Models/EditState.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

// Reads the colour of the image (without its marks) under a view point. The
// full-size source is decoded once per file and cut, turned and mirrored
// once per crop and orientation, so clicks only read a pixel.
class CanvasEyedropper {
public:
    // "#RRGGBB" of the pixel under `view` in an image shown at `imageRect`,
    // as it looks over white; nothing when the image cannot be read.
    // `shared` is a decode made elsewhere that is used when it is this file's.
    std::optional<QString> pick(const ImageAsset& asset, const EditState& state, const QRectF& imageRect,
                                const QPointF& view, const SourcePixelsCache& shared = {});

    // How many times the source file was decoded, for those who watch the cost.
    int decodeCount() const { return decodeCount_; }

    // The colour of one pixel over opaque white, as "#RRGGBB".
    static QString hexOverWhite(const QColor& pixel);

private:
    struct Key {
        QUrl url;
        QRectF crop;
        int rotation = 0;
        bool mirroredHorizontally = false;
        bool mirroredVertically = false;
        bool operator==(const Key&) const = default;
    };

    SourcePixelsCache source_;
    std::optional<Key> key_;
    QImage oriented_;
    int decodeCount_ = 0;
};

#pragma once

#include "Models/EditState.h"

#include <QByteArray>
#include <QImage>

// One finished export: the encoded file, a preview that looks exactly as
// those bytes decode (so it shows the compression as exported; a lossless PNG
// is previewed from its rendered pixels, which decode to the same), the pixel
// size and the edit it was rendered from.
struct ExportResult {
    QByteArray data;
    QImage image;
    int width = 0;
    int height = 0;
    EditState state;
};

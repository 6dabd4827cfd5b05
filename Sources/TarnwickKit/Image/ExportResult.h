#pragma once

#include "Models/EditState.h"

#include <QByteArray>
#include <QImage>

// One finished export: the encoded file, a preview decoded back from those
// bytes (so it shows the compression as exported), the pixel size and the
// edit it was rendered from.
struct ExportResult {
    QByteArray data;
    QImage image;
    int width = 0;
    int height = 0;
    EditState state;
};

#pragma once

#include "Models/EditState.h"

#include <QByteArray>
#include <QImage>
#include <QString>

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
    // Where the encoded file was written. Once it is on disk, its holder may
    // let `data` go and read the file again when the bytes are needed.
    QString file = {};
    // How many bytes were written to `file`, kept for when `data` is let go; 0 when not counted.
    qint64 fileBytes = 0;

    // The encoded bytes: `data` while held, else the contents of `file`.
    // Throws FileError when the file cannot be read.
    QByteArray bytes() const;
    // The size of the encoded bytes: of `data` while held, else of `file`
    // as counted when it was written (or as it stands, when not counted).
    qint64 byteCount() const;
};

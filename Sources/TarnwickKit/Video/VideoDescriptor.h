#pragma once

#include "Video/VideoFileVersion.h"

#include <QImage>
#include <QSizeF>
#include <QUrl>

// One probed, completely written recording.
struct VideoDescriptor {
    QUrl url;
    double duration = 0;  // seconds, finite and greater than 0
    QSizeF pixelSize;     // the first video track's size as displayed, both sides non-negative
    QImage preview;       // one frame as displayed, at most 1024 pixels on either side
    VideoFileVersion version;  // the file's state, the same before and after the probe
};

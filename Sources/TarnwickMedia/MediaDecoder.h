#pragma once

#include "Platform/MediaHelperProtocol.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QTransform>

#include <memory>

// One recording opened with FFmpeg, in the media helper: the facts of its
// container and first video track, and single frames decoded from it. Only
// the QuickTime family of containers (.mov, .mp4) and Matroska (.mkv, .webm)
// are read, and only through the file protocol.
class MediaDecoder {
public:
    // Opens `url` (a file: address); never throws. `matroskaFirst` says which
    // of the two readers to try first.
    MediaDecoder(const QByteArray& url, bool matroskaFirst);
    ~MediaDecoder();
    MediaDecoder(const MediaDecoder&) = delete;
    MediaDecoder& operator=(const MediaDecoder&) = delete;

    const MediaHelperProtocol::Facts& facts() const { return facts_; }

    // The frame shown at `seconds` from the start, turned by the display
    // matrix and scaled down (never up) to fit within `maximumSize`.
    // Throws MediaProbeError when no frame can be produced.
    QImage frame(double seconds, QSize maximumSize);

private:
    struct State;
    std::unique_ptr<State> state_;
    MediaHelperProtocol::Facts facts_;
};

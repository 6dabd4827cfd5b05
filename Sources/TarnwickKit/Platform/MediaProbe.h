#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QTransform>

#include <memory>
#include <stdexcept>

// A media file could not be read or decoded; the text carries FFmpeg's
// reason, or why the media helper could not give one.
class MediaProbeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One recording opened with FFmpeg: the container's readable and playable
// flags, its duration, the first video track's stored size and display
// matrix, and single frames decoded from it. FFmpeg runs in the media helper
// program (Helpers/TarnwickMedia), started for each probe and ended with it,
// so none of its libraries stay in the calling process. Only the QuickTime family of
// containers (.mov, .mp4) and Matroska (.mkv, .webm) are opened, and only
// from the local file system, so a file that merely carries such a name can
// never make the demuxer fetch other files.
class MediaProbe {
public:
    // Frames beyond these bounds are refused before any picture memory is
    // allocated; a screen recording never comes near them.
    static constexpr int maximumSide = 16384;
    static constexpr qint64 maximumPixels = 80'000'000;

    // Opens the file; never throws. A file that cannot be opened is simply
    // neither readable nor playable; so is every file when the helper cannot
    // be started, which is logged once with its reason (frame() throws it).
    explicit MediaProbe(const QString& path);
    ~MediaProbe();
    MediaProbe(const MediaProbe&) = delete;
    MediaProbe& operator=(const MediaProbe&) = delete;

    // The container was recognised, its header parsed, and no top-level box
    // (or Matroska element) of the file is cut short.
    bool isReadable() const;
    // Readable, with a video track whose decoder exists and whose size is
    // within the bounds above.
    bool isPlayable() const;
    bool hasVideoTrack() const;
    // Length in seconds; NaN when the container states none.
    double duration() const;
    // The first video track's size as stored, before its display matrix.
    QSize naturalSize() const;
    // The first video track's display matrix (identity when it has none),
    // mapping stored pixels to display pixels.
    QTransform preferredTransform() const;

    // The frame shown at `seconds` from the start, turned by the display
    // matrix and scaled down (never up) to fit within `maximumSize`.
    // Throws MediaProbeError when no frame can be produced.
    QImage frame(double seconds, QSize maximumSize) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

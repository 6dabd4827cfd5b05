#pragma once

#include <QColor>
#include <QSize>
#include <QString>
#include <QTransform>

#include <optional>
#include <vector>

// A tiny recording made with FFmpeg's own encoders, so the recording tests
// need no fixture files and no ffmpeg program.
struct TestRecording {
    // WebM always carries VP8, whatever `codec` says.
    enum class Codec { mpeg4, mjpeg };
    enum class Container { mov, mp4, matroska, webm };

    QSize size{64, 48};
    // One solid colour per frame.
    std::vector<QColor> colours{QColor(Qt::red)};
    // Presentation time of each frame in seconds; empty means i × frameDuration.
    std::vector<double> times;
    double frameDuration = 0.1;
    // When set, the top-left quarter of every frame is painted in it, so
    // that a test can see which way a picture was turned.
    std::optional<QColor> cornerMark;
    // Written as the track's display matrix when not the identity.
    QTransform displayMatrix;
    Codec codec = Codec::mpeg4;
    Container container = Container::mov;
    // Size the container claims, in place of the encoded one.
    QSize containerSize;
    // Size written into every JPEG frame header (MJPEG only).
    QSize bitstreamSize;
    // Movie header before the media data, as a streaming writer would place it.
    bool moovFirst = false;
};

// Writes the recording to `path`; fails the running test when FFmpeg refuses.
void writeRecording(const QString& path, const TestRecording& recording);

// The colour at the centre of an image, and whether two colours are close
// enough for a lossy codec.
QColor centreColour(const class QImage& image);
bool isNear(const QColor& actual, const QColor& expected, int tolerance = 40);

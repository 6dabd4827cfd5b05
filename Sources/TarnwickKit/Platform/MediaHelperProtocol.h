#pragma once

#include <QtGlobal>

#include <cerrno>
#include <cstddef>

#include <sys/socket.h>

// What MediaProbe and the media helper program say to each other. The helper
// is the only program that loads FFmpeg: its libraries and their own
// dependencies take megabytes that a library loaded into the application
// would keep for the application's whole life, while a helper gives them all
// back when it ends. Both sides are built together, so the records are
// plain structures written as they lie in memory.
namespace MediaHelperProtocol {

// The helper's name in Vorlane/Helpers.
inline constexpr char programName[] = "TarnwickMedia";
// The recording, opened by the caller, and the caller's end of the channel.
inline constexpr int recordingDescriptor = 3;
inline constexpr int channelDescriptor = 4;
// The helper's one argument: which reader to try first.
inline constexpr char matroskaFirst[] = "matroska";
inline constexpr char quickTimeFirst[] = "mov";

// Sent once, as soon as the helper has looked at the recording.
struct Facts {
    qint32 opened = 0;          // a reader accepted the header
    qint32 analysed = 0;        // the streams were analysed
    qint32 matroska = 0;        // the reader was Matroska's, else QuickTime's
    qint32 hasVideo = 0;        // a video track that is no attached picture
    qint32 videoPlayable = 0;   // its decoder exists and its size is within bounds
    qint32 audioPlayable = 0;   // an audio track with a decoder
    double duration = 0;        // seconds; NaN when the container states none
    qint32 width = 0;           // the first video track's stored size
    qint32 height = 0;
    double matrix[6] = {1, 0, 0, 1, 0, 0};  // m11 m12 m21 m22 dx dy
};

// Asked any number of times after the facts.
struct FrameRequest {
    double seconds = 0;
    qint32 maximumWidth = 0;
    qint32 maximumHeight = 0;
};

// The answer: a picture of width × height premultiplied RGBA pixels, rows
// without padding, follows; or, when width is 0, a reason of
// `reasonLength` bytes of UTF-8.
struct FrameReply {
    qint32 width = 0;
    qint32 height = 0;
    qint32 reasonLength = 0;
};

// Sends all `length` bytes on the channel, through interruptions; false
// once the other end is gone.
inline bool sendWhole(int channel, const void* data, size_t length) {
    const char* bytes = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t sent = ::send(channel, bytes, length, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        bytes += sent;
        length -= size_t(sent);
    }
    return true;
}

}  // namespace MediaHelperProtocol

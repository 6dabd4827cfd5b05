// The media helper: opens the recording it was handed, tells its caller what
// it found, then decodes the frames it is asked for until the caller closes
// the channel.

#include "MediaDecoder.h"

#include "Platform/MediaHelperProtocol.h"
#include "Platform/MediaProbe.h"

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <unistd.h>

namespace {

bool sendAll(const void* data, size_t length) {
    return MediaHelperProtocol::sendWhole(MediaHelperProtocol::channelDescriptor, data, length);
}

// False at the end of the channel, and on a short record.
bool receiveAll(void* data, size_t length) {
    char* bytes = static_cast<char*>(data);
    while (length > 0) {
        const ssize_t received = ::recv(MediaHelperProtocol::channelDescriptor, bytes, length, 0);
        // A signal interrupted the call before any byte arrived, so nothing is lost by asking
        // again.
        if (received < 0 && errno == EINTR) {
            continue;
        }
        if (received <= 0) {
            return false;
        }
        bytes += received;
        length -= size_t(received);
    }
    return true;
}

// Answers one request with a reply record followed by either the reason text or the pixels. False
// means only that the channel failed; a frame that cannot be decoded is a normal answer, and the
// helper stays ready for the next request.
bool answer(MediaDecoder& decoder, const MediaHelperProtocol::FrameRequest& request) {
    MediaHelperProtocol::FrameReply reply;
    QImage image;
    QByteArray reason;
    try {
        image = decoder.frame(request.seconds, QSize(request.maximumWidth, request.maximumHeight));
        if (image.isNull()) {
            reason = "no picture";
        }
    } catch (const MediaProbeError& error) {
        reason = error.what();
    } catch (const std::bad_alloc&) {
        reason = "out of memory";
    }
    if (!reason.isEmpty()) {
        reply.reasonLength = qint32(reason.size());
        return sendAll(&reply, sizeof reply) && sendAll(reason.constData(), size_t(reason.size()));
    }
    // Turning may have changed the pixel format, and the row length below counts on four bytes per
    // pixel.
    image = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    reply.width = image.width();
    reply.height = image.height();
    if (!sendAll(&reply, sizeof reply)) {
        return false;
    }
    // Rows go out one by one without any padding: a 400x225 picture is 225 rows of 1600 bytes.
    const size_t row = size_t(image.width()) * 4;
    for (int y = 0; y < image.height(); ++y) {
        if (!sendAll(image.constScanLine(y), row)) {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const bool matroskaFirst = argc > 1 && std::strcmp(argv[1], MediaHelperProtocol::matroskaFirst) == 0;
    // Names the descriptor this process already holds, so the recording's own path is not needed.
    const QByteArray url = "file:/proc/self/fd/" + QByteArray::number(MediaHelperProtocol::recordingDescriptor);
    MediaDecoder decoder(url, matroskaFirst);
    // The facts go out even when opening failed, since their flags say so, and they must come
    // before any reply.
    if (!sendAll(&decoder.facts(), sizeof decoder.facts())) {
        return 1;
    }
    MediaHelperProtocol::FrameRequest request;
    // A closed channel or an incomplete request ends the helper normally; a failed send ends it
    // with 1.
    while (receiveAll(&request, sizeof request)) {
        if (!answer(decoder, request)) {
            return 1;
        }
    }
    return 0;
}

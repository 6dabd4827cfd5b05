/*
 * Puts a length prefix in front of outgoing payloads and cuts the incoming byte stream back into
 * payloads, drawing bytes from a replaceable source so that partial reads are joined in one place.
 */
#include "NativeFrame.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace NativeFrame {

QByteArray encode(const QByteArray& payload) {
    const auto length = static_cast<std::uint32_t>(payload.size());
    QByteArray frame(sizeof length, Qt::Uninitialized);
    std::memcpy(frame.data(), &length, sizeof length);
    frame.append(payload);
    return frame;
}

}  // namespace NativeFrame

FrameReader::FrameReader(Source source) : source_(std::move(source)) {}

FrameReader FrameReader::fromDescriptor(int descriptor) {
    return FrameReader([descriptor](char* buffer, long capacity) -> long {
        for (;;) {
            const ssize_t count = ::read(descriptor, buffer, static_cast<size_t>(capacity));
            // A signal can interrupt a blocking read; passed on as -1, it would end the session.
            if (count < 0 && errno == EINTR) {
                continue;
            }
            return static_cast<long>(count);
        }
    });
}

bool FrameReader::readExactly(char* buffer, long count) {
    long done = 0;
    while (done < count) {
        // One read may bring fewer bytes than asked for, as pipes do, so the request shrinks: 4
        // wanted, 3 received, then 1 more.
        const long got = source_(buffer + done, count - done);
        if (got <= 0) {
            return false;
        }
        done += got;
    }
    return true;
}

std::optional<QByteArray> FrameReader::next() {
    std::uint32_t length = 0;
    if (!readExactly(reinterpret_cast<char*>(&length), sizeof length)) {
        return std::nullopt;
    }
    if (length == 0 || length > NativeFrame::maxIncomingLength) {
        return std::nullopt;
    }
    QByteArray payload(static_cast<qsizetype>(length), Qt::Uninitialized);
    if (!readExactly(payload.data(), static_cast<long>(length))) {
        return std::nullopt;
    }
    return payload;
}

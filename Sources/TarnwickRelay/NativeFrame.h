#pragma once

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <optional>

// The browser's native-messaging framing: a 4-byte length in the machine's
// byte order, then that many bytes of UTF-8 JSON.
namespace NativeFrame {

// Longest incoming frame the host accepts; anything longer ends the session.
inline constexpr std::uint32_t maxIncomingLength = 1'000'000;

// Longest whole frame the host sends, length prefix included: the browser
// takes no message over 1 MB from a host and ends the connection with it.
inline constexpr qsizetype maxOutgoingFrame = 1'000'000;

// The length prefix and the payload, ready to write in one go.
QByteArray encode(const QByteArray& payload);

}  // namespace NativeFrame

// Reads frames from a byte source. The source reads up to `capacity` bytes
// into `buffer` and returns the count, 0 at end of input, or -1 on error.
class FrameReader {
public:
    using Source = std::function<long(char* buffer, long capacity)>;

    explicit FrameReader(Source source);

    // A reader of a file descriptor, retrying interrupted reads.
    static FrameReader fromDescriptor(int descriptor);

    // The next frame's payload, or nothing when serving must stop: the input
    // ended (also part-way through a frame) or the length is 0 or too long.
    // The length is checked before any memory is set aside for the payload.
    std::optional<QByteArray> next();

private:
    bool readExactly(char* buffer, long count);

    Source source_;
};

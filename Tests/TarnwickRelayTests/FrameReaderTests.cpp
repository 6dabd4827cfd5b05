/*
 * Checks reading and writing of frames, which are four bytes of length in native byte order
 * followed by that many bytes of payload. An in-memory input hands the reader a few bytes at a
 * time, so a frame has to be put together from several reads. A length of zero, one above
 * 1,000,000 or input that ends early yields no frame.
 */
#include "NativeFrame.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstring>

namespace {

QByteArray lengthPrefix(quint32 length) {
    QByteArray bytes(4, Qt::Uninitialized);
    std::memcpy(bytes.data(), &length, 4);
    return bytes;
}

// A reader over bytes in memory that hands them out in small pieces, as a pipe does.
struct MemoryInput {
    QByteArray bytes;
    qsizetype offset = 0;
    // Less than four, so even the length prefix takes more than one read.
    long piece = 3;

    FrameReader reader() {
        // The lambda keeps a pointer to this input, which therefore has to outlive the reader. At
        // the end of the bytes count becomes 0, the sign for end of input.
        return FrameReader([this](char* buffer, long capacity) -> long {
            const long count = std::min<long>({capacity, piece, static_cast<long>(bytes.size() - offset)});
            std::memcpy(buffer, bytes.constData() + offset, static_cast<size_t>(count));
            offset += count;
            return count;
        });
    }
};

struct LengthCase {
    const char* name;
    quint32 length;
    qsizetype payloadBytes;
    bool read;
    friend void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }
};

class FrameLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(FrameLength, readsOnlyLengthsWithinTheLimitAndWhole) {
    const LengthCase& c = GetParam();
    MemoryInput input{lengthPrefix(c.length) + QByteArray(c.payloadBytes, 'x')};
    FrameReader reader = input.reader();
    const auto frame = reader.next();
    ASSERT_EQ(frame.has_value(), c.read);
    if (c.read) {
        EXPECT_EQ(frame->size(), c.length);
    }
}

// The case "largest" announces 4,294,967,295 bytes with only 16 behind them, and "cutShort"
// announces 100 and delivers 99.
INSTANTIATE_TEST_SUITE_P(
    Limits, FrameLength,
    ::testing::Values(LengthCase{"one", 1, 1, true},
                      LengthCase{"atLimit", 1'000'000, 1'000'000, true},
                      LengthCase{"aboveLimit", 1'000'001, 1'000'001, false},
                      LengthCase{"zero", 0, 0, false},
                      LengthCase{"largest", 0xFFFFFFFFu, 16, false},
                      LengthCase{"cutShort", 100, 99, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrameReader, stopsOnAPartialLengthPrefix) {
    // The size is given because the literal holds a zero byte, where a plain C string would end.
    MemoryInput input{QByteArray("\x05\x00", 2)};
    FrameReader reader = input.reader();
    EXPECT_FALSE(reader.next());
}

TEST(FrameReader, readsConsecutiveFramesThenStopsAtEndOfInput) {
    MemoryInput input{NativeFrame::encode("{\"a\":1}") + NativeFrame::encode("[]")};
    FrameReader reader = input.reader();
    EXPECT_EQ(reader.next(), QByteArray("{\"a\":1}"));
    EXPECT_EQ(reader.next(), QByteArray("[]"));
    EXPECT_FALSE(reader.next());
}

TEST(FrameReader, refusedLengthIsNotFollowedByReadingThePayload) {
    // Serving stops at the length alone: nothing after it is consumed.
    MemoryInput input{lengthPrefix(1'000'001) + NativeFrame::encode("{}")};
    FrameReader reader = input.reader();
    EXPECT_FALSE(reader.next());
    // Just the prefix has been taken from the input; the frame behind it is untouched.
    EXPECT_EQ(input.offset, 4);
}

TEST(NativeFrame, encodesTheLengthInNativeByteOrder) {
    const QByteArray frame = NativeFrame::encode("{}");
    ASSERT_EQ(frame.size(), 6);
    quint32 length = 0;
    std::memcpy(&length, frame.constData(), 4);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(frame.mid(4), QByteArray("{}"));
}

}  // namespace

/*
 * Walks a PNG chunk by chunk, or a JPEG segment by segment, to learn whether it reaches its end
 * marker, without decoding pixels. Both checks rewind the device and read it through a buffering
 * cursor, which passes over payloads by their stated length. Because the cursor reads ahead, the
 * device is left at no useful position, and a caller must seek before reading it again.
 */
#include "Image/EncodedImageCheck.h"

#include <QIODevice>

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// Sequential reads through a buffer, with skips done by seeking where the
// device allows it, so a PNG's large chunks are never read just to pass them.
class ByteCursor {
public:
    explicit ByteCursor(QIODevice& device) : device_(device), buffer_(64 * 1024) {}

    std::optional<std::uint8_t> next() {
        if (position_ == filled_ && !refill()) {
            return std::nullopt;
        }
        return buffer_[position_++];
    }

    bool read(std::uint8_t* out, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            auto byte = next();
            if (!byte) {
                return false;
            }
            out[i] = *byte;
        }
        return true;
    }

    // Skips count bytes; false when the data ends before they are all passed.
    bool skip(std::uint64_t count) {
        const std::uint64_t buffered = filled_ - position_;
        if (count <= buffered) {
            position_ += static_cast<std::size_t>(count);
            return true;
        }
        // The device already stands behind the buffered bytes, so only the remainder is sought:
        // with 100 bytes buffered, a skip of 250 seeks 150 further.
        count -= buffered;
        position_ = filled_ = 0;
        if (!device_.isSequential()) {
            const qint64 target = device_.pos() + static_cast<qint64>(count);
            // Checked before seeking, because a file can accept a position past its end. Landing
            // exactly on the end is fine, as every skipped byte was there.
            if (target > device_.size()) {
                return false;
            }
            return device_.seek(target);
        }
        while (count > 0) {
            if (!refill()) {
                return false;
            }
            const std::uint64_t step = std::min<std::uint64_t>(count, filled_);
            position_ = static_cast<std::size_t>(step);
            count -= step;
        }
        return true;
    }

    // Advances to the next 0xFF byte and consumes it; false at the end.
    bool skipPastNextFF() {
        for (;;) {
            if (position_ == filled_ && !refill()) {
                return false;
            }
            // The byte found may be the last one buffered; position_ then equals filled_ and the
            // following next() refills.
            const void* found = std::memchr(buffer_.data() + position_, 0xFF, filled_ - position_);
            if (found) {
                position_ = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - buffer_.data()) + 1;
                return true;
            }
            position_ = filled_;
        }
    }

private:
    bool refill() {
        const qint64 got = device_.read(reinterpret_cast<char*>(buffer_.data()), qint64(buffer_.size()));
        // A read error and the end of the data are treated alike, so either makes the file count
        // as incomplete.
        if (got <= 0) {
            position_ = filled_ = 0;
            return false;
        }
        position_ = 0;
        filled_ = static_cast<std::size_t>(got);
        return true;
    }

    // Borrowed, and not to be moved by other code while the cursor is in use: its position marks
    // where the buffered bytes end.
    QIODevice& device_;
    std::vector<std::uint8_t> buffer_;
    // Unread bytes run from position_ up to filled_; when the two are equal the buffer is used up.
    std::size_t position_ = 0;
    std::size_t filled_ = 0;
};

constexpr std::uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// A device that is closed or cannot seek fails the check.
bool rewind(QIODevice& device) {
    return device.isOpen() && device.seek(0);
}

// High byte first: 00 00 01 2C gives 300. Each byte is widened before its shift, as a plain int
// could overflow at 24 bits.
std::uint32_t bigEndian32(const std::uint8_t* bytes) {
    return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) |
           std::uint32_t(bytes[3]);
}

// Markers without a length field.
bool isStandalone(std::uint8_t marker) {
    // EOI has no length either, but the caller tests for it before asking here.
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0xD8;
}

}  // namespace

namespace EncodedImageCheck {

Kind sniff(QIODevice& device) {
    const QByteArray head = device.peek(8);
    if (head.size() == 8 && std::memcmp(head.constData(), pngSignature, 8) == 0) {
        return Kind::png;
    }
    if (head.size() >= 3 && std::uint8_t(head[0]) == 0xFF && std::uint8_t(head[1]) == 0xD8 &&
        std::uint8_t(head[2]) == 0xFF) {
        return Kind::jpeg;
    }
    return Kind::other;
}

bool isCompletePNG(QIODevice& device) {
    if (!rewind(device)) {
        return false;
    }
    ByteCursor cursor(device);
    std::uint8_t signature[8];
    if (!cursor.read(signature, 8) || std::memcmp(signature, pngSignature, 8) != 0) {
        return false;
    }
    for (;;) {
        std::uint8_t header[8];
        if (!cursor.read(header, 8)) {
            return false;
        }
        const std::uint32_t length = bigEndian32(header);
        // PNG limits a chunk's length to 2^31 - 1, so a larger value cannot come from a valid
        // header.
        if (length > 0x7FFFFFFFu) {
            return false;
        }
        // The chunk's data and its CRC must both be there.
        if (!cursor.skip(std::uint64_t(length) + 4)) {
            return false;
        }
        // Tested only after the skip, so a file cut inside IEND's own CRC still fails.
        if (std::memcmp(header + 4, "IEND", 4) == 0) {
            return true;
        }
    }
}

bool isCompleteJPEG(QIODevice& device) {
    if (!rewind(device)) {
        return false;
    }
    ByteCursor cursor(device);
    auto first = cursor.next();
    auto second = cursor.next();
    if (!first || !second || *first != 0xFF || *second != 0xD8) {
        return false;
    }
    // While true, the next marker has to be searched for; otherwise it must start exactly where
    // the previous segment ended.
    bool inScan = false;
    for (;;) {
        std::uint8_t marker = 0;
        if (inScan) {
            // Entropy-coded data: 0xFF 0x00 is a stuffed byte and RSTn markers
            // belong to the scan; any other marker ends it.
            if (!cursor.skipPastNextFF()) {
                return false;
            }
            auto byte = cursor.next();
            // Further 0xFF bytes are fill before the marker: FF FF D9 reads as D9.
            while (byte && *byte == 0xFF) {
                byte = cursor.next();
            }
            if (!byte) {
                return false;
            }
            if (*byte == 0x00 || (*byte >= 0xD0 && *byte <= 0xD7)) {
                continue;
            }
            marker = *byte;
            inScan = false;
        } else {
            auto byte = cursor.next();
            if (!byte || *byte != 0xFF) {
                return false;
            }
            while (byte && *byte == 0xFF) {
                byte = cursor.next();
            }
            if (!byte) {
                return false;
            }
            marker = *byte;
        }
        if (marker == 0xD9) {
            return true;
        }
        if (isStandalone(marker)) {
            continue;
        }
        std::uint8_t lengthBytes[2];
        if (!cursor.read(lengthBytes, 2)) {
            return false;
        }
        const unsigned length = (unsigned(lengthBytes[0]) << 8) | lengthBytes[1];
        // The length includes its own two bytes: 00 10 means 16, leaving 14 to skip. Below 2 the
        // unsigned subtraction would wrap around.
        if (length < 2 || !cursor.skip(length - 2)) {
            return false;
        }
        // Entropy-coded data follows the SOS segment directly. A progressive file comes through
        // here once per scan.
        inScan = marker == 0xDA;
    }
}

}  // namespace EncodedImageCheck

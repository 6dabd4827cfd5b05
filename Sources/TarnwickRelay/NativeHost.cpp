/*
 * Turns decoded messages into file transfers: a start opens an entry in files_, chunks append to
 * it in order, and an end takes the entry out, checks the picture and moves it into the incoming
 * folder. Refusals go through fail, which drops any open transfer, writes the status record and
 * sends the answer. files_ is guarded by stateLock_, which is recursive because handlers already
 * hold it when they call fail. lock_ is taken inside it and covers just the output call, which the
 * serving thread and the pump share.
 */
#include "NativeHost.h"

#include "CaptureCheck.h"
#include "NativeFrame.h"
#include "StrictBase64.h"

#include "Capture/WebBridgePartialCleaner.h"
#include "Codec/JsonCodec.h"
#include "Image/ImageFailure.h"
#include "Localization/VorLocalization.h"
#include "Platform/FileError.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

constexpr char pngSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1A', '\n'};

QString chunkRefusal() {
    return VorLocalization::text(QStringLiteral("网页截图分块顺序或数据无效"));
}

QString limitRefusal() {
    return VorLocalization::text(QStringLiteral("网页截图尺寸或字节数超出限制"));
}

QString sizeRefusal() {
    return VorLocalization::text(QStringLiteral("网页截图字节数不一致"));
}

QString captureFailure() {
    return VorLocalization::text(QStringLiteral("网页截图失败"));
}

// The browser refuses a whole frame over one surrogate without its pair, and
// ends the connection with it; the extension's own texts can hold one.
QString wellFormed(const QString& text) {
    QString result = text;
    for (qsizetype i = 0; i < result.size(); ++i) {
        // A proper pair is stepped over as a whole, otherwise its low half would be taken for a
        // stray one on the next turn. Replacing swaps one unit for one unit, so the length and the
        // index stay valid.
        if (result[i].isHighSurrogate() && i + 1 < result.size() && result[i + 1].isLowSurrogate()) {
            ++i;
        } else if (result[i].isSurrogate()) {
            result[i] = QChar::ReplacementCharacter;
        }
    }
    return result;
}

QJsonObject rejection(const QString& requestID, const QString& text) {
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("rejected")},
                       {QStringLiteral("requestID"), requestID},
                       {QStringLiteral("error"), text}};
}

// The extension's own error text can be near the incoming frame's length,
// and escaping its control characters multiplies that; the longest start
// whose answer still fits in one outgoing frame is kept, never half a pair.
QString fittingRejection(const QString& requestID, const QString& text) {
    // Measures the whole serialized answer, since the text's length alone does not tell how long
    // its escaped form is.
    const auto fits = [&](qsizetype length) {
        const QByteArray json = JsonCodec::serialize(rejection(requestID, text.first(length)));
        return NativeFrame::encode(json).size() <= NativeFrame::maxOutgoingFrame;
    };
    // Moves a cut that would split a pair back by one: in "a" followed by a pair, a cut at 2
    // becomes 1.
    const auto atCharacter = [&](qsizetype length) {
        return length > 0 && text[length - 1].isHighSurrogate() ? length - 1 : length;
    };
    // The length test comes first, so a text that cannot fit is not serialized at full size.
    if (text.size() < NativeFrame::maxOutgoingFrame && fits(text.size())) {
        return text;
    }
    // Every character takes at least one byte, so `high` never fits.
    qsizetype low = 0;
    qsizetype high = std::min(text.size(), NativeFrame::maxOutgoingFrame);
    // Halves the gap between a length that fits and one that does not until they are neighbours.
    // If 5 of 8 units fit, the middles are 4 (fits), 6 (too long) and 5 (fits), which leaves low
    // at 5.
    while (high - low > 1) {
        const qsizetype middle = low + (high - low) / 2;
        if (fits(atCharacter(middle))) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return text.first(atCharacter(low));
}

}  // namespace

void NativeHost::serve(FrameReader& reader) {
    // Just the end of input or a bad frame ends the loop. A well-framed payload that makes no
    // sense as a message is dealt with in serveFrame, and reading goes on.
    while (const auto payload = reader.next()) {
        serveFrame(*payload);
    }
}

void NativeHost::serveFrame(const QByteArray& payload) {
    if (const auto message = NativeMessage::decode(payload)) {
        handle(*message);
    } else if (const auto sender = NativeMessage::sender(payload)) {
        refuse(*sender);
    }
}

void NativeHost::refuse(const NativeMessage::Sender& sender) {
    std::lock_guard state(stateLock_);
    // Without a usable ID there is nothing to address an answer to or name a record by.
    if (!JsonCodec::isUuidText(sender.requestID)) {
        return;
    }
    // What the message could not be read for is what its checks would have refused.
    if (sender.type == QLatin1String("captureStart")) {
        fail(sender.requestID, limitRefusal());
    } else if (sender.type == QLatin1String("captureChunk")) {
        fail(sender.requestID, chunkRefusal());
    } else if (sender.type == QLatin1String("captureEnd")) {
        fail(sender.requestID, sizeRefusal());
    } else if (sender.type == QLatin1String("captureError")) {
        fail(sender.requestID, captureFailure());
    }
}

void NativeHost::handle(const NativeMessage& message) {
    std::lock_guard state(stateLock_);
    // The ID becomes part of file names, so anything but UUID text is dropped here without an
    // answer. The handlers below rely on this and dereference requestID unchecked.
    if (!message.requestID || !JsonCodec::isUuidText(*message.requestID)) {
        return;
    }
    if (message.type == QLatin1String("captureStart")) {
        start(message);
    } else if (message.type == QLatin1String("captureChunk")) {
        chunk(message);
    } else if (message.type == QLatin1String("captureEnd")) {
        end(message);
    } else if (message.type == QLatin1String("captureError")) {
        fail(*message.requestID, message.error ? *message.error : captureFailure());
    }
}

void NativeHost::start(const NativeMessage& message) {
    const QString& requestID = *message.requestID;
    const bool sizeAllowed = message.totalBytes && *message.totalBytes >= 1 && *message.totalBytes <= maxTotalBytes;
    const bool dimensionsGiven = message.width && message.height && *message.width >= 1 && *message.height >= 1;
    std::int64_t pixels = 0;
    // The builtin returns true on overflow, so huge sides cannot wrap round to a small area.
    // 10,000 by 8,000 is exactly the limit of 80,000,000; 10,000 by 8,001 is refused.
    const bool areaAllowed = dimensionsGiven && !__builtin_mul_overflow(*message.width, *message.height, &pixels) &&
                             pixels <= maxPixels;
    // A second start for an ID that is still open is refused as well, and fail then drops the
    // transfer already running under it.
    if (!sizeAllowed || !dimensionsGiven || !areaAllowed || files_.contains(requestID)) {
        fail(requestID, limitRefusal());
        return;
    }
    std::int64_t announced = *message.totalBytes;
    // What counts is the announced size, not the bytes written so far. With 100,000,000 already
    // announced, a new capture may announce 60,000,000 but not one byte more.
    for (const auto& [id, open] : files_) {
        announced += open.entry.expected;
    }
    if (files_.size() >= maxOpenTransfers || announced > maxOpenBytes) {
        fail(requestID, limitRefusal());
        return;
    }
    const QString url = bridge_ + QStringLiteral("/partial/") +
                        WebBridgePartialCleaner::ownedFilename(connectionID_, requestID);
    files_.emplace(requestID, OpenTransfer{Transfer{url, 0, 0, *message.totalBytes}, PartialFile(url)});
}

void NativeHost::chunk(const NativeMessage& message) {
    const QString& requestID = *message.requestID;
    const auto found = files_.find(requestID);
    // Chunks must come in sequence from 0. A gap or a repeat ends the whole transfer, because fail
    // removes it; the extension cannot simply resend the chunk.
    if (found == files_.end() || !message.index || *message.index != found->second.entry.next || !message.data) {
        fail(requestID, chunkRefusal());
        return;
    }
    Transfer& entry = found->second.entry;
    // The frame limit already bounds the text, so decoding before the size checks costs no more memory.
    const auto bytes = StrictBase64::decode(*message.data);
    // A chunk may not run past the announced size: with 1,000,000 announced and 750,000 written,
    // 250,001 more bytes are refused.
    if (!bytes || bytes->size() > maxChunkBytes || entry.bytes + bytes->size() > entry.expected) {
        fail(requestID, chunkRefusal());
        return;
    }
    try {
        found->second.file.append(*bytes, entry.bytes);
    } catch (const FileError& failure) {
        fail(requestID, failure.localizedDescription());
        return;
    }
    // Both counters move only after the append succeeded, so they describe what the file really
    // holds.
    entry.next = *message.index + 1;
    entry.bytes += bytes->size();
}

void NativeHost::end(const NativeMessage& message) {
    const QString& requestID = *message.requestID;
    const auto found = files_.find(requestID);
    // Three sizes must agree: the one announced at the start, the bytes written and the one
    // repeated in this message. A missing last chunk shows up here.
    if (found == files_.end() || found->second.entry.bytes != found->second.entry.expected || !message.totalBytes ||
        *message.totalBytes != found->second.entry.bytes) {
        fail(requestID, sizeRefusal());
        return;
    }
    // From here on the entry is out of files_, so fail can no longer find the file. That is why
    // both handlers below remove the partial name themselves before calling it.
    PartialFile partial = std::move(files_.extract(found).mapped().file);

    QSize size;
    try {
        size = finish(requestID, partial, message);
    } catch (const ImageFailure& failure) {
        partial.removeName();
        fail(requestID, failure.errorDescription());
        return;
    } catch (const FileError& failure) {
        partial.removeName();
        fail(requestID, failure.localizedDescription());
        return;
    }
    // The record comes before the answer, the same order as in fail.
    status(requestID, true, VorLocalization::text(QStringLiteral("网页截图已接收")));
    send(QJsonObject{{QStringLiteral("type"), QStringLiteral("accepted")},
                     {QStringLiteral("requestID"), requestID},
                     {QStringLiteral("width"), size.width()},
                     {QStringLiteral("height"), size.height()}});
}

// Checks the finished file through its own descriptor and stores it; throws
// ImageFailure or FileError.
QSize NativeHost::finish(const QString& requestID, PartialFile& partial, const NativeMessage& message) {
    partial.checkName();
    char head[sizeof pngSignature] = {};
    // Reads from offset 0 wherever the descriptor's position stands, and leaves that position
    // alone.
    const ssize_t count = ::pread(partial.descriptor(), head, sizeof head, 0);
    if (count < 0) {
        throw FileError::reading(errno, partial.path());
    }
    // A file shorter than the 8 signature bytes gives a smaller count and is refused here, before
    // the costlier decoding.
    if (count != sizeof head || std::memcmp(head, pngSignature, sizeof head) != 0) {
        throw ImageFailure::invalid();
    }
    QFile file;
    // The descriptor still belongs to `partial`, so closing the QFile must not close it.
    if (!file.open(partial.descriptor(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        throw FileError::reading(EBADF, partial.path());
    }
    const QSize size = CaptureCheck::verifiedSize(file);
    // The dimensions are compared only when the message gives both; otherwise the decoded size
    // stands alone.
    if (message.width && message.height && (*message.width != size.width() || *message.height != size.height())) {
        throw ImageFailure::invalid();
    }
    // Moving comes last, so a capture that fails a check above does not get its final name in the
    // incoming folder.
    partial.moveTo(incoming_ + QStringLiteral("/web-capture-") + requestID + QStringLiteral(".png"));
    return size;
}

void NativeHost::fail(const QString& requestID, const QString& text) {
    // The record says what the answer says.
    const QString message = fittingRejection(requestID, wellFormed(text));
    std::lock_guard state(stateLock_);
    // No open transfer is needed: a refused start or a cancelled request that never began still
    // gets its record and answer.
    if (const auto found = files_.find(requestID); found != files_.end()) {
        found->second.file.removeName();
        files_.erase(found);
    }
    status(requestID, false, message);
    send(rejection(requestID, message));
}

void NativeHost::send(const QJsonObject& object) {
    const QByteArray json = JsonCodec::serialize(object);
    const QByteArray frame = NativeFrame::encode(json);
    // Serializing is done before the lock is taken. Holding it for the whole write keeps frames
    // from two threads from mixing, which would break the length-prefixed stream.
    std::lock_guard guard(lock_);
    output_(frame);
}

std::optional<NativeHost::Transfer> NativeHost::transfer(const QString& requestID) const {
    std::lock_guard state(stateLock_);
    const auto found = files_.find(requestID);
    if (found == files_.end()) {
        return std::nullopt;
    }
    // Returns a copy, so the caller holds nothing inside files_ once the lock is released.
    return found->second.entry;
}

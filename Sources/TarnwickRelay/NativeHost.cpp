#include "NativeHost.h"

#include "NativeFrame.h"
#include "StrictBase64.h"

#include "Capture/WebBridgePartialCleaner.h"
#include "Codec/JsonCodec.h"
#include "Image/ImageAsset.h"
#include "Image/ImageFailure.h"
#include "Localization/VorLocalization.h"
#include "Platform/FileError.h"
#include "Platform/PosixFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr char pngSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1A', '\n'};

// Opens the existing partial file, appends the chunk and closes it again, so
// that memory holds one chunk at a time. Returns a description on failure.
std::optional<QString> append(const QString& path, const QByteArray& bytes) {
    const int descriptor = ::open(PosixFile::encoded(path).constData(), O_WRONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return FileError::writing(errno, path).localizedDescription();
    }
    int error = ::lseek(descriptor, 0, SEEK_END) < 0 ? errno : PosixFile::writeAll(descriptor, bytes);
    if (::close(descriptor) != 0 && error == 0) {
        error = errno;
    }
    if (error != 0) {
        return FileError::writing(error, path).localizedDescription();
    }
    return std::nullopt;
}

QString invalidImageText() {
    return ImageFailure::invalid().errorDescription();
}

QString chunkRefusal() {
    return VorLocalization::text(QStringLiteral("网页截图分块顺序或数据无效"));
}

}  // namespace

void NativeHost::serve(FrameReader& reader) {
    while (const auto payload = reader.next()) {
        if (const auto message = NativeMessage::decode(*payload)) {
            handle(*message);
        }
    }
}

void NativeHost::handle(const NativeMessage& message) {
    std::lock_guard state(stateLock_);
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
        fail(*message.requestID, message.error ? *message.error : VorLocalization::text(QStringLiteral("网页截图失败")));
    }
}

void NativeHost::start(const NativeMessage& message) {
    const QString& requestID = *message.requestID;
    const bool sizeAllowed = message.totalBytes && *message.totalBytes >= 1 && *message.totalBytes <= maxTotalBytes;
    const bool dimensionsGiven = message.width && message.height && *message.width >= 1 && *message.height >= 1;
    std::int64_t pixels = 0;
    const bool areaAllowed = dimensionsGiven && !__builtin_mul_overflow(*message.width, *message.height, &pixels) &&
                             pixels <= maxPixels;
    if (!sizeAllowed || !dimensionsGiven || !areaAllowed || files_.contains(requestID)) {
        fail(requestID, VorLocalization::text(QStringLiteral("网页截图尺寸或字节数超出限制")));
        return;
    }
    const QString url = bridge_ + QStringLiteral("/partial/") +
                        WebBridgePartialCleaner::ownedFilename(connectionID_, requestID);
    QFile::remove(url);
    // A file that cannot be created here makes the first chunk fail.
    QFile file(url);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        file.close();
    }
    files_[requestID] = Transfer{url, 0, 0, *message.totalBytes};
}

void NativeHost::chunk(const NativeMessage& message) {
    const QString& requestID = *message.requestID;
    const auto found = files_.find(requestID);
    if (found == files_.end() || !message.index || *message.index != found->second.next || !message.data) {
        fail(requestID, chunkRefusal());
        return;
    }
    Transfer entry = found->second;
    // The frame limit already bounds the text, so decoding before the size checks costs no more memory.
    const auto bytes = StrictBase64::decode(*message.data);
    if (!bytes || bytes->size() > maxChunkBytes || entry.bytes + bytes->size() > entry.expected) {
        fail(requestID, chunkRefusal());
        return;
    }
    if (const auto failure = append(entry.url, *bytes)) {
        fail(requestID, *failure);
        return;
    }
    entry.next = *message.index + 1;
    entry.bytes += bytes->size();
    files_[requestID] = entry;
}

void NativeHost::end(const NativeMessage& message) {
    const QString& requestID = *message.requestID;
    const auto found = files_.find(requestID);
    if (found == files_.end() || found->second.bytes != found->second.expected || !message.totalBytes ||
        *message.totalBytes != found->second.bytes) {
        fail(requestID, VorLocalization::text(QStringLiteral("网页截图字节数不一致")));
        return;
    }
    const QString partial = found->second.url;
    files_.erase(found);

    std::int64_t width = 0;
    std::int64_t height = 0;
    if (const auto failure = finish(requestID, partial, message, width, height)) {
        QFile::remove(partial);
        fail(requestID, *failure);
        return;
    }
    status(requestID, true, VorLocalization::text(QStringLiteral("网页截图已接收")));
    send(QJsonObject{{QStringLiteral("type"), QStringLiteral("accepted")},
                     {QStringLiteral("requestID"), requestID},
                     {QStringLiteral("width"), static_cast<qint64>(width)},
                     {QStringLiteral("height"), static_cast<qint64>(height)}});
}

std::optional<QString> NativeHost::finish(const QString& requestID, const QString& partial,
                                          const NativeMessage& message, std::int64_t& width, std::int64_t& height) {
    QFile file(partial);
    if (!file.open(QIODevice::ReadOnly)) {
        return file.errorString();
    }
    const qint64 size = file.size();
    const uchar* mapped = size > 0 ? file.map(0, size) : nullptr;
    const QByteArray head = mapped ? QByteArray(reinterpret_cast<const char*>(mapped), std::min<qint64>(size, 8))
                                   : file.read(8);
    file.close();
    if (head.size() < 8 || std::memcmp(head.constData(), pngSignature, 8) != 0) {
        return invalidImageText();
    }
    try {
        const ImageAsset asset = ImageAsset::load(QUrl::fromLocalFile(partial));
        width = asset.width;
        height = asset.height;
    } catch (const ImageFailure& failure) {
        return failure.errorDescription();
    } catch (const FileError& failure) {
        return failure.localizedDescription();
    } catch (const std::exception& failure) {
        return QString::fromLocal8Bit(failure.what());
    }
    if (message.width && message.height && (*message.width != width || *message.height != height)) {
        return invalidImageText();
    }
    const QString destination = incoming_ + QStringLiteral("/web-capture-") + requestID + QStringLiteral(".png");
    if (const int error = PosixFile::renameWithoutReplacing(PosixFile::encoded(partial), PosixFile::encoded(destination));
        error != 0) {
        return FileError::writing(error, destination).localizedDescription();
    }
    return std::nullopt;
}

void NativeHost::fail(const QString& requestID, const QString& message) {
    std::lock_guard state(stateLock_);
    if (const auto found = files_.find(requestID); found != files_.end()) {
        QFile::remove(found->second.url);
        files_.erase(found);
    }
    status(requestID, false, message);
    send(QJsonObject{{QStringLiteral("type"), QStringLiteral("rejected")},
                     {QStringLiteral("requestID"), requestID},
                     {QStringLiteral("error"), message}});
}

void NativeHost::send(const QJsonObject& object) {
    const QByteArray json = JsonCodec::serialize(object);
    const QByteArray frame = NativeFrame::encode(json);
    std::lock_guard guard(lock_);
    output_(frame);
}

std::optional<NativeHost::Transfer> NativeHost::transfer(const QString& requestID) const {
    std::lock_guard state(stateLock_);
    const auto found = files_.find(requestID);
    if (found == files_.end()) {
        return std::nullopt;
    }
    return found->second;
}

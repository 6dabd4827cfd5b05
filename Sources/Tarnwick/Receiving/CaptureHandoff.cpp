#include "Receiving/CaptureHandoff.h"

#include "Image/ImageFailure.h"
#include "Image/ImagePipeline.h"
#include "Image/PlainPNG.h"
#include "Platform/PosixFile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// The key both sides agree on, however each spelled the path.
QString keyOf(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

qint64 heldBytes(const ReadCapture& capture) {
    return capture.bytes.size() + capture.decoded.pixels.sizeInBytes() + capture.decoded.asset.preview.sizeInBytes();
}

}  // namespace

void CaptureHandoff::readAndKeep(const QUrl& url) {
    const QString path = url.toLocalFile();
    std::optional<FileStatus> status = FileIdentity::tryStatus(path);
    if (!status || !status->isRegularFile || qint64(status->size) > ImageAsset::maximumFileBytes) {
        // Links, devices and oversized files take the plain load and its errors.
        (void)ImageAsset::load(url);
        return;
    }
    // The file's bytes and their full decode, until the capture is kept
    // within the bound of the kept captures below. Decodes kept earlier and
    // not yet drawn leave room first, so that a burst of large captures is
    // not decoded faster than it is rendered.
    MemoryGate& gate = ImagePipeline::decodeWorkGate();
    const CancellationQuery stopped = [this] { return stopped_.load(); };
    throwIfCancelled(stopped);
    const MemoryShare share =
        gate.acquireAfterKept(MemoryGate::mibFor(qint64(status->size) + ImageAsset::decodeBytes(url)), stopped);
    std::optional<QByteArray> bytes = PosixFile::tryReadSmallRegularFile(path, ImageAsset::maximumFileBytes).first;
    if (!bytes) {
        (void)ImageAsset::load(url);
        return;
    }
    // A PNG that holds its pixels plainly is copied by its first render, so
    // its preview is all it needs decoded.
    DecodedImageAsset decoded =
        PlainPNG::holdsPlainPixels(*bytes)
            ? DecodedImageAsset {ImageAsset::load(*bytes, url, previewSide_.load(), stopped), QImage()}
            : ImageAsset::loadDecoded(*bytes, url, previewSide_.load(), stopped);
    if (!decoded.pixels.isNull()) {
        // Counted until its render is done with it; charged before the share goes.
        decoded.charge = gate.charge(MemoryGate::mibFor(bytes->size() + decoded.pixels.sizeInBytes()));
    }
    ReadCapture capture {std::move(*bytes), std::move(decoded), *status};
    const QString key = keyOf(path);
    QMutexLocker lock(&mutex_);
    for (auto entry = kept_.begin(); entry != kept_.end();) {
        if (entry->first == key) {
            keptBytes_ -= heldBytes(entry->second);
            entry = kept_.erase(entry);
        } else {
            ++entry;
        }
    }
    keptBytes_ += heldBytes(capture);
    kept_.emplace_back(key, std::move(capture));
    // Past the bound the older full decodes go first (their renders decode
    // the file again), so the imports still find their captures; then the
    // oldest captures.
    for (auto entry = kept_.begin(); keptBytes_ > capacityBytes && std::next(entry) != kept_.end(); ++entry) {
        QImage& pixels = entry->second.decoded.pixels;
        keptBytes_ -= pixels.sizeInBytes();
        pixels = QImage();
        entry->second.decoded.charge.release();
    }
    while (kept_.size() > 1 && keptBytes_ > capacityBytes) {
        keptBytes_ -= heldBytes(kept_.front().second);
        kept_.pop_front();
    }
}

std::optional<ReadCapture> CaptureHandoff::take(const QString& path) {
    const QString key = keyOf(path);
    QMutexLocker lock(&mutex_);
    const auto found = std::find_if(kept_.begin(), kept_.end(), [&](const auto& entry) { return entry.first == key; });
    if (found == kept_.end()) {
        return std::nullopt;
    }
    keptBytes_ -= heldBytes(found->second);
    ReadCapture capture = std::move(found->second);
    kept_.erase(found);
    return capture;
}

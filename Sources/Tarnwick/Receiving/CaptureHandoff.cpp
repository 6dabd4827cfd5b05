#include "Receiving/CaptureHandoff.h"

#include "Image/ImageFailure.h"
#include "Platform/PosixFile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// The key both sides agree on, however each spelled the path.
QString keyOf(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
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
    std::optional<QByteArray> bytes = PosixFile::tryReadSmallRegularFile(path, ImageAsset::maximumFileBytes).first;
    if (!bytes) {
        (void)ImageAsset::load(url);
        return;
    }
    DecodedImageAsset decoded = ImageAsset::loadDecoded(*bytes, url);
    ReadCapture capture {std::move(*bytes), std::move(decoded), *status};
    const QString key = keyOf(path);
    QMutexLocker lock(&mutex_);
    std::erase_if(kept_, [&](const auto& entry) { return entry.first == key; });
    kept_.emplace_back(key, std::move(capture));
    while (kept_.size() > capacity) {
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
    ReadCapture capture = std::move(found->second);
    kept_.erase(found);
    return capture;
}

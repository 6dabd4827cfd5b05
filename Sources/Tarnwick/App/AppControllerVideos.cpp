#include "App/AppController.h"

#include "Localization/ErrorDescription.h"
#include "App/StandardizedURL.h"
#include "Document/ImageDocument.h"
#include "Document/VideoDocument.h"
#include "Localization/VorLocalization.h"
#include "Platform/BackgroundPool.h"
#include "Platform/Bookmark.h"
#include "Platform/FileManager.h"
#include "Platform/PosixFile.h"
#include "Ports/CardsPort.h"
#include "Video/SystemRecordingProbe.h"
#include "Video/VideoDescriptor.h"
#include "Video/VideoFailure.h"
#include "Video/VideoFileVersion.h"
#include "Video/VideoInbox.h"
#include "Video/VideoRecoveryRecord.h"

#include <QScopeGuard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

#include <unistd.h>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

std::optional<VideoFileVersion> versionAt(const QUrl& url) {
    try {
        return VideoFileVersion::read(url);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool existsAt(const QString& path) {
    return !path.isEmpty() && QFileInfo::exists(path);
}

// Why the file at `path`, which is not the recording's version, cannot stand for it.
QString problemAt(const QString& path) {
    if (!existsAt(path)) {
        return VorLocalization::text(u"录屏文件已移动或删除"_s);
    }
    if (::access(PosixFile::encoded(path).constData(), R_OK) == 0) {
        return VorLocalization::text(u"录屏文件已被修改或替换"_s);
    }
    return VorLocalization::text(u"没有权限读取录屏文件"_s);
}

}  // namespace

void AppController::receiveVideo(const VideoDescriptor& descriptor, const Completion& completion) {
    if (!receiving_.imageReceivingLeaseSatisfied()) {
        // The watcher offers the file again once the guard holds the thumbnail.
        completion(std::make_exception_ptr(VideoFailure::leaseNotReady()));
        return;
    }
    const QUrl incoming = standardizedFileURL(descriptor.url);
    // Only the same file, unchanged, at the same place is shown already: a
    // new recording written over an old one's name, or one that happens to
    // match another's version elsewhere, is a recording of its own.
    const bool shown = std::any_of(videos.begin(), videos.end(), [&](const auto& video) {
        return video->fileVersion() == descriptor.version && standardizedFileURL(video->currentURL()) == incoming;
    });
    if (shown) {
        completion(nullptr);
        return;
    }

    nextOverlayArrival += 1;
    const quint64 arrival = nextOverlayArrival;
    // The card keeps its still at the thumbnail's pixels, as an image card keeps its preview.
    VideoDescriptor kept = descriptor;
    kept.preview = ImageDocument::restingPreview(descriptor.preview, overlays().thumbnailPixels());
    auto video = std::make_shared<VideoDocument>(QUuid::createUuid(), kept, documentClock);
    video->setCountdownDisabled(countdownDisabled);
    const QString path = incoming.toLocalFile();
    if (Bookmark::startAccessingSecurityScope(path)) {
        video->setScopedURL(incoming);
    }
    // Without a bookmark the recording is only ever looked for where it arrived.
    video->setBookmark(Bookmark::make(path));
    connect(video.get(), &VideoDocument::changed, this, &AppController::documentChanged);
    videos.push_back(video);
    insertOverlay(video->id(), arrival);

    receiving_.videoReceivingIssue.reset();
    if (const auto& folder = videoInbox_->directory()) {
        receiving_.videoInboxStatus = VorLocalization::text(u"录屏接收中：%1$@"_s,
                                                 {QFileInfo(QDir::cleanPath(folder->toLocalFile())).fileName()});
    }
    overlays().update();
    persist();
    overlays().notifyHiddenCapture(incoming, true);
    // The probe decoded frames at the recording's own size; what it freed goes back.
    releaseMemorySoon();
    emit changed();
    completion(nullptr);
}

void AppController::restoreVideoCards(const std::vector<VideoRecoveryRecord>& records) {
    QSet<QUuid> open;
    for (const auto& document : documents) {
        open.insert(document->id());
    }
    for (const auto& video : videos) {
        open.insert(video->id());
    }
    for (const VideoRecoveryRecord& record : records) {
        // A second card with one identifier would share its panel and its place in the order.
        if (!record.expiration.pinned || open.contains(record.id)) {
            continue;
        }
        open.insert(record.id);
        auto video = std::make_shared<VideoDocument>(record, QImage(), documentClock);
        video->setCountdownDisabled(countdownDisabled);
        refreshVideoReference(*video);
        connect(video.get(), &VideoDocument::changed, this, &AppController::documentChanged);
        videos.push_back(video);
        nextOverlayArrival += 1;
        insertOverlay(video->id(), nextOverlayArrival);
        if (!video->availabilityError()) {
            startRestoreProbe(video);
        }
    }
    emit changed();
}

std::vector<VideoRecoveryRecord> AppController::videoRecoveryRecords() const {
    std::vector<VideoRecoveryRecord> records;
    for (const auto& video : videos) {
        if (video->expiration().pinned) {
            records.push_back(video->record());
        }
    }
    return records;
}

void AppController::startRestoreProbe(const std::shared_ptr<VideoDocument>& video) {
    const QUrl url = video->currentURL();
    const std::weak_ptr<VideoDocument> weak = video;
    const QPointer<AppController> self(this);
    auto probe = restoreProbe ? restoreProbe
                              : std::function<VideoDescriptor(const QUrl&)>(
                                    [](const QUrl& file) { return SystemRecordingProbe::inspect(file); });
    backgroundPool().start([self, weak, url, probe = std::move(probe)] {
        // Only the control block is read here: the card itself is touched on the main thread alone.
        if (weak.expired()) {
            return;
        }
        std::optional<VideoDescriptor> descriptor;
        std::exception_ptr failure;
        try {
            descriptor = probe(url);
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, weak, descriptor = std::move(descriptor), failure] {
                if (self) {
                    self->finishRestoreProbe(weak, descriptor ? &*descriptor : nullptr, failure);
                }
            },
            Qt::QueuedConnection);
    });
}

void AppController::finishRestoreProbe(const std::weak_ptr<VideoDocument>& weak, const VideoDescriptor* descriptor,
                                       std::exception_ptr failure) {
    const auto video = weak.lock();
    if (!video || !isOpen(video.get())) {
        // The card was closed meanwhile: nothing of it is kept.
        return;
    }
    if (!failure && descriptor->version != video->fileVersion()) {
        // The file was rewritten after the card checked it: the probe saw
        // another file, whose still and version the card must not take.
        failure = std::make_exception_ptr(VideoFailure::changed());
    }
    if (failure) {
        video->setProbeError(VorLocalization::text(u"录屏文件无法读取：%1$@"_s, {describeError(failure)}));
        emit changed();
        return;
    }
    video->setPreview(ImageDocument::restingPreview(descriptor->preview, overlays().thumbnailPixels()));
    video->setFileVersion(descriptor->version);
    overlays().update();
    persist();
    emit changed();
}

void AppController::refreshVideoReference(VideoDocument& video) {
    // The usual path: one attribute read of the file where it was last seen.
    if (versionAt(video.currentURL()) == video.fileVersion()) {
        video.setFileProblem(std::nullopt);
        return;
    }
    const QString currentPath = video.currentURL().toLocalFile();
    if (!video.bookmark()) {
        video.setFileProblem(problemAt(currentPath));
        return;
    }
    const auto resolution = Bookmark::resolve(*video.bookmark());
    if (!resolution) {
        video.setFileProblem(existsAt(currentPath) ? VorLocalization::text(u"录屏文件授权已失效"_s)
                                                   : VorLocalization::text(u"录屏文件已移动或删除"_s));
        return;
    }
    const QUrl resolved = QUrl::fromLocalFile(resolution->path);
    const bool scoped = Bookmark::startAccessingSecurityScope(resolution->path);
    if (versionAt(resolved) == video.fileVersion()) {
        // Found again after a move or rename: the card follows its file.
        video.setScopedURL(scoped ? std::optional(resolved) : std::nullopt);
        const QUrl location = standardizedFileURL(resolved);
        video.setCurrentURL(location);
        video.setName(location.fileName());
        if (resolution->stale) {
            video.setBookmark(Bookmark::make(resolution->path));
        }
        video.setFileProblem(std::nullopt);
        return;
    }
    if (scoped) {
        Bookmark::stopAccessingSecurityScope(resolution->path);
    }
    // A file rewritten in place, even under the same name, is never taken for the recording.
    video.setFileProblem(problemAt(resolution->path));
}

void AppController::remove(const std::shared_ptr<VideoDocument>& video) {
    // The clock may rest once the last card has gone.
    const auto rest = qScopeGuard([this] { updateClock(); });
    const auto found = std::find(videos.begin(), videos.end(), video);
    // A card being dragged out stays until the drag has ended.
    if (!video || found == videos.end() || video->dragging()) {
        return;
    }
    videos.erase(found);
    overlayOrder.removeAll(video->id());
    overlayArrival.remove(video->id());
    overlays().update();
    persist();
    emit changed();
}

bool AppController::usableVideo(const std::shared_ptr<VideoDocument>& video) {
    if (!video) {
        return false;
    }
    refreshVideoReference(*video);
    if (const auto problem = video->availabilityError()) {
        present(*problem);
        return false;
    }
    return true;
}

void AppController::open(const std::shared_ptr<VideoDocument>& video) {
    if (!usableVideo(video)) {
        return;
    }
    // Always a local file, whatever a recovery file claimed the address was.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(video->currentURL().toLocalFile()))) {
        present(VorLocalization::text(u"无法用系统播放器打开“%1$@”。文件仍保留，可尝试在访达中显示后手动打开。"_s,
                                      {video->name()}));
    }
}

void AppController::reveal(const std::shared_ptr<VideoDocument>& video) {
    if (!usableVideo(video)) {
        return;
    }
    const QString path = video->currentURL().toLocalFile();
    if (revealFile) {
        revealFile(path);
    } else {
        FileManager::reveal(path);
    }
}

QUrl AppController::videoURLForDrag(VideoDocument& video) {
    refreshVideoReference(video);
    if (video.availabilityError()) {
        throw VideoFailure::missing();
    }
    validateVideoDragURL(video.currentURL(), video.fileVersion());
    return video.currentURL();
}

void AppController::validateVideoDragURL(const QUrl& url, const VideoFileVersion& expected) {
    if (!existsAt(url.toLocalFile())) {
        throw VideoFailure::missing();
    }
    if (VideoFileVersion::read(url) != expected) {
        throw VideoFailure::changed();
    }
}

#include "App/AppController.h"

#include "App/AppSettings.h"
#include "App/StandardizedURL.h"
#include "Localization/ErrorDescription.h"
#include "Codec/JsonCodec.h"
#include "Document/ImageDocument.h"
#include "Document/VideoDocument.h"
#include "Image/ImageFailure.h"
#include "Localization/VorLocalization.h"
#include "Platform/BackgroundPool.h"
#include "Platform/Bookmark.h"
#include "Platform/FileError.h"
#include "Platform/FileIdentity.h"
#include "Platform/PosixFile.h"
#include "Ports/CardsPort.h"
#include "Video/VideoRecoveryRecord.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <limits>
#include <variant>

using namespace Qt::StringLiterals;

namespace {

constexpr mode_t recoveryFileMode = 0600;

// A record needs its first save, holds unsaved edits, or is pinned.
bool needsRecord(const ImageDocument& document) {
    return document.requiresInitialSave() || !(document.state() == document.savedState()) ||
           document.expiration().pinned;
}

RecoveryRecord recordOf(const ImageDocument& document) {
    return RecoveryRecord(document.id(), document.name(), document.currentURL(), document.bookmark(),
                          document.fileVersion(), document.state(), document.savedState(), document.expiration(),
                          QFileInfo(document.asset().url.toLocalFile()).fileName(), document.requiresInitialSave(),
                          document.pinnedFrame(), document.pinnedScreenFrame());
}

// The contents of the file, nothing when there is no file at all, or the
// reason it cannot be read.
std::variant<std::monostate, QByteArray, QString> readRecoveryFile(const QString& path) {
    try {
        const FileStatus status = FileIdentity::status(path);
        if (!status.isRegularFile) {
            // A folder or a link stands there; a FIFO would even block the launch.
            throw FileError::reading(EINVAL, path);
        }
        return PosixFile::read(path);
    } catch (const FileError& failure) {
        if (failure.posixError() == ENOENT) {
            return std::monostate();
        }
        return failure.localizedDescription();
    }
}

void writeRecoveryFile(const QString& path, const QByteArray& bytes) {
    PosixFile::writeReplacing(path, bytes, recoveryFileMode);
}

}  // namespace

AppController::RecordWrite AppController::writeImageRecovery(QString* failure) {
    if (lastRun_.holdWrite()) {
        // The list of the last run is not read yet; it is written once it is.
        return RecordWrite::held;
    }
    try {
        std::vector<std::pair<std::optional<quint64>, RecoveryRecord>> open;
        for (const auto& document : documents) {
            if (!needsRecord(*document)) {
                continue;
            }
            const auto arrival = overlayArrival.constFind(document->id());
            open.emplace_back(arrival != overlayArrival.constEnd() ? std::optional(*arrival) : std::nullopt,
                              recordOf(*document));
            // A link still being checked stays in the list as it was.
            RecoveryRecord& record = open.back().second;
            const auto link = pendingLinks_.constFind(document->id());
            if (link != pendingLinks_.constEnd() && !record.currentURL) {
                record.currentURL = link->first;
                record.version = link->second;
            }
        }
        writeRecoveryFile(root_ + u"/recovery.json"_s, RecoveryRecord::encodeList(lastRun_.merged(open)));
    } catch (const std::exception& error) {
        if (failure) {
            *failure = ImageFailure::recovery(describeError(error)).errorDescription();
        }
        return RecordWrite::failed;
    }
    toldRecordFailure_ = false;
    // Every page capture listed so far is in the file, or was saved or closed
    // by the user meanwhile: its exchange file has served.
    for (const QString& path : std::exchange(exchangeFilesAwaitingRecord_, {})) {
        QFile::remove(path);
    }
    return RecordWrite::written;
}

void AppController::tellUnrecordedCaptures() {
    if (exchangeFilesAwaitingRecord_.isEmpty() || lastRun_.reading() || std::exchange(toldRecordFailure_, true)) {
        return;
    }
    // persist() has put the reason (a full disk, say) in the error line; the
    // system log hears it once as well, while the capture waits in its exchange file.
    std::fprintf(stderr, "%s\n", errorMessage.value_or(QString()).toUtf8().constData());
}

std::optional<QString> AppController::dataFolderGone() const {
    const auto status = FileIdentity::tryStatus(root_, true);
    if (status && status->isDirectory) {
        return std::nullopt;
    }
    return VorLocalization::text(u"数据文件夹 %1$@ 已不存在，恢复记录和新的图片副本都无法保存。请退出并重新打开 Vorlane。"_s,
                                 {root_});
}

void AppController::retryRecordsLater() {
    if (!recordRetry_) {
        recordRetry_ = new QTimer(this);
        recordRetry_->setSingleShot(true);
        connect(recordRetry_, &QTimer::timeout, this, [this] {
            if (terminating_) {
                return;
            }
            if (beforeRecordRetry) {
                beforeRecordRetry();
            }
            persist();
        });
    }
    // Whatever failed (a full disk, a folder in the way) may pass any moment:
    // soon at first, then less often, never left for the quit.
    recordRetryPause_ = recordRetryPause_.count() == 0 ? recordRetryStart
                                                       : std::min(recordRetryPause_ * 2, recordRetryLimit);
    recordRetry_->start(recordRetryPause_);
}

bool AppController::persist() {
    QStringList messages;
    bool written = true;
    bool failed = true;
    // Every write below would fail for this one reason; say it, not theirs.
    if (const auto gone = dataFolderGone()) {
        messages.append(*gone);
    } else {
        std::tie(written, failed) = writeRecords(messages);
    }
    if (messages.isEmpty()) {
        recordRetryPause_ = std::chrono::milliseconds(0);
        if (recordRetry_) {
            recordRetry_->stop();
        }
        toldRecordWriteFailure_.reset();
        // A success leaves an earlier message standing.
        return written;
    }
    tellRecordFailure(messages.join(u'\n'), failed);
    return false;
}

void AppController::tellRecordFailure(const QString& message, bool retry) {
    if (retry) {
        retryRecordsLater();
    }
    // The same failure again, from a retry or the next change: told already.
    if (toldRecordWriteFailure_ != message) {
        toldRecordWriteFailure_ = message;
        errorMessage = message;
        emit changed();
    }
}

std::pair<bool, bool> AppController::writeRecords(QStringList& messages) {
    bool written = true;
    bool failed = false;
    if (recoveryReadable) {
        QString failure;
        switch (writeImageRecovery(&failure)) {
        case RecordWrite::written:
            break;
        case RecordWrite::held:
            // Not a failure: the write is made once the last run's list is in.
            written = false;
            break;
        case RecordWrite::failed:
            messages.append(failure);
            failed = true;
            break;
        }
    }
    if (videoRecoveryReadable) {
        try {
            writeRecoveryFile(root_ + u"/video-recovery.json"_s, VideoRecoveryRecord::encodeList(videoRecoveryRecords()));
        } catch (const std::exception& failure) {
            messages.append(VorLocalization::text(u"录屏恢复记录无法写入：%1$@"_s, {describeError(failure)}));
            failed = true;
        }
    }
    if (!recoveryReadable && std::any_of(documents.begin(), documents.end(),
                                         [](const auto& document) { return document->needsSaving(); })) {
        // The damaged file could not be moved aside; the disk is not the cause.
        messages.append(VorLocalization::text(u"恢复文件无法读取且无法移开，本次未保存的图片没有恢复记录，请先手动保存。"_s));
    }
    return {written, failed};
}

void AppController::setRecoveryUnreadable(const QString& unreadable) {
    const QString path = root_ + u"/recovery.json"_s;
    // Moved aside, so the list of this run can be written from the first
    // change on and a signal never ends the run with an edit nowhere on disk.
    try {
        const QString aside = PosixFile::moveAside(path);
        recoveryKeptAside = true;
        launchNotice = VorLocalization::text(u"恢复文件无法读取（%1$@），原文件已保留为 %2$@。"_s,
                                             {unreadable, QFileInfo(aside).fileName()});
    } catch (const FileError&) {
        // It cannot be moved, so it stays exactly as it is for the whole run.
        recoveryReadable = false;
        launchNotice = VorLocalization::text(
            u"恢复文件无法读取，已保留：%1$@。当前会话请手动保存图片，自动恢复记录暂停写入。"_s, {unreadable});
    }
    errorMessage = launchNotice;
    emit changed();
}

void AppController::keepUnrestored(const RecoveryRecord& record, const QString& reason, quint64 arrival) {
    lastRun_.keepUnrestored(record, arrival);
    sayRestoreFailure(arrival, VorLocalization::text(u"无法恢复 %1$@：%2$@。恢复记录已保留。"_s, {record.name, reason}));
}

void AppController::sayRestoreFailure(quint64 arrival, const QString& message) {
    if (lastRun_.tellsFailure(arrival)) {
        errorMessage = message;
    }
}

void AppController::verifyRestoredLink(const std::shared_ptr<ImageDocument>& document, const RecoveryRecord& record) {
    if (!record.version || (!record.currentURL && !record.bookmark)) {
        return;
    }
    // The user's file can be large, slow or no file at all: it is hashed off
    // the main thread, and the image stays unlinked until it proves unchanged.
    pendingLinks_.insert(document->id(), {record.currentURL, record.version});
    const std::weak_ptr<ImageDocument> weak = document;
    const QPointer<AppController> self(this);
    backgroundPool().start([self, weak, record, before = beforeLinkCheck] {
        if (before) {
            before();
        }
        const RestoredLink link = checkRestoredLink(record);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, weak, link, id = record.id] {
                if (self) {
                    self->pendingLinks_.remove(id);
                    self->finishRestoredLink(weak, link);
                }
            },
            Qt::QueuedConnection);
    });
}

AppController::RestoredLink AppController::checkRestoredLink(const RecoveryRecord& record) {
    const auto unchanged = [&](const QUrl& url) {
        try {
            return FileVersion::read(url) == *record.version;
        } catch (const std::exception&) {
            // Missing or unreadable: the image comes back without its file.
            return false;
        }
    };
    RestoredLink link;
    link.version = *record.version;
    if (record.currentURL && record.currentURL->isLocalFile() && unchanged(*record.currentURL)) {
        link.url = record.currentURL;
    }
    if (record.bookmark) {
        const auto resolution = Bookmark::resolve(*record.bookmark);
        // A stale bookmark points at another file, or at a renamed one the
        // user has not confirmed: it is neither used nor renewed.
        if (resolution && !resolution->stale) {
            const QUrl resolved = QUrl::fromLocalFile(resolution->path);
            if (unchanged(resolved)) {
                link.address = resolved;
            }
        }
    }
    return link;
}

void AppController::finishRestoredLink(const std::weak_ptr<ImageDocument>& weak, const RestoredLink& link) {
    const auto document = weak.lock();
    // Gone, or saved somewhere by the user meanwhile: that place wins.
    if (!document || document->currentURL()) {
        return;
    }
    if (link.url) {
        document->setCurrentURL(*link.url);
        document->setFileVersion(link.version);
    }
    if (link.address) {
        const QString path = link.address->toLocalFile();
        const bool scoped = Bookmark::startAccessingSecurityScope(path);
        document->setCurrentURL(standardizedFileURL(*link.address));
        document->setFileVersion(link.version);
        if (scoped) {
            document->setScopedURL(*link.address);
        }
    }
    if (link.url || link.address) {
        emit changed();
    }
}

void AppController::restoreVideos() {
    const QString path = root_ + u"/video-recovery.json"_s;
    const auto contents = readRecoveryFile(path);
    if (std::holds_alternative<std::monostate>(contents)) {
        return;
    }
    std::vector<VideoRecoveryRecord> records;
    std::optional<QString> unreadable;
    if (const auto* reason = std::get_if<QString>(&contents)) {
        unreadable = *reason;
    } else {
        try {
            const QByteArray& bytes = std::get<QByteArray>(contents);
            // The whole list must decode, as the recording side reads it.
            records = VideoRecoveryRecord::decodeList(bytes);
        } catch (const std::exception& failure) {
            unreadable = describeError(failure);
        }
    }
    if (unreadable) {
        videoRecoveryReadable = false;
        errorMessage = VorLocalization::text(u"录屏恢复记录无法读取，原文件已保留：%1$@"_s, {*unreadable});
        emit changed();
        return;
    }
    // Only pinned recordings come back as cards.
    restoreVideoCards(records);
    overlays().update();
    emit changed();
}

void AppController::setCountdownDisabled(bool value) {
    if (value == countdownDisabled) {
        return;
    }
    countdownDisabled = value;
    storeSetting(QLatin1String(AppSettings::countdownDisabledKey), value);
    for (const auto& document : documents) {
        // The time up to now counts under the old setting.
        document->advanceExpiration();
        document->setCountdownDisabled(value);
    }
    for (const auto& video : videos) {
        video->setCountdownDisabled(value);
    }
    persist();
    emit changed();
}

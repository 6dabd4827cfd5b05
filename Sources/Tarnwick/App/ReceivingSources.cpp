#include "App/ReceivingSources.h"

#include "App/AppController.h"
#include "App/AppSettings.h"

#include <QTimer>

#include "Localization/ErrorDescription.h"
#include "Appearance/AppLocalization.h"
#include "Capture/DeliveryMark.h"
#include "Capture/ReceivingLedger.h"
#include "Capture/ScreenshotInbox.h"
#include "Files/DisplayPath.h"
#include "Localization/VorLocalization.h"
#include "Platform/Bookmark.h"
#include "Platform/FileError.h"
#include "Platform/PosixFile.h"
#include "Ports/DialogPort.h"
#include "Receiving/SkippedCaptureNotice.h"
#include "Receiving/DesktopCaptureFolders.h"
#include "Platform/ResolvedPath.h"
#include "Receiving/ReceivingSettings.h"
#include "Video/VideoInbox.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QString folderName(const QUrl& folder) {
    return QFileInfo(folder.toLocalFile()).fileName();
}

bool sameFolder(const std::optional<QUrl>& watched, const QUrl& folder) {
    return watched && QDir::cleanPath(watched->toLocalFile()) == QDir::cleanPath(folder.toLocalFile());
}

void logLine(const QString& line) {
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
}

// The system's own words for why a folder could not be watched, with its path.
QString systemErrorText(const std::exception& failure, const QString& folder) {
    const auto* file = dynamic_cast<const FileError*>(&failure);
    const QString reason = file && file->posixError() != 0 ? qt_error_string(file->posixError()) : describeError(failure);
    return folder + u": "_s + reason;
}

// What the user reads when a folder could not be watched: a missing folder is
// named as missing, anything else with the system's reason.
QString folderFailure(const std::exception& failure, const QString& folder) {
    const auto* file = dynamic_cast<const FileError*>(&failure);
    if ((file && file->posixError() == ENOENT) || !QFileInfo::exists(folder)) {
        return VorLocalization::text(u"文件夹不存在：%1$@"_s, {DisplayPath::abbreviatingHome(folder)});
    }
    if (!QFileInfo(folder).isDir()) {
        return VorLocalization::text(u"不是文件夹：%1$@"_s, {DisplayPath::abbreviatingHome(folder)});
    }
    return VorLocalization::text(u"无法读取文件夹 %1$@：%2$@"_s,
                                 {DisplayPath::abbreviatingHome(folder),
                                  file && file->posixError() != 0 ? qt_error_string(file->posixError())
                                                                  : describeError(failure)});
}

// A small write where private copies go: the import needs just that.
bool canWritePrivateCopy(const QString& root) {
    const QString probe = PosixFile::temporaryPathBeside(root + u"/originals/probe"_s);
    const int descriptor =
        ::open(PosixFile::encoded(probe).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        return false;
    }
    const bool written = PosixFile::writeAll(descriptor, QByteArray(64 * 1024, '\0')) == 0;
    ::close(descriptor);
    ::unlink(PosixFile::encoded(probe).constData());
    return written;
}

}  // namespace

ReceivingSources::ReceivingSources(AppController& app, QDateTime launchedAt)
    : receivingMode(AppSettings::receivingMode(app.defaults())),
      inboxStatus(VorLocalization::text(u"尚未设置截图目录"_s)),
      videoInboxStatus(VorLocalization::text(u"尚未连接系统录屏目录"_s)),
      app_(app),
      launchedAt_(std::move(launchedAt)) {}

ReceivingSources::~ReceivingSources() {
    // The inboxes may hold the ledger a little longer.
    if (ledger_) {
        ledger_->onCannotKeep = nullptr;
    }
}

void ReceivingSources::recoverThumbnailLease() {
    thumbnailSession_.onError = [this](const QString& text) { handleThumbnailFailure(text); };
    thumbnailSession_.recoverOrphaned(app_.root(), app_.isolated());
}

void ReceivingSources::followDestinationChanges() {
    // A change of where the desktop saves is told as it comes.
    destinationWatch_.onChange = [this] {
        const QDateTime now = QDateTime::currentDateTime();
        refreshVideoReceiving(false, now);
        refreshSystemReceiving(false, now);
    };
}

void ReceivingSources::tick(const QDateTime& now) {
    refreshVideoReceiving(false, now);
    refreshSystemReceiving(false, now);
    retryDeferredCaptures();
}

bool ReceivingSources::needsClock() const {
    return app_.inbox().hasDeferred() || systemRetry.nextRetry || customRetry.nextRetry || videoRetry.nextRetry
        || (receivingIssue && !app_.inbox().directory()) || (videoReceivingIssue && !app_.videoInbox().directory())
        || !destinationWatch_.tellsChanges();
}

void ReceivingSources::openLedger() {
    const QString path = app_.root() + u"/receiving-ledger.sqlite"_s;
    ledger_ = std::make_shared<ReceivingLedger>(path);
    // Told once, where the user looks: what the ledger cannot keep may come
    // again or be missed after a crash.
    ledger_->onCannotKeep = [this, path] {
        tellLedgerTrouble(VorLocalization::text(
            u"Vorlane 无法保存截图接收记录（%1$@）。在恢复之前，如果 Vorlane 意外退出，截图可能会再次出现或被漏掉。"_s,
            {DisplayPath::abbreviatingHome(path)}));
    };
    if (!ledger_->setAside().isEmpty()) {
        tellLedgerTrouble(VorLocalization::text(
            u"截图接收记录无法读取，已另存为 %1$@ 并新建一份。Vorlane 启动时文件夹中尚未接收的截图将不会出现。"_s,
            {DisplayPath::abbreviatingHome(ledger_->setAside())}));
    }
    // An earlier version kept only a mark of how far it had delivered: taken
    // in once, so that an upgrade neither repeats nor loses a capture.
    const QString markPath = app_.root() + u"/delivery-mark.json"_s;
    if (const auto bytes = PosixFile::tryRead(markPath).first) {
        try {
            ledger_->carryOver(DeliveryMark::decode(*bytes));
        } catch (const std::exception&) {
            // Without it this start knows only what it finds.
        }
        if (ledger_->persistent() && !ledger_->owesWrites()) {
            ::unlink(PosixFile::encoded(markPath).constData());
        }
    }
    // What the application wrote into folders no watch took in is judged by
    // time at their first watch, as everything else there is.
    ledger_->forgetUnwatchedFolders();
    // Before any watch: the copies this run makes are not among them.
    undeliveredCopies_ = ledger_->undeliveredCopies();
    app_.inbox().setLedger(ledger_);
    app_.webInbox().setLedger(ledger_);
}

void ReceivingSources::copiesRemoved(const QStringList& copies) {
    for (const QString& copy : copies) {
        undeliveredCopies_.removeOne(copy);
    }
    if (ledger_) {
        ledger_->copiesRemoved(copies);
    }
}

void ReceivingSources::tellLedgerTrouble(const QString& text) {
    logLine(text);
    if (std::exchange(ledgerTroubleTold_, true)) {
        return;
    }
    // The controller puts it in the window's error row as well.
    emit app_.userMustHear(text);
}

void ReceivingSources::keepLedger() {
    // Deleted or replaced under the run: written anew before it ends.
    if (ledger_) {
        ledger_->verify();
        ledger_->flush();
    }
}

std::optional<QDateTime> ReceivingSources::watchSince(const std::optional<QDateTime>& asked) const {
    // Later watches of a folder go on from what the ledger holds of it.
    if (app_.inbox().hasWatched()) {
        return asked;
    }
    return asked ? std::min(*asked, launchedAt_) : launchedAt_;
}

std::optional<std::pair<QUrl, bool>> ReceivingSources::startupWatchTarget() const {
    const QString watch = qEnvironmentVariable("TARNWICK_WATCH_DIR");
    if (!watch.isEmpty()) {
        return std::pair(QUrl::fromLocalFile(watch), true);
    }
    if (app_.isolated()) {
        return std::pair(QUrl::fromLocalFile(app_.root() + u"/incoming"_s), true);
    }
    return std::nullopt;
}

bool ReceivingSources::withoutGuard() const {
    return app_.isolated() && qEnvironmentVariable("TARNWICK_ENABLE_THUMBNAIL_LEASE") != u"1"_s;
}

void ReceivingSources::startIsolatedReceiving() {
    if (withoutGuard()) {
        startReceivingSource();
    }
}

bool ReceivingSources::imageReceivingLeaseSatisfied() const {
    if (withoutGuard()) {
        return true;
    }
    // Once a guard has been ready, its end no longer holds screenshots back:
    // the lease hides no preview on this desktop, and a new guard takes over.
    return (thumbnailSession_.isReady || guardHeld_)
        && (app_.videoInbox().directory().has_value() || recordingsFolderMissing());
}

bool ReceivingSources::recordingsFolderMissing() const {
    if (!videoSystemDestination || videoSystemDestination->kind != SystemScreenshotDestination::Kind::folder) {
        return false;
    }
    struct stat status {};
    return ::lstat(PosixFile::encoded(videoSystemDestination->folder.toLocalFile()).constData(), &status) != 0
        && errno == ENOENT;
}

void ReceivingSources::startReceivingSource() {
    if (!imageReceivingLeaseSatisfied()) {
        return;
    }
    if (const auto target = startupWatchTarget()) {
        watch(target->first, target->second, std::nullopt);
        return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    if (receivingMode == ReceivingMode::custom) {
        restoreCustomReceiving(now);
    } else {
        refreshSystemReceiving(true, now);
    }
}

bool ReceivingSources::watch(const QUrl& folder, bool acceptAll, const std::optional<QDateTime>& receivingSince) {
    closeDirectoryAccess();
    if (Bookmark::startAccessingSecurityScope(folder.toLocalFile())) {
        directoryAccess = folder;
    }
    try {
        app_.inbox().start(folder, acceptAll, watchSince(receivingSince));
    } catch (const std::exception& failure) {
        inboxStatus = VorLocalization::text(u"截图接收未启动"_s);
        receivingIssue = describeError(failure);
        emit app_.changed();
        return false;
    }
    receivingIssue.reset();
    inboxStatus = VorLocalization::text(u"接收中：%1$@"_s, {folderName(folder)});
    // A receiving error has passed; what start-up found stays until dismissed.
    app_.errorMessage = app_.launchNotice;
    emit app_.changed();
    return true;
}

void ReceivingSources::refreshSystemReceiving(bool force, const QDateTime& now) {
    if (receivingMode == ReceivingMode::custom) {
        refreshCustomReceiving(force, now);
        return;
    }
    // An isolated run never reads the real system folder.
    if (app_.isolated()) {
        return;
    }
    if (!imageReceivingLeaseSatisfied()) {
        app_.inbox().stop();
        return;
    }
    const std::optional<QDateTime> previousCheck = std::exchange(systemRetry.lastCheck, now);
    const SystemScreenshotDestination destination = destinationWatch_.current();
    const bool isFolder = destination.kind == SystemScreenshotDestination::Kind::folder;
    const bool retryDue = isFolder && !app_.inbox().directory() && receivingIssue && systemRetry.due(now);
    if (!force && systemDestination == destination && !retryDue) {
        return;
    }

    systemDestination = destination;
    closeDirectoryAccess();
    app_.inbox().stop();
    switch (destination.kind) {
    case SystemScreenshotDestination::Kind::application:
        inboxStatus = AppLocalization::text(u"systemCaptureOtherTarget"_s);
        receivingIssue = AppLocalization::text(u"systemCaptureOtherTargetNote"_s);
        break;
    case SystemScreenshotDestination::Kind::clipboard:
        inboxStatus = AppLocalization::text(u"systemCaptureClipboard"_s);
        receivingIssue = AppLocalization::text(u"systemCaptureClipboardNote"_s);
        break;
    case SystemScreenshotDestination::Kind::folder: {
        tellRefusedFolder(destination);
        directoryAccess = systemDirectoryAccess(destination.folder);
        // Captures made while the folder was away are still new to the watcher.
        const std::optional<QDateTime> since =
            systemRetry.outageStarted ? systemRetry.outageStarted : (force ? std::nullopt : previousCheck);
        try {
            app_.inbox().start(directoryAccess.value_or(destination.folder), false, watchSince(since));
            inboxStatus = VorLocalization::text(u"接收中：%1$@"_s, {folderName(destination.folder)});
            receivingIssue.reset();
            systemRetry.connected();
        } catch (const std::exception& failure) {
            failSystemReceiving(now, previousCheck);
            receivingIssue = folderFailure(failure, destination.folder.toLocalFile());
        }
        break;
    }
    }
    emit app_.changed();
}

void ReceivingSources::tellRefusedFolder(const SystemScreenshotDestination& destination) {
    // Once for each folder passed over, and again after it was usable for a while.
    if (destination.refused == toldRefusal_) {
        return;
    }
    toldRefusal_ = destination.refused;
    if (!destination.refused) {
        return;
    }
    const QString notice = destination.refused->notice(destination.folder.toLocalFile());
    logLine(notice);
    app_.errorMessage = notice;
}

void ReceivingSources::failSystemReceiving(const QDateTime& now, const std::optional<QDateTime>& previousCheck) {
    inboxStatus = AppLocalization::text(u"systemDirectoryUnavailable"_s);
    receivingIssue = inboxStatus;
    systemRetry.fail(now, previousCheck.value_or(now));
}

void ReceivingSources::refreshCustomReceiving(bool force, const QDateTime& now) {
    if (receivingMode != ReceivingMode::custom) {
        return;
    }
    const std::optional<QDateTime> previousCheck = std::exchange(customRetry.lastCheck, now);
    if (!imageReceivingLeaseSatisfied()) {
        if (!customRetry.outageStarted) {
            customRetry.outageStarted = previousCheck.value_or(now);
        }
        app_.inbox().stop();
        return;
    }
    if (app_.inbox().directory()) {
        customRetry.connected();
        return;
    }
    if (!customRetry.outageStarted) {
        customRetry.outageStarted = previousCheck.value_or(now);
    }
    if (force || customRetry.due(now)) {
        restoreCustomReceiving(now);
    }
}

void ReceivingSources::restoreCustomReceiving(const QDateTime& now) {
    if (!imageReceivingLeaseSatisfied()) {
        app_.inbox().stop();
        return;
    }
    const QString key = QLatin1String(ReceivingSettings::screenshotBookmarkKey);
    const std::optional<QByteArray> bookmark = app_.defaults().dataValue(key);
    const std::optional<Bookmark::Resolution> resolution = bookmark ? Bookmark::resolve(*bookmark) : std::nullopt;
    if (!resolution) {
        failCustomAuthorization(now);
        return;
    }
    const bool acceptAll =
        app_.defaults().boolValue(QLatin1String(ReceivingSettings::acceptAllImagesKey)).value_or(false);
    if (!watch(QUrl::fromLocalFile(resolution->path), acceptAll, customRetry.outageStarted)) {
        // watch() has said why.
        customRetry.fail(now, now);
        emit app_.changed();
        return;
    }
    if (resolution->stale) {
        const std::optional<QByteArray> renewed = Bookmark::make(resolution->path);
        if (!renewed) {
            failCustomAuthorization(now);
            return;
        }
        app_.storeSettingData(key, *renewed);
    }
    resetCustomReceivingRetry();
    customRetry.lastCheck = now;
}

void ReceivingSources::failCustomAuthorization(const QDateTime& now) {
    app_.inbox().stop();
    closeDirectoryAccess();
    inboxStatus = AppLocalization::text(u"directoryAuthorizationNeeded"_s);
    receivingIssue = inboxStatus;
    customRetry.fail(now, now);
    emit app_.changed();
}

void ReceivingSources::resetCustomReceivingRetry() {
    customRetry = ReceivingRetry();
}

void ReceivingSources::refreshVideoReceiving(bool force, const QDateTime& now) {
    const QString overridePath = qEnvironmentVariable("TARNWICK_VIDEO_WATCH_DIR");
    if (!overridePath.isEmpty()) {
        refreshVideoOverride(QUrl::fromLocalFile(QDir::cleanPath(QFileInfo(overridePath).absoluteFilePath())), force);
        return;
    }
    if (app_.isolated()) {
        // An isolated run never reads the desktop's folders; the line says so
        // instead of waiting for a folder that never comes.
        const QString status = VorLocalization::text(u"隔离运行不接收桌面录屏"_s);
        if (videoInboxStatus != status) {
            videoInboxStatus = status;
            emit app_.changed();
        }
        return;
    }
    refreshDesktopVideoReceiving(force, now);
}

void ReceivingSources::refreshVideoOverride(const QUrl& folder, bool force) {
    // A folder that could not be watched is tried again only when asked
    // to (activation, settings), never every second.
    if (!force && (!app_.videoInbox().directory() || sameFolder(app_.videoInbox().directory(), folder))) {
        return;
    }
    app_.videoInbox().stop();
    // Set before the attempt, so that a failure can say which folder is awaited.
    videoSystemDestination = SystemScreenshotDestination::inFolder(folder);
    try {
        app_.videoInbox().start(folder, videoRetry.outageStarted);
        videoInboxStatus = VorLocalization::text(u"录屏接收中：%1$@"_s, {folderName(folder)});
        videoReceivingIssue.reset();
        videoRetry.connected();
    } catch (const std::exception& failure) {
        videoInboxStatus = VorLocalization::text(u"系统录屏接收未启动"_s);
        videoReceivingIssue = folderFailure(failure, folder.toLocalFile());
    }
    emit app_.changed();
    updateThumbnailOwnership();
}

void ReceivingSources::refreshDesktopVideoReceiving(bool force, const QDateTime& now) {
    const std::optional<QDateTime> previousCheck = std::exchange(videoRetry.lastCheck, now);
    // Recordings come from the desktop recorders' own folder, whatever the
    // screenshot tool's target: a newly made Screencasts folder takes over
    // from the videos folder at the next tick.
    const SystemScreenshotDestination destination =
        SystemScreenshotDestination::inFolder(QUrl::fromLocalFile(destinationWatch_.recordingFolder()));
    const bool retryDue = !app_.videoInbox().directory()
        && (videoReceivingIssue ? videoRetry.due(now) : awaitedRecordingsFolder && !recordingsFolderMissing());
    if (!force && videoSystemDestination == destination && !retryDue) {
        return;
    }
    videoSystemDestination = destination;
    app_.videoInbox().stop();
    closeVideoDirectoryAccess();
    connectRecordingsFolder(destination.folder, force, now, previousCheck);
    emit app_.changed();
    updateThumbnailOwnership();
}

void ReceivingSources::connectRecordingsFolder(const QUrl& folder, bool force, const QDateTime& now,
                                            const std::optional<QDateTime>& previousCheck) {
    // The desktop makes its recordings folder with the first recording:
    // until then it is awaited, not a fault, and the destination watch
    // (its nearest existing parent among them) tells when it appears.
    // A run's first look at the folder counts from its launch, as screenshots
    // do: a recording made while the program was starting is new.
    const std::optional<QDateTime> runBegan =
        previousCheck ? std::nullopt : std::optional(std::min(now, launchedAt_));
    if (recordingsFolderMissing()) {
        awaitedRecordingsFolder = folder;
        videoInboxStatus = VorLocalization::text(u"等待桌面创建录屏文件夹：%1$@"_s,
                                                 {DisplayPath::abbreviatingHome(folder.toLocalFile())});
        videoReceivingIssue.reset();
        videoRetry.nextRetry.reset();
        videoRetry.failureCount = 0;
        // What is recorded from now on is new once the folder is there.
        if (!videoRetry.outageStarted) {
            videoRetry.outageStarted = runBegan.value_or(now);
        }
        return;
    }
    awaitedRecordingsFolder.reset();
    videoDirectoryAccess = systemDirectoryAccess(folder);
    // Recordings made while the folder was away are still new to the watcher.
    std::optional<QDateTime> since =
        videoRetry.outageStarted ? videoRetry.outageStarted : runBegan ? runBegan : (force ? std::nullopt : previousCheck);
    if (preferredRecordingsWait && preferredRecordingsWait->watched != folder
        && (!since || preferredRecordingsWait->since < *since)) {
        since = preferredRecordingsWait->since;
    }
    try {
        app_.videoInbox().start(videoDirectoryAccess.value_or(folder), since);
        videoInboxStatus = VorLocalization::text(u"录屏接收中：%1$@"_s, {folderName(folder)});
        videoReceivingIssue.reset();
        videoRetry.connected();
        notePreferredRecordingsWait(folder, since.value_or(now));
    } catch (const std::exception& failure) {
        videoInboxStatus = VorLocalization::text(u"系统录屏目录不可用"_s);
        logLine(u"系统保存目录连接失败："_s + systemErrorText(failure, folder.toLocalFile()));
        videoReceivingIssue = folderFailure(failure, folder.toLocalFile());
        videoRetry.fail(now, previousCheck.value_or(now));
    }
}

void ReceivingSources::notePreferredRecordingsWait(const QUrl& watched, const QDateTime& watchedSince) {
    const QStringList folders = DesktopCaptureFolders::recordingFolders();
    // Any folder but the first choice is watched only while a preferred one
    // is missing, or has just appeared and takes over at its notice: either
    // way what it holds then was recorded since this wait.
    const qsizetype rank = folders.indexOf(watched.toLocalFile());
    if (rank <= 0) {
        preferredRecordingsWait.reset();
        return;
    }
    const QDateTime since = preferredRecordingsWait ? std::min(preferredRecordingsWait->since, watchedSince) : watchedSince;
    preferredRecordingsWait = PreferredRecordingsWait {watched, since};
}

std::optional<QUrl> ReceivingSources::systemDirectoryAccess(const QUrl& folder) {
    const QString wanted = resolvedPath(folder.toLocalFile());
    for (const char* name : {ReceivingSettings::systemScreenshotBookmarkKey, ReceivingSettings::screenshotBookmarkKey}) {
        const QString key = QLatin1String(name);
        const std::optional<QByteArray> bookmark = app_.defaults().dataValue(key);
        if (!bookmark) {
            continue;
        }
        const std::optional<Bookmark::Resolution> resolution = Bookmark::resolve(*bookmark);
        if (!resolution || resolvedPath(resolution->path) != wanted) {
            continue;
        }
        if (!Bookmark::startAccessingSecurityScope(resolution->path)) {
            continue;
        }
        if (resolution->stale) {
            // Renewing is a courtesy to the next start; the folder is usable either way.
            if (const auto renewed = Bookmark::make(resolution->path)) {
                app_.storeSettingData(key, *renewed);
            }
        }
        return QUrl::fromLocalFile(resolution->path);
    }
    return std::nullopt;
}

void ReceivingSources::closeDirectoryAccess() {
    if (directoryAccess) {
        Bookmark::stopAccessingSecurityScope(directoryAccess->toLocalFile());
        directoryAccess.reset();
    }
}

void ReceivingSources::closeVideoDirectoryAccess() {
    if (videoDirectoryAccess) {
        Bookmark::stopAccessingSecurityScope(videoDirectoryAccess->toLocalFile());
        videoDirectoryAccess.reset();
    }
}

void ReceivingSources::handleImageReceivingError(const QString& text, const QDateTime& now) {
    inboxStatus = text;
    receivingIssue = text;
    if (receivingMode == ReceivingMode::custom && !customRetry.outageStarted) {
        customRetry.outageStarted = now;
    }
    emit app_.changed();
}

void ReceivingSources::handleVideoReceivingError(const QString& text, const QDateTime& now) {
    // The watcher has stopped itself.
    videoInboxStatus = VorLocalization::text(u"系统录屏接收已暂停"_s);
    videoReceivingIssue = text;
    app_.errorMessage = text;
    videoRetry.fail(now, now);
    emit app_.changed();
    updateThumbnailOwnership();
}

void ReceivingSources::noteSkippedCapture(const QString& name, const QString& reason) {
    const SkippedCapture skipped {name, reason};
    // A watch started again reports the same file again.
    if (std::find(skippedCaptures.begin(), skippedCaptures.end(), skipped) != skippedCaptures.end()) {
        return;
    }
    skippedCaptures.push_back(skipped);
    // Also in the system log, for a user who never opens the window.
    logLine(SkippedCaptureNotice::line(name, reason));
    // The editor takes the place of home's list: the error row shows whatever the window does.
    app_.errorMessage = SkippedCaptureNotice::errorText(name, reason);
    emit app_.changed();
    emit app_.captureSkipped(name, reason);
}

void ReceivingSources::forgetSkippedCapture(const QString& name) {
    const auto gone = std::remove_if(skippedCaptures.begin(), skippedCaptures.end(),
                                     [&name](const SkippedCapture& skipped) { return skipped.name == name; });
    if (gone == skippedCaptures.end()) {
        return;
    }
    skippedCaptures.erase(gone, skippedCaptures.end());
    emit app_.changed();
}

void ReceivingSources::showSkippedCaptures() {
    if (skippedCaptures.empty()) {
        return;
    }
    QStringList lines;
    for (const SkippedCapture& skipped : skippedCaptures) {
        lines.append(SkippedCaptureNotice::line(skipped.name, skipped.reason));
    }
    app_.dialogs().alert({VorLocalization::text(u"Vorlane"_s), SkippedCaptureNotice::countText(int(skippedCaptures.size())),
                           lines.join(u'\n'), {VorLocalization::text(u"好"_s)}});
    skippedCaptures.clear();
    emit app_.changed();
}

void ReceivingSources::retryDeferredCaptures() {
    if (!app_.inbox().hasDeferred()) {
        deferredRetryTicks_ = 0;
        return;
    }
    if (++deferredRetryTicks_ % 5 != 0) {
        return;
    }
    if (dataFolderWritable ? dataFolderWritable() : canWritePrivateCopy(app_.root())) {
        // What the ledger could not write during the outage goes first.
        if (ledger_) {
            ledger_->flush();
        }
        app_.inbox().retryDeferred();
    }
}

void ReceivingSources::updateThumbnailOwnership() {
    if (withoutGuard()) {
        return;
    }
    // No recordings can arrive in a folder that does not exist, so
    // screenshots need not wait for it; its source connects once it appears.
    if (!app_.videoInbox().directory() && !recordingsFolderMissing()) {
        if (thumbnailSession_.processRunning()) {
            thumbnailSession_.stop();
        }
        app_.inbox().stop();
        // Say which folder is awaited and what is wrong with it.
        const QString folder = videoSystemDestination && videoSystemDestination->kind == SystemScreenshotDestination::Kind::folder
            ? DisplayPath::abbreviatingHome(videoSystemDestination->folder.toLocalFile())
            : QString();
        inboxStatus = folder.isEmpty() ? VorLocalization::text(u"等待录屏文件夹"_s)
                                       : VorLocalization::text(u"等待录屏文件夹：%1$@"_s, {folder});
        receivingIssue = videoReceivingIssue
            ? VorLocalization::text(u"录屏文件夹可用之前，Vorlane 暂停接收截图（%1$@）。"_s, {*videoReceivingIssue})
            : VorLocalization::text(u"录屏文件夹可用之前，Vorlane 暂停接收截图。"_s);
        emit app_.changed();
        return;
    }
    if (thumbnailSession_.isReady || guardHeld_) {
        if (!app_.inbox().directory()) {
            startReceivingSource();
        }
        if (!thumbnailSession_.isReady && !thumbnailSession_.processRunning() && guardRestarts_ < guardRestartLimit) {
            startGuard();
        }
        return;
    }
    if (thumbnailSession_.processRunning()) {
        // Its answer is still to come.
        return;
    }
    app_.inbox().stop();
    inboxStatus = VorLocalization::text(u"正在接管系统缩略图…"_s);
    emit app_.changed();
    startGuard();
}

void ReceivingSources::startGuard() {
    // The session is ours, so its ready callback never outlives this.
    thumbnailSession_.start(app_.root(), app_.isolated(), QString(), [this] {
        guardHeld_ = true;
        guardRestarts_ = 0;
        // A guard that replaces one leaves the watch as it is. The gate is
        // asked again there: recordings may have gone meanwhile.
        if (!app_.inbox().directory()) {
            startReceivingSource();
        }
    });
}

void ReceivingSources::handleThumbnailFailure(const QString& text) {
    // A failure to undo the old lease, told while a new guard is being set up.
    if (restartingGuard_) {
        logLine(text);
        return;
    }
    thumbnailSession_.stop();
    if (guardHeld_) {
        // The guard ended after it had taken over. Receiving goes on, and a
        // new guard takes over once what the old one left is undone; the
        // user hears of it only when none can be started.
        logLine(text);
        if (guardRestarts_ < guardRestartLimit) {
            ++guardRestarts_;
            restartingGuard_ = true;
            thumbnailSession_.recoverOrphaned(app_.root(), app_.isolated());
            restartingGuard_ = false;
            startGuard();
            return;
        }
        if (!guardLossTold_) {
            guardLossTold_ = true;
            emit app_.userMustHear(guardGivenUpText());
        }
        return;
    }
    app_.inbox().stop();
    inboxStatus = VorLocalization::text(u"系统缩略图已恢复；Vorlane 自动接收已暂停"_s);
    receivingIssue = VorLocalization::text(u"为避免截图同时出现两个泡泡，请退出并重新打开 Vorlane。"_s);
    app_.errorMessage = text;
    emit app_.changed();
}

QString ReceivingSources::guardGivenUpText() {
    return VorLocalization::text(
        u"Vorlane 的缩略图助手多次意外停止，已不再重启。截图和录屏仍照常接收，但桌面自带的截图预览将与 Vorlane 泡泡同时显示。"_s);
}

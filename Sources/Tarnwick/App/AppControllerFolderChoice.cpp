/*
 * Lets the user pick the folder watched for new images, switches between the custom and system
 * receiving modes, and finds, opens or scans the receiving folder. The folder panel hands its
 * answer to selectCustomReceivingDirectory, which connects the inbox first and stores the settings
 * only when that has worked. Where no folder is known, the methods that need one lead to the
 * capture page of the settings instead.
 */
#include "App/AppController.h"

#include "App/AppSettings.h"
#include "Localization/ErrorDescription.h"
#include "Appearance/AppLocalization.h"
#include "Capture/ScreenshotInbox.h"
#include "Localization/VorLocalization.h"
#include "Platform/Bookmark.h"
#include "Platform/FileError.h"
#include "Platform/FileManager.h"
#include "Platform/FolderListing.h"
#include "Ports/DialogPort.h"
#include "Receiving/ReceivingSettings.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// How far back the missed screenshots are picked up.
constexpr qint64 recentScreenshotSeconds = 300;

// Whole milliseconds, with the rest cut off: 10 seconds and 250999999 nanoseconds give 10250.
QDateTime modificationDate(const FileStatus& status) {
    return QDateTime::fromMSecsSinceEpoch(status.modified.seconds * 1000 + status.modified.nanoseconds / 1000000);
}

}  // namespace

void AppController::chooseDirectory() {
    DialogPort::FolderPanel panel;
    panel.message = AppLocalization::text(u"directoryPickerNote"_s);
    // The first match wins: the data folder in an isolated run, then the folder already watched,
    // then an existing desktop folder. With none of these the panel gets no starting directory.
    if (isolated_) {
        panel.directory = root_;
    } else if (inbox_->directory()) {
        panel.directory = inbox_->directory()->toLocalFile();
    } else if (const QString desktop = SystemScreenshotDestination::desktopFolder(); QFileInfo(desktop).isDir()) {
        panel.directory = desktop;
    }
    panel.checkboxTitle = AppLocalization::text(u"receiveAllImages"_s);
    panel.checkboxOn = inbox_->acceptAllImages();

    // The panel's answer carries the check box; the one-panel rule only sees the folder.
    auto choice = std::make_shared<std::optional<DialogPort::FolderChoice>>();
    DialogPort* dialogs = ports_.dialogs;
    QPointer<AppController> weak(this);
    showFilePanel(
        [dialogs, panel, choice]() -> std::optional<QStringList> {
            *choice = dialogs->folderPanel(panel);
            if (!*choice || (*choice)->path.isEmpty()) {
                return std::nullopt;
            }
            return QStringList {(*choice)->path};
        },
        [weak, choice](const std::optional<QStringList>& chosen) {
            if (weak && chosen && *choice) {
                weak->selectCustomReceivingDirectory(QUrl::fromLocalFile((*choice)->path), (*choice)->checkboxOn);
            }
        });
}

// The order keeps a failure from leaving half a change: the bookmark is made before the inbox is
// touched, the inbox is switched before the old access is closed, and settings are stored last.
// Both early returns go through fail, so the stored mode and bookmark are then still the earlier
// ones.
void AppController::selectCustomReceivingDirectory(const QUrl& folder, bool acceptAll) {
    const std::optional<QUrl> previous = inbox_->directory();
    const bool previousAcceptAll = inbox_->acceptAllImages();
    const QString path = folder.toLocalFile();
    const bool scoped = Bookmark::startAccessingSecurityScope(path);
    // Read once, so that starting or stopping the inbox and the status shown at the end follow the
    // same answer.
    const bool gateOpen = receiving_.imageReceivingLeaseSatisfied();

    // The previous source stays as it was, watched again when it was stopped.
    const auto fail = [&](const QString& description) {
        // Access begun above has one owner at a time: a failure gives it back here, while success
        // hands it on through directoryAccess.
        if (scoped) {
            Bookmark::stopAccessingSecurityScope(path);
        }
        if (previous && inbox_->directory() != previous) {
            try {
                inbox_->start(*previous, previousAcceptAll);
            } catch (const std::exception&) {
                // The issue below already says what went wrong.
            }
        }
        receiving_.receivingIssue = description;
        emit changed();
    };

    const std::optional<QByteArray> bookmark = Bookmark::make(path);
    if (!bookmark) {
        // The missing bookmark gives no reason, so one is derived: a path that exists is reported
        // as not permitted, one that doesn't as not found.
        const auto code = QFileInfo::exists(path) ? FileError::Code::fileReadNoPermission
                                                  : FileError::Code::fileNoSuchFile;
        fail(FileError(code, path).localizedDescription());
        return;
    }
    if (gateOpen) {
        try {
            inbox_->start(folder, acceptAll);
        } catch (const std::exception& failure) {
            fail(describeError(failure));
            return;
        }
    } else {
        inbox_->stop();
    }
    // Must come before the new folder is recorded, so that it closes the earlier access and not
    // the one just begun.
    receiving_.closeDirectoryAccess();
    if (scoped) {
        receiving_.directoryAccess = folder;
    }

    storeSettingData(QLatin1String(ReceivingSettings::screenshotBookmarkKey), *bookmark);
    storeSetting(QLatin1String(ReceivingSettings::acceptAllImagesKey), acceptAll);
    receiving_.receivingMode = ReceivingMode::custom;
    storeSetting(QLatin1String(AppSettings::receivingModeKey), u"custom"_s);
    receiving_.resetCustomReceivingRetry();
    receiving_.customRetry.lastCheck = QDateTime::currentDateTime();

    if (gateOpen) {
        receiving_.inboxStatus = VorLocalization::text(u"接收中：%1$@"_s, {QFileInfo(path).fileName()});
        receiving_.receivingIssue.reset();
    } else {
        // Remembered: the folder connects once the guard is ready.
        receiving_.inboxStatus = VorLocalization::text(u"系统缩略图由 macOS 提供"_s);
        receiving_.receivingIssue = VorLocalization::text(u"录屏目录或系统缩略图接管尚未就绪，Vorlane 自动接收保持暂停。"_s);
    }
    emit changed();
}

void AppController::setCustomReceiving(bool on) {
    receiving_.resetCustomReceivingRetry();
    const QDateTime now = QDateTime::currentDateTime();
    if (on) {
        // Without a stored bookmark there is nothing to restore. The panel's completion sets the
        // mode and emits the signal itself, so cancelling leaves the mode as it was.
        if (!defaults_.dataValue(QLatin1String(ReceivingSettings::screenshotBookmarkKey))) {
            // The mode changes only once a folder is picked.
            chooseDirectory();
            return;
        }
        receiving_.receivingMode = ReceivingMode::custom;
        storeSetting(QLatin1String(AppSettings::receivingModeKey), u"custom"_s);
        receiving_.restoreCustomReceiving(now);
    } else {
        // The user's folder stays stored for a later switch back.
        receiving_.receivingMode = ReceivingMode::system;
        storeSetting(QLatin1String(AppSettings::receivingModeKey), u"system"_s);
        receiving_.refreshSystemReceiving(true, now);
    }
    emit changed();
}

// The system's folder counts only in system mode and when the destination is a folder. Otherwise
// it is the inbox's directory, which may be empty, so callers need a fallback.
std::optional<QUrl> AppController::receivingLocation() const {
    if (receiving_.receivingMode == ReceivingMode::system && receiving_.systemDestination &&
        receiving_.systemDestination->kind == SystemScreenshotDestination::Kind::folder) {
        return receiving_.systemDestination->folder;
    }
    return inbox_->directory();
}

QString AppController::receivingLocationName() const {
    const std::optional<QUrl> location = receivingLocation();
    if (!location) {
        return receiving_.inboxStatus;
    }
    const QString path = location->toLocalFile();
    const QString name = QFileInfo(path).fileName();
    // A path ending in a slash has no file name: "/" is shown whole, while "/home/a/Shots" is
    // shown as "Shots".
    return name.isEmpty() ? path : name;
}

void AppController::openStorageDirectory() {
    if (const std::optional<QUrl> location = receivingLocation()) {
        const QString path = location->toLocalFile();
        if (openFolder) {
            openFolder(path);
        } else {
            FileManager::openFolder(path);
        }
        return;
    }
    // Set before the signals, so that whoever answers settingsRequested already finds the right
    // page.
    settingsPage = SettingsPage::capture;
    emit changed();
    emit settingsRequested();
}

void AppController::receiveRecentScreenshots() {
    const std::optional<QUrl> folder = inbox_->directory();
    if (!folder) {
        settingsPage = SettingsPage::capture;
        emit changed();
        emit settingsRequested();
        return;
    }
    std::vector<ListedFile> entries;
    try {
        entries = FolderListing::list(folder->toLocalFile());
    } catch (const std::exception& failure) {
        present(describeError(failure));
        return;
    }
    // The limit itself is left out: at 12:05:00 a file modified at 12:00:00 is skipped and one
    // from 12:00:01 is taken.
    const QDateTime since = wallClock().addSecs(-recentScreenshotSeconds);
    // These point into entries, which must not be changed or go away while they are in use.
    std::vector<const ListedFile*> recent;
    for (const ListedFile& entry : entries) {
        // An entry without a status is dropped here because the date test below dereferences it.
        if (!entry.status || entry.status->isDirectory) {
            continue;
        }
        // Only screenshots, whatever the folder accepts otherwise.
        if (modificationDate(*entry.status) > since && ScreenshotInbox::isScreenshot(QUrl::fromLocalFile(entry.path))) {
            recent.push_back(&entry);
        }
    }
    // openURLs numbers arrivals in list order, so sorting by name fixes the order in which the
    // cards are listed.
    std::sort(recent.begin(), recent.end(), [](const ListedFile* a, const ListedFile* b) { return a->name < b->name; });
    QList<QUrl> urls;
    for (const ListedFile* entry : recent) {
        urls.append(QUrl::fromLocalFile(entry->path));
    }
    if (!urls.isEmpty()) {
        // Repeating the command within the five minutes does not import an image twice while it is
        // still open from the same file: openURLs finds it by its URL.
        openURLs(urls, Origin::screenshot, false, false, false);
    }
}

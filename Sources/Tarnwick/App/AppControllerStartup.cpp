#include "App/AppController.h"

#include "App/AppSettings.h"
#include "App/StandardizedURL.h"
#include "Localization/ErrorDescription.h"
#include "Capture/ChromeExtensionInstallation.h"
#include "Capture/ScreenshotInbox.h"
#include "Codec/JsonDecodingError.h"
#include "Document/ImageDocument.h"
#include "Housekeeping/DataFolderHousekeeping.h"
#include "Image/ImageFailure.h"
#include "Localization/VorLocalization.h"
#include "Platform/AppPaths.h"
#include "Platform/AutostartEntry.h"
#include "Platform/BackgroundPool.h"
#include "Platform/FileError.h"
#include "Platform/FileIdentity.h"
#include "Platform/FolderListing.h"
#include "Platform/PosixFile.h"
#include "Platform/WorkQueue.h"
#include "Ports/CardsPort.h"
#include "Ports/WindowsPort.h"
#include "Receiving/CaptureHandoff.h"
#include "Video/VideoFailure.h"
#include "Video/VideoInbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

using namespace Qt::StringLiterals;

namespace {

const QStringList dataSubfolders {u"originals"_s, u"transfers"_s, u"incoming"_s, u"web-incoming"_s};

bool isLeftoverCapture(const QString& name) {
    return name.startsWith(u"web-capture-"_s) && QFileInfo(name).suffix().toLower() == u"png"_s;
}

}  // namespace

void AppController::runStartupStep(StartupStep step) {
    if (onStartupStep) {
        onStartupStep(step);
    }
}

bool AppController::applicationDidFinishLaunching(const QStringList& arguments) {
    runStartupStep(StartupStep::applyAppearance);
    if (ports_.applyAppearance) {
        ports_.applyAppearance(appearance);
    }

    runStartupStep(StartupStep::createFolders);
    if (!createDataFolders()) {
        return false;
    }
    DataFolderHousekeeping::removeLeftoverTemporaries(root_);
    // The copies of the last run are listed as restoring begins; what this
    // run's exports make meanwhile is noted from now on and left out.
    foldersMadeBeforeListing_ = QSet<QString>();

    runStartupStep(StartupStep::prepareChromeExtension);
    if (!isolated_) {
        prepareChromeExtension();
    }

    runStartupStep(StartupStep::buildMenusAndStatusItem);
    ports_.windows->createMenus();
    ports_.windows->createStatusItem();

    runStartupStep(StartupStep::restoreCardsHidden);
    overlays().setHidden(AppSettings::overlaysHidden(defaults_));

    runStartupStep(StartupStep::recoverThumbnailLease);
    receiving_.recoverThumbnailLease();

    runStartupStep(StartupStep::connectWatchers);
    receiving_.openLedger();
    connectWatchers();

    runStartupStep(StartupStep::listLeftoverCaptures);
    // What this listing did not meet came later: the web inbox takes it as new.
    std::optional<QSet<QString>> listed;
    lastRun_.leftovers = leftoverCaptures(listed);

    runStartupStep(StartupStep::startWebInbox);
    startWebInbox(listed);

    runStartupStep(StartupStep::restoreRecovery);
    // Only begun here: the images come to their cards as they are decoded,
    // and the earlier transfer copies they do not take over go once all are in.
    restore();
    restoreVideos();

    runStartupStep(StartupStep::openLeftoverCaptures);
    // Once the list of the last run is in: a capture one of its records
    // already holds is not opened a second time.
    lastRun_.leftoversDue = true;
    if (!lastRun_.reading()) {
        openLeftoverCaptures();
    }

    runStartupStep(StartupStep::markLaunched);
    launched = true;

    runStartupStep(StartupStep::startIsolatedReceiving);
    receiving_.startIsolatedReceiving();

    runStartupStep(StartupStep::refreshVideoReceiving);
    receiving_.refreshVideoReceiving(true, QDateTime::currentDateTime());

    runStartupStep(StartupStep::observeActivityAndStartClock);
    startClock();

    runStartupStep(StartupStep::openLaunchFiles);
    openLaunchFiles(arguments);

    runStartupStep(StartupStep::cleanOldTransfers);
    if (lastRun_.reading()) {
        // The list of the last run names files that must stay; it is not read yet.
        lastRun_.cleanAfterRead = true;
    } else {
        cleanOldTransfers();
    }
    emit changed();
    // Windows: without a tray there is no status item to reach the
    // application from, so the main window shows its home view once; started
    // at login it stays in the background, and launching it again shows it.
    if (ports_.statusItemShown && !ports_.statusItemShown() && !startsInBackground(arguments)) {
        showHome();
    }
    return true;
}

bool AppController::createDataFolders() {
    for (const QString& name : dataSubfolders) {
        try {
            PosixFile::makeFolders(root_ + u'/' + name, 0755);
        } catch (const FileError& failure) {
            startupFailed = true;
            present(failure.localizedDescription());
            return false;
        }
    }
    return true;
}

std::optional<QString> AppController::prepareChromeExtension() {
    try {
        return ChromeExtensionInstallation::prepare(AppPaths::bundleDirectory(), root_,
                                                    ChromeExtensionInstallation::browserDirectories());
    } catch (const std::exception& failure) {
        errorMessage = VorLocalization::text(u"网页截图扩展准备失败：%1$@"_s, {describeError(failure)});
        return std::nullopt;
    }
}

void AppController::connectWatchers() {
    QPointer<AppController> weak(this);
    // Screenshots open as cards: the watcher's decode keeps a card's preview,
    // so a burst's captures wait for their imports in little memory.
    captureHandoff_->setPreviewSide(overlays().thumbnailPixels());
    inbox_->onImage = [weak](const QUrl& url, ScreenshotInbox::Completion completion) {
        if (!weak) {
            completion(std::make_exception_ptr(ImageFailure::invalid()));
            return;
        }
        weak->captureHandoff_->setPreviewSide(weak->overlays().thumbnailPixels());
        // One given up earlier (the data folder could not be written) and taken now is no longer skipped.
        Completion taken = [weak, name = url.fileName(), completion = std::move(completion)](std::exception_ptr failure) {
            if (!failure && weak) {
                weak->receiving_.forgetSkippedCapture(name);
            }
            completion(failure);
        };
        weak->openURLs({url}, Origin::screenshot, false, false, false, std::move(taken));
        // A capture that is not imported now (already open, already coming)
        // lets its test decode go at once.
        if (weak && !weak->importingURLs.contains(standardizedFileURL(url).toLocalFile())) {
            weak->captureHandoff_->take(url.toLocalFile());
        }
    };
    const auto noteSkipped = [weak](const QString& name, const QString& reason) {
        if (weak) {
            weak->receiving_.noteSkippedCapture(name, reason);
        }
    };
    inbox_->onSkipped = noteSkipped;
    webInbox_->onSkipped = noteSkipped;
    videoInbox_->onSkipped = noteSkipped;
    inbox_->onError = [weak](const QString& text) {
        if (weak) {
            weak->receiving_.handleImageReceivingError(text, QDateTime::currentDateTime());
        }
    };
    webInbox_->onImage = [weak](const QUrl& url, ScreenshotInbox::Completion completion) {
        if (!weak) {
            completion(std::make_exception_ptr(ImageFailure::invalid()));
            return;
        }
        weak->openPageCapture(url.toLocalFile(), std::move(completion));
    };
    webInbox_->onError = [weak](const QString& text) {
        if (weak) {
            // The page-capture folder lies in the data folder: when that is
            // gone, it is the cause to name.
            weak->errorMessage = weak->dataFolderGone().value_or(text);
            emit weak->changed();
        }
    };
    videoInbox_->onVideo = [weak](const VideoDescriptor& descriptor, VideoInbox::Completion completion) {
        if (weak) {
            weak->receiveVideo(descriptor, std::move(completion));
        }
    };
    videoInbox_->onFileError = [weak](const QString& text) {
        if (weak) {
            weak->receiving_.videoReceivingIssue = text;
            weak->errorMessage = text;
            emit weak->changed();
        }
    };
    videoInbox_->onError = [weak](const QString& text) {
        if (weak) {
            weak->receiving_.handleVideoReceivingError(text, QDateTime::currentDateTime());
        }
    };
}

QStringList AppController::leftoverCaptures(std::optional<QSet<QString>>& listed) const {
    QStringList paths;
    try {
        listed = QSet<QString>();
        for (const ListedFile& entry : FolderListing::list(root_ + u"/web-incoming"_s)) {
            listed->insert(entry.name);
            if (isLeftoverCapture(entry.name)) {
                paths.append(entry.path);
            }
        }
    } catch (const FileError&) {
        // An unreadable folder has no leftovers.
        listed.reset();
    }
    return paths;
}

void AppController::startWebInbox(const std::optional<QSet<QString>>& listed) {
    try {
        webInbox_->start(QUrl::fromLocalFile(root_ + u"/web-incoming"_s), true, std::nullopt, listed);
    } catch (const std::exception& failure) {
        present(VorLocalization::text(u"网页截图接收未启动：%1$@"_s, {describeError(failure)}));
    }
}

void AppController::openLeftoverCaptures() {
    lastRun_.leftoversDue = false;
    for (const QString& path : std::exchange(lastRun_.leftovers, {})) {
        openLeftoverCapture(path);
    }
}

void AppController::openLeftoverCapture(const QString& path) {
    importsInFlight_.insert(path);
    QPointer<AppController> weak(this);
    openPageCapture(path, [weak, path](std::exception_ptr failure) {
        if (weak) {
            weak->importsInFlight_.remove(path);
            // It stays in the exchange folder, and the user hears why it brought no card.
            if (failure) {
                weak->receiving_.noteSkippedCapture(QFileInfo(path).fileName(), describeError(failure));
            }
        }
    });
}

void AppController::openPageCapture(const QString& path, Completion completion) {
    // The exchange file stays until a record of its image is on disk: until
    // then it is the capture's only copy that a next start would find.
    const QString key = standardizedFileURL(QUrl::fromLocalFile(path)).toLocalFile();
    pageCapturesImporting_.insert(key);
    QPointer<AppController> weak(this);
    openURLs({QUrl::fromLocalFile(path)}, Origin::imported, false, true, true,
             [weak, key, completion = std::move(completion)](std::exception_ptr failure) {
                 // Refused because the same file is still coming: that import keeps the mark.
                 if (failure && weak && !weak->importingURLs.contains(key)) {
                     weak->pageCapturesImporting_.remove(key);
                 }
                 completion(failure);
             });
}

QStringList AppController::fileArguments(const QStringList& arguments) {
    QStringList files;
    for (const QString& argument : arguments.mid(1)) {
        if (!argument.startsWith(u'-') && QFileInfo::exists(argument)) {
            files.append(QFileInfo(argument).absoluteFilePath());
        }
    }
    return files;
}

bool AppController::startsInBackground(const QStringList& arguments) {
    return arguments.mid(1).contains(QString::fromLatin1(AutostartEntry::backgroundArgument));
}

void AppController::openLaunchFiles(const QStringList& arguments) {
    for (const QString& file : fileArguments(arguments)) {
        launchURLs.append(QUrl::fromLocalFile(file));
    }
    const QList<QUrl> urls = std::exchange(launchURLs, {});
    openURLs(urls, Origin::imported, false, false, false);
}

void AppController::openFiles(const QStringList& paths) {
    QList<QUrl> urls;
    for (const QString& path : paths) {
        urls.append(QUrl::fromLocalFile(path));
    }
    if (launched) {
        openURLs(urls, Origin::imported, false, false, false);
    } else {
        launchURLs.append(urls);
    }
}

void AppController::cleanOldTransfers() {
    // A list that could not be read may still name private copies.
    if (!recoveryReadable || recoveryKeptAside) {
        return;
    }
    DataFolderHousekeeping::Spares spares;
    for (const auto& document : documents) {
        spares.originalNames.insert(QFileInfo(document->asset().url.toLocalFile()).fileName());
    }
    // Images still coming back, and the copies they may take over; for
    // thousands of them, gathered when their list was read.
    lastRun_.addSpares(spares);
    std::optional<DataFolderHousekeeping::Spares> restoring = lastRun_.gatheredSpares;
    // Imports that start-up began are still copying: spare their sources and private copies.
    spares.paths.unite(importsInFlight_);
    // A copy taken over from an earlier run is as old as that run.
    for (const TransferCopy& copy : std::as_const(transferCopies_)) {
        spares.paths.insert(copy.path);
    }
    // Thousands of entries may be looked at: off the main thread. Whatever
    // this run makes meanwhile is new, and only old entries go.
    const auto joined = [spares, restoring] {
        DataFolderHousekeeping::Spares all = spares;
        if (restoring) {
            all.originalNames.unite(restoring->originalNames);
            all.paths.unite(restoring->paths);
        }
        return all;
    };
    backgroundPool().start([root = root_, joined] { DataFolderHousekeeping::clean(root, joined()); });
    // Copies of one capture that earlier runs made twice. Their contents are
    // read on the worker; the imports queued before this are spared above,
    // those queued after it make their copies after it.
    worker_->submit([root = root_, joined] { DataFolderHousekeeping::removeDuplicateCopies(root, joined()); });
    // The copies a killed run made of captures it had not delivered: those
    // captures come again, each with a copy of its own.
    if (const QStringList undelivered = receiving_.undeliveredCopies(); !undelivered.isEmpty()) {
        QPointer<AppController> weak(this);
        worker_->submit([weak, root = root_, joined, undelivered] {
            const QStringList gone = DataFolderHousekeeping::removeUndeliveredCopies(root, undelivered, joined());
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [weak, gone] {
                    if (weak) {
                        weak->receiving_.copiesRemoved(gone);
                    }
                },
                Qt::QueuedConnection);
        });
    }
}

#include "App/AppController.h"

#include "App/AppSettings.h"
#include "Appearance/AppInformation.h"
#include "Appearance/HelpDestination.h"
#include "Batch/BatchSession.h"
#include "Capture/ScreenshotInbox.h"
#include "Document/ImageDocument.h"
#include "Document/VideoDocument.h"
#include "Localization/VorLocalization.h"
#include "Platform/AppPaths.h"
#include "Platform/BrowserLauncher.h"
#include "Platform/Clock.h"
#include "Platform/WorkQueue.h"
#include "Platform/WorkToken.h"
#include "Ports/DialogPort.h"
#include "Ports/Idle.h"
#include "Ports/TextRecognitionPort.h"
#include "Receiving/CaptureHandoff.h"
#include "Video/VideoInbox.h"

#include <QPointer>

#include <cstdio>
#include <algorithm>
#include <future>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Built on the first call and kept until the program exits, so the pointer the constructor stores
// never outlives it.
WindowsPort& idleWindows() {
    static IdleWindows windows;
    return windows;
}

}  // namespace

AppController::AppController(Ports ports, QObject* parent)
    : QObject(parent),
      ports_(std::move(ports)),
      root_(AppPaths::dataDirectory()),
      defaults_(AppPaths::isIsolated() ? QString(PreferenceStore::isolatedSuite)
                                       : QString(PreferenceStore::standardSuite)),
      isolated_(AppPaths::isIsolated()),
      captureHandoff_(std::make_shared<CaptureHandoff>()),
      inbox_(std::make_unique<ScreenshotInbox>(
          ports_.receivingClock ? *ports_.receivingClock : Clock::system(),
          [handoff = captureHandoff_](const QUrl& url) { handoff->readAndKeep(url); })),
      webInbox_(std::make_unique<ScreenshotInbox>()),
      videoInbox_(std::make_unique<VideoInbox>(0.35, 3.0)),
      worker_(std::make_unique<WorkQueue>(u"local.tarnwick.image"_s, QThread::LowPriority)) {
    // Alerts are shown through this port without a null check, and it gets no fallback; the
    // assertion is compiled out where QT_NO_DEBUG is set.
    Q_ASSERT(ports_.dialogs);
    if (!endProcessNow) {
        endProcessNow = [](int status) {
            // _exit skips exit handlers, static destructors and the flushing of stdio buffers, so
            // buffered output has to be written out first.
            std::fflush(nullptr);
            ::_exit(status);
        };
    }
    // From here on the pointer is never null, which lets edit() and showHome() use it unchecked.
    if (!ports_.windows) {
        ports_.windows = &idleWindows();
    }
    // Whatever the user must hear is also said in the main window, whichever
    // view it shows, and stays there until dismissed: a receiving error that
    // passes does not take it away.
    connect(this, &AppController::userMustHear, this, [this](const QString& text) {
        launchNotice = text;
        if (errorMessage != text) {
            errorMessage = text;
            emit changed();
        }
    });
    countdownDisabled = AppSettings::countdownDisabled(defaults_);
    // A stored value that matches no known appearance falls back to following the system.
    appearance = appAppearanceFromRawValue(AppSettings::appearance(defaults_)).value_or(AppAppearance::system);
    loadRecentImages();
}

AppController::~AppController() {
    // Imports still on the worker hold only weak references; let them finish
    // before the watchers and documents they report to go away. Images still
    // to be restored stay in the recovery list for the next run.
    lastRun_.stop->store(true);
    waitForWorker();
}

// Made on first use because the factory takes the controller itself. The member is still empty
// while the factory runs, so a factory that calls back into overlays() would start a second
// construction.
CardsPort& AppController::overlays() {
    if (!overlays_) {
        overlays_ = ports_.makeCards ? ports_.makeCards(*this) : std::make_unique<IdleCards>();
    }
    return *overlays_;
}

BatchPort& AppController::batchSession() {
    if (!batchSession_) {
        batchSession_ = ports_.makeBatch ? ports_.makeBatch(*this) : std::make_unique<BatchSession>(*this);
    }
    return *batchSession_;
}

// On failure only the saved copy stays old: the caller's value in memory is untouched, so
// setAppearance(), which ignores the result, still applies the choice for this run.
bool AppController::storeSetting(const QString& key, const QJsonValue& value) {
    if (defaults_.setValue(key, value)) {
        return true;
    }
    errorMessage = VorLocalization::text(u"设置无法保存到 %1$@，下次启动时仍是原来的设置。"_s, {defaults_.filePath()});
    emit changed();
    return false;
}

// JSON has no byte type, so the bytes are stored as Base64 text, which is plain ASCII and passes
// through Latin-1 unchanged. Whoever reads the key must decode it.
bool AppController::storeSettingData(const QString& key, const QByteArray& data) {
    return storeSetting(key, QString::fromLatin1(data.toBase64()));
}

void AppController::present(const QString& text) {
    errorMessage = text;
    emit changed();
    ports_.dialogs->alert({VorLocalization::text(u"Vorlane"_s), QString(), text, {VorLocalization::text(u"好"_s)}});
}

void AppController::setPendingOCRID(const std::optional<QUuid>& id) {
    if (pendingOCRID == id) {
        return;
    }
    pendingOCRID = id;
    emit changed();
}

void AppController::setExportFocusID(const std::optional<QUuid>& id) {
    if (exportFocusID == id) {
        return;
    }
    exportFocusID = id;
    emit changed();
}

void AppController::edit(const std::shared_ptr<ImageDocument>& document) {
    if (!document) {
        return;
    }
    includeInEditor({document});
    rememberRecentImage(document);
    if (batchPresented || batchSession().isOpen()) {
        closeBatchPanel();
    }
    cropEditingDocumentID.reset();
    // A session already running on this same document carries on; one for another document is
    // cancelled.
    if (activeOCRSession && activeOCRSession->document() != document.get()) {
        activeOCRSession->cancel(true);
    }
    homePresented = false;
    // The old selection is released before the new one is marked. When both are the same document,
    // the reverse order would leave it selected but not in editing.
    if (selected) {
        selected->setEditing(false);
    }
    selected = document;
    document->setEditing(true);
    emit changed();
    ports_.windows->showEditor();
}

// The selection is kept and only its editing state ends, while a recognition session is cancelled
// whichever document it belongs to.
void AppController::showHome() {
    if (batchPresented || batchSession().isOpen()) {
        closeBatchPanel();
    }
    cropEditingDocumentID.reset();
    if (activeOCRSession) {
        activeOCRSession->cancel(true);
    }
    if (selected) {
        selected->setEditing(false);
    }
    homePresented = true;
    emit changed();
    ports_.windows->showEditor();
}

void AppController::setAppearance(AppAppearance value) {
    appearance = value;
    storeSetting(QLatin1String(AppSettings::appearanceKey), rawValue(value));
    if (ports_.applyAppearance) {
        ports_.applyAppearance(value);
    }
    emit changed();
}

QUrl AppController::tutorialURL() const {
    return HelpDestination::guide(AppInformation::websiteURL(), VorLocalization::language(), false, false);
}

void AppController::openTutorial() {
    openInBrowser(tutorialURL());
}

void AppController::openWebCaptureGuide() {
    openInBrowser(HelpDestination::guide(AppInformation::websiteURL(), VorLocalization::language(), true, false));
}

void AppController::openInBrowser(const QUrl& url) {
    // The failure callback may run after the controller is gone, so it holds a weak pointer and
    // checks it first.
    QPointer<AppController> weak(this);
    const auto failed = [weak, url] {
        if (!weak) {
            return;
        }
        // The address stays selectable in the alert, to be pasted into a browser by hand.
        weak->ports_.dialogs->alert({VorLocalization::text(u"Vorlane"_s), VorLocalization::text(u"无法打开浏览器"_s),
                                     VorLocalization::text(u"请把这个地址复制到浏览器中打开："_s) + u'\n'
                                         + url.toDisplayString(),
                                     {VorLocalization::text(u"好"_s)}});
    };
    if (openURL) {
        openURL(url, failed);
    } else {
        BrowserLauncher::open(url, this, failed);
    }
}

// Returns false when the limit passes with work still queued or running; nothing is cancelled.
// Without a limit it blocks, so a task on the worker must not call it: it would wait for a task
// queued behind itself.
bool AppController::waitForWorker(std::optional<std::chrono::milliseconds> limit) {
    // The queue is first in, first out: once this task runs, everything queued before it has finished.
    auto drained = std::make_shared<std::promise<void>>();
    auto done = drained->get_future();
    worker_->submit([drained] { drained->set_value(); });
    if (!limit) {
        done.wait();
        return true;
    }
    return done.wait_for(*limit) == std::future_status::ready;
}

// Compares addresses without dereferencing the argument, so null or a document already closed
// simply gives false.
bool AppController::isOpen(const ImageDocument* document) const {
    return document && std::any_of(documents.begin(), documents.end(),
                                   [document](const auto& open) { return open.get() == document; });
}

bool AppController::isOpen(const VideoDocument* video) const {
    return video &&
           std::any_of(videos.begin(), videos.end(), [video](const auto& open) { return open.get() == video; });
}

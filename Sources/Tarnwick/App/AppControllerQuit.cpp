#include "App/AppController.h"

#include "Capture/ScreenshotInbox.h"
#include "Document/ImageDocument.h"
#include "Localization/VorLocalization.h"
#include "Ports/BatchPort.h"
#include "Video/VideoInbox.h"

using namespace Qt::StringLiterals;

void AppController::requestQuit(QuitSource source) {
    if (applicationShouldTerminate(source) != TerminateReply::now) {
        return;
    }
    isQuitting = true;
    applicationWillTerminate();
    if (onTerminate) {
        onTerminate();
    }
}

AppController::TerminateReply AppController::applicationShouldTerminate(QuitSource source) {
    if (isQuitting) {
        return TerminateReply::now;
    }
    if (source != QuitSource::user) {
        // Nobody can answer a question now: keep the work for the next start instead.
        persist();
        return TerminateReply::now;
    }
    if (filePanelShown || closeConfirmationShown) {
        return TerminateReply::cancel;
    }
    if (cropEditingDocumentID) {
        present(VorLocalization::text(u"请先应用或取消当前裁切，再退出。"_s));
        return TerminateReply::cancel;
    }
    if (batchSession().saving()) {
        present(VorLocalization::text(u"批量副本正在写入文件夹，请完成后再退出。"_s));
        return TerminateReply::cancel;
    }
    if (batchSession().running()) {
        batchSession().cancel();
    }
    if (std::any_of(documents.begin(), documents.end(), [](const auto& document) { return document->saving(); })) {
        present(VorLocalization::text(u"图片正在保存，请完成后再退出。"_s));
        return TerminateReply::cancel;
    }
    persist();
    return TerminateReply::now;
}

void AppController::applicationWillTerminate() {
    batchSession().cancel();
    thumbnailSession_.stop();
    webInbox_->stop();
    videoInbox_->stop();
    // Saves and batch copies already queued must reach the disk before the process ends.
    waitForWorker();
}

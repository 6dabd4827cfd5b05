#include "App/AppController.h"

#include "Capture/ScreenshotInbox.h"
#include "Document/ImageDocument.h"
#include "Files/FileStore.h"
#include "Localization/VorLocalization.h"
#include "Platform/BackgroundPool.h"
#include "Platform/WorkToken.h"
#include "Ports/BatchPort.h"
#include "Ports/DialogPort.h"
#include "Receiving/CaptureHandoff.h"
#include "Video/VideoInbox.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>

using namespace Qt::StringLiterals;

void AppController::requestQuit(QuitSource source) {
    if (applicationShouldTerminate(source) != TerminateReply::now) {
        return;
    }
    isQuitting = true;
    // Whatever is queued, the run ends within its bound: the user's quit
    // was refused while anything of theirs was being written.
    applicationWillTerminate(true);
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
        finishRestoreRead();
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
    // A save waiting for its export counts as under way: it will be written.
    if (std::any_of(documents.begin(), documents.end(), [](const auto& document) {
            return document->saving() || document->requested(ExportRequest::save) ||
                   document->requested(ExportRequest::saveAs);
        })) {
        present(VorLocalization::text(u"图片正在保存，请完成后再退出。"_s));
        return TerminateReply::cancel;
    }
    if (std::any_of(documents.begin(), documents.end(), [](const auto& document) { return document->needsSaving(); })) {
        // Each answer moves on to the next image; the last one quits again.
        quitNext();
        return TerminateReply::cancel;
    }
    finishRestoreRead();
    persist();
    return TerminateReply::now;
}

void AppController::quitNext() {
    if (isQuitting) {
        // A save that finishes after a signal ended the run asks nothing more.
        return;
    }
    const auto next = std::find_if(documents.begin(), documents.end(),
                                   [](const auto& document) { return document->needsSaving(); });
    if (next == documents.end()) {
        finishRestoreRead();
        persist();
        isQuitting = true;
        requestQuit(QuitSource::user);
        return;
    }
    const std::shared_ptr<ImageDocument> document = *next;
    const DialogPort::Alert question {
        VorLocalization::text(u"Vorlane"_s),
        VorLocalization::text(u"保存对“%1$@”的修改？"_s, {document->name()}),
        VorLocalization::text(u"退出前处理未保存的图片。"_s),
        {VorLocalization::text(u"保存"_s), VorLocalization::text(u"不保存"_s), VorLocalization::text(u"取消"_s)},
    };
    int answer = -1;
    {
        // Modal, with the clock still running: the image must not run out while it is asked about.
        const bool wasAsked = document->questionShown();
        document->setQuestionShown(true);
        answer = ports_.dialogs->alert(question);
        document->setQuestionShown(wasAsked);
    }
    // A signal may have ended the run while the question was up, or the image gone meanwhile.
    if (isQuitting || !isOpen(document.get())) {
        return;
    }
    if (answer == 0) {
        QPointer<AppController> weak(this);
        save(document, false, [weak] {
            if (weak) {
                weak->quitNext();
            }
        });
    } else if (answer == 1) {
        remove(document);
        quitNext();
    }
    // Cancel, or the question was dismissed: quitting ends and the images stay.
}

void AppController::applicationWillTerminate(bool bounded) {
    const QDeadlineTimer deadline(workerBound);
    // The watch ends with the run: the next start takes over only what it left.
    terminating_ = true;
    // Queued imports would only make copies that no image lists.
    importsStopped_->store(true);
    // Captures still being read or decoded are not delivered: the next start receives them.
    captureHandoff_->stop();
    // Renders may be dropped: the edits they would show are in the recovery list.
    for (const auto& token : std::as_const(tokens)) {
        token->cancel();
    }
    // Previews and checks not begun yet would only hold the end of the process up.
    backgroundPool().clear();
    // Images listed but not yet recorded are recorded, and their captures
    // held as delivered, so the next start neither loses nor repeats them.
    recordImports();
    inbox_->noteRunEnding();
    receiving_.keepLedger();
    batchSession().cancel();
    receiving_.thumbnailSession().stop();
    webInbox_->stop();
    videoInbox_->stop();
    // Images not restored yet stay in the recovery list for the next run.
    lastRun_.stop->store(true);
    // Saves and batch copies already queued must reach the disk before the process ends.
    const auto left = std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime()));
    if (waitForWorker(bounded ? std::optional(left) : std::nullopt)) {
        abandonPendingImports();
        return;
    }
    abandonPendingImports();
    // Something the worker reads or writes never answers. The work is on disk
    // in the recovery lists, and a signal must end the run; a file it was
    // writing stays absent rather than half written.
    persist();
    FileStore::discardUnfinishedWrites();
    endProcessNow(startupFailed ? 1 : 0);
}

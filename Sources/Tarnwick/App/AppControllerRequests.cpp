#include "App/AppController.h"

#include "Document/ImageDocument.h"
#include "Localization/VorLocalization.h"

#include <QApplication>
#include <QTimer>

#include <array>

using namespace Qt::StringLiterals;

namespace {

constexpr std::array allRequests {ExportRequest::save, ExportRequest::saveAs, ExportRequest::copy};

// How soon requests held back by an alert of their own are looked at again.
constexpr int modalRetryMilliseconds = 250;

bool saveRequested(const ImageDocument& document) {
    return document.requested(ExportRequest::save) || document.requested(ExportRequest::saveAs);
}

// Forgets the requests; the notice that announced one goes with them.
void clearRequests(ImageDocument& document) {
    for (const ExportRequest request : allRequests) {
        if (document.notice() == awaitingExportText(request)) {
            document.setNotice(QString());
        }
        document.setRequested(request, false);
    }
}

}  // namespace

bool AppController::awaitExport(const std::shared_ptr<ImageDocument>& document, ExportRequest request,
                                std::function<void()> completion) {
    const bool afterWrite = request == ExportRequest::save && document && document->saving();
    if (!document || !isOpen(document.get()) || !(document->exportUnderWay() || afterWrite)) {
        return false;
    }
    AwaitedExport& awaited = awaitedExports_[document->id()];
    awaited.document = document;
    if (request != ExportRequest::copy) {
        document->setRequested(request == ExportRequest::save ? ExportRequest::saveAs : ExportRequest::save, false);
        if (completion && awaited.saved) {
            awaited.saved = [earlier = std::move(awaited.saved), later = std::move(completion)] {
                earlier();
                later();
            };
        } else if (completion) {
            awaited.saved = std::move(completion);
        }
    }
    document->setRequested(request, true);
    if (!afterWrite) {
        // The write under way says itself when it is done.
        document->setNotice(awaitingExportText(request));
    }
    connect(document.get(), &ImageDocument::changed, this, &AppController::scheduleAwaitedPass, Qt::UniqueConnection);
    connect(this, &AppController::changed, this, &AppController::scheduleAwaitedPass, Qt::UniqueConnection);
    emit changed();
    return true;
}

void AppController::scheduleAwaitedPass() {
    if (awaitedPassScheduled_ || awaitedExports_.isEmpty()) {
        return;
    }
    awaitedPassScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        awaitedPassScheduled_ = false;
        carryOutAwaitedRequests();
    });
}

void AppController::carryOutAwaitedRequests() {
    // An alert or panel runs its own loop: a save started from there would
    // show its panel over it, so the requests wait until it is gone.
    if (QApplication::activeModalWidget()) {
        QTimer::singleShot(modalRetryMilliseconds, this, &AppController::scheduleAwaitedPass);
        return;
    }
    struct Due {
        std::shared_ptr<ImageDocument> document;
        bool copy = false;
        std::optional<bool> saveAsNew;
        std::function<void()> saved;
        std::optional<QString> failure;
    };
    std::vector<Due> due;
    for (auto entry = awaitedExports_.begin(); entry != awaitedExports_.end();) {
        const auto document = entry->document.lock();
        if (!document || !isOpen(document.get()) || !document->anyRequested()) {
            // Closed meanwhile: what it asked for goes with it.
            if (document) {
                clearRequests(*document);
            }
            entry = awaitedExports_.erase(entry);
            continue;
        }
        const bool saving = saveRequested(*document);
        const bool copying = document->requested(ExportRequest::copy);
        const bool heldBack = document->computing() || isCropping(*document) || filePanelShown ||
                              closeConfirmationShown || (saving && document->saving()) ||
                              (copying && document->copying());
        if (heldBack) {
            ++entry;
            continue;
        }
        Due next {document, copying, std::nullopt, std::move(entry->saved), std::nullopt};
        if (saving) {
            next.saveAsNew = document->requested(ExportRequest::saveAs);
        }
        if (document->inputError()) {
            next.failure = document->inputError();
        } else if (!document->ready() || !document->result()) {
            const QString reason =
                document->exportError().value_or(VorLocalization::text(u"图片正在处理，请完成后再保存。"_s));
            next.failure = VorLocalization::text(saving ? u"图片没有保存：%1$@"_s : u"图片没有复制：%1$@"_s, {reason});
        }
        clearRequests(*document);
        entry = awaitedExports_.erase(entry);
        due.push_back(std::move(next));
    }
    if (!due.empty()) {
        emit changed();
    }
    // Carried out once the list is settled: a save panel or an alert runs
    // its own loop, in which this pass may run again.
    for (Due& next : due) {
        if (!isOpen(next.document.get())) {
            continue;
        }
        if (next.failure) {
            present(*next.failure);
            continue;
        }
        if (next.copy) {
            copy(next.document);
        }
        if (next.saveAsNew) {
            save(next.document, *next.saveAsNew, std::move(next.saved));
        }
    }
}

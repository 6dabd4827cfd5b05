/*
 * Holds the batch's state: which open documents are selected, the settings as typed, the result
 * rows, and the folder of a cancelled job. Document and selection changes update the entries, and
 * those that affect the input go through invalidate, which cancels a running job and drops its
 * rows. updatePauses then passes the selection on to the documents, so it has to follow every
 * change to the entries or to isOpen_. When a job is to start, validSettings and
 * capturedCompressionInputs turn the typed text and the selected entries into its input.
 */
#include "Batch/BatchSession.h"

#include "App/AppController.h"
#include "Batch/BatchJob.h"
#include "Document/ImageDocument.h"
#include "Localization/VorLocalization.h"
#include "Models/TypedInteger.h"
#include "Platform/WorkQueue.h"
#include "Platform/WorkToken.h"

#include <QDir>
#include <QHash>

#include <algorithm>
#include <limits>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Maps ids to documents so that callers need not scan the list for every entry. The first document
// with a given id wins. The pointers are borrowed and hold only while the controller keeps those
// documents.
QHash<QUuid, const ImageDocument*> documentsByID(const AppController& app) {
    QHash<QUuid, const ImageDocument*> lookup;
    lookup.reserve(qsizetype(app.documents.size()));
    for (const auto& document : app.documents) {
        if (!lookup.contains(document->id())) {
            lookup.insert(document->id(), document.get());
        }
    }
    return lookup;
}

}  // namespace

// Every document already open starts out selected. The width is kept as text, as the user would
// type it, and is read as a number only in validSettings.
BatchSession::BatchSession(AppController& app, QObject* parent)
    : QObject(parent), concurrency(BatchJob::defaultThreads()), app_(&app), maximumWidth_(u"1600"_s) {
    entries_ = entriesOfEveryDocument();
}

BatchSession::~BatchSession() {
    // The controller has drained its worker by now: nothing writes there any more.
    if (!cancelledFolder_.isEmpty()) {
        QDir(cancelledFolder_).removeRecursively();
    }
}

std::vector<BatchEntry> BatchSession::entriesOfEveryDocument() const {
    std::vector<BatchEntry> entries;
    if (app_) {
        for (const auto& document : app_->documents) {
            entries.push_back({document->id(), document->name(), true});
        }
    }
    return entries;
}

void BatchSession::setMaximumWidth(const QString& text) {
    assign(maximumWidth_, text);
}

void BatchSession::setLimitKB(const QString& text) {
    assign(limitKB_, text);
}

void BatchSession::setFormat(BatchFormatChoice format) {
    assign(format_, format);
}

void BatchSession::setAllowFurtherResize(bool value) {
    assign(allowFurtherResize_, value);
}

// Only the step from closed to open selects every document afresh. A further call while open keeps
// the user's choices and merely synchronises.
void BatchSession::opened() {
    if (!isOpen_) {
        isOpen_ = true;
        assign(entries_, entriesOfEveryDocument());
    }
    syncDocuments();
    updatePauses();
}

// The order matters: cancel turns the job's folder into the cancelled one and sets a notice,
// discardRows then removes that folder, and the notice is cleared last. isOpen_ is already false,
// so updatePauses releases every document.
void BatchSession::closed() {
    isOpen_ = false;
    cancel();
    discardRows();
    assign(notice_, QString());
    updatePauses();
}

// Keeps the order and selection of known entries, takes over current names, drops entries whose
// document is gone and appends new documents. With A selected and B unselected, and B and C now
// open while the panel shows, the result is B and C, both unselected.
void BatchSession::syncDocuments() {
    if (!app_) {
        return;
    }
    const auto lookup = documentsByID(*app_);
    std::vector<BatchEntry> entries;
    entries.reserve(app_->documents.size());
    QSet<QUuid> listed;
    listed.reserve(qsizetype(app_->documents.size()));
    for (const BatchEntry& entry : entries_) {
        if (const ImageDocument* document = lookup.value(entry.id); document && !listed.contains(entry.id)) {
            entries.push_back({entry.id, document->name(), entry.selected});
            listed.insert(entry.id);
        }
    }
    for (const auto& document : app_->documents) {
        if (!listed.contains(document->id())) {
            // Offered unselected while the panel shows, so a new capture never joins a job unasked.
            entries.push_back({document->id(), document->name(), !isOpen_});
            listed.insert(document->id());
        }
    }
    assign(entries_, entries);
    updatePauses();
}

void BatchSession::includeImportedDocuments(const QSet<QUuid>& ids) {
    // Synchronising first gives the imported documents their entries; an id without an entry would
    // be passed over by the loop.
    syncDocuments();
    std::vector<BatchEntry> entries = entries_;
    for (BatchEntry& entry : entries) {
        if (ids.contains(entry.id)) {
            entry.selected = true;
        }
    }
    assign(entries_, entries);
    updatePauses();
}

// Signals each flag that flips. The results are invalidated at the end even if no flag moved.
void BatchSession::setSelection(const std::function<bool(const BatchEntry&)>& selected) {
    for (BatchEntry& entry : entries_) {
        const bool value = selected(entry);
        if (entry.selected != value) {
            entry.selected = value;
            emit changed();
        }
    }
    invalidate();
    updatePauses();
}

void BatchSession::selectOnly(const QSet<QUuid>& ids) {
    setSelection([&ids](const BatchEntry& entry) { return ids.contains(entry.id); });
}

void BatchSession::setSelected(const QUuid& id, bool selected) {
    const auto entry = std::find_if(entries_.begin(), entries_.end(), [&](const BatchEntry& e) { return e.id == id; });
    // An unknown id leaves the results and a running job untouched.
    if (entry == entries_.end()) {
        return;
    }
    if (entry->selected != selected) {
        entry->selected = selected;
        emit changed();
    }
    invalidate();
    updatePauses();
}

void BatchSession::selectAll(bool selected) {
    setSelection([selected](const BatchEntry&) { return selected; });
}

void BatchSession::documentChanged(const QUuid& id) {
    if (!isOpen_) {
        return;
    }
    const auto entry = std::find_if(entries_.begin(), entries_.end(), [&](const BatchEntry& e) { return e.id == id; });
    // Only a selected image is input to the results, so a change to an unselected one leaves them
    // standing.
    if (entry != entries_.end() && entry->selected) {
        invalidate();
    }
}

void BatchSession::documentRemoved(const QUuid& id) {
    // Both facts are recorded before they are lost: cancel clears running_, and the entry is
    // erased further down. A running job is cancelled whichever document goes.
    const bool wasRunning = running_;
    if (running_) {
        cancel();
    }
    const auto entry = std::find_if(entries_.begin(), entries_.end(), [&](const BatchEntry& e) { return e.id == id; });
    const bool wasInput = entry != entries_.end() && entry->selected;
    // Results of a finished job stay while the checked images are the same ones.
    if (!rows_.empty() && (wasInput || wasRunning)) {
        discardRows();
        assign(notice_, VorLocalization::text(u"输入已变化，请重新处理。"_s));
    }
    std::vector<BatchEntry> entries;
    std::copy_if(entries_.begin(), entries_.end(), std::back_inserter(entries),
                 [&](const BatchEntry& entry) { return entry.id != id; });
    assign(entries_, entries);
    updatePauses();
}

void BatchSession::invalidate() {
    if (rows_.empty() && !running_) {
        return;
    }
    // cancel has to come first, since it moves a running job's folder into cancelledFolder_, from
    // which discardRows removes it. The notice set here then replaces the one from cancel.
    cancel();
    discardRows();
    assign(notice_, VorLocalization::text(u"输入或规格已变更，请重新处理。"_s));
}

void BatchSession::discardRows() {
    assign(rows_, {});
    removeCancelledCopies();
}

void BatchSession::removeCancelledCopies() {
    if (cancelledFolder_.isEmpty()) {
        return;
    }
    // The member is emptied before the removal is queued, so a second call finds nothing to do.
    // The task owns its copy of the path and does not need the session to be alive.
    const QString folder = std::exchange(cancelledFolder_, QString());
    if (!app_) {
        QDir(folder).removeRecursively();
        return;
    }
    // Behind the job's own work and any save still reading its copies.
    app_->worker().submit([folder] { QDir(folder).removeRecursively(); });
}

// Also clears the job state and the documents' working flags when nothing runs; only a running job
// goes on to have its rows and folder kept as cancelled.
void BatchSession::cancel() {
    const bool wasRunning = running_;
    if (token_) {
        token_->cancel();
    }
    token_.reset();
    jobID_.reset();
    const QString folder = std::exchange(jobFolder_, QString());
    assign(running_, false);
    if (app_) {
        // Every image, not only the job's: a pause left behind would hold a card forever.
        for (const auto& document : app_->documents) {
            document->advanceExpiration();
            document->setBatchWorking(false);
        }
    }
    if (!wasRunning) {
        return;
    }
    // Only one cancelled folder is remembered, so the copies of an earlier cancelled job must go
    // before its path is overwritten.
    removeCancelledCopies();
    cancelledFolder_ = folder;
    std::vector<BatchRow> rows = rows_;
    // Finished rows keep their status. Success, processing and waiting become success, cancelled
    // and cancelled, so successfulURLs still lists the first copy.
    for (BatchRow& row : rows) {
        if (row.status.kind == BatchRowStatus::Kind::waiting || row.status.kind == BatchRowStatus::Kind::processing) {
            row.status = BatchRowStatus::cancelled();
        }
    }
    assign(rows_, rows);
    assign(notice_, VorLocalization::text(u"已取消；已完成的副本仍可保存。"_s));
}

void BatchSession::updatePauses() {
    if (!app_) {
        return;
    }
    // The set stays empty while the panel is closed, which makes the loop below clear the flag on
    // every document that still has it.
    QSet<QUuid> selected;
    if (isOpen_) {
        for (const BatchEntry& entry : entries_) {
            if (entry.selected) {
                selected.insert(entry.id);
            }
        }
    }
    for (const auto& document : app_->documents) {
        // Only what changes is touched: a burst of thousands syncs often.
        // The change settles the countdown first, so the time since the last
        // tick counts under the old pause.
        const bool value = !selected.isEmpty() && selected.contains(document->id());
        if (document->batchSelected() != value) {
            document->setBatchSelected(value);
        }
    }
}

void BatchSession::markWorking(const QSet<QUuid>& ids, bool working) {
    if (!app_) {
        return;
    }
    for (const auto& document : app_->documents) {
        if (ids.contains(document->id())) {
            // The countdown is advanced before the flag changes, in the same order as in cancel.
            document->advanceExpiration();
            document->setBatchWorking(working);
        }
    }
}

int BatchSession::selectedCount() const {
    return int(std::count_if(entries_.begin(), entries_.end(), [](const BatchEntry& entry) { return entry.selected; }));
}

QList<QUrl> BatchSession::successfulURLs() const {
    QList<QUrl> urls;
    for (const BatchRow& row : rows_) {
        if (row.status.kind == BatchRowStatus::Kind::success && row.status.result) {
            urls.append(row.status.result->url);
        }
    }
    return urls;
}

// Returns nothing unless both fields can be used: the width must read as a number above zero, and
// the limit must be accepted.
std::optional<BatchSettings> BatchSession::validSettings() const {
    const std::optional<qint64> width = TypedInteger::read(maximumWidth_);
    if (!width || *width <= 0) {
        return std::nullopt;
    }
    const TypedInteger::Limit limit = TypedInteger::readLimit(limitKB_);
    if (!limit.accepted) {
        return std::nullopt;
    }
    // A width past the engine's range means "no narrower than the image":
    // clamped, never wrapped into some other width.
    const int maximumWidth = int(std::min<qint64>(*width, std::numeric_limits<int>::max()));
    return BatchSettings {maximumWidth, format_, limit.bytes, allowFurtherResize_};
}

// Inputs follow the order of the entries, not that of the controller's documents. A selected entry
// whose document is no longer open is left out, so there can be fewer inputs than selectedCount
// reports.
std::vector<BatchInput> BatchSession::capturedCompressionInputs() const {
    std::vector<BatchInput> inputs;
    if (!app_) {
        return inputs;
    }
    const auto lookup = documentsByID(*app_);
    for (const BatchEntry& entry : entries_) {
        if (!entry.selected) {
            continue;
        }
        if (const auto document = lookup.value(entry.id)) {
            BatchInput& input = inputs.emplace_back(document->id(), document->name(), document->asset(), document->state());
            // An image saved in another format stands for that file now.
            input.setOriginalFormat(document->savedState().format);
        }
    }
    return inputs;
}

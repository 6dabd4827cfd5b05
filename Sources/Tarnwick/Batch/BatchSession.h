#pragma once

#include "Batch/BatchRow.h"
#include "Image/BatchFormatChoice.h"
#include "Image/BatchInput.h"
#include "Image/BatchSettings.h"
#include "Ports/BatchPort.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppController;
class WorkToken;

// The state behind the batch panel: the open images offered to the batch
// and which of them take part, the one set of output settings for all of
// them, the rows of the current or last job, the running and saving flags
// and the notice under the form. It pauses the countdown of every image the
// batch uses. Main thread only; the controller makes it on first use and
// keeps it for the run, and it holds the controller weakly.
//
// Its definitions are split by concern:
//   BatchSession.cpp        entries, selection, pauses, cancel and invalidation,
//                           and the removal of a cancelled job's copies
//   BatchSessionJob.cpp     starting a job and taking its results
//   BatchSessionSaving.cpp  saving the finished copies to a folder
class BatchSession final : public QObject, public BatchPort {
    Q_OBJECT

public:
    explicit BatchSession(AppController& app, QObject* parent = nullptr);
    ~BatchSession() override;

    // --- Published state ---
    const std::vector<BatchEntry>& entries() const { return entries_; }
    const std::vector<BatchRow>& rows() const { return rows_; }
    const QString& maximumWidth() const { return maximumWidth_; }
    void setMaximumWidth(const QString& text);
    const QString& limitKB() const { return limitKB_; }
    void setLimitKB(const QString& text);
    BatchFormatChoice format() const { return format_; }
    void setFormat(BatchFormatChoice format);
    bool allowFurtherResize() const { return allowFurtherResize_; }
    void setAllowFurtherResize(bool value);
    bool running() const override { return running_; }
    bool saving() const override { return saving_; }
    const QString& notice() const { return notice_; }
    bool isOpen() const override { return isOpen_; }
    const std::optional<QUuid>& jobID() const { return jobID_; }

    // --- The panel ---
    void opened() override;
    void closed() override;
    // Entries follow the open images: kept in order with fresh names, closed
    // ones dropped, new ones appended (selected only while the panel is closed).
    void syncDocuments() override;
    void includeImportedDocuments(const QSet<QUuid>& ids) override;
    void selectOnly(const QSet<QUuid>& ids);
    void setSelected(const QUuid& id, bool selected);
    void selectAll(bool selected);
    void documentChanged(const QUuid& id) override;
    void documentRemoved(const QUuid& id) override;
    // Throws the rows away when there are any or a job runs.
    void invalidate();
    // Stops the current job; its unfinished rows become cancelled. Its
    // finished copies stay for as long as its rows show them, and are
    // removed with its folder once the rows go.
    void cancel() override;
    void updatePauses() override;
    void markWorking(const QSet<QUuid>& ids, bool working);

    int selectedCount() const;
    QList<QUrl> successfulURLs() const;
    // The output settings the form's texts give; nothing when invalid.
    std::optional<BatchSettings> validSettings() const;
    // The selected images still open, in entry order, as value snapshots.
    std::vector<BatchInput> capturedCompressionInputs() const;

    // --- The job (BatchSessionJob.cpp) ---
    // Starts a job on the controller's worker, or says in the notice why not.
    void runBatch();
    // A row's new status, taken only while `job` is the current job.
    void setStatus(const BatchRowStatus& status, const QUuid& input, const QUuid& job);
    // `name` in `folder` when nothing is there and it is not among `taken`
    // (absolute paths), else the first free "-2", "-3"... variant. Every
    // name is kept within the file system's limit with its temporary name.
    static QUrl uniqueURL(const QUrl& folder, const QString& name, const QSet<QString>& taken = {});
    // Images one job renders at once; tests set it.
    int concurrency;

    // --- Saving the copies (BatchSessionSaving.cpp) ---
    // Asks for a folder and copies every finished copy into it under a name
    // that overwrites nothing.
    void saveToFolder();

signals:
    void changed();

private:
    template <typename Value>
    void assign(Value& field, const Value& value);
    // One selected entry per open document, in document order.
    std::vector<BatchEntry> entriesOfEveryDocument() const;
    // Every entry's selection as `selected` says, each change published.
    void setSelection(const std::function<bool(const BatchEntry&)>& selected);
    // The rows go; with them the copies of a cancelled job.
    void discardRows();
    void removeCancelledCopies();
    void finishJob(const QUuid& job, const QSet<QUuid>& ids, int inputs);
    void saveInto(const QString& folder);
    void finishSave(const QStringList& errors, int copies);

    QPointer<AppController> app_;
    std::vector<BatchEntry> entries_;
    std::vector<BatchRow> rows_;
    QString maximumWidth_;
    QString limitKB_;
    BatchFormatChoice format_ = BatchFormatChoice::original;
    bool allowFurtherResize_ = false;
    bool running_ = false;
    bool saving_ = false;
    QString notice_;
    std::shared_ptr<WorkToken> token_;
    std::optional<QUuid> jobID_;
    QString jobFolder_;        // of the current job
    QString cancelledFolder_;  // of a cancelled job whose rows still show
    bool isOpen_ = false;
};

// Used by every file of the session, so defined where each can see it.
template <typename Value>
void BatchSession::assign(Value& field, const Value& value) {
    if (field == value) {
        return;
    }
    field = value;
    emit changed();
}

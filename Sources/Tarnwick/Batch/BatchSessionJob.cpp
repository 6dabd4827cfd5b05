/*
 * Starts a batch job from the form's settings and the selected images, and brings its results back
 * into the rows. The job itself runs on the controller's worker; its reports return as queued
 * calls, so the rows, flags and notice are changed on this object's own thread. Each report
 * carries the id of its job and is dropped when that is no longer the current one, which keeps
 * late results out of newer rows. The choice of free file names for saved copies is here too.
 */
#include "Batch/BatchSession.h"

#include "App/AppController.h"
#include "Batch/BatchJob.h"
#include "Files/GeneratedName.h"
#include "Localization/VorLocalization.h"
#include "Platform/WorkQueue.h"
#include "Platform/WorkToken.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

void BatchSession::runBatch() {
    // Saving blocks a start as well: it still reads the copies behind the rows that a new job
    // would replace.
    if (!app_ || running_ || saving_) {
        return;
    }
    const std::optional<BatchSettings> settings = validSettings();
    if (!settings) {
        assign(notice_, VorLocalization::text(u"请输入有效的最大宽度和每张 KB 上限。"_s));
        return;
    }
    std::vector<BatchInput> inputs = capturedCompressionInputs();
    if (inputs.empty()) {
        assign(notice_, VorLocalization::text(u"请至少选择 1 张图片。"_s));
        return;
    }
    // No job runs here: this only releases every image's working pause.
    cancel();

    const QUuid job = QUuid::createUuid();
    auto token = std::make_shared<WorkToken>();
    QSet<QUuid> ids;
    std::vector<BatchRow> rows;
    for (const BatchInput& input : inputs) {
        ids.insert(input.id());
        rows.push_back({input.id(), input.name(), BatchRowStatus::waiting()});
    }
    const QString folder =
        app_->root() + u"/transfers/batch-"_s + job.toString(QUuid::WithoutBraces).toUpper();
    // Set before the first assign(), which emits changed(): a listener that reads jobID() at that
    // moment must already find the new job.
    jobID_ = job;
    token_ = token;
    jobFolder_ = folder;
    assign(running_, true);
    assign(notice_, QString());
    // The rows of a cancelled job give way to these, and its copies with them.
    assign(rows_, rows);
    removeCancelledCopies();
    markWorking(ids, true);

    // Counted now because the inputs are moved into the job below.
    const int inputCount = int(inputs.size());
    const int threads = concurrency;
    // The controller drains its worker before it and this session go, so the
    // job may post to `this`; Qt drops what is still queued once it is gone.
    auto work = std::make_shared<BatchJob>(folder, std::move(inputs), *settings, token);
    app_->worker().submit([this, work, job, ids, inputCount, threads] {
        BatchJob::Reports reports;
        reports.processing = [this, job](const QUuid& input) {
            QMetaObject::invokeMethod(
                this, [this, input, job] { setStatus(BatchRowStatus::processing(), input, job); },
                Qt::QueuedConnection);
        };
        reports.finished = [this, job](const QUuid& input, const BatchRowStatus& status) {
            QMetaObject::invokeMethod(
                this, [this, status, input, job] { setStatus(status, input, job); }, Qt::QueuedConnection);
        };
        work->run(reports, threads);
        // Posted after run() has returned, so it is handled after the statuses posted before it,
        // and the count in finishJob() includes them.
        QMetaObject::invokeMethod(
            this, [this, job, ids, inputCount] { finishJob(job, ids, inputCount); }, Qt::QueuedConnection);
    });
}

void BatchSession::setStatus(const BatchRowStatus& status, const QUuid& input, const QUuid& job) {
    // An empty jobID_ is unequal to every id, so a report that arrives after finishJob() has
    // cleared it is dropped too.
    if (jobID_ != job) {
        return;
    }
    const auto row = std::find_if(rows_.begin(), rows_.end(), [&](const BatchRow& r) { return r.id == input; });
    if (row == rows_.end() || row->status == status) {
        return;
    }
    row->status = status;
    emit changed();
}

void BatchSession::finishJob(const QUuid& job, const QSet<QUuid>& ids, int inputs) {
    // A job cancelled or replaced was already reported by cancel().
    if (jobID_ != job) {
        return;
    }
    token_.reset();
    jobID_.reset();
    // Only the path is forgotten; the finished copies stay on disk, where saveToFolder() reads
    // them.
    jobFolder_.clear();
    assign(running_, false);
    markWorking(ids, false);
    // Successes are counted from the rows, the total from what was submitted: 5 images with 2
    // failures give 3 of 5.
    assign(notice_, VorLocalization::text(u"成功 %1$@ / 共 %2$@ 张"_s,
                                          {QString::number(successfulURLs().size()), QString::number(inputs)}));
    if (app_) {
        emit app_->changed();
    }
}

// Nothing is created or reserved here, so a caller naming several files must add each result to
// `taken` before asking again. With "a.png" and "a-2.png" present, "a.png" becomes "a-3.png".
QUrl BatchSession::uniqueURL(const QUrl& folder, const QString& name, const QSet<QString>& taken) {
    const QString directory = folder.toLocalFile();
    const auto free = [&](const QString& candidate) {
        const QString path = QDir(directory).filePath(candidate);
        // A dangling link is something there too.
        return !taken.contains(path) && !QFileInfo(path).exists() && !QFileInfo(path).isSymLink();
    };
    const QString stem = GeneratedName::stem(name);
    // Relies on the stem being the beginning of `name`: "a.png" with the stem "a" leaves ".png".
    const QString extension = name.mid(stem.size());  // with its dot, or empty
    const QString first = GeneratedName::fitted(stem, extension);
    if (free(first)) {
        return QUrl::fromLocalFile(QDir(directory).filePath(first));
    }
    for (qint64 n = 2;; ++n) {
        const QString candidate = GeneratedName::fitted(stem, u"-"_s + QString::number(n) + extension);
        if (free(candidate)) {
            return QUrl::fromLocalFile(QDir(directory).filePath(candidate));
        }
    }
}

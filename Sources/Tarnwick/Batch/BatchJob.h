#pragma once

#include "Batch/BatchRow.h"
#include "Image/BatchInput.h"
#include "Image/BatchSettings.h"
#include "Image/ImageAsset.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <vector>

class WorkToken;

// The background part of one batch job: renders its inputs, several at a
// time, and writes each copy into the job folder, reporting the results in
// input order. It holds only value snapshots and the job's token; it never
// waits on the main thread.
class BatchJob {
public:
    struct Reports {
        // An input is being worked on. Called on any of the job's threads,
        // always before that input's result.
        std::function<void(const QUuid& input)> processing;
        // An input's result, on the thread that runs the job, in input order;
        // nothing for an input still unfinished when the job was cancelled.
        std::function<void(const QUuid& input, const BatchRowStatus& status)> finished;
    };

    // Source pixels the job's images may hold decoded at once; an image
    // larger than that is rendered alone. Bounds the job's memory together
    // with the number of images in flight.
    static constexpr qint64 pixelBudget = ImageAsset::maximumPixels;

    BatchJob(QString folder, std::vector<BatchInput> inputs, BatchSettings settings, std::shared_ptr<WorkToken> token);

    // Runs the whole job on the calling thread with at most `threads` images
    // in flight; returns once every image is reported or the token was
    // cancelled, and every helper thread has ended.
    void run(const Reports& reports, int threads) const;

    // One image at a time per core.
    static int defaultThreads();

private:
    QString folder_;
    std::vector<BatchInput> inputs_;
    BatchSettings settings_;
    std::shared_ptr<WorkToken> token_;
};

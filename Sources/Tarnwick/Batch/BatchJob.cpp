#include "Batch/BatchJob.h"

#include "Batch/BatchSession.h"
#include "Image/BatchPipeline.h"
#include "Localization/ErrorDescription.h"
#include "Platform/PosixFile.h"
#include "Platform/WorkToken.h"

#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// How often a wait looks at the token again.
constexpr auto cancellationPoll = std::chrono::milliseconds(20);

qint64 sourcePixels(const BatchInput& input) {
    return std::max<qint64>(1, qint64(input.asset().width) * input.asset().height);
}

// What one image came to, kept until its turn to be reported.
struct Outcome {
    bool done = false;
    std::optional<BatchOutput> output;
    std::exception_ptr failure;
};

}  // namespace

BatchJob::BatchJob(QString folder, std::vector<BatchInput> inputs, BatchSettings settings,
                   std::shared_ptr<WorkToken> token)
    : folder_(std::move(folder)), inputs_(std::move(inputs)), settings_(settings), token_(std::move(token)) {}

int BatchJob::defaultThreads() {
    return std::max(1, QThread::idealThreadCount());
}

void BatchJob::run(const Reports& reports, int threads) const {
    try {
        PosixFile::makeFolders(folder_, 0755);
    } catch (const std::exception&) {
        // Each write then fails and reports why.
    }
    const size_t count = inputs_.size();
    const size_t helpers = std::clamp<size_t>(size_t(std::max(threads, 1)), 1, std::max<size_t>(count, 1));
    // Finished images wait for their turn; they may not run far ahead of it.
    const size_t window = helpers * 2;

    std::mutex mutex;
    std::condition_variable wake;
    std::vector<Outcome> outcomes(count);
    size_t next = 0;
    size_t reported = 0;
    qint64 pixelsInFlight = 0;
    bool stopping = false;
    const std::shared_ptr<WorkToken> token = token_;
    const auto cancelled = [token] { return token->isCancelled(); };

    const auto helper = [&] {
        for (;;) {
            size_t index = 0;
            qint64 pixels = 0;
            {
                std::unique_lock lock(mutex);
                for (;;) {
                    if (stopping || next >= count || cancelled()) {
                        return;
                    }
                    pixels = sourcePixels(inputs_[next]);
                    const bool aheadAllowed = next < reported + window;
                    const bool pixelsAllowed = pixelsInFlight == 0 || pixelsInFlight + pixels <= pixelBudget;
                    if (aheadAllowed && pixelsAllowed) {
                        break;
                    }
                    wake.wait_for(lock, cancellationPoll);
                }
                index = next++;
                pixelsInFlight += pixels;
            }
            const BatchInput& input = inputs_[index];
            if (reports.processing) {
                reports.processing(input.id());
            }
            Outcome outcome;
            try {
                // Decoded here, before the render takes its share of the
                // decode work bound (the decode takes one of its own), so
                // that the images of a job decode side by side; the budget
                // above bounds what they hold. A failed decode is left to the
                // render, which reports it.
                const ImageAsset& asset = input.asset();
                std::optional<QImage> decoded =
                    ImageAsset::normalizedImage(asset.url, std::max(asset.width, asset.height));
                outcome.output = BatchPipeline::process(input, settings_, cancelled,
                                                        decoded ? std::move(*decoded) : QImage());
            } catch (...) {
                outcome.failure = std::current_exception();
            }
            outcome.done = true;
            {
                std::lock_guard lock(mutex);
                outcomes[index] = std::move(outcome);
                pixelsInFlight -= pixels;
            }
            wake.notify_all();
        }
    };

    std::vector<std::thread> running;
    running.reserve(helpers);
    for (size_t i = 0; i < helpers; ++i) {
        running.emplace_back(helper);
    }

    for (size_t index = 0; index < count; ++index) {
        Outcome outcome;
        {
            std::unique_lock lock(mutex);
            while (!outcomes[index].done && !cancelled()) {
                wake.wait_for(lock, cancellationPoll);
            }
            if (!outcomes[index].done) {
                break;
            }
            outcome = std::move(outcomes[index]);
            outcomes[index] = Outcome();
            reported = index + 1;
        }
        wake.notify_all();
        // A cancelled job reports nothing for the image it was working on.
        if (cancelled()) {
            break;
        }
        const BatchInput& input = inputs_[index];
        if (outcome.failure) {
            reports.finished(input.id(), BatchRowStatus::failure(describeError(outcome.failure)));
            continue;
        }
        const ExportResult& result = outcome.output->result();
        const QUrl url = BatchSession::uniqueURL(QUrl::fromLocalFile(folder_), outcome.output->name());
        try {
            PosixFile::writeReplacing(url.toLocalFile(), result.data, 0644);
            reports.finished(input.id(), BatchRowStatus::success({url, result.width, result.height,
                                                                  qint64(result.data.size())}));
        } catch (...) {
            reports.finished(input.id(), BatchRowStatus::failure(describeError(std::current_exception())));
        }
    }

    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    for (std::thread& thread : running) {
        thread.join();
    }
}

#pragma once

#include "TextRecognition/TextObservation.h"

#include <QStringList>

#include <atomic>
#include <functional>
#include <vector>

// One recognition job's request: made on the main thread, given its
// languages and performed on the worker, and cancellable from any thread.
// A recogniser that is running it stops early once it is cancelled.
class TextRecognitionRequest {
public:
    void cancel() { cancelled_.store(true); }
    bool isCancelled() const { return cancelled_.load(); }

    // How much of the image the engine has read, 0 to 100; written by the
    // engine as it goes, readable from any thread. Parts of a page are read
    // side by side, each reporting its own progress: the job's only rises.
    int progress() const { return progress_.load(); }
    void setProgress(int percent)
    {
        int known = progress_.load();
        while (percent > known && !progress_.compare_exchange_weak(known, percent)) {
        }
        if (percent > known && progressed)
            progressed(percent);
    }

    // Told of each rise of the progress, on the thread of the reading that
    // reported it, which may be one of several; set before it runs.
    std::function<void(int percent)> progressed;

    // Engine language codes, the first the main one; set before it runs.
    QStringList recognitionLanguages;
    // Sets a line that the languages above read badly is read again with,
    // each alone beside the Latin ones, the best reading kept.
    QStringList alternativeLanguages;
    // Pixels per point of the capture: text of a 2x capture is already large
    // enough and is not enlarged again.
    double pixelRatio = 1;
    // The lines found, in the engine's order; filled by a successful run.
    std::vector<TextObservation> results;

private:
    std::atomic<bool> cancelled_ {false};
    std::atomic<int> progress_ {0};
};

#pragma once

#include "Image/ImageAsset.h"
#include "Platform/FileIdentity.h"

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QUrl>

#include <atomic>
#include <deque>
#include <optional>
#include <utility>

// A capture the watcher's completeness test has read and decoded, with the
// status its file had before it was read.
struct ReadCapture {
    QByteArray bytes;
    DecodedImageAsset decoded;
    FileStatus status;
};

// Hands the watcher's test decode of a capture to the import that follows
// it, so that the file is read and decoded once on its road. Filled on the
// watcher's decode queue, taken on the import's worker; it keeps only the
// latest captures within a memory bound, so a burst decoded on every core
// still reaches its imports, and one the import never asks for is soon let go.
class CaptureHandoff {
public:
    // What the kept captures may hold together; the latest one is always kept.
    static constexpr qint64 capacityBytes = 64 * 1024 * 1024;

    // The watcher's completeness test: reads and decodes the file and keeps
    // both; the full decode only where the first render draws it (a PNG
    // that holds its pixels plainly is copied instead). The read and the
    // decode wait for their share of the decode work bound, behind the
    // decodes kept for renders; a kept full decode stays charged to that
    // bound until its render lets it go. Throws what the load throws (a
    // file cut short is invalid), and CancellationError once stopped.
    void readAndKeep(const QUrl& url);
    // The kept read of `path`, taken out; nothing when there is none.
    std::optional<ReadCapture> take(const QString& path);
    // The longer side of the previews kept from now on: captures open as
    // cards, which show no more than that. Callable from any thread.
    void setPreviewSide(int side) { previewSide_ = side; }
    // The run ends: reads waiting for their share, and decodes under way,
    // end at once with CancellationError, leaving their captures for the next
    // start. Callable from any thread.
    void stop() { stopped_ = true; }

private:
    std::atomic<int> previewSide_ = ImageAsset::previewSide;
    std::atomic<bool> stopped_ = false;
    QMutex mutex_;
    std::deque<std::pair<QString, ReadCapture>> kept_;
    qint64 keptBytes_ = 0;
};

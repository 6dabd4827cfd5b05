/*
 * Decides by name whether a file may be a screen recording, and by opening it whether the
 * recording is complete. The name tests touch no file contents. inspect() reads the file's
 * version, probes the media, decodes one frame and reads the version again, so its descriptor
 * belongs to a single state of the file.
 */
#include "Video/SystemRecordingProbe.h"

#include "Capture/CaptureName.h"
#include "Platform/MediaProbe.h"
#include "Video/VideoFailure.h"

#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

constexpr int previewSide = 1024;

}  // namespace

bool SystemRecordingProbe::hasRecordingExtension(const QString& fileName) {
    static const QStringList extensions = {
        QStringLiteral("mov"), QStringLiteral("mp4"), QStringLiteral("mkv"), QStringLiteral("webm")};
    // Only the part after the last dot counts: "a.webm.part" has the suffix "part" and is refused.
    return extensions.contains(QFileInfo(fileName).suffix().toLower());
}

bool SystemRecordingProbe::isLikelySystemRecordingName(const QUrl& url) {
    const QFileInfo name(url.path());
    if (!hasRecordingExtension(name.fileName())) {
        return false;
    }
    // KDE's screenshot tool: "Screencast_20240501_100000.webm".
    if (CaptureName::matchesCompactStamp(name.fileName(), QStringLiteral("Screencast_"))) {
        return true;
    }
    static const QStringList prefixes = {
        // GNOME Shell's recorder: "Screencast from 2024-05-01 10-00-00.webm".
        QStringLiteral("Screencast from "),
        QStringLiteral("Screen Recording "),
        QStringLiteral("屏幕录制"),
        QStringLiteral("屏幕录像"),
        QStringLiteral("录屏"),
        QStringLiteral("螢幕錄影"),
        QStringLiteral("螢幕錄製"),
        QStringLiteral("画面収録"),
        QStringLiteral("화면 기록"),
    };
    return CaptureName::matches(name.fileName(), prefixes);
}

VideoDescriptor SystemRecordingProbe::inspect(const QUrl& url, const std::function<void()>& beforeRecheck) {
    const VideoFileVersion before = VideoFileVersion::read(url);
    if (before.size == 0) {
        throw VideoFailure::incomplete();
    }

    const MediaProbe media(url.toLocalFile());
    if (!media.isReadable() || !media.isPlayable() || !media.hasVideoTrack()) {
        throw VideoFailure::incomplete();
    }
    const double duration = media.duration();
    // Zero, negative, infinite and NaN durations all count as incomplete.
    if (!std::isfinite(duration) || !(duration > 0)) {
        throw VideoFailure::incomplete();
    }

    const QSize natural = media.naturalSize();
    // A quarter turn (m11 = m22 = 0, m12 = 1, m21 = -1) makes 1920x1080 into 1080x1920; abs()
    // drops the sign the rotation brings in.
    const QTransform transform = media.preferredTransform();
    // The size vector through the matrix's linear part, as the frame is displayed.
    const QSizeF pixelSize(std::abs(transform.m11() * natural.width() + transform.m21() * natural.height()),
        std::abs(transform.m12() * natural.width() + transform.m22() * natural.height()));

    QImage preview;
    try {
        // The time stays inside short clips: 10 s gives 0.25 s, while 0.2 s gives 0.1 s.
        preview = media.frame(std::min(duration * 0.5, 0.25), QSize(previewSide, previewSide));
    } catch (const MediaProbeError&) {
        throw VideoFailure::incomplete();
    }

    if (beforeRecheck) {
        beforeRecheck();
    }
    // Without this second read, a file rewritten during decoding could be described by a duration
    // and preview of its earlier contents.
    const VideoFileVersion after = VideoFileVersion::read(url);
    if (after != before) {
        throw VideoFailure::changed();
    }
    return {url, duration, pixelSize, preview, after};
}

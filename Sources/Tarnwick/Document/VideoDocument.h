#pragma once

#include "Document/ChangeBatch.h"
#include "Document/ContinuousClock.h"
#include "Files/Expiration.h"
#include "Video/VideoFileVersion.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

struct VideoDescriptor;
struct VideoRecoveryRecord;

// One screen recording shown as a card. It refers to the user's file where
// the screenshot tool saved it and never copies, changes or deletes it: the
// file is known by its version (size, modification time, inode), found again
// through its bookmark, and the card says when it can no longer be used.
// Held by std::shared_ptr in the controller's list; everything else holds it
// weakly. Main thread only.
//
// Fields that the card shows emit changed() once per operation, and only on
// a real change. The setters of the flags that pause the countdown first
// settle it under the old flags, so paused time is never charged.
class VideoDocument final : public QObject {
    Q_OBJECT

public:
    static constexpr double countdownSeconds = 300;
    // No recording lasts 100,000 hours: a longer one comes from a damaged
    // recovery file and is shown, and written back, as this.
    static constexpr double longestDuration = 360'000'000;

    // A recording just received: 300 s to go, not pinned, no bookmark, no scope.
    VideoDocument(QUuid id, const VideoDescriptor& descriptor, ContinuousClockFunction clock = ContinuousClock::now);
    // A pinned recording back from its recovery record; the duration and the
    // remaining time are held to what they can be (see clampedDuration).
    VideoDocument(const VideoRecoveryRecord& record, QImage preview = {},
                  ContinuousClockFunction clock = ContinuousClock::now);
    // Gives back the security scope it still holds.
    ~VideoDocument() override;

    VideoDocument(const VideoDocument&) = delete;
    VideoDocument& operator=(const VideoDocument&) = delete;

    const QUuid& id() const { return id_; }
    const QString& name() const { return name_; }
    void setName(const QString& name);
    const QUrl& currentURL() const { return currentURL_; }
    void setCurrentURL(const QUrl& url);
    const std::optional<QByteArray>& bookmark() const { return bookmark_; }
    void setBookmark(const std::optional<QByteArray>& bookmark);
    // The place whose security scope this document holds open.
    const std::optional<QUrl>& scopedURL() const { return scopedURL_; }
    // Takes over a scope already started on `url` (none: holds none) and
    // gives back the one held before.
    void setScopedURL(const std::optional<QUrl>& url);
    const VideoFileVersion& fileVersion() const { return fileVersion_; }
    void setFileVersion(const VideoFileVersion& version);
    double duration() const { return duration_; }
    // A still of the recording; a null image until one is known.
    const QImage& preview() const { return preview_; }
    void setPreview(const QImage& preview);

    // Why the recording cannot be used now; none while it can.
    const std::optional<QString>& availabilityError() const { return availabilityError_; }
    // The state of the file: a problem, or none when the file is usable. A
    // failed probe's message stays shown while the file is usable, since the
    // file is still the one that failed.
    void setFileProblem(const std::optional<QString>& problem);
    const std::optional<QString>& probeError() const { return probeError_; }
    void setProbeError(const QString& message);

    // The countdown. Written only by advanceExpiration and togglePin.
    const Expiration& expiration() const { return expiration_; }
    const std::optional<QRectF>& pinnedFrame() const { return pinnedFrame_; }
    const std::optional<QRectF>& pinnedScreenFrame() const { return pinnedScreenFrame_; }
    bool countdownDisabled() const { return countdownDisabled_; }
    void setCountdownDisabled(bool value);  // advances first
    bool hover() const { return hover_; }
    void setHover(bool value);  // advances first
    bool dragging() const { return dragging_; }
    void setDragging(bool value);  // advances first
    // The countdown waits until the card is first on screen; each advances first.
    bool awaitingCard() const { return awaitingCard_; }
    void awaitCard();
    void cardShown();
    const ContinuousClockFunction& clock() const { return clock_; }
    double lastTick() const { return lastTick_; }

    // Settles the countdown up to now; true when it has run out.
    bool advanceExpiration();
    // Pins with the two frames, or unpins and forgets them; restarts at 300 s.
    void togglePin(const std::optional<QRectF>& frame, const std::optional<QRectF>& screenFrame);
    // Where the card layout put the pinned card, and the screen it was put on.
    void placePinned(const QRectF& frame, const QRectF& screenFrame);

    // "mm:ss" below an hour, "h:mm:ss" from an hour on.
    QString durationText() const;
    static QString durationText(double seconds);
    // "已固定", "倒计时已关闭", or the time left as "mm:ss" rounded up.
    QString countdownStatus() const;

    // What the recovery list keeps of this recording.
    VideoRecoveryRecord record() const;

    // 0 for a negative or undefined length, at most longestDuration.
    static double clampedDuration(double seconds);

signals:
    void changed();

private:

    template <typename Value>
    void assign(Value& field, const Value& value, bool published);
    template <typename Value>
    void assignAdvancingFirst(Value& field, const Value& value);
    void markChanged();
    void refreshAvailability();

    QUuid id_;
    QString name_;
    QUrl currentURL_;
    std::optional<QByteArray> bookmark_;
    std::optional<QUrl> scopedURL_;
    VideoFileVersion fileVersion_;
    double duration_ = 0;
    QImage preview_;
    Expiration expiration_;
    bool countdownDisabled_ = false;
    std::optional<QRectF> pinnedFrame_;
    std::optional<QRectF> pinnedScreenFrame_;
    std::optional<QString> availabilityError_;
    std::optional<QString> fileProblem_;
    std::optional<QString> probeError_;
    bool hover_ = false;
    bool awaitingCard_ = false;
    bool cardShown_ = false;
    bool dragging_ = false;
    ContinuousClockFunction clock_;
    double lastTick_;

    ChangeBatch changes_ {[this] { emit changed(); }};
};

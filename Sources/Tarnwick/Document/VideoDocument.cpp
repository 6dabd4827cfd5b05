/*
 * Keeps the card state of one screen recording and runs its countdown. A setter of a shown field
 * compares old and new values and marks a change only when they differ; nested batch scopes gather
 * those marks into one signal. Flags that pause the countdown are written by a helper that settles
 * the elapsed time first. Durations and remaining times are clamped on the way in from a recovery
 * record, and record() hands back what a later construction takes. Two error sources feed one
 * availability message.
 */
#include "Document/VideoDocument.h"

#include "Localization/VorLocalization.h"
#include "Models/ExactGeometry.h"
#include "Platform/Bookmark.h"
#include "Video/VideoDescriptor.h"
#include "Video/VideoRecoveryRecord.h"

#include <algorithm>
#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// The equality behind assign. The plain overloads below win over this template for their exact
// types.
template <typename Value>
bool sameVideoValue(const Value& a, const Value& b) {
    return a == b;
}

// QRectF compares with a tolerance; a pinned frame is stored exactly.
bool sameVideoValue(const std::optional<QRectF>& a, const std::optional<QRectF>& b) {
    return ExactGeometry::same(a, b);
}

// A field missing from this comparison would make assign drop a change in that field alone.
bool sameVideoValue(const Expiration& a, const Expiration& b) {
    return a.remaining == b.remaining && a.pinned == b.pinned && a.origin() == b.origin();
}

// A countdown never holds more than a full run; a remaining time read back
// from a recovery file may be anything.
Expiration clampedExpiration(Expiration expiration) {
    // Negated so that NaN, which fails every comparison, also becomes 0: -5 gives 0, 900 gives
    // 300.
    if (!(expiration.remaining > 0)) {
        expiration.remaining = 0;
    } else if (expiration.remaining > VideoDocument::countdownSeconds) {
        expiration.remaining = VideoDocument::countdownSeconds;
    }
    return expiration;
}

// An empty function cannot stay: both constructors call the clock at once for lastTick_, and
// calling an empty std::function throws.
ContinuousClockFunction orDefault(ContinuousClockFunction clock) {
    return clock ? std::move(clock) : ContinuousClockFunction(ContinuousClock::now);
}

}  // namespace

// Collects the changes of one operation into a single changed() signal, sent
// when the outermost operation ends.

VideoDocument::VideoDocument(QUuid id, const VideoDescriptor& descriptor, ContinuousClockFunction clock)
    : id_(id),
      name_(descriptor.url.fileName()),
      currentURL_(descriptor.url),
      fileVersion_(descriptor.version),
      duration_(clampedDuration(descriptor.duration)),
      preview_(descriptor.preview),
      expiration_(Origin::screenshot, countdownSeconds),
      clock_(orDefault(std::move(clock))),
      lastTick_(clock_()) {}

// The countdown resumes from the recorded remainder. lastTick_ is read now, so the time since the
// record was written is not charged.
VideoDocument::VideoDocument(const VideoRecoveryRecord& record, QImage preview, ContinuousClockFunction clock)
    : id_(record.id),
      name_(record.name),
      currentURL_(record.currentURL),
      bookmark_(record.bookmark),
      fileVersion_(record.version),
      duration_(clampedDuration(record.duration)),
      preview_(std::move(preview)),
      expiration_(clampedExpiration(record.expiration)),
      pinnedFrame_(record.pinnedFrame),
      pinnedScreenFrame_(record.pinnedScreenFrame),
      clock_(orDefault(std::move(clock))),
      lastTick_(clock_()) {}

VideoDocument::~VideoDocument() {
    if (scopedURL_) {
        Bookmark::stopAccessingSecurityScope(scopedURL_->toLocalFile());
    }
}

void VideoDocument::markChanged() {
    changes_.markChanged();
}

template <typename Value>
void VideoDocument::assign(Value& field, const Value& value, bool published) {
    if (sameVideoValue(field, value)) {
        return;
    }
    field = value;
    if (published) {
        markChanged();
    }
}

template <typename Value>
void VideoDocument::assignAdvancingFirst(Value& field, const Value& value) {
    // Opened before the advance, so that the new remaining time and the new flag share one signal.
    ChangeBatch::Scope publication(changes_);
    advanceExpiration();
    assign(field, value, true);
}

void VideoDocument::setName(const QString& name) {
    assign(name_, name, true);
}

void VideoDocument::setCurrentURL(const QUrl& url) {
    assign(currentURL_, url, true);
}

void VideoDocument::setBookmark(const std::optional<QByteArray>& bookmark) {
    assign(bookmark_, bookmark, false);
}

// No equality check here: the caller hands over a started scope, so the earlier one must be
// stopped even when both name the same place.
void VideoDocument::setScopedURL(const std::optional<QUrl>& url) {
    if (scopedURL_) {
        Bookmark::stopAccessingSecurityScope(scopedURL_->toLocalFile());
    }
    scopedURL_ = url;
}

void VideoDocument::setFileVersion(const VideoFileVersion& version) {
    assign(fileVersion_, version, false);
}

void VideoDocument::setPreview(const QImage& preview) {
    assign(preview_, preview, true);
}

// The file's problem hides the probe's message without erasing it; once the problem is cleared,
// the probe's message shows again.
void VideoDocument::refreshAvailability() {
    assign(availabilityError_, fileProblem_ ? fileProblem_ : probeError_, true);
}

void VideoDocument::setFileProblem(const std::optional<QString>& problem) {
    fileProblem_ = problem;
    refreshAvailability();
}

void VideoDocument::setProbeError(const QString& message) {
    probeError_ = message;
    refreshAvailability();
}

void VideoDocument::setCountdownDisabled(bool value) {
    assignAdvancingFirst(countdownDisabled_, value);
}

// Has no effect once the card has been shown, so a later wait cannot hold the countdown again.
void VideoDocument::awaitCard() {
    if (!cardShown_) {
        assignAdvancingFirst(awaitingCard_, true);
    }
}

// The advance still sees awaitingCard_ as true: after a 40 s wait, lastTick_ moves to now and the
// 40 s are dropped.
void VideoDocument::cardShown() {
    cardShown_ = true;
    assignAdvancingFirst(awaitingCard_, false);
}

void VideoDocument::setHover(bool value) {
    // Not shown, but the countdown it pauses is.
    assignAdvancingFirst(hover_, value);
}

void VideoDocument::setDragging(bool value) {
    assignAdvancingFirst(dragging_, value);
}

bool VideoDocument::advanceExpiration() {
    ChangeBatch::Scope publication(changes_);
    const double now = clock_();
    const double elapsed = now - lastTick_;
    // Consumed also while paused, so paused time is never counted later.
    lastTick_ = now;
    Expiration next = expiration_;
    if (next.pinned) {
        next.remaining = countdownSeconds;
    }
    // Elapsed time counts as paused when any one of these flags is set, which is why they are
    // changed only after an advance.
    const bool expired = next.advance(elapsed, countdownDisabled_ || hover_ || dragging_ || awaitingCard_);
    assign(expiration_, next, true);
    return expired;
}

void VideoDocument::togglePin(const std::optional<QRectF>& frame, const std::optional<QRectF>& screenFrame) {
    ChangeBatch::Scope publication(changes_);
    advanceExpiration();
    Expiration next = expiration_;
    // The advance's result is ignored above, since a full run replaces the remaining time
    // whichever way the pin flips.
    next.pinned = !next.pinned;
    // Unpinning also starts a fresh run.
    next.remaining = countdownSeconds;
    assign(expiration_, next, true);
    assign(pinnedFrame_, next.pinned ? frame : std::nullopt, true);
    assign(pinnedScreenFrame_, next.pinned ? screenFrame : std::nullopt, true);
}

void VideoDocument::placePinned(const QRectF& frame, const QRectF& screenFrame) {
    // A late placement after unpinning must not bring back the frames togglePin cleared.
    if (!expiration_.pinned) {
        return;
    }
    ChangeBatch::Scope publication(changes_);
    assign(pinnedFrame_, std::optional(frame), true);
    assign(pinnedScreenFrame_, std::optional(screenFrame), true);
}

double VideoDocument::clampedDuration(double seconds) {
    if (!(seconds > 0)) {  // negative or not a number
        return 0;
    }
    return std::min(seconds, longestDuration);
}

QString VideoDocument::durationText(double seconds) {
    // Clamped before the conversion, which a huge or undefined length would overflow.
    const auto total = static_cast<qint64>(std::round(clampedDuration(seconds)));
    // The hour is chosen after rounding: 3599.5 becomes 3600 and reads "1:00:00", while 3725.4
    // reads "1:02:05".
    if (total >= 3600) {
        return QString::asprintf("%lld:%02lld:%02lld", total / 3600, (total / 60) % 60, total % 60);
    }
    return QString::asprintf("%02lld:%02lld", total / 60, total % 60);
}

QString VideoDocument::durationText() const {
    return durationText(duration_);
}

QString VideoDocument::countdownStatus() const {
    // Pinned is tested first, so it hides a disabled countdown.
    if (expiration_.pinned) {
        return VorLocalization::text(u"已固定"_s);
    }
    if (countdownDisabled_) {
        return VorLocalization::text(u"倒计时已关闭"_s);
    }
    // Rounded up so that "00:00" appears only when nothing is left: 0.2 s reads "00:01", 299.1 s
    // reads "05:00".
    const double remaining = std::ceil(expiration_.remaining);
    const qint64 seconds = remaining > 0 ? static_cast<qint64>(std::min(remaining, countdownSeconds)) : 0;
    return QString::asprintf("%02lld:%02lld", seconds / 60, seconds % 60);
}

VideoRecoveryRecord VideoDocument::record() const {
    // Values are matched by position, so their order must follow the record's fields. Pause flags,
    // errors, preview and scope are left out.
    return VideoRecoveryRecord{id_,       name_,        currentURL_,  bookmark_,         fileVersion_,
                               duration_, expiration_, pinnedFrame_, pinnedScreenFrame_};
}

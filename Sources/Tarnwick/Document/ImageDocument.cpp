/*
 * Holds the live state of one open image: its edits with undo and redo, its export result, its
 * countdown and its previews. Field setters pass through assign, which drops equal values, and the
 * changes made inside one ChangeBatch scope are told together when the outermost scope closes.
 * Where a field bears on the countdown, the elapsed time is settled before the field changes.
 * change, amend, undo and redo meet in commit, which rebuilds the oriented preview and then runs
 * the hook. rest and stow shrink or pack the previews, and detail and unstow bring them back.
 */
#include "Document/ImageDocument.h"

#include "App/StandardizedURL.h"
#include "Files/RecoveryRecord.h"
#include "Image/ImageFailure.h"
#include "Image/ImagePipeline.h"
#include "Localization/VorLocalization.h"
#include "Models/ExactGeometry.h"
#include "Platform/BackgroundPool.h"

#include <QDataStream>
#include <QHash>
#include <QMutex>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

template <typename Value>
bool same(const Value& a, const Value& b)
{
    return a == b;
}

// QRectF compares with a tolerance; a pinned frame is stored exactly.
bool same(const std::optional<QRectF>& a, const std::optional<QRectF>& b)
{
    return ExactGeometry::same(a, b);
}

bool same(const ExportResult& a, const ExportResult& b)
{
    // An image that shares its pixels compares at once; only a new one is compared pixel by pixel.
    return a.width == b.width && a.height == b.height && a.state == b.state && a.data == b.data && a.file == b.file &&
           a.fileBytes == b.fileBytes && a.image == b.image;
}

bool same(const std::optional<ExportResult>& a, const std::optional<ExportResult>& b)
{
    return a.has_value() == b.has_value() && (!a || same(*a, *b));
}

bool same(const Expiration& a, const Expiration& b)
{
    return a.remaining == b.remaining && a.pinned == b.pinned && a.origin() == b.origin();
}

// "mm:ss" of the time left, rounded up to whole seconds. A remaining time read
// back from an edited recovery file may be anything, so it is held to what an
// integer can show instead of overflowing the conversion.
QString countdownText(double remaining)
{
    // Example: 75.2 seconds rounds up to 76 and shows as 01:16. Zero, a negative number and NaN
    // fail the test below and show as 00:00.
    const double rounded = std::ceil(remaining);
    const qint64 seconds = rounded > 0 ? qint64(std::min(rounded, 1e15)) : 0;
    // Told for every open image every second: no format string parsed.
    const qint64 rest = seconds % 60;
    QString text = QString::number(seconds / 60).rightJustified(2, u'0');
    text += u':';
    text += QChar(u'0' + char16_t(rest / 10));
    text += QChar(u'0' + char16_t(rest % 10));
    return text;
}

int longerSide(const QImage& image)
{
    return std::max(image.width(), image.height());
}

// A small image's pixels, compressed quickly and exactly: its size, format and
// rows in a zlib stream.
QByteArray packed(const QImage& source)
{
    if (source.isNull())
        return {};
    const QImage image = source.depth() == 32 ? source : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QByteArray raw;
    QDataStream header(&raw, QIODevice::WriteOnly);
    header << qint32(image.width()) << qint32(image.height()) << qint32(image.format());
    // Only the pixels of a row are stored, without padding: at 4 bytes each, 200 wide takes 800
    // bytes. unpacked must compute the same length.
    const qsizetype rowBytes = qsizetype(image.width()) * image.depth() / 8;
    for (int y = 0; y < image.height(); ++y)
        raw.append(reinterpret_cast<const char*>(image.constScanLine(y)), rowBytes);
    return qCompress(raw, 1);
}

QImage unpacked(const QByteArray& bytes)
{
    const QByteArray raw = qUncompress(bytes);
    QDataStream header(raw);
    qint32 width = 0;
    qint32 height = 0;
    qint32 format = 0;
    header >> width >> height >> format;
    if (header.status() != QDataStream::Ok || width <= 0 || height <= 0)
        return {};
    QImage image(width, height, QImage::Format(format));
    const qsizetype rowBytes = qsizetype(width) * image.depth() / 8;
    constexpr qsizetype headerBytes = 3 * sizeof(qint32);
    // A 200 x 50 image needs 12 + 800 * 50 = 40012 bytes. Another length is refused, since with
    // too few the copy below would read past the end of raw.
    if (image.isNull() || raw.size() != headerBytes + rowBytes * height)
        return {};
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), raw.constData() + headerBytes + rowBytes * y, size_t(rowBytes));
    return image;
}

}  // namespace

// Holds the pixels until a pool thread has compressed them, then the bytes.
class ImageDocument::StowedImage {
public:
    explicit StowedImage(QImage image) : image_(std::move(image)) {}

    // Takes a shared copy under the lock and compresses it outside, so image() can still answer
    // meanwhile.
    void pack()
    {
        QImage image;
        {
            QMutexLocker lock(&mutex_);
            image = image_;
        }
        QByteArray bytes = packed(image);
        QMutexLocker lock(&mutex_);
        // The bytes come in and the pixels go out under one lock, so a reader always finds one of
        // the two. If packing gave nothing, the pixels stay.
        if (!bytes.isEmpty()) {
            bytes_ = std::move(bytes);
            image_ = QImage();
        }
    }

    QImage image() const
    {
        QMutexLocker lock(&mutex_);
        return image_.isNull() ? unpacked(bytes_) : image_;
    }

    // Kept and compressed off the main thread.
    static std::shared_ptr<StowedImage> of(const QImage& image)
    {
        auto stowed = std::make_shared<StowedImage>(image);
        // The task owns a share of the object, so it may finish after the document has let go of
        // it.
        backgroundPool().start([stowed] { stowed->pack(); });
        return stowed;
    }

private:
    mutable QMutex mutex_;
    QImage image_;
    QByteArray bytes_;
};

namespace {

// Whether `preview` is as long as a preview of `side` of a `width` x `height` image gets.
bool isFull(const QImage& preview, int width, int height, int side)
{
    // For side 400, a 4000 x 3000 image needs a preview 400 long, but a 300 x 200 one is full at
    // 300. A null preview has length 0.
    return longerSide(preview) >= std::min(side, std::max(width, height));
}

}  // namespace

// Collects the changes of one operation into a single changed() signal, sent
// when the outermost operation ends, after every field holds its new value.

ImageDocument::ImageDocument(QUuid id, ImageAsset asset, QString name, std::optional<QUrl> url,
                             std::optional<FileVersion> version, Origin origin, bool requiresInitialSave,
                             ContinuousClockFunction clock)
    : id_(id)
    , asset_(std::move(asset))
    , name_(std::move(name))
    , currentURL_(std::move(url))
    , standardURLKey_(currentURL_ ? standardURLKey(*currentURL_) : QString())
    , standardURLHash_(qHash(standardURLKey_))
    , fileVersion_(std::move(version))
    , state_(asset_.initialState())
    , savedState_(asset_.initialState())
    , expiration_(origin, countdownSeconds)
    , requiresInitialSave_(requiresInitialSave)
    , orientedPreview_(asset_.preview)
    , clock_(clock ? std::move(clock) : ContinuousClockFunction(ContinuousClock::now))
    , lastTick_(clock_())
{
}

// Inside an open scope this only sets the pending flag; outside one, the notice goes out before it
// returns.
void ImageDocument::markChanged()
{
    changes_.markChanged();
}

template <typename Value>
void ImageDocument::assign(Value& field, const Value& value, Published published)
{
    if (same(field, value))
        return;
    field = value;
    if (published == Published::yes)
        markChanged();
}

// Settles the countdown under the old value first. If hover were cleared before that, the whole
// time the pointer rested on the card would be counted as if it had not been there. The scope
// joins the countdown's change and the field's into one notice.
template <typename Value>
void ImageDocument::assignAdvancingFirst(Value& field, const Value& value, Published published)
{
    ChangeBatch::Scope publication(changes_);
    advanceExpiration();
    assign(field, value, published);
}

void ImageDocument::updateExpiration(const std::function<void(Expiration&)>& update)
{
    const Expiration before = expiration_;
    update(expiration_);
    if (!same(before, expiration_))
        markChanged();
}

void ImageDocument::setName(const QString& name)
{
    assign(name_, name, Published::yes);
}

void ImageDocument::setCurrentURL(const std::optional<QUrl>& url)
{
    if (url != currentURL_) {
        standardURLKey_ = url ? standardURLKey(*url) : QString();
        standardURLHash_ = qHash(standardURLKey_);
    }
    assign(currentURL_, url, Published::no);
}

QString ImageDocument::standardURLKey(const QUrl& url)
{
    return standardizedFileURL(url).toString(QUrl::FullyEncoded);
}

void ImageDocument::setBookmark(const std::optional<QByteArray>& bookmark)
{
    assign(bookmark_, bookmark, Published::no);
}

void ImageDocument::setScopedURL(const std::optional<QUrl>& url)
{
    assign(scopedURL_, url, Published::no);
}

void ImageDocument::setFileVersion(const std::optional<FileVersion>& version)
{
    assign(fileVersion_, version, Published::no);
}

void ImageDocument::setState(const EditState& state)
{
    assignAdvancingFirst(state_, state, Published::yes);
}

void ImageDocument::setSavedState(const EditState& state)
{
    // Not shown itself, but the status line tells saved from unsaved by it.
    assignAdvancingFirst(savedState_, state, Published::yes);
}

void ImageDocument::setRequiresInitialSave(bool value)
{
    assignAdvancingFirst(requiresInitialSave_, value, Published::yes);
}

void ImageDocument::setCountdownDisabled(bool value)
{
    assignAdvancingFirst(countdownDisabled_, value, Published::yes);
}

// Having a result does not hold the countdown, so no time is settled first.
void ImageDocument::setResult(const std::optional<ExportResult>& result)
{
    assign(result_, result, Published::yes);
}

void ImageDocument::setExportError(const std::optional<QString>& message)
{
    assign(exportError_, message, Published::yes);
}

void ImageDocument::setInputError(const std::optional<QString>& message)
{
    assignAdvancingFirst(inputError_, message, Published::yes);
}

void ImageDocument::setNotice(const QString& notice)
{
    assign(notice_, notice, Published::yes);
}

void ImageDocument::setComputing(bool value)
{
    assignAdvancingFirst(computing_, value, Published::yes);
}

void ImageDocument::setSaving(bool value)
{
    assignAdvancingFirst(saving_, value, Published::yes);
}

void ImageDocument::setCopying(bool value)
{
    assignAdvancingFirst(copying_, value, Published::yes);
}

void ImageDocument::setOcrWorking(bool value)
{
    assignAdvancingFirst(ocrWorking_, value, Published::yes);
}

bool ImageDocument::requested(ExportRequest request) const
{
    return (requests_ & (1 << int(request))) != 0;
}

// Each request has its own bit: save 1, saveAs 2, copy 4. With save and copy waiting the mask is
// 5, and clearing save leaves 4. While it is not 0, interacting() is true.
void ImageDocument::setRequested(ExportRequest request, bool value)
{
    const int bit = 1 << int(request);
    assignAdvancingFirst(requests_, value ? requests_ | bit : requests_ & ~bit, Published::yes);
}

void ImageDocument::setHover(bool value)
{
    assignAdvancingFirst(hover_, value, Published::no);
}

void ImageDocument::awaitCard()
{
    // Asked of every card at every layout: one already waiting is left as it is.
    if (cardShown_ || awaitingCard_)
        return;
    assignAdvancingFirst(awaitingCard_, true, Published::no);
    emit awaitingCardChanged();
}

// Once set, cardShown_ makes a later awaitCard() return at once. The time is settled while
// awaitingCard_ is still true, so it counts as waiting, and the signal goes out only if there was
// a wait.
void ImageDocument::cardShown()
{
    cardShown_ = true;
    const bool waited = awaitingCard_;
    assignAdvancingFirst(awaitingCard_, false, Published::no);
    if (waited)
        emit awaitingCardChanged();
}

void ImageDocument::setDragging(bool value)
{
    assignAdvancingFirst(dragging_, value, Published::no);
}

void ImageDocument::setQuestionShown(bool value)
{
    assignAdvancingFirst(questionShown_, value, Published::no);
}

void ImageDocument::setEditorQueued(bool value)
{
    assignAdvancingFirst(editorQueued_, value, Published::no);
}

// Opening refills the countdown. Closing settles the time while editing_ is still true, which
// refills it as well, so the card starts again from countdownSeconds.
void ImageDocument::setEditing(bool value)
{
    const bool was = editing_;
    {
        ChangeBatch::Scope publication(changes_);
        assignAdvancingFirst(editing_, value, Published::yes);
        if (value)
            updateExpiration([](Expiration& e) { e.remaining = countdownSeconds; });
    }
    // Sent after the scope above has closed, and only for a real switch: repeating the value sends
    // no signal.
    if (was != value)
        emit editingChanged(value);
}

void ImageDocument::setBatchSelected(bool value)
{
    assignAdvancingFirst(batchSelected_, value, Published::no);
}

void ImageDocument::setBatchWorking(bool value)
{
    assignAdvancingFirst(batchWorking_, value, Published::no);
}

void ImageDocument::setOnChange(std::function<void()> hook)
{
    onChange_ = std::move(hook);
}

void ImageDocument::commit(const EditState& state)
{
    {
        ChangeBatch::Scope publication(changes_);
        // The state must be set before the preview is rebuilt, because the rebuilding reads
        // state_.
        setState(state);
        refreshOrientedPreview();
        ++revision_;
        markChanged();
        setNotice(QString());
    }
    // A copy, so a hook that replaces itself is not destroyed while it runs.
    if (const auto hook = onChange_)
        hook();
}

void ImageDocument::change(const EditState& state)
{
    if (state == state_)
        return;
    undoStates_.push_back(state_);
    // Past undoLimit the oldest state is dropped, so undo can no longer reach it.
    if (undoStates_.size() > std::size_t(undoLimit))
        undoStates_.erase(undoStates_.begin());
    redoStates_.clear();
    commit(state);
}

// Replaces the current state within the last undo step. With A in undo and B current, amending to
// C keeps A, so one undo goes from C to A. Amending to A drops that step, as it would lead
// nowhere.
void ImageDocument::amend(const EditState& state)
{
    if (state == state_)
        return;
    if (undoStates_.empty()) {
        change(state);
        return;
    }
    if (state == undoStates_.back())
        undoStates_.pop_back();
    redoStates_.clear();
    commit(state);
}

// Moves one state across: with A and B in undo and C current, an undo makes B current and puts C
// in redo. Both histories are updated before commit, so its hook sees them complete. Their total
// stays the same, so undoLimit needs no check.
void ImageDocument::step(std::vector<EditState>& from, std::vector<EditState>& to)
{
    if (from.empty())
        return;
    const EditState target = from.back();
    from.pop_back();
    to.push_back(state_);
    commit(target);
}

void ImageDocument::undo()
{
    step(undoStates_, redoStates_);
}

void ImageDocument::redo()
{
    step(redoStates_, undoStates_);
}

bool ImageDocument::advanceExpiration()
{
    ChangeBatch::Scope publication(changes_);
    const double now = clock_();
    const double elapsed = now - lastTick_;
    // Moved on before anything is charged, so no stretch is counted twice: after readings of 100.0
    // and 103.5, 3.5 seconds have elapsed and the next call starts from 103.5.
    lastTick_ = now;
    bool expired = false;
    updateExpiration([&](Expiration& e) {
        // An image with no file of its own would be lost with its card, so it
        // is held like a pinned one until its first save.
        const bool held = editing_ || e.pinned || requiresInitialSave_;
        // Editing, a pin or a missing first save refills the countdown; the other conditions below
        // are passed on without refilling it.
        if (held)
            e.remaining = countdownSeconds;
        expired = e.advance(elapsed, held || countdownDisabled_ || interacting() || awaitingCard_);
    });
    return expired;
}

// Time is settled under the old pin before the flip. Pinning and unpinning both refill the
// countdown, and unpinning drops both frames.
void ImageDocument::togglePin(const std::optional<QRectF>& frame, const std::optional<QRectF>& screenFrame)
{
    ChangeBatch::Scope publication(changes_);
    advanceExpiration();
    updateExpiration([](Expiration& e) {
        e.pinned = !e.pinned;
        e.remaining = countdownSeconds;
    });
    const bool pinned = expiration_.pinned;
    assign(pinnedFrame_, pinned ? frame : std::nullopt, Published::yes);
    assign(pinnedScreenFrame_, pinned ? screenFrame : std::nullopt, Published::yes);
}

void ImageDocument::placePinned(const QRectF& frame, const QRectF& screenFrame)
{
    if (!expiration_.pinned) {
        return;
    }
    ChangeBatch::Scope publication(changes_);
    assign(pinnedFrame_, std::optional(frame), Published::yes);
    assign(pinnedScreenFrame_, std::optional(screenFrame), Published::yes);
}

// Must run after a change to state_ or asset_.preview, since the result is derived from both. The
// asset's width and height go along because the preview may be smaller than the image.
void ImageDocument::refreshOrientedPreview()
{
    QImage preview;
    try {
        preview = ImagePipeline::croppedAndRotated(asset_.preview, asset_.width, asset_.height, state_);
    } catch (const ImageFailure&) {
        // If the crop or turn fails, the plain preview stands in.
        preview = asset_.preview;
    }
    assign(orientedPreview_, preview, Published::yes);
}

// Unlike commit, this leaves the undo and redo steps, revision_ and the hook alone.
void ImageDocument::restore(const RecoveryRecord& record)
{
    ChangeBatch::Scope publication(changes_);
    // Before the record's countdown is applied, so that no later settling
    // under the constructor's flag changes it.
    setRequiresInitialSave(record.requiresInitialSave.value_or(false));
    setState(record.state);
    setSavedState(record.savedState);
    // Overwrites the whole countdown, pin included, after the setters above have settled their
    // time on the old one.
    updateExpiration([&](Expiration& e) { e = record.expiration; });
    setBookmark(record.bookmark);
    assign(pinnedFrame_, record.pinnedFrame, Published::yes);
    assign(pinnedScreenFrame_, record.pinnedScreenFrame, Published::yes);
    refreshOrientedPreview();
}

QImage ImageDocument::restingPreview(const QImage& image, int side)
{
    // Scaled the way a decode at that side scales.
    const int longer = longerSide(image);
    if (longer <= side)
        return image;
    // Example: 4000 x 3000 at side 400 has factor 0.1 and becomes 400 x 300. At 5000 x 3 the
    // height would round to 0, so it is held at 1.
    const double factor = double(side) / double(longer);
    const QSize size(std::max(1, int(std::lround(image.width() * factor))),
                     std::max(1, int(std::lround(image.height() * factor))));
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

bool ImageDocument::detailed(int side) const
{
    return isFull(asset_.preview, asset_.width, asset_.height, side);
}

// The export is measured against its own size, which can differ from the image's. Without a result
// the answer is false.
bool ImageDocument::resultResting(int side) const
{
    return result_ && !isFull(result_->image, result_->width, result_->height, side);
}

void ImageDocument::rest(int side)
{
    ChangeBatch::Scope publication(changes_);
    // Equal cache keys mean shared pixels. This must be asked first, as refreshing the oriented
    // preview below can give it new pixels.
    const bool sharedResult = result_ && result_->image.cacheKey() == orientedPreview_.cacheKey();
    if (longerSide(asset_.preview) > side) {
        asset_.preview = restingPreview(asset_.preview, side);
        refreshOrientedPreview();
    }
    if (result_ && longerSide(result_->image) > side) {
        ExportResult resting = *result_;
        resting.image = restingPreview(resting.image, side);
        // An export that looks like the plain preview keeps sharing it.
        if (sharedResult || resting.image == orientedPreview_)
            resting.image = orientedPreview_;
        assign(result_, std::optional(std::move(resting)), Published::yes);
    }
}

// Takes only previews longer than those held, so a smaller one arriving late changes nothing. The
// export's image must also come with the file of the current result, as a newer export may have
// replaced it meanwhile.
void ImageDocument::detail(const QImage& preview, const QString& resultFile, const QImage& resultImage)
{
    ChangeBatch::Scope publication(changes_);
    if (!preview.isNull() && longerSide(preview) > longerSide(asset_.preview)) {
        asset_.preview = preview;
        refreshOrientedPreview();
    }
    if (result_ && !resultFile.isEmpty() && result_->file == resultFile && !resultImage.isNull() &&
        longerSide(resultImage) > longerSide(result_->image)) {
        ExportResult full = *result_;
        full.image = resultImage == orientedPreview_ ? orientedPreview_ : resultImage;
        assign(result_, std::optional(std::move(full)), Published::yes);
    }
}

void ImageDocument::stow()
{
    ChangeBatch::Scope publication(changes_);
    // Starts from what is already stowed, so a second call with empty previews does not lose it.
    Stowed kept = stowed_.value_or(Stowed {});
    if (!asset_.preview.isNull()) {
        kept.preview = StowedImage::of(asset_.preview);
    }
    if (result_ && !result_->image.isNull()) {
        kept.resultFile = result_->file;
        // The export's preview is often the oriented preview itself.
        kept.resultIsOriented = result_->image.cacheKey() == orientedPreview_.cacheKey();
        // Nothing is packed for a shared image: unstow takes the oriented preview again.
        kept.result = kept.resultIsOriented ? nullptr : StowedImage::of(result_->image);
    }
    // Emptied only after both are kept, as comparing the cache keys needs both images still in
    // place.
    if (!asset_.preview.isNull()) {
        asset_.preview = QImage();
        refreshOrientedPreview();
    }
    if (result_ && !result_->image.isNull()) {
        ExportResult stowed = *result_;
        stowed.image = QImage();
        assign(result_, std::optional(std::move(stowed)), Published::yes);
    }
    if (kept.preview || !kept.resultFile.isEmpty()) {
        stowed_ = std::move(kept);
    }
}

void ImageDocument::unstow()
{
    if (!stowed_) {
        return;
    }
    ChangeBatch::Scope publication(changes_);
    const Stowed kept = *std::exchange(stowed_, std::nullopt);
    // A preview that has arrived since the stowing is left in place.
    if (asset_.preview.isNull() && kept.preview) {
        asset_.preview = kept.preview->image();
        refreshOrientedPreview();
    }
    // A result with another file is a different export, so the stowed image no longer fits it.
    if (result_ && result_->image.isNull() && !kept.resultFile.isEmpty() && result_->file == kept.resultFile) {
        ExportResult shown = *result_;
        // A shared image relies on the oriented preview having been rebuilt just above.
        shown.image = kept.resultIsOriented ? orientedPreview_ : kept.result ? kept.result->image() : QImage();
        if (!shown.image.isNull()) {
            assign(result_, std::optional(std::move(shown)), Published::yes);
        }
    }
}

bool ImageDocument::needsSaving() const
{
    // Undoing back to the saved state makes this false again, unless the first save is still due.
    return requiresInitialSave_ || !(state_ == savedState_);
}

bool ImageDocument::ready() const
{
    // A result made for an earlier state may still be held, but it does not count.
    return !inputError_ && !computing_ && result_ && result_->state == state_;
}

bool ImageDocument::interacting() const
{
    return hover_ || dragging_ || questionShown_ || editorQueued_ || editing_ || computing_ || saving_ || copying_ ||
           ocrWorking_ || requests_ != 0 || batchSelected_ || batchWorking_;
}

QImage ImageDocument::image() const
{
    // A result goes first even if it was made for an earlier state; after stow its image is null.
    return result_ ? result_->image : orientedPreview_;
}

QString ImageDocument::status() const
{
    // The first case that fits wins, so saving hides the pin and the pin hides the countdown. An
    // unpinned image with unsaved edits still shows its time, as only a missing first save is
    // named: 4.2 seconds left shows 00:05.
    if (saving_)
        return VorLocalization::text(QStringLiteral("正在保存"));
    if (expiration_.pinned) {
        return needsSaving() ? VorLocalization::text(QStringLiteral("已固定 · 未保存"))
                             : VorLocalization::text(QStringLiteral("已固定"));
    }
    if (requiresInitialSave_)
        return VorLocalization::text(QStringLiteral("未保存"));
    if (countdownDisabled_)
        return VorLocalization::text(QStringLiteral("倒计时已关闭"));
    return countdownText(expiration_.remaining);
}

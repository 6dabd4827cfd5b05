/*
 * Builds and refreshes the card of one recording: a preview that can be dragged or clicked, a
 * duration badge, a warning badge and the buttons. The constructor wires the buttons and the
 * recording's change signal; each refresh then derives a new face and compares it with the last
 * one drawn. Either just the status line is updated or the whole card is. The recording is held
 * weakly throughout, so every action first checks that it and the controller still exist.
 */
#include "Cards/VideoCardView.h"

#include "App/AppController.h"
#include "Cards/CardChrome.h"
#include "Cards/OverlayCoordinator.h"
#include "Cards/VideoCardFace.h"
#include "Cards/WarningMark.h"
#include "Document/VideoDocument.h"
#include "DragOut/FileDragView.h"
#include "Localization/ErrorDescription.h"
#include "Localization/VorLocalization.h"
#include "Theme/VorTheme.h"
#include "Video/VideoFailure.h"
#include "Widgets/IconButton.h"
#include "Widgets/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>

namespace {

constexpr int buttonSize = 26;

// A shape filled with the panel colour behind a badge's content.
class Backing final : public QWidget {
public:
    Backing(bool round, qreal opacity, QWidget* parent)
        : QWidget(parent)
        , round_(round)
        , opacity_(opacity) {
        // Clicks and drags on a badge reach the preview under it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(VorTheme::panel.withOpacity(opacity_).resolved(palette()));
        if (round_) {
            painter.drawEllipse(QRectF(rect()));
        } else {
            // Half the height makes the ends full semicircles: a badge 22 high gets a radius of
            // 11.
            const qreal radius = height() / 2.0;
            painter.drawRoundedRect(QRectF(rect()), radius, radius);
        }
    }

private:
    bool round_;
    qreal opacity_;
};

}  // namespace

// The label and the warning mark take the two badges as parents, so the badges must be initialised
// first. C++ does this in the order the class declares its members, not in the order of this list.
VideoCardView::VideoCardView(OverlayCoordinator& overlays, const std::shared_ptr<VideoDocument>& video,
                             QWidget* parent)
    : CardWidget(overlays, video->id(), parent)
    , video_(video)
    , duration_(new Backing(false, 0.9, this))
    , durationText_(new QLabel(duration_))
    , unavailable_(new Backing(true, 1.0, this))
    , warning_(new WarningMark(14, unavailable_))
    , play_(new IconButton(this))
    , reveal_(new IconButton(this)) {
    auto* durationRow = new QHBoxLayout(duration_);
    durationRow->setContentsMargins(7, 4, 7, 4);
    durationRow->setSpacing(4);
    auto* playMark = new QLabel(duration_);
    playMark->setPixmap(SymbolIcon::pixmap(QStringLiteral("play.fill"), 9, VorTheme::ink.resolved(palette()),
                                           devicePixelRatioF()));
    durationRow->addWidget(playMark);
    QFont durationFont;
    durationFont.setPixelSize(11);
    durationText_->setFont(durationFont);
    durationRow->addWidget(durationText_);

    auto* markRow = new QHBoxLayout(unavailable_);
    markRow->setContentsMargins(7, 7, 7, 7);
    markRow->addWidget(warning_);
    // The mark's reason shows as a tooltip, so it takes the pointer while the backing does not.
    unavailable_->setAttribute(Qt::WA_TransparentForMouseEvents, false);

    arrangeBar({{play_, buttonSize}, {reveal_, buttonSize}});

    // Wraps an action as a click handler that looks up the recording and the controller at the
    // click, not at connection. The locked pointer lasts through the action, so the recording
    // stays alive even while remove is taking it out.
    const auto withVideo = [this](auto action) {
        return [this, action] {
            AppController* app = overlays_.app();
            if (const auto recording = video_.lock(); recording && app) {
                action(*app, recording);
            }
        };
    };
    const auto open = withVideo([](AppController& app, const std::shared_ptr<VideoDocument>& v) { app.open(v); });
    connect(close_, &QAbstractButton::clicked, this,
            withVideo([](AppController& app, const std::shared_ptr<VideoDocument>& v) { app.remove(v); }));
    connect(play_, &QAbstractButton::clicked, this, open);
    connect(reveal_, &QAbstractButton::clicked, this,
            withVideo([](AppController& app, const std::shared_ptr<VideoDocument>& v) { app.reveal(v); }));

    // Its face is its recording's alone.
    connect(video.get(), &VideoDocument::changed, this, &VideoCardView::refresh);
    // Fills the card at once, without waiting for the recording's first change.
    refresh();
}

// Once the recording or the controller has gone, the card keeps its last look.
void VideoCardView::refresh() {
    const auto video = video_.lock();
    AppController* app = overlays_.app();
    if (!video || !app) {
        return;
    }
    const VideoCardFace face = VideoCardFace::of(*video);
    // A copy without the status, so that a countdown going from 9 to 8 compares equal. The pinned
    // flag stays in, since the pin button depends on it.
    VideoCardFace look = face;
    look.status.clear();
    // A countdown step changes the status line alone.
    if (!lookStale_ && look == drawn_ && video->preview().cacheKey() == drawnImage_) {
        showStatus(face.status, face.pinned);
        return;
    }
    // While this flag is set, the full pass runs even for an equal face.
    lookStale_ = false;
    drawn_ = std::move(look);
    // The face doesn't hold the preview image, so a new one is noticed by its cache key, without
    // comparing pixels.
    drawnImage_ = video->preview().cacheKey();
    setToolTip(face.toolTip);
    setAccessibleName(face.accessibleName);

    DragSurface surface;
    surface.url = face.url;
    surface.image = video->preview();
    surface.label = face.label;
    // The callbacks below are kept after this call returns, so they hold weak references and
    // neither prolong the recording's life nor use a controller that has gone.
    const std::weak_ptr<VideoDocument> weakVideo = video_;
    const QPointer<AppController> weakApp = app;
    surface.click = [weakApp, weakVideo] {
        const auto recording = weakVideo.lock();
        if (weakApp && recording) {
            weakApp->open(recording);
        }
    };
    // The file is asked for when the callback runs, not taken from the face. If the recording or
    // the controller has gone, it throws instead of returning an empty list.
    surface.prepareURLs = [weakApp, weakVideo]() -> QList<QUrl> {
        const auto recording = weakVideo.lock();
        if (!weakApp || !recording) {
            throw VideoFailure::missing();
        }
        return {weakApp->videoURLForDrag(*recording)};
    };
    // The file version is read at the time of the check, so a change since the last refresh
    // counts.
    surface.validateURL = [weakVideo](const QUrl& url) {
        const auto recording = weakVideo.lock();
        if (!recording) {
            throw VideoFailure::missing();
        }
        AppController::validateVideoDragURL(url, recording->fileVersion());
    };
    surface.onError = [weakApp](std::exception_ptr failure) {
        if (weakApp) {
            weakApp->present(VorLocalization::text(QStringLiteral("无法拖出录屏：%1$@"), {describeError(failure)}));
        }
    };
    OverlayCoordinator* overlays = &overlays_;
    // Captures the coordinator and the identifier instead of the card; the coordinator ignores an
    // identifier it no longer finds.
    surface.dragChanged = [overlays, id = id_](bool dragging) { overlays->dragChanged(id, dragging); };
    thumbnail_->apply(surface);

    applyButton(*close_, face.close, closeSize);
    close_->setEnabled(face.closeEnabled);
    applyButton(*play_, face.play, buttonSize);
    applyButton(*reveal_, face.reveal, buttonSize);
    applyButton(*pin_, face.pin, pinSize);

    const QRect thumb = CardChrome::thumbnailFrame;
    durationText_->setText(face.durationText);
    // Sized before it is moved, because the position depends on the new height. With the
    // thumbnail's lower edge at 150 and a badge 22 high, the top lands at 122, leaving 6 pixels
    // below.
    duration_->adjustSize();
    duration_->move(thumb.left() + 6, thumb.bottom() + 1 - 6 - duration_->height());

    unavailable_->setVisible(face.availabilityError.has_value());
    // Set on every full pass, so the reason of an earlier error doesn't linger.
    warning_->setReason(face.availabilityError.value_or(QString()));
    unavailable_->adjustSize();
    unavailable_->move(thumb.right() + 1 - 6 - unavailable_->width(), thumb.bottom() + 1 - 6 - unavailable_->height());

    // Uses face, not look, whose status was cleared and which has been moved from.
    showStatus(face.status, face.pinned);
    update();
}

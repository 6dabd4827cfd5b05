#include "Cards/OverlayCoordinator.h"

#include "App/AppController.h"
#include "Cards/CardChrome.h"
#include "Cards/CardLayout.h"
#include "Cards/CardPanel.h"
#include "Cards/CardView.h"
#include "Cards/HiddenCaptureReceiptWindow.h"
#include "Cards/VideoCardView.h"
#include "Document/ImageDocument.h"
#include "Document/VideoDocument.h"
#include "Localization/VorLocalization.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Calls the action with the open image or recording of that identifier; false when there is none.
template <typename Action>
bool withDocument(AppController& app, const QUuid& id, Action&& action) {
    for (const auto& document : app.documents) {
        if (document->id() == id) {
            action(*document);
            return true;
        }
    }
    for (const auto& video : app.videos) {
        if (video->id() == id) {
            action(*video);
            return true;
        }
    }
    return false;
}

}  // namespace

OverlayCoordinator::OverlayCoordinator(AppController& app, VisibleFrame visibleFrame)
    : app_(&app)
    , visibleFrame_(std::move(visibleFrame)) {
    makeImageContent = [](OverlayCoordinator& overlays, const std::shared_ptr<ImageDocument>& document) -> QWidget* {
        return new CardView(overlays, document);
    };
    makeVideoContent = [](OverlayCoordinator& overlays, const std::shared_ptr<VideoDocument>& video) -> QWidget* {
        return new VideoCardView(overlays, video);
    };
    // Found by identifier: one card looks again, whatever the number of cards.
    connect(&app, &AppController::transferChanged, this, [this](const QUuid& id) {
        if (CardPanel* panel = panels_.value(id)) {
            for (CardWidget* card : panel->findChildren<CardWidget*>()) {
                card->refresh();
            }
        }
    });
}

OverlayCoordinator::~OverlayCoordinator() {
    // Nothing can still be dragged once the controller goes, and a deferred
    // deletion would never run after the event loop has ended.
    for (CardPanel* panel : std::as_const(panels_)) {
        delete panel;
    }
    for (const QPointer<CardPanel>& panel : std::as_const(retired_)) {
        delete panel.data();
    }
}

AppController* OverlayCoordinator::app() const {
    return app_.data();
}

std::optional<QRectF> OverlayCoordinator::primaryVisibleFrame() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        return std::nullopt;
    }
    return QRectF(screen->availableGeometry());
}

void OverlayCoordinator::update(bool) {
    if (!app_) {
        return;
    }
    const std::optional<QRectF> visible = visibleFrame_();
    if (!visible) {
        return;
    }
    AppController& app = *app_;

    // Each open image and recording once, looked up by identifier: a pass
    // over thousands of cards stays linear.
    struct Open {
        CardLayout::Card card;
        std::function<void()> shown;
    };
    QHash<QUuid, Open> byID;
    byID.reserve(qsizetype(app.documents.size() + app.videos.size()));
    bool interacting = false;
    // A capture is never counted down unseen: its countdown waits until its
    // card first shows (after a freeze, with hidden cards, for a free slot).
    const auto note = [&](const auto& document) {
        interacting = interacting || document->hover() || document->dragging();
        if (!panels_.contains(document->id())) {
            document->awaitCard();
        }
        Open open;
        open.card.pinned = document->expiration().pinned;
        open.card.pinnedFrame = document->pinnedFrame();
        open.card.pinnedScreenFrame = document->pinnedScreenFrame();
        open.shown = [document = document.get()] { document->cardShown(); };
        byID.insert(document->id(), std::move(open));
    };
    for (const auto& document : app.documents) {
        note(document);
    }
    for (const auto& video : app.videos) {
        note(video);
    }
    for (const QUuid& id : panels_.keys()) {
        if (!byID.contains(id)) {
            close(id);
        }
    }
    if (hidden_) {
        for (CardPanel* panel : std::as_const(panels_)) {
            panel->hide();
        }
        return;
    }
    // Nothing moves, opens or closes under the user's pointer; the card lays
    // out again when the hover or the drag ends.
    if (interacting) {
        return;
    }

    const QList<QUuid> ids = app.allOverlayIDs();
    std::vector<CardLayout::Card> cards;
    cards.reserve(ids.size());
    for (const QUuid& id : ids) {
        cards.push_back(byID.value(id).card);
    }
    const std::vector<std::optional<QRectF>> frames = CardLayout::layout(*visible, cards);

    // Windows that go are closed before any is made, so a pass never holds
    // the old and the new screenful at once.
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (!frames[std::size_t(i)]) {
            close(ids[i]);
        }
    }
    // A paced pass opens the windows of the cards that arrived last.
    QSet<QUuid> withheld;
    int budget = (paced_ || catchingUp_) ? windowsPerPacedPass : int(ids.size());
    for (qsizetype i = ids.size() - 1; i >= 0; --i) {
        if (frames[std::size_t(i)] && !panels_.contains(ids[i]) && budget-- <= 0) {
            withheld.insert(ids[i]);
        }
    }
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const QUuid& id = ids[i];
        const std::optional<QRectF>& frame = frames[std::size_t(i)];
        if (!frame) {
            continue;
        }
        if (cards[std::size_t(i)].pinned) {
            // Remembered for the next pass and for recovery.
            withDocument(app, id, [&](auto& document) { document.placePinned(*frame, *visible); });
        }
        // A withheld card's countdown keeps waiting, as for any card not yet shown.
        if (!withheld.contains(id) && show(id, *frame)) {
            if (const auto open = byID.constFind(id); open != byID.cend()) {
                open->shown();
            }
        }
    }
    catchingUp_ = !withheld.isEmpty();
    if (catchingUp_) {
        scheduleCatchUp();
    }
}

void OverlayCoordinator::setPaced(bool paced) {
    paced_ = paced;
}

void OverlayCoordinator::scheduleCatchUp() {
    if (std::exchange(catchUpScheduled_, true)) {
        return;
    }
    // A turn of its own: what waits in the event loop is answered between two passes.
    QTimer::singleShot(0, this, [this] {
        catchUpScheduled_ = false;
        if (catchingUp_) {
            update();
        }
    });
}

bool OverlayCoordinator::show(const QUuid& id, const QRectF& frame) {
    CardPanel* panel = panels_.value(id);
    if (!panel) {
        panel = makePanel(id);
        if (!panel) {
            return false;
        }
        panels_.insert(id, panel);
    }
    panel->setGeometry(frame.toRect());
    panel->show();
    panel->raise();
    return true;
}

CardPanel* OverlayCoordinator::makePanel(const QUuid& id) {
    const auto panel = [this](QWidget* content, const QString& name) {
        if (auto* card = qobject_cast<CardWidget*>(content)) {
            card->setReduceTransparency(reduceTransparency_);
        }
        return new CardPanel(content, name);
    };
    for (const auto& document : app_->documents) {
        if (document->id() == id) {
            return panel(makeImageContent(*this, document), document->name());
        }
    }
    for (const auto& video : app_->videos) {
        if (video->id() == id) {
            return panel(makeVideoContent(*this, video), video->name());
        }
    }
    return nullptr;
}

void OverlayCoordinator::setReduceTransparency(bool reduce) {
    if (reduce == reduceTransparency_) {
        return;
    }
    reduceTransparency_ = reduce;
    for (CardPanel* panel : std::as_const(panels_)) {
        for (CardWidget* card : panel->findChildren<CardWidget*>()) {
            card->setReduceTransparency(reduce);
        }
    }
}

void OverlayCoordinator::close(const QUuid& id) {
    if (CardPanel* panel = panels_.take(id)) {
        retired_.removeAll(nullptr);
        retired_.append(panel);
        panel->retire();
    }
}

void OverlayCoordinator::hoverChanged(const QUuid& id, bool inside) {
    if (!app_) {
        return;
    }
    withDocument(*app_, id, [&](auto& document) {
        document.advanceExpiration();
        document.setHover(inside);
    });
    if (!inside) {
        update(true);
    }
}

void OverlayCoordinator::dragChanged(const QUuid& id, bool dragging) {
    if (!app_) {
        return;
    }
    withDocument(*app_, id, [&](auto& document) {
        document.advanceExpiration();
        document.setDragging(dragging);
    });
    if (dragging) {
        // The receiver may read the copy long after a newer export replaced it.
        app_->markTransferOffered(id);
    } else {
        update(true);
    }
}

void OverlayCoordinator::togglePin(const QUuid& id) {
    if (!app_) {
        return;
    }
    const CardPanel* panel = panels_.value(id);
    const std::optional<QRectF> frame = panel ? std::optional(QRectF(panel->geometry())) : std::nullopt;
    const std::optional<QRectF> screenFrame = screenFrameOf(panel);
    const bool found = withDocument(*app_, id, [&](auto& document) { document.togglePin(frame, screenFrame); });
    if (!found) {
        return;
    }
    update(true);
    app_->persist();
}

std::optional<QRectF> OverlayCoordinator::screenFrameOf(const CardPanel* panel) const {
    // The frame the layout places by, so that a pinned card stays put while it is unchanged.
    if (panel && panel->screen() && panel->screen() != QGuiApplication::primaryScreen()) {
        return QRectF(panel->screen()->availableGeometry());
    }
    return visibleFrame_();
}

void OverlayCoordinator::notifyHiddenCapture(const QUrl& url, bool recording) {
    if (!hidden_) {
        return;
    }
    const QString folder = QFileInfo(QFileInfo(url.toLocalFile()).absolutePath()).fileName();
    const QString kind =
        recording ? VorLocalization::text(QStringLiteral("录屏")) : VorLocalization::text(QStringLiteral("截图"));
    hiddenCaptureReceipt_ =
        VorLocalization::text(QStringLiteral("%1$@已保存到「%2$@」，但悬浮泡泡正在隐藏。"), {kind, folder});
    const QUuid noticeID = QUuid::createUuid();
    hiddenCaptureNoticeID_ = noticeID;
    QTimer::singleShot(6000, Qt::PreciseTimer, this, [this, noticeID] { expireHiddenCaptureReceipt(noticeID); });

    if (!receiptWindow_) {
        receiptWindow_ = std::make_unique<HiddenCaptureReceiptWindow>(
            [this] { dismissHiddenCaptureReceipt(); },
            [this] {
                if (app_) {
                    app_->setCardsHidden(false);
                }
            });
    }
    receiptWindow_->setText(*hiddenCaptureReceipt_);
    receiptWindow_->placeUnder(statusItemGeometry ? statusItemGeometry() : QRect());
    receiptWindow_->show();
    receiptWindow_->raise();
}

void OverlayCoordinator::dismissHiddenCaptureReceipt() {
    hiddenCaptureReceipt_.reset();
    hiddenCaptureNoticeID_.reset();
    if (receiptWindow_) {
        receiptWindow_->hide();
    }
}

int OverlayCoordinator::thumbnailPixels() const {
    qreal ratio = 1;
    for (const QScreen* screen : QGuiApplication::screens()) {
        ratio = std::max(ratio, screen->devicePixelRatio());
    }
    return int(std::ceil(CardChrome::thumbnailFrame.width() * ratio));
}

void OverlayCoordinator::expireHiddenCaptureReceipt(const QUuid& noticeID) {
    if (hiddenCaptureNoticeID_ == noticeID) {
        dismissHiddenCaptureReceipt();
    }
}

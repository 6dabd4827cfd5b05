/*
 * Shows one image document as a card and passes clicks on close and edit to the application
 * controller. The document's change signal leads to a refresh, which derives a face from the
 * document and the controller's transfer URLs, compares it with the last one drawn, and updates
 * either the status line alone or the whole card. The document is held weakly, so a card does not
 * keep it open; once it or the controller is gone, clicks and refreshes do nothing.
 */
#include "Cards/CardView.h"

#include "App/AppController.h"
#include "Cards/CardChrome.h"
#include "Cards/ImageCardFace.h"
#include "Cards/OverlayCoordinator.h"
#include "Cards/WarningMark.h"
#include "Document/ImageDocument.h"
#include "DragOut/FileDragView.h"
#include "Localization/VorLocalization.h"
#include "Theme/VorTheme.h"
#include "Widgets/BusyIndicator.h"
#include "Widgets/IconButton.h"

#include <QHBoxLayout>
#include <QPainter>

namespace {

constexpr int editSize = 26;

// The capsule that holds the processing badge's marks.
class Capsule final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(VorTheme::surface.resolved(palette()));
        // Half the height as radius makes both ends semicircles, whatever the width.
        const qreal radius = height() / 2.0;
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }
};

}  // namespace

// The marks are created as children of the badge, so badge_ must stay declared before busy_ and
// warning_: members are initialised in declaration order.
CardView::CardView(OverlayCoordinator& overlays, const std::shared_ptr<ImageDocument>& document, QWidget* parent)
    : CardWidget(overlays, document->id(), parent)
    , document_(document)
    , badge_(new Capsule(this))
    , busy_(new BusyIndicator(12, badge_))
    , warning_(new WarningMark(12, badge_))
    , edit_(new IconButton(this)) {
    auto* badgeRow = new QHBoxLayout(badge_);
    badgeRow->setContentsMargins(badgeInset, badgeInset, badgeInset, badgeInset);
    badgeRow->setSpacing(5);
    badgeRow->addWidget(busy_);
    badgeRow->addWidget(warning_);
    busy_->setAccessibleName(VorLocalization::text(QStringLiteral("正在处理图片")));
    // Must come before the first refresh, because the status text is shortened to the width the
    // label gets here.
    arrangeBar({{edit_, editSize}});

    // Wraps an action so that the document and controller are looked up at the click, not when
    // connecting. The locked pointer keeps the document alive until the action returns, even if
    // closing it drops the other owners.
    const auto withDocument = [this](auto action) {
        return [this, action] {
            AppController* app = overlays_.app();
            if (const auto document = document_.lock(); document && app) {
                action(*app, document);
            }
        };
    };
    connect(close_, &QAbstractButton::clicked, this,
            withDocument([](AppController& app, const std::shared_ptr<ImageDocument>& image) { app.close(image); }));
    connect(edit_, &QAbstractButton::clicked, this,
            withDocument([](AppController& app, const std::shared_ptr<ImageDocument>& image) { app.edit(image); }));

    // Not the controller's every change: a burst finishing thousands of
    // imports would redraw every card once per import.
    connect(document.get(), &ImageDocument::changed, this, &CardView::refresh);
    refresh();
}

void CardView::refresh() {
    const auto document = document_.lock();
    AppController* app = overlays_.app();
    if (!document || !app) {
        return;
    }
    const ImageCardFace face = ImageCardFace::of(*document, app->transferURLs);
    const QImage image = document->image();
    // The comparison copy has no status text, so a new countdown text does not count as a changed
    // look. The pinned flag is still passed to showStatus separately.
    ImageCardFace look = face;
    look.status.clear();
    // A countdown step changes the status line alone; the rest is set again
    // only when something else changed.
    if (!lookStale_ && look == drawn_ && image.cacheKey() == drawnImage_) {
        showStatus(face.status, face.pinned);
        return;
    }
    lookStale_ = false;
    drawn_ = std::move(look);
    drawnImage_ = image.cacheKey();
    setToolTip(face.toolTip);

    DragSurface surface;
    surface.url = face.dragURL;
    surface.image = image;
    // The callback captures the coordinator and a copy of the id, not the card, so it does not
    // touch the card's members when a drag changes state.
    OverlayCoordinator* overlays = &overlays_;
    surface.dragChanged = [overlays, id = id_](bool dragging) { overlays->dragChanged(id, dragging); };
    thumbnail_->apply(surface);

    applyButton(*close_, face.close, closeSize);
    applyButton(*edit_, face.edit, editSize);
    applyButton(*pin_, face.pin, pinSize);

    busy_->setVisible(face.computing);
    warning_->setVisible(face.exportError.has_value());
    warning_->setReason(face.exportError.value_or(QString()));
    // Visibility is settled before the size is adjusted, because a layout leaves no room for
    // hidden widgets: with one mark showing, the capsule shrinks to fit it.
    badge_->setVisible(face.computing || face.exportError);
    badge_->adjustSize();
    const QRect thumb = CardChrome::thumbnailFrame;
    // QRect::bottom() is the last row inside, 6 + 112 − 1 = 117, hence the + 1. A badge 22 high
    // lands at y = 118 − 5 − 22 = 91, and x is 6 + 5 = 11.
    badge_->move(thumb.left() + badgeInset, thumb.bottom() + 1 - badgeInset - badge_->height());

    showStatus(face.status, face.pinned);
    update();
}

#pragma once

#include "Cards/CardWidget.h"
#include "Cards/ImageCardFace.h"

#include <memory>

class BusyIndicator;
class ImageDocument;
class WarningMark;

// The floating card of one open image: its thumbnail to drag out, close, a
// badge while it is processed or when its export failed, the status line
// with the countdown, edit and pin. It holds no state of its own and redraws
// from its document and the controller whenever either changes.
class CardView final : public CardWidget {
    Q_OBJECT

public:
    CardView(OverlayCoordinator& overlays, const std::shared_ptr<ImageDocument>& document, QWidget* parent = nullptr);

    IconButton* editButton() const { return edit_; }
    QWidget* badge() const { return badge_; }

    void refresh() override;

private:
    std::weak_ptr<ImageDocument> document_;
    QWidget* badge_;
    BusyIndicator* busy_;
    WarningMark* warning_;
    IconButton* edit_;
    // What the last full redraw showed, its status line left out.
    ImageCardFace drawn_;
    qint64 drawnImage_ = 0;
};

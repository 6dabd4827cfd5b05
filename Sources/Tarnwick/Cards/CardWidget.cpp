/*
 * Lays out and paints what cards have in common, and reports pin clicks and hovering to the
 * overlay coordinator by the card's id. A subclass calls arrangeBar once its buttons exist, then
 * fills the buttons and status line from its own refresh. Two caches keep repaints small: the
 * frame is kept as a pixmap, and the status label is touched only where something differs. Changes
 * of palette or transparency set lookStale_, so that a refresh does not stop at the status line.
 */
#include "Cards/CardWidget.h"

#include "Cards/CardChrome.h"
#include "Cards/ImageCardFace.h"
#include "Cards/OverlayCoordinator.h"
#include "DragOut/FileDragView.h"
#include "Theme/VorTheme.h"
#include "Widgets/IconButton.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>

#include <algorithm>

CardWidget::CardWidget(OverlayCoordinator& overlays, const QUuid& id, QWidget* parent)
    : QWidget(parent)
    , overlays_(overlays)
    , id_(id)
    , thumbnail_(new FileDragView(this))
    , close_(new IconButton(this))
    , status_(new QLabel(this))
    , pin_(new IconButton(this)) {
    // The same size as CardLayout::cardSize, on which the slot grid is built; the two must change
    // together.
    setFixedSize(216, 158);

    const QRect thumb = CardChrome::thumbnailFrame;
    thumbnail_->setGeometry(thumb);
    // A mask is in the widget's own coordinates, so the region starts at (0, 0) and not at the
    // thumbnail's place in the card.
    thumbnail_->setMask(CardChrome::roundedRegion(QRect(QPoint(0, 0), thumb.size()), CardChrome::thumbnailRadius));
    close_->setStyle({false, closeSize, std::nullopt});
    // The right edge is 209 + 1 = 210, so the button sits at x = 210 − 5 − 24 = 181 and y = 6 + 5
    // = 11.
    close_->move(thumb.right() + 1 - badgeInset - closeSize, thumb.top() + badgeInset);
    status_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(pin_, &QAbstractButton::clicked, this, [this] { overlays_.togglePin(id_); });
}

// The flag is not part of the face that a refresh compares, so the look is marked stale to get the
// new value to the buttons. The update then repaints the card, where paintEvent notices that the
// cached frame was made with the other setting.
void CardWidget::setReduceTransparency(bool value) {
    reduceTransparency_ = value;
    lookStale_ = true;
    refresh();
    update();
}

// Works from right to left: the pin first, then the given buttons in reverse, so they read in the
// order passed. With one button of 26, the pin is at x = 216 − 9 − 28 = 179, the button at 179 − 4
// − 26 = 149, and the status line runs from 9 with a width of 149 − 4 − 9 = 136. Each button is
// centred vertically by its own size.
void CardWidget::arrangeBar(const std::vector<std::pair<IconButton*, int>>& buttons) {
    const QRect bar = CardChrome::bottomBar;
    int x = bar.right() + 1 - CardChrome::barInset - pinSize;
    pin_->setStyle({false, pinSize, std::nullopt});
    pin_->move(x, bar.top() + (bar.height() - pinSize) / 2);
    for (auto button = buttons.rbegin(); button != buttons.rend(); ++button) {
        x -= CardChrome::barSpacing + button->second;
        button->first->setStyle({false, qreal(button->second), std::nullopt});
        button->first->move(x, bar.top() + (bar.height() - button->second) / 2);
    }
    const int statusX = bar.left() + CardChrome::barInset;
    // No taller than its text, centred in the bar: a countdown step sends the
    // server this rectangle of every card, and a line of the bar's full
    // height would be more than twice as much.
    const int lineHeight = std::max(QFontMetrics(CardChrome::statusFont(false)).height(),
                                    QFontMetrics(CardChrome::statusFont(true)).height()) + 2;
    status_->setGeometry(statusX, bar.top() + (bar.height() - lineHeight) / 2, x - CardChrome::barSpacing - statusX,
                         lineHeight);
}

void CardWidget::showStatus(const QString& status, bool pinned) {
    const QColor colour = (pinned ? VorTheme::selectedText : VorTheme::secondary).resolved(palette());
    // statusPinned_ starts empty, which differs from both true and false, so the first call always
    // sets font and colour.
    if (statusPinned_ != pinned || statusColour_ != colour) {
        statusPinned_ = pinned;
        statusColour_ = colour;
        status_->setFont(CardChrome::statusFont(pinned));
        QPalette colours = status_->palette();
        colours.setColor(QPalette::WindowText, colour);
        status_->setPalette(colours);
    }
    // Measured after the font is set, since the semibold text of a pinned card can be wider. The
    // tooltip keeps the full text when the label shows a shortened one.
    const QString shown = QFontMetrics(status_->font()).elidedText(status, Qt::ElideRight, status_->width());
    if (status_->text() != shown) {
        status_->setText(shown);
    }
    if (status_->toolTip() != status) {
        status_->setToolTip(status);
    }
}

// The transparency flag is handed over here and nowhere else in this class, so a button follows
// the setting only when a full refresh applies its face again.
void CardWidget::applyButton(IconButton& button, const CardButtonFace& face, int size) const {
    button.setSymbol(face.symbol);
    button.setStyle({face.selected, qreal(size), std::nullopt});
    button.setReduceTransparency(reduceTransparency_);
    button.setToolTip(face.toolTip);
    button.setAccessibleName(face.accessibleName);
    button.setAccessibleDescription(face.accessibleValue);
}

void CardWidget::paintEvent(QPaintEvent*) {
    // The frame is drawn once per look and then copied: a countdown step
    // repaints only the status line's rectangle, and copying that part costs
    // less than filling and stroking the whole rounded frame again.
    const qreal ratio = devicePixelRatioF();
    const QColor base = palette().color(QPalette::Window);
    // The pixmap is in device pixels: a 216 × 158 card at ratio 2 needs 432 × 316. Moving to a
    // screen with another ratio therefore rebuilds it, as does a new window colour or transparency
    // setting.
    if (frame_.isNull() || frame_.size() != size() * ratio || frame_.devicePixelRatio() != ratio ||
        frameBase_ != base || frameReduced_ != reduceTransparency_) {
        frame_ = QPixmap(size() * ratio);
        // Set before painting starts, so the frame is drawn in the card's own units and scaled to
        // the device pixels.
        frame_.setDevicePixelRatio(ratio);
        // A new pixmap has undefined content, and the corners outside the rounded frame are not
        // painted over.
        frame_.fill(Qt::transparent);
        QPainter drawing(&frame_);
        CardChrome::paintFrame(drawing, QRectF(rect()), palette(), reduceTransparency_);
        CardChrome::paintThumbnailWell(drawing, palette());
        frameBase_ = base;
        frameReduced_ = reduceTransparency_;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, frame_);
}

void CardWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        // Dropping the pixmap covers palette changes that leave the window colour alone, which
        // paintEvent would not notice. The queued refresh has the card as its context, so it is
        // discarded if the card is destroyed first.
        lookStale_ = true;
        frame_ = QPixmap();
        // Queued: the event may come while the card is still being built.
        QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
    }
    QWidget::changeEvent(event);
}

// Entering and leaving report opposite values for the same id, then let the base class handle the
// event.
void CardWidget::enterEvent(QEnterEvent* event) {
    overlays_.hoverChanged(id_, true);
    QWidget::enterEvent(event);
}

void CardWidget::leaveEvent(QEvent* event) {
    overlays_.hoverChanged(id_, false);
    QWidget::leaveEvent(event);
}

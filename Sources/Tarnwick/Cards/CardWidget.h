#pragma once

#include <QColor>
#include <QPixmap>
#include <QUuid>
#include <QWidget>

#include <optional>
#include <vector>

class FileDragView;
class IconButton;
class OverlayCoordinator;
class QLabel;
struct CardButtonFace;

// What the image and the recording card share: the frame, the thumbnail to
// drag out, the close button, the status line, the pin button, and telling
// the layout when the pointer rests on the card.
class CardWidget : public QWidget {
    Q_OBJECT

public:
    static constexpr int closeSize = 24;
    static constexpr int pinSize = 28;
    static constexpr int badgeInset = 5;

    // The desktop asks for less transparency: the frame and the buttons draw opaque.
    void setReduceTransparency(bool value);
    bool reduceTransparency() const { return reduceTransparency_; }

    FileDragView* thumbnail() const { return thumbnail_; }
    IconButton* closeButton() const { return close_; }
    IconButton* pinButton() const { return pin_; }
    QLabel* statusLabel() const { return status_; }

    // Looks at the card's document again; a card follows its own document,
    // and the layout calls this when the controller changed what only this
    // card shows (its transfer copy).
    virtual void refresh() = 0;

protected:
    CardWidget(OverlayCoordinator& overlays, const QUuid& id, QWidget* parent);

    // Places the bottom bar's buttons (before the pin, left to right); the
    // status line takes the room left of them.
    void arrangeBar(const std::vector<std::pair<IconButton*, int>>& buttons);
    // Changes the status line only where its text or look differs, so a
    // countdown step repaints that label and nothing else.
    void showStatus(const QString& status, bool pinned);
    void applyButton(IconButton& button, const CardButtonFace& face, int size) const;

    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

    OverlayCoordinator& overlays_;
    const QUuid id_;
    bool reduceTransparency_ = false;
    // The whole card must be drawn again at the next refresh, not only its status line.
    bool lookStale_ = true;
    FileDragView* thumbnail_;
    IconButton* close_;
    QLabel* status_;
    IconButton* pin_;

private:
    std::optional<bool> statusPinned_;
    QColor statusColour_;
    QPixmap frame_;
    QColor frameBase_;
    bool frameReduced_ = false;
};

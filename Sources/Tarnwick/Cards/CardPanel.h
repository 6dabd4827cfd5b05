#pragma once

#include <QWidget>

// The borderless window of one card: always on top, never focused or
// activated, on every desktop, with corners cut round so no compositor is
// needed. It owns the card's content widget.
class CardPanel final : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal cornerRadius = 20;

    CardPanel(QWidget* content, const QString& title);

    // Hides the window and lets it go once nothing reads it any more: a drag
    // out of it keeps it until the drag ends.
    void retire();
    // A drag out of the card is under way.
    bool dragInProgress() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* content_;
};

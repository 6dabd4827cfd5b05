#pragma once

#include "Windows/ThemedBackground.h"

class LinkButton;

// The row above the main window's content while every card is hidden, with
// a link that shows them again.
class HiddenCardsBanner final : public ThemedBackground {
    Q_OBJECT

public:
    explicit HiddenCardsBanner(QWidget* parent = nullptr);

    LinkButton* showCardsButton() const { return showCards_; }

signals:
    void showCardsClicked();

protected:
    bool event(QEvent* event) override;

private:
    LinkButton* showCards_;
};

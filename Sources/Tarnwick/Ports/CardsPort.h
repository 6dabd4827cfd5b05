#pragma once

// What the controller needs of the floating cards: their hidden state, the
// layout pass and the status item's look of that state.
class CardsPort {
public:
    virtual ~CardsPort() = default;

    virtual bool hidden() const = 0;
    virtual void setHidden(bool hidden) = 0;
    // One layout pass: closes the cards of documents that are gone and places the rest.
    virtual void update(bool forceAfterInteraction = false) = 0;
    virtual void updateCardsVisibilityIndicator() = 0;
};

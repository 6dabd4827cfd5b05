#pragma once

class QUrl;

// What the controller needs of the floating cards: their hidden state and
// the layout pass. The status item takes its look of that state from the
// controller's change notice.
class CardsPort {
public:
    virtual ~CardsPort() = default;

    virtual bool hidden() const = 0;
    virtual void setHidden(bool hidden) = 0;
    // One layout pass: closes the cards of documents that are gone and places the rest.
    virtual void update(bool forceAfterInteraction = false) = 0;
    // While paced, a pass opens only a few windows and leaves the rest to
    // later turns, so that a long run of arrivals never holds the main
    // thread for a whole screenful of windows. Ending it lets the windows
    // still missing follow at that pace.
    virtual void setPaced(bool) {}
    // A capture arrived while every card is hidden: the receipt under the
    // status item says where it went. Nothing while the cards are shown.
    virtual void notifyHiddenCapture(const QUrl& url, bool recording) = 0;
    // The receipt, if any, is done with: the cards are shown again.
    virtual void dismissHiddenCaptureReceipt() {}
    // Longer side, in pixels, of the largest picture a card shows on the
    // densest screen now: what an image keeps while no editor shows it.
    virtual int thumbnailPixels() const { return defaultThumbnailPixels; }

    // A thumbnail about 200 points wide at twice its size.
    static constexpr int defaultThumbnailPixels = 408;
};

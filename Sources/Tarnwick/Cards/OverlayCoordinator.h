#pragma once

#include "Ports/CardsPort.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class AppController;
class CardPanel;
class HiddenCaptureReceiptWindow;
class ImageDocument;
class QWidget;
class VideoDocument;

// Owns the one floating card window of each open image and recording, and
// decides where each one sits. The cards act only through the controller
// and, for what only the layout knows (hover, drag, pin), through this.
// Main thread only.
class OverlayCoordinator final : public QObject, public CardsPort {
    Q_OBJECT

public:
    // The visible area of the screen the cards live on, in Qt's screen
    // coordinates; none while no screen is attached.
    using VisibleFrame = std::function<std::optional<QRectF>()>;
    // Makes the content of a card window. Tests replace them.
    using ImageContent = std::function<QWidget*(OverlayCoordinator&, const std::shared_ptr<ImageDocument>&)>;
    using VideoContent = std::function<QWidget*(OverlayCoordinator&, const std::shared_ptr<VideoDocument>&)>;

    explicit OverlayCoordinator(AppController& app, VisibleFrame visibleFrame = primaryVisibleFrame);
    ~OverlayCoordinator() override;

    bool hidden() const override { return hidden_; }
    void setHidden(bool hidden) override { hidden_ = hidden; }
    void update(bool forceAfterInteraction = false) override;
    void setPaced(bool paced) override;
    // Windows a paced pass may open; the newest cards get theirs first. One:
    // making and first drawing a window is most of what a pass costs, and the
    // passes that catch up follow on every turn.
    static constexpr int windowsPerPacedPass = 1;
    // A paced pass left cards without their windows; a later turn opens them.
    bool catchingUp() const { return catchingUp_; }
    // While hidden: "<kind> saved to <folder>" for 6 s under the status item;
    // a newer capture replaces the text and restarts the time.
    void notifyHiddenCapture(const QUrl& url, bool recording) override;
    void dismissHiddenCaptureReceipt() override;
    // The thumbnail's width at the highest pixel ratio of the screens.
    int thumbnailPixels() const override;
    // The receipt's time ran out; nothing when a newer one is current.
    void expireHiddenCaptureReceipt(const QUuid& noticeID);
    const std::optional<QString>& hiddenCaptureReceipt() const { return hiddenCaptureReceipt_; }
    const std::optional<QUuid>& hiddenCaptureNoticeID() const { return hiddenCaptureNoticeID_; }
    HiddenCaptureReceiptWindow* receiptWindow() const { return receiptWindow_.get(); }

    // Where the status item's icon is on the screen; an invalid rectangle when unknown.
    std::function<QRect()> statusItemGeometry;

    // The open card windows, by document identifier.
    const QHash<QUuid, CardPanel*>& panels() const { return panels_; }
    AppController* app() const;

    // What the cards report. Each looks the document up by its identifier,
    // so a card whose document has gone does nothing.
    // The pointer entered (true) or left the card: pauses its countdown and
    // freezes the layout; leaving lays out what changed meanwhile.
    void hoverChanged(const QUuid& id, bool inside);
    // A drag out of the card began or ended, with the same effect as hover.
    void dragChanged(const QUuid& id, bool dragging);
    // Pins the card where its window is now, or unpins it back into the grid,
    // and writes the recovery list.
    void togglePin(const QUuid& id);

    // The desktop asks for less transparency (it follows increased contrast):
    // the open cards and every card made later draw opaque.
    void setReduceTransparency(bool reduce);
    bool reduceTransparency() const { return reduceTransparency_; }

    // The primary screen's available area.
    static std::optional<QRectF> primaryVisibleFrame();

    ImageContent makeImageContent;
    VideoContent makeVideoContent;

private:
    // Places the card's window, made first when it has none; false when no image or recording has the identifier.
    bool show(const QUuid& id, const QRectF& frame);
    void scheduleCatchUp();
    CardPanel* makePanel(const QUuid& id);
    void close(const QUuid& id);
    std::optional<QRectF> screenFrameOf(const CardPanel* panel) const;

    QPointer<AppController> app_;
    VisibleFrame visibleFrame_;
    QHash<QUuid, CardPanel*> panels_;
    // Closed windows that a drag still holds; they go when it ends.
    QList<QPointer<CardPanel>> retired_;
    bool hidden_ = false;
    bool reduceTransparency_ = false;
    bool paced_ = false;
    bool catchingUp_ = false;
    bool catchUpScheduled_ = false;
    std::optional<QString> hiddenCaptureReceipt_;
    std::optional<QUuid> hiddenCaptureNoticeID_;
    std::unique_ptr<HiddenCaptureReceiptWindow> receiptWindow_;
};

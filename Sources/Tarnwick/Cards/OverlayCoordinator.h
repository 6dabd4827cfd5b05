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
    // The status item and the receipt belong to the status menu, not built yet.
    void updateCardsVisibilityIndicator() override {}
    void notifyHiddenCapture(const QUrl&, bool) override {}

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

    // The primary screen's available area.
    static std::optional<QRectF> primaryVisibleFrame();

    ImageContent makeImageContent;
    VideoContent makeVideoContent;

private:
    void show(const QUuid& id, const QRectF& frame);
    CardPanel* makePanel(const QUuid& id);
    void close(const QUuid& id);
    std::optional<QRectF> screenFrameOf(const CardPanel* panel) const;

    QPointer<AppController> app_;
    VisibleFrame visibleFrame_;
    QHash<QUuid, CardPanel*> panels_;
    // Closed windows that a drag still holds; they go when it ends.
    QList<QPointer<CardPanel>> retired_;
    bool hidden_ = false;
};

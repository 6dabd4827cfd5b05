#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class AppController;
class QMimeData;

// What a drop of images does where the status item would take it: only
// drags that carry files or image data are offered, always as a copy; a
// drop hands what was dragged to the controller's receiving, which decides
// what can be opened and says so when nothing can. While a drag it offers
// hovers, the controller's home highlight is on.
class FileDropTarget final : public QObject {
    Q_OBJECT

public:
    // `showEditor`: whether what arrives opens in the editor or only as cards.
    FileDropTarget(AppController& app, bool showEditor, QObject* parent = nullptr);
    ~FileDropTarget() override;

    // Carries at least one local file or encoded image data.
    static bool offers(const QMimeData* data);

    // A drag entered: true when it is offered; the highlight follows.
    bool enter(const QMimeData* data);
    // The drag left or ended without a drop.
    void leave();
    // A drop: false (refused) when not offered or the controller is gone.
    // The data is copied now and received on the next turn of the event
    // loop, so that an alert never keeps the dragging program waiting.
    bool drop(const QMimeData* data);

    bool showEditor() const { return showEditor_; }

private:
    QPointer<AppController> app_;
    bool showEditor_;
    bool hovering_ = false;  // a drag this target offered is over it
};

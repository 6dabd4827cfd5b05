#pragma once

#include <QObject>

#include <functional>

class QMimeData;
class QWidget;

// The one way the program takes drops, for the main window and the canvas
// alike: every drag is offered a copy; a drop is copied out of the drag and
// handed on at the next turn of the event loop, so that an alert never keeps
// the dragging program waiting, and what can be opened is the receiver's
// decision. While a drag of files or images hovers, `highlight` is told so.
class FileDropTarget final : public QObject {
    Q_OBJECT

public:
    // Takes the drags of `widget` (its child) when given one.
    explicit FileDropTarget(QWidget* widget = nullptr);
    ~FileDropTarget() override;

    // What a finished drop is handed to, read at the next turn; while unset, drops are refused.
    std::function<void(const QMimeData& data)> receive;
    // Told true while a drag this target offers carries files or images, false once it ends.
    std::function<void(bool hovering)> highlight;

    // Carries at least one local file or encoded image data.
    static bool offers(const QMimeData* data);

    // A drag entered.
    void enter(const QMimeData* data);
    // The drag left or ended without a drop.
    void leave();
    // A drop: false (refused) without a receiver.
    bool drop(const QMimeData* data);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setHovering(bool hovering);

    bool hovering_ = false;  // a drag of files or images is over the target
};

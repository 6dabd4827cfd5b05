#pragma once

#include "DragOut/DragGesture.h"
#include "DragOut/DragSurface.h"

#include <QWidget>

#include <functional>

class QDrag;

// A view that shows a file's picture (or a label) and can be dragged into
// other programs: a drag offers the existing files' URLs (text/uri-list) for
// copying, a press without a drag is a click.
class FileDragView : public QWidget {
    Q_OBJECT
public:
    explicit FileDragView(QWidget* parent = nullptr);

    // Copies the fields, sets the accessible name and repaints; a press or a
    // drag in progress survives.
    void apply(const DragSurface& surface);

    bool dragInProgress() const;
    const DragSurface& surface() const { return surface_; }
    const DragGesture& gesture() const { return gesture_; }

    // The accessible name for a surface: its label, else a text that says
    // whether a click opens the file.
    static QString accessibleNameFor(const DragSurface& surface);

    // The drag itself; tests replace it. Gets the finished QDrag (mime data
    // set), returns the final action. By default it runs the drag, offering
    // the copy action only.
    std::function<Qt::DropAction(QDrag&)> execDrag;

signals:
    // A drag out of this view is over, whatever its outcome.
    void dragEnded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void startDrag(const QList<QUrl>& files, const DragSurface& surface);
    // The surface's image at the size this view shows it.
    const QImage& thumbnail();

    DragSurface surface_;
    QImage thumbnail_;
    qint64 thumbnailSource_ = 0;
    DragGesture gesture_;
};

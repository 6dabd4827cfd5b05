/*
 * Drag events reach enter(), leave() and drop() through the event filter on a given widget or by
 * direct calls. Each of the three updates the hover state and tells highlight, if set. A drop is
 * copied at once but handed to receive from a zero timer, after the drag event has returned.
 */
#include "Widgets/FileDropTarget.h"

#include "Widgets/DropSnapshot.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QTimer>
#include <QWidget>

#include <algorithm>

FileDropTarget::FileDropTarget(QWidget* widget) : QObject(widget) {
    if (widget) {
        widget->setAcceptDrops(true);
        widget->installEventFilter(this);
    }
}

FileDropTarget::~FileDropTarget() {
    // Gone in the middle of a drag, it will never hear that the drag ended;
    // the highlight is put out once whatever destroys it has finished.
    if (hovering_ && highlight) {
        // The timer has no context object and the lambda holds its own copy of the callback,
        // because this object is gone when it runs.
        QTimer::singleShot(0, [highlight = highlight] { highlight(false); });
    }
}

// Within this class the answer decides only the highlight, since eventFilter() accepts a drag
// either way. A web link alone gives false.
bool FileDropTarget::offers(const QMimeData* data) {
    if (!data) {
        return false;
    }
    const QList<QUrl> urls = data->urls();
    if (std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); })) {
        return true;
    }
    const QStringList formats = droppedImageFormats();
    return std::any_of(formats.begin(), formats.end(),
                       [data](const QString& format) { return data->hasFormat(format); }) ||
           data->hasImage();
}

void FileDropTarget::setHovering(bool hovering) {
    hovering_ = hovering;
    if (highlight) {
        highlight(hovering);
    }
}

void FileDropTarget::enter(const QMimeData* data) {
    setHovering(offers(data));
}

void FileDropTarget::leave() {
    setHovering(false);
}

bool FileDropTarget::drop(const QMimeData* data) {
    // The highlight goes out first, so a refused drop clears it too.
    leave();
    if (!receive || !data) {
        return false;
    }
    // The copy is made now, while the drag's data exists. With this object as context, the call is
    // dropped if the target is destroyed before the timer fires.
    QTimer::singleShot(0, this, [this, copy = dropSnapshot(*data)] {
        // A copy: the receiver may replace itself while it runs.
        if (const auto handler = receive) {
            handler(*copy);
        }
    });
    return true;
}

bool FileDropTarget::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* drag = static_cast<QDragEnterEvent*>(event);
        enter(drag->mimeData());
        // Forcing a copy keeps a source that proposed a move from removing its original.
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
    }
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
    }
    case QEvent::DragLeave:
        leave();
        event->accept();
        return true;
    case QEvent::Drop: {
        auto* dropped = static_cast<QDropEvent*>(event);
        if (!drop(dropped->mimeData())) {
            dropped->ignore();
            // A refused drop still counts as handled, so the widget's own drop handler does not
            // run.
            return true;
        }
        dropped->setDropAction(Qt::CopyAction);
        dropped->accept();
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

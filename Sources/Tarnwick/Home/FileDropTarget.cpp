/*
 * Screens a drag with the same test on entering and on dropping, and keeps the controller's
 * highlight in step with it. An accepted enter is followed by leave or drop; the destructor covers
 * a drag cut short. The controller is held by a guarded pointer, so calls after its end do nothing
 * or refuse.
 */
#include "Home/FileDropTarget.h"

#include "App/AppController.h"
#include "Widgets/DropSnapshot.h"

#include <QMimeData>
#include <QTimer>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

FileDropTarget::FileDropTarget(AppController& app, bool showEditor, QObject* parent)
    : QObject(parent), app_(&app), showEditor_(showEditor) {}

FileDropTarget::~FileDropTarget() {
    // Gone in the middle of a drag, it will never hear that the drag ended;
    // the highlight is put out once whatever destroys it has finished.
    if (hovering_ && app_) {
        QTimer::singleShot(0, app_, [app = app_] {
            if (app) {
                app->setHomeDropTargeted(false);
            }
        });
    }
}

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

bool FileDropTarget::enter(const QMimeData* data) {
    const bool offered = offers(data) && app_;
    hovering_ = offered;
    if (app_) {
        // The highlight also needs the home view to be presented, while the answer to the drag
        // does not.
        app_->setHomeDropTargeted(offered && app_->homePresented);
    }
    return offered;
}

void FileDropTarget::leave() {
    hovering_ = false;
    if (app_) {
        app_->setHomeDropTargeted(false);
    }
}

bool FileDropTarget::drop(const QMimeData* data) {
    // Comes first so that the highlight goes out even when the drop is refused.
    leave();
    if (!app_ || !offers(data)) {
        return false;
    }
    // With this object as context, the pending receive is cancelled if the target is destroyed
    // first.
    QTimer::singleShot(0, this, [app = app_, showEditor = showEditor_, copy = dropSnapshot(*data)] {
        if (app) {
            app->receive(*copy, showEditor);
        }
    });
    return true;
}

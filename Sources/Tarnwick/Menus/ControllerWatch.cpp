#include "Menus/ControllerWatch.h"

#include "App/AppController.h"
#include "Document/ImageDocument.h"
#include "Document/VideoDocument.h"

#include <QTimer>

#include <algorithm>

ControllerWatch::ControllerWatch(AppController& app, QObject* parent) : QObject(parent), app_(&app) {
    connect(&app, &AppController::changed, this, [this] {
        watchDocuments();
        schedule();
    });
    watchDocuments();
}

void ControllerWatch::schedule() {
    if (scheduled_) {
        return;
    }
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        scheduled_ = false;
        // Documents listed without a change notice of the controller are found here.
        watchDocuments();
        emit changed();
    });
}

void ControllerWatch::watchDocuments() {
    if (!app_) {
        return;
    }
    QList<QObject*> open;
    for (const auto& document : app_->documents) {
        open.append(document.get());
    }
    for (const auto& video : app_->videos) {
        open.append(video.get());
    }
    const bool same = std::equal(open.begin(), open.end(), watched_.begin(), watched_.end(),
                                 [](QObject* now, const QPointer<QObject>& before) { return now == before.data(); });
    if (same) {
        return;
    }
    for (const QMetaObject::Connection& connection : std::as_const(documentConnections_)) {
        disconnect(connection);
    }
    documentConnections_.clear();
    for (const auto& document : app_->documents) {
        documentConnections_.append(connect(document.get(), &ImageDocument::changed, this, &ControllerWatch::schedule));
    }
    for (const auto& video : app_->videos) {
        documentConnections_.append(connect(video.get(), &VideoDocument::changed, this, &ControllerWatch::schedule));
    }
    watched_.clear();
    for (QObject* object : open) {
        watched_.append(object);
    }
}

#include "Menus/ControllerWatch.h"

#include "App/AppController.h"
#include "Document/ImageDocument.h"
#include "Document/VideoDocument.h"

#include <algorithm>

ControllerWatch::ControllerWatch(AppController& app, QObject* parent) : QObject(parent), app_(&app) {
    connect(&app, &AppController::changed, this, [this] {
        watchDocuments();
        tellSoon_.schedule();
    });
    watchDocuments();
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
        documentConnections_.append(connect(document.get(), &ImageDocument::changed, this, [this] { tellSoon_.schedule(); }));
    }
    for (const auto& video : app_->videos) {
        documentConnections_.append(connect(video.get(), &VideoDocument::changed, this, [this] { tellSoon_.schedule(); }));
    }
    watched_.clear();
    for (QObject* object : open) {
        watched_.append(object);
    }
}

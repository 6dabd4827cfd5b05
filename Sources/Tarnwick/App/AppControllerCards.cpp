#include "App/AppController.h"

#include "Document/ImageDocument.h"
#include "Document/VideoDocument.h"

void AppController::insertOverlay(const QUuid& id, quint64 arrival) {
    overlayArrival.insert(id, arrival);
    overlayOrder.removeAll(id);
    // Entries without a number keep their place and are stepped over.
    const auto later = std::find_if(overlayOrder.begin(), overlayOrder.end(), [&](const QUuid& other) {
        const auto number = overlayArrival.constFind(other);
        return number != overlayArrival.constEnd() && *number > arrival;
    });
    overlayOrder.insert(later, id);
}

QList<QUuid> AppController::allOverlayIDs() const {
    QSet<QUuid> open;
    for (const auto& document : documents) {
        open.insert(document->id());
    }
    for (const auto& video : videos) {
        open.insert(video->id());
    }
    // Cards removed without leaving the order are skipped, not forgotten.
    QList<QUuid> ordered;
    for (const QUuid& id : overlayOrder) {
        if (open.contains(id)) {
            ordered.append(id);
        }
    }
    for (const auto& document : documents) {
        if (!ordered.contains(document->id())) {
            ordered.append(document->id());
        }
    }
    for (const auto& video : videos) {
        if (!ordered.contains(video->id())) {
            ordered.append(video->id());
        }
    }
    return ordered;
}

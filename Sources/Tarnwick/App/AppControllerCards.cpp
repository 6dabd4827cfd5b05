#include "App/AppController.h"

#include "App/AppSettings.h"
#include "Document/ImageDocument.h"
#include "Document/VideoDocument.h"
#include "Localization/VorLocalization.h"
#include "Ports/CardsPort.h"

void AppController::insertOverlay(const QUuid& id, quint64 arrival) {
    // A card that counts down needs the clock.
    updateClock();
    if (overlayArrival.contains(id)) {
        overlayOrder.removeAll(id);
    }
    overlayArrival.insert(id, arrival);
    // Before the first later arrival; entries without a number keep their
    // place and are stepped over. Looked for from the end, where an arrival
    // almost always belongs: a burst of thousands stays linear.
    qsizetype place = overlayOrder.size();
    for (qsizetype index = overlayOrder.size(); index > 0; --index) {
        const auto number = overlayArrival.constFind(overlayOrder[index - 1]);
        if (number == overlayArrival.constEnd()) {
            continue;
        }
        if (*number <= arrival) {
            break;
        }
        place = index - 1;
    }
    overlayOrder.insert(place, id);
}

void AppController::listByArrival(const std::shared_ptr<ImageDocument>& document, quint64 arrival) {
    // Looked for from the end, where an arrival almost always belongs.
    auto place = documents.end();
    while (place != documents.begin()) {
        const auto number = overlayArrival.constFind((*std::prev(place))->id());
        if (number == overlayArrival.constEnd() || *number <= arrival) {
            break;
        }
        --place;
    }
    documents.insert(place, document);
}

QList<QUuid> AppController::allOverlayIDs() const {
    QSet<QUuid> open;
    // Asked at every card layout pass: thousands of cards are not rehashed as the set grows.
    open.reserve(qsizetype(documents.size() + videos.size()));
    for (const auto& document : documents) {
        open.insert(document->id());
    }
    for (const auto& video : videos) {
        open.insert(video->id());
    }
    // Cards removed without leaving the order are skipped, not forgotten.
    QList<QUuid> ordered;
    ordered.reserve(open.size());
    for (const QUuid& id : overlayOrder) {
        // Taken out as placed: what is left has no place in the order yet.
        if (open.remove(id)) {
            ordered.append(id);
        }
    }
    const auto appendUnplaced = [&](const QUuid& id) {
        if (open.remove(id)) {
            ordered.append(id);
        }
    };
    for (const auto& document : documents) {
        appendUnplaced(document->id());
    }
    for (const auto& video : videos) {
        appendUnplaced(video->id());
    }
    return ordered;
}

void AppController::setCardsHidden(bool hidden) {
    CardsPort& cards = overlays();
    if (cards.hidden() == hidden) {
        return;
    }
    cards.setHidden(hidden);
    storeSetting(QLatin1String(AppSettings::overlaysHiddenKey), hidden);
    cards.update();
    // The banner and the show/hide labels read the cards' state through the controller.
    emit changed();
    if (!hidden) {
        cards.dismissHiddenCaptureReceipt();
    }
}

QString AppController::hiddenCardsExplanation() {
    static const QString explanation = VorLocalization::text(
        QStringLiteral("新截图和录屏不会弹出 Vorlane 泡泡。Vorlane 接管期间，系统浮动缩略图也不会显示。原文件仍由系统保存到截图目录。"));
    return explanation;
}

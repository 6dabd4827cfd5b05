#include "App/AppController.h"

#include "App/EditorPlacement.h"
#include "Capture/ScreenshotInbox.h"
#include "Document/ImageDocument.h"
#include "Document/VideoDocument.h"
#include "Platform/ScreenFrames.h"
#include "Ports/CardsPort.h"
#include "Ports/WindowsPort.h"
#include "Video/VideoInbox.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSet>

#include <algorithm>
#include <optional>

void AppController::startClock() {
    // Connections made with the controller as context end with it, so none
    // of them outlives what it calls.
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (application) {
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) {
                applicationDidBecomeActive();
            }
        });
    }

    // One timer for every card's countdown, on whole seconds of the wall
    // clock, so the program wakes once a second whatever the number of cards,
    // and not at all while nothing needs its seconds.
    clockTimer_ = new QTimer(this);
    clockTimer_->setTimerType(Qt::PreciseTimer);
    clockTimer_->setSingleShot(true);
    connect(clockTimer_, &QTimer::timeout, this, [this] {
        tick();
        updateClock();
    });
    connect(this, &AppController::changed, this, &AppController::updateClock);
    receiving_.followDestinationChanges();
    updateClock();

    if (application) {
        const auto observe = [this](QScreen* screen) {
            connect(screen, &QScreen::geometryChanged, this, &AppController::screenParametersChanged);
            connect(screen, &QScreen::availableGeometryChanged, this, &AppController::screenParametersChanged);
        };
        for (QScreen* screen : QGuiApplication::screens()) {
            observe(screen);
        }
        connect(application, &QGuiApplication::screenAdded, this, [this, observe](QScreen* screen) {
            observe(screen);
            screenParametersChanged();
        });
        // The screen may still be listed while this is delivered: lay out once it has gone.
        connect(application, &QGuiApplication::screenRemoved, this, &AppController::screenParametersChanged,
                Qt::QueuedConnection);
        connect(application, &QGuiApplication::primaryScreenChanged, this, &AppController::screenParametersChanged);
    }
}

bool AppController::clockNeeded() const {
    // Countdowns and a recording's file to look after, or receiving that waits.
    return !documents.empty() || !videos.empty() || receiving_.needsClock();
}

void AppController::updateClock() {
    if (!clockTimer_) {
        return;
    }
    if (!clockNeeded()) {
        clockTimer_->stop();
    } else if (!clockTimer_->isActive()) {
        clockTimer_->start(millisecondsToNextSecond(QDateTime::currentMSecsSinceEpoch()));
    }
}

int AppController::millisecondsToNextSecond(qint64 now) {
    const int next = 1000 - int(now % 1000);
    // A timeout that came a little early is not a second of its own.
    return next < 500 ? next + 1000 : next;
}

void AppController::tick() {
    const QDateTime now = QDateTime::currentDateTime();
    receiving_.tick(now);
    // The list as it is now: a removal must neither skip nor repeat an image.
    // Only a removal closes images, so which are still open is looked up
    // again only after one: a tick stays linear in the number of images.
    const auto current = documents;
    std::optional<QSet<const ImageDocument*>> stillOpen;
    for (const auto& document : current) {
        if (stillOpen && !stillOpen->contains(document.get())) {
            continue;
        }
        if (document->advanceExpiration()) {
            remove(document);
            stillOpen.emplace();
            for (const auto& open : documents) {
                stillOpen->insert(open.get());
            }
        }
    }
    const auto recordings = videos;
    for (const auto& video : recordings) {
        if (std::find(videos.begin(), videos.end(), video) == videos.end()) {
            continue;
        }
        refreshVideoReference(*video);
        if (video->advanceExpiration()) {
            remove(video);
        }
    }
}

void AppController::applicationDidBecomeActive() {
    const QDateTime now = QDateTime::currentDateTime();
    receiving_.refreshVideoReceiving(!videoInbox_->directory().has_value(), now);
    receiving_.refreshSystemReceiving(!inbox_->directory().has_value(), now);
}

void AppController::screenParametersChanged() {
    overlays().update();
    placeEditorIfOffscreen();
    // A screen of another density changes what the cards' pictures need.
    settleEveryPreview();
}

void AppController::placeEditorIfOffscreen() {
    if (!ports_.windows->editorExists() || !ports_.windows->editorVisible()) {
        return;
    }
    if (const auto topLeft = EditorPlacement::placeIfOffscreen(ports_.windows->editorFrame(), visibleScreenFrames())) {
        ports_.windows->moveEditor(*topLeft);
    }
}

#include "Menus/ControllerWatch.h"

#include "App/AppController.h"

ControllerWatch::ControllerWatch(AppController& app, QObject* parent) : QObject(parent) {
    // The controller passes on every open image's and recording's own
    // notices, so a change costs the same however many are open.
    connect(&app, &AppController::changed, this, [this] { tellSoon_.schedule(); });
    connect(&app, &AppController::documentChanged, this, [this] { tellSoon_.schedule(); });
}

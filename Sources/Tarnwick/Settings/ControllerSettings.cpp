/*
 * Implements the settings port by passing each call to the AppController and relaying its changed
 * signal. The controller is held through a guarded pointer that turns null when it is destroyed.
 * From then on reads return defaults and actions do nothing, so callers need no check of their
 * own.
 */
#include "Settings/ControllerSettings.h"

#include "App/AppController.h"
#include "Capture/ScreenshotInbox.h"
#include "Video/VideoInbox.h"

// Joins signal to signal: each changed of the controller goes out as the port's own, with no slot
// between them.
ControllerSettings::ControllerSettings(AppController& app, QObject* parent) : SettingsPort(parent), app_(&app) {
    connect(&app, &AppController::changed, this, &SettingsPort::changed);
}

SettingsPage ControllerSettings::settingsPage() const {
    return app_ ? app_->settingsPage : SettingsPage::general;
}

// settingsPage is a plain field of the controller, so the signal has to be sent from here. Setting
// the page that is already current sends nothing, which also keeps a listener that sets it again
// from looping.
void ControllerSettings::setSettingsPage(SettingsPage page) {
    if (app_ && app_->settingsPage != page) {
        app_->settingsPage = page;
        emit app_->changed();
    }
}

AppAppearance ControllerSettings::appearance() const {
    return app_ ? app_->appearance : AppAppearance::system;
}

void ControllerSettings::setAppearance(AppAppearance appearance) {
    if (app_) {
        app_->setAppearance(appearance);
    }
}

// Without a controller the countdown counts as not disabled.
bool ControllerSettings::countdownDisabled() const {
    return app_ && app_->countdownDisabled;
}

void ControllerSettings::setCountdownDisabled(bool disabled) {
    if (app_) {
        app_->setCountdownDisabled(disabled);
    }
}

CaptureInputs ControllerSettings::capture() const {
    if (!app_) {
        return {};
    }
    const ReceivingSources& receiving = app_->receiving();
    // The values are matched to the fields by position. The two status texts and the two issues
    // are of like kinds, so swapping them could compile and show the wrong text.
    return {receiving.receivingMode,      app_->receivingLocation(),      receiving.inboxStatus,
            receiving.receivingIssue,     app_->inbox().directory(),      app_->videoInbox().directory(),
            receiving.videoInboxStatus,   receiving.videoReceivingIssue,  app_->isolated(),
            receiving.awaitedRecordingsFolder};
}

void ControllerSettings::refreshSystemReceiving(bool force, const QDateTime& now) {
    if (app_) {
        app_->receiving().refreshSystemReceiving(force, now);
    }
}

void ControllerSettings::refreshVideoReceiving(bool force, const QDateTime& now) {
    if (app_) {
        app_->receiving().refreshVideoReceiving(force, now);
    }
}

void ControllerSettings::openStorageDirectory() {
    if (app_) {
        app_->openStorageDirectory();
    }
}

void ControllerSettings::chooseDirectory() {
    if (app_) {
        app_->chooseDirectory();
    }
}

void ControllerSettings::setCustomReceiving(bool on) {
    if (app_) {
        app_->setCustomReceiving(on);
    }
}

void ControllerSettings::showScreenshotOptions() {
    if (app_) {
        app_->showScreenshotOptions();
    }
}

void ControllerSettings::openTutorial() {
    if (app_) {
        app_->openTutorial();
    }
}

void ControllerSettings::openWebCaptureGuide() {
    if (app_) {
        app_->openWebCaptureGuide();
    }
}

void ControllerSettings::about() {
    if (app_) {
        app_->about();
    }
}

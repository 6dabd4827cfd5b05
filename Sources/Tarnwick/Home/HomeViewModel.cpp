/*
 * Turns the controller's values and the view's own flags into one HomeFace. Both refresh() and the
 * setters change a copy of the inputs and hand it to apply(), the one place that stores them,
 * rebuilds the face and signals. The open methods pass clicks on to the controller while it
 * exists.
 */
#include "Home/HomeViewModel.h"

#include "App/AppController.h"

HomeViewModel::HomeViewModel(AppController& app, HomeFace::Measure measure, QObject* parent)
    : QObject(parent), app_(&app), measure_(std::move(measure)) {
    // Needed before refresh(): if the controller's values equal the defaults, apply() returns
    // early and would leave the face unbuilt.
    face_ = HomeFace::make(inputs_, measure_);
    refresh();
    connect(&app, &AppController::changed, this, &HomeViewModel::refresh);
}

void HomeViewModel::refresh() {
    if (!app_) {
        return;
    }
    // Starting from the current inputs keeps hover, focus and accessibility flags, which the
    // controller does not know.
    HomeInputs next = inputs_;
    next.dropTargeted = app_->homeDropTargeted;
    next.receivingMode = app_->receiving().receivingMode;
    next.isolated = app_->isolated();
    next.receivingLocation = app_->receivingLocation();
    next.receivingLocationName = app_->receivingLocationName();
    next.inboxStatus = app_->receiving().inboxStatus;
    next.receivingIssue = app_->receiving().receivingIssue;
    next.skippedCaptures = int(app_->receiving().skippedCaptures.size());
    apply(std::move(next));
}

void HomeViewModel::apply(HomeInputs inputs) {
    if (inputs == inputs_) {
        return;
    }
    inputs_ = std::move(inputs);
    HomeFace face = HomeFace::make(inputs_, measure_);
    // Inputs can differ without changing what is shown; they are kept, but listeners are not
    // woken.
    if (face == face_) {
        return;
    }
    // Stored before the signal, because present() reads face() while the signal is being
    // delivered.
    face_ = std::move(face);
    emit changed();
}

void HomeViewModel::setFlag(bool HomeInputs::*flag, bool value) {
    HomeInputs next = inputs_;
    next.*flag = value;
    apply(std::move(next));
}

void HomeViewModel::setWindowActive(bool value) {
    setFlag(&HomeInputs::windowActive, value);
}

void HomeViewModel::setImportHovered(bool value) {
    setFlag(&HomeInputs::importHovered, value);
}

void HomeViewModel::setImportFocused(bool value) {
    setFlag(&HomeInputs::importFocused, value);
}

void HomeViewModel::setReduceMotion(bool value) {
    setFlag(&HomeInputs::reduceMotion, value);
}

void HomeViewModel::setReduceTransparency(bool value) {
    setFlag(&HomeInputs::reduceTransparency, value);
}

void HomeViewModel::setIncreasedContrast(bool value) {
    setFlag(&HomeInputs::increasedContrast, value);
}

void HomeViewModel::setDark(bool value) {
    setFlag(&HomeInputs::dark, value);
}

void HomeViewModel::openIssue() {
    if (app_ && face_.issueOpensList) {
        app_->receiving().showSkippedCaptures();
    }
}

void HomeViewModel::openImage() {
    if (app_) {
        app_->presentOpenPanel(AppController::ImportIntent::edit);
    }
}

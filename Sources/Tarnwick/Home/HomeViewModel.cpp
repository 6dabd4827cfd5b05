#include "Home/HomeViewModel.h"

#include "App/AppController.h"

HomeViewModel::HomeViewModel(AppController& app, HomeFace::Measure measure, QObject* parent)
    : QObject(parent), app_(&app), measure_(std::move(measure)) {
    face_ = HomeFace::make(inputs_, measure_);
    refresh();
    connect(&app, &AppController::changed, this, &HomeViewModel::refresh);
}

void HomeViewModel::refresh() {
    if (!app_) {
        return;
    }
    HomeInputs next = inputs_;
    next.dropTargeted = app_->homeDropTargeted;
    next.receivingMode = app_->receivingMode;
    next.receivingLocation = app_->receivingLocation();
    next.receivingLocationName = app_->receivingLocationName();
    next.inboxStatus = app_->inboxStatus;
    next.receivingIssue = app_->receivingIssue;
    apply(std::move(next));
}

void HomeViewModel::apply(HomeInputs inputs) {
    if (inputs == inputs_) {
        return;
    }
    inputs_ = std::move(inputs);
    HomeFace face = HomeFace::make(inputs_, measure_);
    if (face == face_) {
        return;
    }
    face_ = std::move(face);
    emit changed();
}

void HomeViewModel::setWindowActive(bool value) {
    HomeInputs next = inputs_;
    next.windowActive = value;
    apply(std::move(next));
}

void HomeViewModel::setImportHovered(bool value) {
    HomeInputs next = inputs_;
    next.importHovered = value;
    apply(std::move(next));
}

void HomeViewModel::setImportFocused(bool value) {
    HomeInputs next = inputs_;
    next.importFocused = value;
    apply(std::move(next));
}

void HomeViewModel::setReduceMotion(bool value) {
    HomeInputs next = inputs_;
    next.reduceMotion = value;
    apply(std::move(next));
}

void HomeViewModel::setReduceTransparency(bool value) {
    HomeInputs next = inputs_;
    next.reduceTransparency = value;
    apply(std::move(next));
}

void HomeViewModel::setIncreasedContrast(bool value) {
    HomeInputs next = inputs_;
    next.increasedContrast = value;
    apply(std::move(next));
}

void HomeViewModel::setDark(bool value) {
    HomeInputs next = inputs_;
    next.dark = value;
    apply(std::move(next));
}

void HomeViewModel::openImage() {
    if (app_) {
        app_->presentOpenPanel(AppController::ImportIntent::edit);
    }
}

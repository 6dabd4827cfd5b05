/*
 * Keeps a snapshot of what the controller wants shown. Each changed() of the controller leads
 * through refresh() to read() and choose(), and only a differing result replaces the snapshot and
 * is announced. The window's own controls alter the controller, not the snapshot.
 */
#include "Windows/MainWindowModel.h"

#include "App/AppController.h"
#include "Document/ImageDocument.h"
#include "Localization/VorLocalization.h"
#include "Ports/CardsPort.h"

using namespace Qt::StringLiterals;

MainWindowContent MainWindowContent::choose(bool homePresented, bool batchPresented,
                                            const std::optional<QUuid>& selected, bool cardsHidden,
                                            const std::optional<QString>& errorMessage) {
    MainWindowContent content;
    // With home presented and an image selected the result is home with a null id, so changing the
    // selection behind home makes no difference to announce.
    if (homePresented) {
        content.view = View::home;
    } else if (batchPresented) {
        content.view = View::batch;
    } else if (selected) {
        content.view = View::editor;
        content.document = *selected;
    } else {
        content.view = View::home;
    }
    content.bannerShown = cardsHidden;
    content.error = errorMessage;
    return content;
}

MainWindowModel::MainWindowModel(AppController& app, QObject* parent) : QObject(parent), app_(&app) {
    content_ = read();
    connect(&app, &AppController::changed, this, &MainWindowModel::refresh);
}

std::shared_ptr<ImageDocument> MainWindowModel::document() const {
    // The snapshot may lag behind the controller until the next refresh, so the ids are compared
    // and an image the content was not chosen for is never handed out.
    if (!app_ || content_.view != MainWindowContent::View::editor || !app_->selected ||
        app_->selected->id() != content_.document) {
        return nullptr;
    }
    return app_->selected;
}

MainWindowContent MainWindowModel::read() const {
    // Once the controller is gone the last content stands, and refresh() finds nothing to
    // announce.
    if (!app_) {
        return content_;
    }
    const std::optional<QUuid> selected = app_->selected ? std::optional(app_->selected->id()) : std::nullopt;
    return MainWindowContent::choose(app_->homePresented, app_->batchPresented, selected, app_->overlays().hidden(),
                                     app_->errorMessage);
}

void MainWindowModel::refresh() {
    MainWindowContent now = read();
    if (now == content_) {
        return;
    }
    // Stored before the signal, so that listeners asking content() get the new state.
    content_ = std::move(now);
    emit changed();
}

void MainWindowModel::dismissError() {
    if (!app_ || !app_->errorMessage) {
        return;
    }
    // These are plain fields that announce nothing themselves, so the controller's signal is
    // emitted by hand; it comes back through refresh() and hides the row.
    app_->errorMessage.reset();
    app_->launchNotice.reset();
    emit app_->changed();
}

void MainWindowModel::showCards() {
    if (app_) {
        app_->setCardsHidden(false);
    }
}

QString MainWindowModel::bannerText() {
    return VorLocalization::text(u"泡泡已隐藏，新截图不会弹出预览"_s);
}

QString MainWindowModel::bannerHelp() {
    return AppController::hiddenCardsExplanation();
}

QString MainWindowModel::showCardsTitle() {
    return VorLocalization::text(u"显示泡泡"_s);
}

QString MainWindowModel::dismissErrorHelp() {
    return VorLocalization::text(u"收起提示"_s);
}

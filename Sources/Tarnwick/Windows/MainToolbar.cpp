/*
 * Builds the toolbar's widgets once for the current mode and then keeps their contents in step
 * with the controller. Changes of the controller and of the selected document both go through
 * scheduleRefresh, which leads to refresh. There a new model is made, and the parts that still
 * suit the existing widgets are copied into model_. Widgets of the other mode stay null, so
 * refresh tests the pointers before it uses them.
 */
#include "Windows/MainToolbar.h"

#include "App/AppController.h"
#include "Document/ImageDocument.h"
#include "Theme/VorTheme.h"
#include "Widgets/BusyIndicator.h"
#include "Widgets/VorWordmark.h"
#include "Windows/EditorNavigationBar.h"
#include "Windows/MainToolbarButton.h"

#include <QHBoxLayout>

using namespace Qt::StringLiterals;

MainToolbar::MainToolbar(AppController& app, QWidget* parent)
    : QWidget(parent),
      app_(app) {
    setObjectName(u"Vorlane.mainWindow"_s);
    // build reads the mode and the fixed sizes from this model, so it has to come first.
    model_ = MainToolbarModel::make(app_);
    build();
    followSelectedDocument();
    connect(&app_, &AppController::changed, this, &MainToolbar::scheduleRefresh);
}

void MainToolbar::build() {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    leading_ = new QWidget(this);
    leading_->setObjectName(u"Vorlane.windowBrand"_s);
    leading_->setFixedSize(model_.leadingSize);
    auto* leadingLayout = new QHBoxLayout(leading_);
    leadingLayout->setContentsMargins(0, 0, 0, 0);
    // The mode is read here and again for the trailing item; both must see the same model, or the
    // two ends would belong to different modes.
    if (model_.home) {
        wordmark_ = new VorWordmark(MainToolbarModel::wordmarkWidth, leading_);
        leadingLayout->addWidget(wordmark_, 0, Qt::AlignLeft | Qt::AlignVCenter);
    } else {
        navigation_ = new EditorNavigationBar(app_, leading_);
        leadingLayout->addWidget(navigation_);
    }
    layout->addWidget(leading_);
    layout->addStretch(1);

    trailing_ = new QWidget(this);
    trailing_->setObjectName(u"Vorlane.windowActions"_s);
    trailing_->setAccessibleName(model_.actionsName);
    trailing_->setFixedSize(model_.trailingSize);
    auto* actions = new QHBoxLayout(trailing_);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(MainToolbarModel::actionsSpacing);
    actions->addStretch(1);
    if (model_.home) {
        // The slot has a fixed size and stays in the layout while the indicator inside it is
        // hidden, so the buttons do not move when an import starts or ends.
        importSlot_ = new QWidget(trailing_);
        importSlot_->setObjectName(u"importSlot"_s);
        importSlot_->setFixedSize(MainToolbarModel::importSlotSide, MainToolbarModel::importSlotSide);
        importIndicator_ = new BusyIndicator(MainToolbarModel::importSlotSide, importSlot_);
        importIndicator_->setVisible(model_.importHelp.has_value());
        actions->addWidget(importSlot_);

        cardsButton_ = new MainToolbarButton([](const VorTheme::ButtonState& state) {
            return VorTheme::PillStyle {}.look(state);
        }, trailing_);
        cardsButton_->setObjectName(u"cardsButton"_s);
        connect(cardsButton_, &QAbstractButton::clicked, this, [this] { MainToolbarModel::toggleCards(app_); });
        actions->addWidget(cardsButton_);
    }
    VorTheme::FlatButtonStyle settingsStyle;
    settingsStyle.icon = true;
    settingsStyle.height = 28;
    settingsStyle.outlinedSelection = true;
    // The style is captured by value, because the button calls the look long after this function
    // has returned.
    settingsButton_ = new MainToolbarButton(
        [settingsStyle](const VorTheme::ButtonState& state) { return settingsStyle.look(state); }, trailing_);
    settingsButton_->setObjectName(u"settingsButton"_s);
    settingsButton_->setSymbol(u"gearshape"_s);
    connect(settingsButton_, &QAbstractButton::clicked, this, [this] { app_.showSettings(); });
    actions->addWidget(settingsButton_);
    layout->addWidget(trailing_);

    // The buttons get their texts and help here, so this must follow the creation of the widgets.
    refresh();
}

void MainToolbar::scheduleRefresh() {
    refreshSoon_.schedule();
}

void MainToolbar::followSelectedDocument() {
    ImageDocument* selected = app_.selected.get();
    // The guarded pointer turns null when its document is destroyed, so a new document at the same
    // address is still connected. With nothing selected, the early return also requires that no
    // connection is left.
    if (followed_ == selected && (selected || !documentConnection_)) {
        return;
    }
    // Dropping the old connection first keeps a document that is no longer selected from causing
    // refreshes.
    disconnect(documentConnection_);
    followed_ = selected;
    if (selected) {
        // Saving, dragging and edits change the close button and the unsaved dot.
        documentConnection_ = connect(selected, &ImageDocument::changed, this, &MainToolbar::scheduleRefresh);
    }
}

void MainToolbar::refresh() {
    followSelectedDocument();
    const MainToolbarModel model = MainToolbarModel::make(app_);
    // The sizes stay those of the mode the items were made for, until the window makes new ones.
    model_.importHelp = model.home == model_.home ? model.importHelp : std::nullopt;
    // When the controller has left home, the new model has no cards title; the button keeps its
    // last one until the toolbar is replaced, while the import indicator is hidden.
    if (model.home == model_.home) {
        model_.cardsTitle = model.cardsTitle;
    }
    settingsButton_->setHelp(model_.settingsHelp);
    if (importIndicator_) {
        importIndicator_->setVisible(model_.importHelp.has_value());
        importIndicator_->setToolTip(model_.importHelp.value_or(QString()));
        importIndicator_->setAccessibleName(model_.importHelp.value_or(QString()));
    }
    // This title exists just on home, as does the button.
    if (cardsButton_ && model_.cardsTitle) {
        cardsButton_->setText(*model_.cardsTitle);
    }
    if (navigation_) {
        navigation_->refresh();
    }
}

/*
 * Turns the controller's state into the sizes and texts of the toolbar. Off home, make stops after
 * the fixed sizes and shared names; on home it adds the import and cards texts. toggleCards is the
 * action that belongs to the cards title.
 */
#include "Windows/MainToolbarModel.h"

#include "App/AppController.h"
#include "Localization/VorLocalization.h"
#include "Ports/CardsPort.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

int MainToolbarModel::homeActionsWidth(const TextWidth& width) {
    const qreal show = width(VorLocalization::text(u"显示悬浮泡泡"_s));
    const qreal hide = width(VorLocalization::text(u"隐藏悬浮泡泡"_s));
    // The wider of both titles counts, so the item keeps its width when the title changes. Widths
    // of 80.2 and 78 give 81 + 96 = 177.
    return int(std::ceil(std::max(show, hide))) + 96;
}

MainToolbarModel MainToolbarModel::make(AppController& app, const TextWidth& width) {
    MainToolbarModel model;
    model.home = app.homePresented;
    model.actionsName = VorLocalization::text(u"窗口操作"_s);
    model.settingsHelp = VorLocalization::text(u"设置"_s);
    if (!model.home) {
        model.leadingSize = {MainToolbarModel::navigationWidth, MainToolbarModel::height};
        model.trailingSize = {MainToolbarModel::actionsWidth, MainToolbarModel::height};
        return model;
    }
    model.leadingSize = {MainToolbarModel::wordmarkWidth, MainToolbarModel::height};
    model.trailingSize = {homeActionsWidth(width), MainToolbarModel::height};
    model.showsImportSlot = true;
    // At 0 the help stays unset, which is how the toolbar knows to hide its indicator.
    if (app.importing >= 1) {
        // English counts one image in the singular.
        model.importHelp = app.importing == 1
            ? VorLocalization::text(u"正在导入 1 张"_s)
            : VorLocalization::text(u"正在导入 %1$@ 张"_s, {QString::number(app.importing)});
    }
    // The title names what a click will do, not the present state: hidden cards give the title for
    // showing them.
    model.cardsTitle = app.overlays().hidden() ? VorLocalization::text(u"显示悬浮泡泡"_s)
                                               : VorLocalization::text(u"隐藏悬浮泡泡"_s);
    return model;
}

void MainToolbarModel::toggleCards(AppController& app) {
    // Read again at the click: the state may have changed since the title was drawn.
    app.setCardsHidden(!app.overlays().hidden());
}

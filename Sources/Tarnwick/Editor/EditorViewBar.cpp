/*
 * Turns the editor's view state into the texts and flags of the strip under the canvas, in a
 * single function that keeps nothing between calls.
 */
#include "Editor/EditorViewBar.h"

#include "Canvas/CanvasSettings.h"
#include "Localization/VorLocalization.h"

using namespace Qt::StringLiterals;

// An empty viewMode equals none of 0, 1 and 2, so no mode button is selected then.
EditorViewBar EditorViewBar::make(const Inputs& inputs) {
    EditorViewBar bar;
    // "100%" reads the same in every language.
    bar.modes = {ModeButton {VorLocalization::text(u"适应窗口"_s), inputs.viewMode == 0},
                 ModeButton {VorLocalization::text(u"适应宽度"_s), inputs.viewMode == 1},
                 ModeButton {u"100%"_s, inputs.viewMode == 2}};
    // The comparisons are strict: at exactly the smallest scale zooming out is disabled, and at
    // the largest zooming in is.
    bar.zoomOutEnabled = inputs.scale > CanvasSettings::smallestScale;
    bar.zoomInEnabled = inputs.scale < CanvasSettings::largestScale;
    bar.percent = QString::number(inputs.zoomPercent) + u'%';
    bar.percentName = VorLocalization::text(u"查看比例 %1$@%%"_s, {QString::number(inputs.zoomPercent)});
    bar.controlsEnabled = !inputs.textEditing;
    const CompositionSize oriented = inputs.state.orientedSourceSize(inputs.sourceWidth, inputs.sourceHeight);
    bar.size = VorLocalization::text(u"原图：%1$@ × %2$@ px"_s,
                                     {QString::number(oriented.width), QString::number(oriented.height)});
    // An image that still needs its first save counts as unsaved even when the two states are
    // equal.
    const bool unsaved = inputs.requiresInitialSave || !(inputs.state == inputs.savedState);
    bar.protectionHelp =
        unsaved ? VorLocalization::text(u"未保存 · 编辑时暂停收起"_s) : VorLocalization::text(u"编辑时暂停自动收起"_s);
    // An error wins over the loading note when both are set; with neither, status stays empty.
    if (inputs.zoomError) {
        bar.status = inputs.zoomError;
    } else if (inputs.zoomLoading) {
        bar.status = VorLocalization::text(u"正在载入原始像素…"_s);
    }
    return bar;
}

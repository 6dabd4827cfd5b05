/*
 * Derives all that the navigation bar shows from the controller's present state, without keeping
 * or changing anything. The batch panel takes precedence over a selected image, and with neither
 * the middle stays at nothing and only the open button's texts are filled.
 */
#include "Windows/EditorNavigationModel.h"

#include "App/AppController.h"
#include "Document/ImageDocument.h"
#include "Localization/VorLocalization.h"

#include <algorithm>

using namespace Qt::StringLiterals;

EditorNavigationModel EditorNavigationModel::make(const AppController& app) {
    EditorNavigationModel model;
    model.openTitle = VorLocalization::text(u"打开"_s);
    model.openHelp = VorLocalization::text(u"打开图片"_s);
    if (app.batchPresented) {
        model.middle = EditorNavigationModel::Middle::batchLabel;
        model.batchLabel = VorLocalization::text(u"批量工作区"_s);
        return model;
    }
    if (!app.selected) {
        return model;
    }
    model.middle = EditorNavigationModel::Middle::document;

    const bool allowed = app.canNavigateEditorDocuments();
    const std::optional<int> index = app.editorDocumentIndex();
    // At least 1, so an image with an empty list still reads "1 / 1".
    model.count = std::max(1, int(app.editorDocuments().size()));
    model.position = index.value_or(0) + 1;
    // An image outside the list (left there by the batch panel) has no
    // neighbours to step to: both arrows are off, not on and inert.
    model.previousEnabled = allowed && index && *index > 0;
    // The index is 0-based: of 3 images, index 2 shows position 3, with next off because 2 < 2
    // fails and previous on if navigation is allowed.
    model.nextEnabled = allowed && index && *index < model.count - 1;
    model.previousHelp = VorLocalization::text(u"上一张图片"_s);
    model.nextHelp = VorLocalization::text(u"下一张图片"_s);
    model.counterText = u"%1 / %2"_s.arg(model.position).arg(model.count);
    model.counterAccessibleName =
        VorLocalization::text(u"第 %1$@ 张，共 %2$@ 张"_s, {QString::number(model.position), QString::number(model.count)});

    // Closing also waits until the image is neither being saved nor dragged; the arrows do not
    // look at either.
    model.closeEnabled = allowed && !app.selected->saving() && !app.selected->dragging();
    model.closeHelp = VorLocalization::text(u"关闭当前图片（⌘W），不删除原文件"_s);
    model.closeAccessibleName = VorLocalization::text(u"关闭当前图片"_s);
    return model;
}

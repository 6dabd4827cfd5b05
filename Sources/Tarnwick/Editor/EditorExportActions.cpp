#include "Editor/EditorExportActions.h"

#include <algorithm>
#include <cmath>

EditorExportActions EditorExportActions::make(const Inputs& inputs) {
    EditorExportActions actions;
    if (!inputs.notice.isEmpty()) {
        actions.notice = inputs.notice;
    }
    if (inputs.ready) {
        actions.dragURL = inputs.transferURL;
    }
    const bool cropping = inputs.tool == EditorTool::crop;
    actions.enabled = !inputs.textEditing;
    actions.surfaceEnabled = !cropping;
    actions.copyEnabled = !cropping && inputs.ready && !inputs.copying;
    actions.saveAsEnabled = inputs.ready && !inputs.saving && !cropping;
    actions.saveEnabled = actions.saveAsEnabled;
    return actions;
}

int EditorExportActions::surfaceWidth(const QString& label, const TextWidth& width) {
    return std::max(int(std::ceil(width(label))) + 30, narrowestSurface);
}

/*
 * Turns a snapshot of the image's export state into what the action strip draws. make() settles
 * the busy texts first and then derives the button flags from them, because a button at work must
 * stay enabled. It keeps no state, so equal inputs give equal strips.
 */
#include "Editor/EditorExportActions.h"

#include "Document/ExportRequest.h"
#include "Localization/VorLocalization.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

EditorExportActions EditorExportActions::make(const Inputs& inputs) {
    EditorExportActions actions;
    if (!inputs.notice.isEmpty()) {
        actions.notice = inputs.notice;
    }
    if (inputs.ready) {
        actions.dragURL = inputs.transferURL;
    }
    const bool cropping = inputs.tool == EditorTool::crop;
    // A press while the export is being made is remembered, not refused.
    const bool askable = inputs.ready || inputs.exporting;
    if (inputs.copyRequested) {
        actions.copyBusy = awaitingExportText(ExportRequest::copy);
    } else if (inputs.copying) {
        actions.copyBusy = VorLocalization::text(u"正在准备复制…"_s);
    }
    if (inputs.saveRequested && inputs.exporting) {
        actions.saveBusy = awaitingExportText(ExportRequest::save);
    } else if (inputs.saving && !inputs.saveAsRequested) {
        actions.saveBusy = VorLocalization::text(u"正在保存"_s);
    }
    if (inputs.saveAsRequested) {
        actions.saveAsBusy = awaitingExportText(ExportRequest::saveAs);
    }
    actions.enabled = !inputs.textEditing;
    actions.surfaceEnabled = !cropping;
    // A busy text alone keeps a button enabled, even once the export is neither ready nor being
    // made. While saving with no request waiting, save stays enabled and save as does not.
    actions.copyEnabled = !cropping && (actions.copyBusy || askable);
    actions.saveAsEnabled = !cropping && (actions.saveAsBusy || (askable && !inputs.saving));
    actions.saveEnabled = !cropping && (actions.saveBusy || (askable && !inputs.saving));
    if (cropping) {
        actions.copyBusy.reset();
        actions.saveAsBusy.reset();
        actions.saveBusy.reset();
    }
    return actions;
}

int EditorExportActions::surfaceWidth(const QString& label, const TextWidth& width) {
    // A label 120.2 wide gives 121 + 30 = 151 and is raised to 190; one 170.5 wide gives 171 + 30
    // = 201.
    return std::max(int(std::ceil(width(label))) + 30, narrowestSurface);
}

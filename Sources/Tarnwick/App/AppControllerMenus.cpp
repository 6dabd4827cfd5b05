/*
 * Decides which menu commands are enabled and carries them out. performMenuCommand asks
 * validateMenuCommand again with the object focused at that moment, then hands the command to the
 * method that does the work. Text commands go to the focused object, and the two commands that
 * open a listed image or video look it up by the id passed along. A command's rule therefore
 * belongs in the validation, which guards both the menu and the shortcut.
 */
#include "App/AppController.h"

#include "Commands/TextResponder.h"
#include "Document/ImageDocument.h"
#include "Document/VideoDocument.h"
#include "Localization/VorLocalization.h"
#include "Platform/ScreenshotTool.h"
#include "Ports/DialogPort.h"
#include "Ports/CardsPort.h"

#include <algorithm>

using namespace Qt::StringLiterals;

bool AppController::validateMenuCommand(MenuCommand command, const QObject* responder) const {
    // Save, copy and the history need the editor's image, and none of them may
    // run while its crop is being adjusted.
    const bool editorImage = canUseSingleDocumentCommands() && !isCropping(*selected);
    switch (command) {
    case MenuCommand::closeCurrentEditorDocument:
        // Navigation may be allowed with nothing selected, hence the separate test. An image being
        // saved can't be closed from the menu until the save is over.
        return canNavigateEditorDocuments() && selected && !selected->saving();
    case MenuCommand::saveCurrent:
    case MenuCommand::saveAsCurrent:
    case MenuCommand::copyCurrent:
        // Asked for while the export is being made, they wait for it.
        return editorImage && (selected->ready() || selected->exportUnderWay()) && !selected->saving();
    case MenuCommand::undoCurrent:
        // Focused text with its own history answers alone. If it has nothing to undo, the command
        // is disabled even when the image has steps left, matching routeUndo, which would not
        // reach the image either.
        if (TextResponder::keepsOwnHistory(responder)) {
            return TextResponder::canUndo(responder);
        }
        return editorImage && !selected->undoStates().empty();
    case MenuCommand::redoCurrent:
        if (TextResponder::keepsOwnHistory(responder)) {
            return TextResponder::canRedo(responder);
        }
        return editorImage && !selected->redoStates().empty();
    case MenuCommand::cut:
    case MenuCommand::copy:
    case MenuCommand::paste:
    case MenuCommand::selectAll:
        return TextResponder::responds(responder, command);
    // A command without a case above is enabled, so a new one that has a precondition needs its
    // own case here.
    default:
        return true;
    }
}

void AppController::performMenuCommand(MenuCommand command, const QUuid& subject) {
    // A shortcut may arrive before a menu caught up with a change: what is
    // not enabled now does nothing.
    if (!validateMenuCommand(command, firstResponder())) {
        return;
    }
    // Has no default on purpose of coverage: compilers that check enum switches can then point out
    // a command left without an action.
    switch (command) {
    case MenuCommand::none:
        return;
    case MenuCommand::about:
        about();
        return;
    case MenuCommand::showSettings:
        showSettings();
        return;
    case MenuCommand::toggleCards:
        toggleCards();
        return;
    case MenuCommand::quit:
        requestQuit(QuitSource::user);
        return;
    case MenuCommand::openPanel:
        openPanel();
        return;
    case MenuCommand::showBatchPanel:
        presentBatchPanel();
        return;
    case MenuCommand::showScreenshotOptions:
        showScreenshotOptions();
        return;
    case MenuCommand::saveCurrent:
        saveCurrent();
        return;
    case MenuCommand::closeCurrentEditorDocument:
        closeCurrentEditorDocument();
        return;
    case MenuCommand::saveAsCurrent:
        saveAsCurrent();
        return;
    case MenuCommand::undoCurrent:
        undoCurrent();
        return;
    case MenuCommand::redoCurrent:
        redoCurrent();
        return;
    case MenuCommand::cut:
    case MenuCommand::copy:
    case MenuCommand::paste:
    case MenuCommand::selectAll:
        // The focus is asked for anew, as it is for the check above, so the command goes to the
        // object focused now.
        TextResponder::perform(firstResponder(), command);
        return;
    case MenuCommand::copyCurrent:
        copyCurrent();
        return;
    case MenuCommand::openTutorial:
        openTutorial();
        return;
    case MenuCommand::openWebCaptureGuide:
        openWebCaptureGuide();
        return;
    case MenuCommand::receiveRecentScreenshots:
        receiveRecentScreenshots();
        return;
    case MenuCommand::selectMenuDocument:
        // The validation doesn't look at subject; an id whose image has since closed is dealt with
        // in the lookup.
        selectMenuDocument(subject);
        return;
    case MenuCommand::openMenuVideo:
        openMenuVideo(subject);
        return;
    }
}

void AppController::toggleCards() {
    setCardsHidden(!overlays().hidden());
}

void AppController::showScreenshotOptions() {
    // A tool that opens ends the matter. Only when none does are the supported tools listed, one
    // to a line, in the alert.
    if (ScreenshotTool::open()) {
        return;
    }
    // Said once, in an alert: nothing is wrong with the work in the main window.
    QStringList lines {VorLocalization::text(
        u"截图保存到哪个文件夹，由截图工具的设置决定。Vorlane 能打开以下截图工具的设置，安装其中一个后再试："_s)};
    for (const QString& tool : ScreenshotTool::toolNames()) {
        lines.append(u"• "_s + tool);
    }
    ports_.dialogs->alert({VorLocalization::text(u"Vorlane"_s), VorLocalization::text(u"没有找到截图工具"_s),
                           lines.join(u'\n'), {VorLocalization::text(u"好"_s)}});
}

void AppController::selectMenuDocument(const QUuid& id) {
    const auto found = std::find_if(documents.begin(), documents.end(),
                                    [&](const std::shared_ptr<ImageDocument>& document) { return document->id() == id; });
    // A null id, or one no longer in the list, does nothing, so a menu built before the image
    // closed can still be clicked.
    if (!id.isNull() && found != documents.end()) {
        edit(*found);
    }
}

void AppController::openMenuVideo(const QUuid& id) {
    const auto found = std::find_if(videos.begin(), videos.end(),
                                    [&](const std::shared_ptr<VideoDocument>& video) { return video->id() == id; });
    // The same rule as for images, applied to the list of videos: an unknown or null id is
    // ignored.
    if (!id.isNull() && found != videos.end()) {
        open(*found);
    }
}

/*
 * Joins one image's document, canvas settings, text recognition and export form, and turns what
 * the bars ask for into edits and settings. Signals from these parts and from the controller end
 * in schedulePass(), which queues a single runPass(). That pass first publishes a changed snapshot
 * and then compares the watched values with those of the pass before to run the reactions. User
 * actions work the other way: they check whether they are allowed now, write the settings or
 * commit a changed copy of the document's state, and leave the follow-up to the next pass.
 */
#include "Editor/EditorModel.h"

#include "App/AppController.h"
#include "Document/ImageDocument.h"
#include "Editor/ExportFormModel.h"
#include "Localization/VorLocalization.h"
#include "Platform/WorkQueue.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>

using namespace Qt::StringLiterals;

// The snapshot runPass() compares to decide whether to emit changed(). A value the widgets draw
// has to be part of it, directly or within one of its members, or a change of that value alone
// leaves them undrawn.
struct EditorModel::Shown {
    EditorToolbarRow row;
    EditorContextBars bars;
    EditorViewBar viewBar;
    bool compact = false;
    bool ocrPresented = false;
    EditorExportActions actions;
    std::optional<ExportFormModel::Display> form;
    QString widthText;
    QString limitText;
    QString validation;

    bool operator==(const Shown&) const = default;
};

EditorModel::Shown EditorModel::shown() const {
    // The four empty braces are the form and its three texts; they stay empty in an editor without
    // export controls.
    Shown now {toolbarRow(), contextBars(), viewBar(), compact_, ocr_.presented(), exportActions(), {}, {}, {}, {}};
    if (exportForm_) {
        now.form = exportForm_->display();
        now.widthText = exportForm_->widthText();
        now.limitText = exportForm_->limitText();
        now.validation = exportForm_->validation();
    }
    return now;
}

// The id is read through the member document_, since the parameter of nearly the same name has
// been moved from by then. This relies on document_ being declared before documentID_ in the
// class.
EditorModel::EditorModel(std::shared_ptr<ImageDocument> document, AppController& app, bool showsExportControls,
                         std::shared_ptr<const TextRecognizer> recognizer, QObject* parent)
    : QObject(parent),
      palette([] { return QGuiApplication::palette(); }),
      document_(std::move(document)),
      documentID_(document_->id()),
      app_(&app),
      showsExportControls_(showsExportControls),
      ocr_(std::move(recognizer)) {
    // The baseline is taken before the signals are connected, so the first pass reacts only to
    // what differs from this moment. What must happen for the starting values themselves is done
    // by appear().
    previous_ = watched();
    if (showsExportControls_) {
        exportForm_ = std::make_unique<ExportFormModel>(document_, app, &settings_);
        connect(exportForm_.get(), &ExportFormModel::changed, this, &EditorModel::schedulePass);
    }
    connect(document_.get(), &ImageDocument::changed, this, &EditorModel::schedulePass);
    connect(&settings_, &CanvasSettings::changed, this, &EditorModel::schedulePass);
    connect(&ocr_, &OCRSession::changed, this, &EditorModel::schedulePass);
    connect(&app, &AppController::changed, this, &EditorModel::schedulePass);
}

// The form goes first, while the settings it was given a pointer to and the controller link are
// still there. The controller may already be gone, in which case app_ reads null and there is no
// crop mode to give back.
EditorModel::~EditorModel() {
    exportForm_.reset();
    // Only this image's crop mode ends: a newer editor may already hold it for its own.
    if (app_) {
        app_->setCropping(false, documentID_);
    }
}

// Call this only while the controller exists: the pointer is followed without a check.
AppController& EditorModel::app() const {
    return *app_;
}

// Only crossing the limit counts. Going from 1200 to 900 schedules nothing, while going from 900
// to 899 turns the editor compact and schedules a pass.
void EditorModel::setWidth(double width) {
    const bool compact = isCompact(width);
    if (compact == compact_) {
        return;
    }
    compact_ = compact;
    schedulePass();
}

// A controller that is gone reads as no recognition waiting. A value added here also needs a
// comparison in runPass() to have any effect.
EditorModel::Watched EditorModel::watched() const {
    Watched values;
    values.fontSize = settings_.fontSize();
    values.actualSize = settings_.actualSize();
    values.fitWidth = settings_.fitWidth();
    values.customScale = settings_.customScale();
    values.exportPreview = settings_.exportPreview();
    values.computing = document_->computing();
    values.revision = document_->revision();
    values.tool = settings_.tool();
    values.pendingOCRID = app_ ? app_->pendingOCRID : std::nullopt;
    return values;
}

// The flag folds a burst of signals into one queued call. The call is queued rather than direct so
// that a caller writing several settings in a row finishes before any reaction sees them; Qt drops
// it if the model is destroyed first.
void EditorModel::schedulePass() {
    if (passScheduled_) {
        return;
    }
    passScheduled_ = true;
    QMetaObject::invokeMethod(this, &EditorModel::runPass, Qt::QueuedConnection);
}

void EditorModel::runPass() {
    // Cleared before the work starts, so a change made by a listener or a reaction below can
    // schedule another pass instead of being swallowed.
    passScheduled_ = false;
    if (!app_) {
        return;
    }
    // The first pass has nothing to compare with and so emits. The snapshot is stored before the
    // signal goes out and is taken before the reactions run, so what they alter is published by
    // the pass they schedule.
    if (Shown drawn = shown(); !lastShown_ || !(*lastShown_ == drawn)) {
        lastShown_ = std::make_unique<Shown>(std::move(drawn));
        emit changed();
    }
    const Watched now = watched();
    const Watched before = previous_;
    // Replaced before any reaction runs. A watched value that a reaction writes therefore differs
    // from the baseline in the next pass and gets its own reaction there.
    previous_ = now;
    if (now.fontSize != before.fontSize) {
        textSizeRule();
    }
    if (now.actualSize != before.actualSize || now.fitWidth != before.fitWidth
        || now.customScale != before.customScale) {
        refreshZoom();
    }
    // Switching the preview on or off drops the selection, so a mark picked in one view is not
    // carried into the other.
    if (now.exportPreview != before.exportPreview) {
        settings_.setSelectedID(std::nullopt);
        refreshZoom();
    }
    if (now.computing != before.computing) {
        refreshZoom();
    }
    if (now.revision != before.revision) {
        refreshZoom();
        ocr_.documentChanged();
    }
    if (now.tool != before.tool) {
        toolChangeRule(settings_.tool());
    }
    if (now.pendingOCRID != before.pendingOCRID) {
        startPendingOCR();
    }
}

void EditorModel::refreshZoom() {
    if (app_) {
        settings_.updateZoom(*document_, app_->worker());
    }
}

// Applies a newly chosen size to the selected mark if that is a text. A selection of another kind,
// or an id no longer among the marks, leaves the document without a new step.
void EditorModel::textSizeRule() {
    const std::optional<QUuid>& selected = settings_.selectedID();
    if (!selected) {
        return;
    }
    // The search runs over this local copy, so writing through the iterator leaves the document
    // alone until change() commits it.
    EditState state = document_->state();
    const auto mark = std::find_if(state.marks.begin(), state.marks.end(), [&](const Mark& candidate) {
        return candidate.id == *selected && candidate.kind == ShapeKind::text;
    });
    if (mark == state.marks.end()) {
        return;
    }
    // Chosen in points on screen, kept in source pixels.
    mark->fontSize = settings_.fontSize() / std::max(settings_.zoomPercent() / 100.0, 0.01);
    document_->change(state);
}

// Runs from runPass(), which has already checked that the controller exists. Leaving the text tool
// in mid-edit asks for the text to be finished; the fresh id sets each request apart from the one
// before.
void EditorModel::toolChangeRule(EditorTool tool) {
    if (settings_.textEditing() && tool != EditorTool::text) {
        settings_.setFinishTextRequest(QUuid::createUuid());
    }
    app_->setCropping(tool == EditorTool::crop, documentID_);
}

void EditorModel::appear() {
    if (!app_) {
        return;
    }
    app_->setCropping(settings_.tool() == EditorTool::crop, documentID_);
    // Only a strictly taller image than four widths fits its width.
    const ImageAsset& asset = document_->asset();
    // An image 1000 wide and 4000 high keeps its view mode; at 4001 it is switched. The product is
    // taken in 64 bits so that a large width cannot overflow an int.
    if (qint64(asset.height) > 4 * qint64(asset.width)) {
        settings_.selectViewMode(1);
    }
    refreshZoom();
    startPendingOCR();
    if (exportForm_) {
        exportForm_->appear();
    }
}

void EditorModel::startPendingOCR() {
    if (!app_ || app_->pendingOCRID != documentID_) {
        return;
    }
    // Cleared before the start, so the request is carried out once although both appear() and
    // runPass() come here. Clearing it changes a watched value too, and the pass that follows
    // finds no request and returns.
    app_->setPendingOCRID(std::nullopt);
    ocr_.start(document_, *app_);
}

// --- Tool bar ---

EditorToolbarRow EditorModel::toolbarRow() const {
    ToolbarInputs inputs;
    inputs.tool = settings_.tool();
    inputs.colorIndex = settings_.colorIndex();
    inputs.lineWidth = settings_.lineWidth();
    inputs.mosaicWidth = settings_.mosaicWidth();
    inputs.exportPreview = settings_.exportPreview();
    inputs.computing = document_->computing();
    inputs.canUndo = !document_->undoStates().empty();
    inputs.canRedo = !document_->redoStates().empty();
    inputs.recognizing = ocr_.loading();
    inputs.compact = compact_;
    return EditorToolbarRow::make(inputs);
}

void EditorModel::perform(const ToolbarAction& action) {
    // A control is refused when it runs as well as drawn disabled: a click can
    // arrive after the state that disables it.
    if (!app_ || !toolbarRow().enabled(action)) {
        return;
    }
    const int width = document_->asset().width;
    const int height = document_->asset().height;
    // A copy to edit. The cases that change the image hand it to change(); the others only write
    // settings and leave it unused.
    EditState state = document_->state();
    switch (action.kind) {
    case ToolbarAction::Kind::tool:
        // Writing the tool does not reach the controller yet. Its crop mode follows in the next
        // pass through toolChangeRule().
        settings_.setTool(action.tool);
        settings_.setSelectedID(std::nullopt);
        // The rectangle being edited starts as the current crop, or the whole image.
        settings_.setCropDraft(action.tool == EditorTool::crop ? std::optional(state.resolvedCrop(width, height))
                                                               : std::nullopt);
        break;
    case ToolbarAction::Kind::rotate:
        state.rotateClockwise(width, height);
        document_->change(state);
        break;
    case ToolbarAction::Kind::mirrorHorizontally:
        state.mirroredHorizontally = !state.mirroredHorizontally;
        document_->change(state);
        break;
    case ToolbarAction::Kind::mirrorVertically:
        state.mirroredVertically = !state.mirroredVertically;
        document_->change(state);
        break;
    case ToolbarAction::Kind::color:
        // The setting has to be written before applyStyle(), which reads the colour back from the
        // settings.
        settings_.setColorIndex(action.colorIndex);
        applyStyle();
        break;
    case ToolbarAction::Kind::lineWidth:
        settings_.setLineWidth(action.width);
        applyStyle();
        break;
    case ToolbarAction::Kind::mosaicWidth:
        // Unlike the line width, this does not restyle the selected mark.
        settings_.setMosaicWidth(action.width);
        break;
    case ToolbarAction::Kind::undo:
    case ToolbarAction::Kind::redo:
        // Through the export form, where there is one: a width typed a moment
        // ago is a step of its own, and a wrong entry is taken back first.
        if (exportForm_) {
            action.kind == ToolbarAction::Kind::undo ? exportForm_->undo() : exportForm_->redo();
        } else {
            action.kind == ToolbarAction::Kind::undo ? document_->undo() : document_->redo();
        }
        break;
    case ToolbarAction::Kind::recognizeText:
        ocr_.start(document_, *app_);
        break;
    }
}

// Colour and line width are applied together. Choosing only a new colour therefore also gives the
// mark the line width set now, if it had another one.
void EditorModel::applyStyle() {
    const std::optional<QUuid>& selected = settings_.selectedID();
    if (!selected) {
        return;
    }
    EditState state = document_->state();
    const auto mark = std::find_if(state.marks.begin(), state.marks.end(),
                                   [&](const Mark& candidate) { return candidate.id == *selected; });
    // Mosaic strokes keep their own colour and width.
    if (mark == state.marks.end() || mark->kind == ShapeKind::mosaic) {
        return;
    }
    // The same colour a new mark of this swatch would get.
    const QColor color = CanvasSettings::markColor(settings_.colorIndex(), palette());
    mark->red = color.redF();
    mark->green = color.greenF();
    mark->blue = color.blueF();
    mark->lineWidth = settings_.lineWidth();
    document_->change(state);
}

// --- Context bars ---

EditorContextBars EditorModel::contextBars() const {
    EditorContextBars::Inputs inputs;
    inputs.tool = settings_.tool();
    inputs.selectedID = settings_.selectedID();
    inputs.fontSize = settings_.fontSize();
    inputs.pickedHex = settings_.pickedHex();
    inputs.cropDraft = settings_.cropDraft();
    inputs.exportPreview = settings_.exportPreview();
    inputs.state = document_->state();
    inputs.sourceWidth = document_->asset().width;
    inputs.sourceHeight = document_->asset().height;
    return EditorContextBars::make(inputs);
}

// Choosing the size that is already set leaves the watched value equal, so the next pass does not
// resize the selected mark.
void EditorModel::chooseFontSize(double size) {
    settings_.setFontSize(size);
}

void EditorModel::editText() {
    if (settings_.selectedID()) {
        settings_.setEditTextRequest(QUuid::createUuid());
    }
}

// The request is made here even if no text is being edited. If editing still goes on when the pass
// for the tool change runs, toolChangeRule() makes a second one.
void EditorModel::finishText() {
    settings_.setFinishTextRequest(QUuid::createUuid());
    settings_.setTool(EditorTool::select);
}

void EditorModel::copyPickedColor(QClipboard& clipboard) {
    const std::optional<QString>& code = settings_.pickedHex();
    if (!code) {
        return;
    }
    // A new data object: whatever the clipboard held before is gone.
    auto* data = new QMimeData;
    data->setText(*code);
    // The clipboard takes ownership of the data object, so it must not be deleted here.
    clipboard.setMimeData(data);
}

void EditorModel::finishEyedropper() {
    settings_.setTool(EditorTool::select);
}

// Only the draft grows back to the whole image; the crop kept in the document stays until
// applyCrop().
void EditorModel::resetCropDraft() {
    if (settings_.tool() != EditorTool::crop) {
        return;
    }
    const ImageAsset& asset = document_->asset();
    settings_.setCropDraft(QRectF(0, 0, asset.width, asset.height));
}

void EditorModel::cancelCrop() {
    if (settings_.tool() != EditorTool::crop) {
        return;
    }
    settings_.setCropDraft(std::nullopt);
    settings_.setTool(EditorTool::select);
}

void EditorModel::applyCrop() {
    // Taken by value, as the draft in the settings is cleared further down. A draft of 2 × 2
    // passes; one 1.5 wide is refused and leaves the crop tool and the draft as they are.
    const std::optional<QRectF> draft = settings_.cropDraft();
    if (settings_.tool() != EditorTool::crop || !draft || draft->width() < 2 || draft->height() < 2) {
        return;
    }
    EditState state = document_->state();
    state.setCrop(*draft, document_->asset().width, document_->asset().height);
    document_->change(state);
    settings_.setCropDraft(std::nullopt);
    settings_.setTool(EditorTool::select);
}

// Does nothing in the export preview, while a crop is being edited or when the image has no crop,
// so no empty undo step is made.
void EditorModel::restoreWholeImage() {
    if (settings_.exportPreview() || settings_.tool() == EditorTool::crop || !document_->state().cropRect) {
        return;
    }
    EditState state = document_->state();
    state.setCrop(std::nullopt, document_->asset().width, document_->asset().height);
    document_->change(state);
}

// --- View bar ---

EditorViewBar EditorModel::viewBar() const {
    EditorViewBar::Inputs inputs;
    inputs.viewMode = settings_.viewMode();
    inputs.scale = settings_.currentScale();
    inputs.zoomPercent = settings_.zoomPercent();
    inputs.textEditing = settings_.textEditing();
    inputs.zoomLoading = settings_.zoomLoading();
    inputs.zoomError = settings_.zoomError();
    inputs.state = document_->state();
    inputs.savedState = document_->savedState();
    inputs.requiresInitialSave = document_->requiresInitialSave();
    inputs.sourceWidth = document_->asset().width;
    inputs.sourceHeight = document_->asset().height;
    return EditorViewBar::make(inputs);
}

void EditorModel::selectViewMode(int mode) {
    settings_.selectViewMode(mode);
}

void EditorModel::zoomIn() {
    settings_.zoomIn();
}

void EditorModel::zoomOut() {
    settings_.zoomOut();
}

// --- Export actions ---

EditorExportActions EditorModel::exportActions() const {
    EditorExportActions::Inputs inputs;
    inputs.ready = document_->ready();
    inputs.exporting = document_->exportUnderWay();
    inputs.copying = document_->copying();
    inputs.saving = document_->saving();
    inputs.saveRequested = document_->requested(ExportRequest::save);
    inputs.saveAsRequested = document_->requested(ExportRequest::saveAs);
    inputs.copyRequested = document_->requested(ExportRequest::copy);
    inputs.tool = settings_.tool();
    inputs.textEditing = settings_.textEditing();
    inputs.notice = document_->notice();
    // The lookup is guarded because value() returns an empty URL for a missing key, which would
    // count as a transfer copy instead of none.
    if (app_ && app_->transferURLs.contains(documentID_)) {
        inputs.transferURL = app_->transferURLs.value(documentID_);
    }
    return EditorExportActions::make(inputs);
}

DragSurface EditorModel::exportSurface() const {
    DragSurface surface;
    const EditorExportActions actions = exportActions();
    // The URL is left out while a text is edited or the crop tool is active, but the label and the
    // drag callback are filled in regardless.
    if (actions.enabled && actions.surfaceEnabled) {
        surface.url = actions.dragURL;
    }
    surface.label = VorLocalization::text(u"↕ 拖出图片到其他应用"_s);
    // The callback may be called after the editor has closed, so it holds a guarded pointer and
    // then does nothing. The cast is needed because this method is const and reporting a drag is
    // not.
    QPointer<EditorModel> self(const_cast<EditorModel*>(this));
    surface.dragChanged = [self](bool dragging) {
        if (self) {
            self->exportDragChanged(dragging);
        }
    };
    return surface;
}

void EditorModel::exportDragChanged(bool dragging) {
    document_->advanceExpiration();
    document_->setDragging(dragging);
    // Only the start of a drag marks the copy as offered; the end does not take the mark back.
    if (dragging && app_) {
        // The receiver may read the copy long after a newer export replaced it.
        app_->markTransferOffered(documentID_);
    }
}

// The state is worked out afresh for the click, not taken from what was last drawn. A busy copy
// button still counts as enabled, so a press during a copy reaches the controller again.
void EditorModel::copyImage() {
    const EditorExportActions actions = exportActions();
    if (app_ && actions.enabled && actions.copyEnabled) {
        app_->copy(document_);
    }
}

// Each variant answers to its own flag: during a plain save with nothing else requested, a second
// save goes through to the controller and a save as is dropped.
void EditorModel::save(bool asNew) {
    const EditorExportActions actions = exportActions();
    if (app_ && actions.enabled && (asNew ? actions.saveAsEnabled : actions.saveEnabled)) {
        app_->save(document_, asNew);
    }
}

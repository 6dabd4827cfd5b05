/*
 * Puts together the editor of one image and connects its parts to the EditorModel it owns. The
 * model is made first because the band and the bars are built on it. Clicks and width changes go
 * to the model, and its changed signal leads back to refresh(), which updates the parts and opens
 * or closes the recognised-text sheet.
 */
#include "Editor/EditorView.h"

#include "App/AppController.h"
#include "Canvas/AnnotationCanvasView.h"
#include "Canvas/CanvasScrollView.h"
#include "Editor/EditorModel.h"
#include "Editor/EditorToolbarBand.h"
#include "Editor/EditorViewBarView.h"
#include "Editor/ExportActionsView.h"
#include "Editor/ExportFormModel.h"
#include "Editor/ExportFormView.h"
#include "Editor/OCRResultSheet.h"
#include "Theme/VorTheme.h"

#include "Windows/ThemedBackground.h"

#include <QPointer>
#include <QVBoxLayout>

EditorView::EditorView(std::shared_ptr<ImageDocument> document, AppController& app, bool showsExportControls,
                       QWidget* parent, std::shared_ptr<const TextRecognizer> recognizer)
    : QWidget(parent),
      model_(std::make_unique<EditorModel>(std::move(document), app, showsExportControls,
                                           recognizer ? std::move(recognizer) : OCRSession::defaultRecognizer())) {
    setObjectName(QStringLiteral("editorView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    band_ = new EditorToolbarBand(*model_, this);
    column->addWidget(band_);
    canvas_ = new CanvasScrollView(this);
    column->addWidget(canvas_, 1);
    viewBar_ = new EditorViewBarView(*model_, this, this);
    column->addWidget(viewBar_);
    // A null form means an editor without export controls. The form and the actions are made
    // together, so refresh() tests only exportForm_ before using both.
    if (ExportFormModel* form = model_->exportForm()) {
        auto* divider = new ThemedBackground(VorTheme::line, this);
        divider->setFixedHeight(1);
        column->addWidget(divider);
        exportForm_ = new ExportFormView(*form, this);
        column->addWidget(exportForm_);
        exportActions_ = new ExportActionsView(*model_, this);
        column->addWidget(exportActions_);
    }

    // Marks take the colours the canvas draws with.
    model_->palette = [canvas = QPointer<AnnotationCanvasView>(&canvas_->canvas())] {
        return canvas ? canvas->palette() : QPalette();
    };
    // The canvas keeps this callback, so it holds a guarded pointer: data arriving after the
    // controller is gone is ignored.
    QPointer<AppController> controller = &app;
    canvas_->present({model_->document(), &model_->settings(), [controller](const QMimeData& data) {
                          if (controller) {
                              controller->receive(data, true);
                          }
                      }});
    connect(&canvas_->canvas(), &AnnotationCanvasView::copyRequested, &app, &AppController::copyCurrent);
    // Connected after the widgets are made, so a change signalled during construction can't reach
    // refresh() while its pointers are unset.
    connect(model_.get(), &EditorModel::changed, this, &EditorView::refresh);
}

// The sheet and the model go first: the sheet shows the model's session, and
// the model's going-away rule reaches the controller, not the widgets.
EditorView::~EditorView() {
    // The sheet is a child of window(), so in a larger window it would outlive this view. Deleting
    // does nothing if the sheet has already closed and sheet_ is null.
    delete sheet_;
    model_.reset();
}

void EditorView::refresh() {
    band_->refresh();
    viewBar_->refresh();
    if (exportForm_) {
        const CanvasSettings& settings = model_->settings();
        exportForm_->setCompact(model_->compact());
        exportForm_->setEnabled(settings.tool() != EditorTool::crop && !settings.textEditing());
        exportForm_->refresh();
        exportActions_->refresh();
    }
    presentSheet();
}

OCRResultSheet* EditorView::textSheet() const {
    return sheet_;
}

// Acts only when the wanted and the actual state differ, so it can run on every refresh without
// opening a second sheet.
void EditorView::presentSheet() {
    const bool wanted = model_->ocr().presented();
    if (wanted && !sheet_) {
        sheet_ = new OCRResultSheet(model_->ocr(), window());
        // Closing destroys the sheet, and the QPointer then becomes null by itself, which lets a
        // later recognition open a new one.
        sheet_->setAttribute(Qt::WA_DeleteOnClose);
        sheet_->resize(sheet_->sizeHint());
        sheet_->open();
    } else if (!wanted && sheet_) {
        sheet_->close();
    }
}

void EditorView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget gets a show event each time it is shown again; the flag makes the model appear once
    // only. The width is set first so that the model has it when appear() runs.
    if (!appeared_) {
        appeared_ = true;
        model_->setWidth(width());
        model_->appear();
    }
}

void EditorView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    model_->setWidth(width());
}

#include "Editor/EditorView.h"

#include "App/AppController.h"
#include "Canvas/AnnotationCanvasView.h"
#include "Canvas/CanvasScrollView.h"
#include "Editor/EditorModel.h"
#include "Editor/EditorToolbarBand.h"
#include "Editor/EditorViewBarView.h"

#include <QPointer>
#include <QVBoxLayout>

EditorView::EditorView(std::shared_ptr<ImageDocument> document, AppController& app, bool showsExportControls,
                       QWidget* parent)
    : QWidget(parent),
      model_(std::make_unique<EditorModel>(std::move(document), app, showsExportControls)) {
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

    // Marks take the colours the canvas draws with.
    model_->palette = [canvas = QPointer<AnnotationCanvasView>(&canvas_->canvas())] {
        return canvas ? canvas->palette() : QPalette();
    };
    QPointer<AppController> controller = &app;
    canvas_->present({model_->document(), &model_->settings(), [controller](const QMimeData& data) {
                          if (controller) {
                              controller->receive(data, true);
                          }
                      }});
    connect(&canvas_->canvas(), &AnnotationCanvasView::copyRequested, &app, &AppController::copyCurrent);
    connect(model_.get(), &EditorModel::changed, this, &EditorView::refresh);
}

// The model goes first: its going-away rule reaches the controller, not the widgets.
EditorView::~EditorView() {
    model_.reset();
}

void EditorView::refresh() {
    band_->refresh();
    viewBar_->refresh();
}

void EditorView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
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

#include "Canvas/AnnotationCanvasView.h"

#include "Canvas/CanvasSettings.h"
#include "Document/ImageDocument.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

AnnotationCanvasView::AnnotationCanvasView(QWidget* parent) : QWidget(parent)
{
    // The drawing pass covers every pixel of the view.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
}

void AnnotationCanvasView::setDocument(const std::shared_ptr<ImageDocument>& document)
{
    document_ = document;
    update();
}

void AnnotationCanvasView::setSettings(CanvasSettings* settings)
{
    settings_ = settings;
    update();
}

void AnnotationCanvasView::setReceive(DropHandler handler)
{
    receive_ = std::move(handler);
}

void AnnotationCanvasView::setImageRect(const QRectF& rect)
{
    if (imageRect_ == rect)
        return;
    imageRect_ = rect;
    update();
}

void AnnotationCanvasView::setDraft(const std::optional<Mark>& mark)
{
    draft_ = mark;
    update();
}

void AnnotationCanvasView::setEditingMark(const std::optional<Mark>& mark)
{
    editingMark_ = mark;
    update();
}

void AnnotationCanvasView::setBrushPoint(const std::optional<QPointF>& point)
{
    if (brushPoint_ == point)
        return;
    brushPoint_ = point;
    update();
}

CanvasGeometry AnnotationCanvasView::mapping() const
{
    const auto document = document_.lock();
    if (!document)
        return CanvasGeometry();
    return CanvasGeometry(document->asset().width, document->asset().height, document->state(), imageRect_);
}

std::vector<std::pair<QRectF, Qt::CursorShape>> AnnotationCanvasView::cursorRects() const
{
    const auto document = document_.lock();
    if (!settings_ || !document)
        return {};
    switch (settings_->tool()) {
    case EditorTool::text:
        return {{imageRect_, Qt::IBeamCursor}};
    case EditorTool::eyedropper:
        return {{imageRect_, Qt::CrossCursor}};
    case EditorTool::select: {
        if (!settings_->selectedID())
            return {};
        const auto& marks = document->state().marks;
        const auto found = std::find_if(marks.begin(), marks.end(), [&](const Mark& mark) {
            return mark.id == *settings_->selectedID() && mark.kind == ShapeKind::text;
        });
        if (found == marks.end())
            return {};
        return {{viewRect(found->rect), Qt::OpenHandCursor}};
    }
    default:
        return {};
    }
}

void AnnotationCanvasView::updateCursor(const QPointF& point)
{
    for (const auto& [rect, shape] : cursorRects()) {
        if (rect.contains(point)) {
            setCursor(shape);
            return;
        }
    }
    unsetCursor();
}

void AnnotationCanvasView::invalidateCursorRects()
{
    updateCursor(mapFromGlobal(QCursor::pos()));
}

void AnnotationCanvasView::paintEvent(QPaintEvent* event)
{
    const auto document = document_.lock();
    CanvasScene scene;
    scene.bounds = rect();
    scene.document = document.get();
    scene.settings = settings_.data();
    scene.imageRect = imageRect_;
    scene.draft = draft_;
    scene.editingMark = editingMark_;
    scene.brushPoint = brushPoint_;
    scene.palette = palette();
    QPainter painter(this);
    painter_.paint(painter, scene, event->rect());
}

void AnnotationCanvasView::mouseMoveEvent(QMouseEvent* event)
{
    updateCursor(event->position());
    QWidget::mouseMoveEvent(event);
}

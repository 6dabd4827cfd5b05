/*
 * Shows one image with its marks and passes mouse and key events on to helpers for pointer
 * gestures, crop editing and in-place text. The settings' tool decides the route: crop events go
 * to the crop helper, those of other tools to the pointer input, and both work on the same gesture
 * object. The setters store view state and ask for a repaint, and each paint gathers that state
 * into a new scene for the painter. The document is held weakly and the settings through a guarded
 * pointer, so either can vanish between events and is checked before use.
 */
#include "Canvas/AnnotationCanvasView.h"

#include "Canvas/AnnotationTextView.h"
#include "Canvas/CanvasEyedropper.h"
#include "Canvas/CanvasSettings.h"
#include "Canvas/TextMoveHandle.h"
#include "Document/ImageDocument.h"
#include "Localization/VorLocalization.h"
#include "Widgets/FileDropTarget.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

// Assistive technologies see the canvas as an image and the text grip as a button.
QAccessibleInterface* accessibleCanvasParts(const QString& className, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    if (className == QLatin1String(AnnotationCanvasView::staticMetaObject.className()))
        return new QAccessibleWidget(widget, QAccessible::Graphic);
    if (className == QLatin1String(TextMoveHandle::staticMetaObject.className()))
        return new QAccessibleWidget(widget, QAccessible::Button);
    // A null result lets Qt go on to its other factories, so the remaining widgets keep their
    // usual interfaces.
    return nullptr;
}

}  // namespace

AnnotationCanvasView::AnnotationCanvasView(QWidget* parent) : QWidget(parent)
{
    // The initializer of a static local runs once, so the factory is installed a single time
    // however many canvases are made.
    static const bool accessible = [] {
        QAccessible::installFactory(accessibleCanvasParts);
        return true;
    }();
    Q_UNUSED(accessible);
    // The drawing pass covers every pixel of the view.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves arrive only while a button is held, and neither the hover cursor nor
    // the mosaic brush preview would follow the pointer.
    setMouseTracking(true);
    drops_ = new FileDropTarget(this);
    setAccessibleName(VorLocalization::text(QStringLiteral("图片标注画布")));
}

void AnnotationCanvasView::setDocument(const std::shared_ptr<ImageDocument>& document)
{
    // Stored as a weak pointer: the canvas does not keep a closed image alive, and every reader
    // has to lock it first.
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
    drops_->receive = std::move(handler);
}

const AnnotationCanvasView::DropHandler& AnnotationCanvasView::receive() const
{
    return drops_->receive;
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
    // Built anew on each call from the current edit and image rectangle, so a mapping kept across
    // an edit or a layout is out of date.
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
        // The selected id may name a mark that the state does not hold, hence the null check;
        // marks other than text get no cursor of their own.
        const Mark* selected = document->state().mark(*settings_->selectedID());
        if (!selected || selected->kind != ShapeKind::text)
            return {};
        return {{viewRect(selected->rect), Qt::OpenHandCursor}};
    }
    default:
        return {};
    }
}

void AnnotationCanvasView::updateCursor(const QPointF& point)
{
    // The first area that contains the point wins.
    for (const auto& [rect, shape] : cursorRects()) {
        if (rect.contains(point)) {
            setCursor(shape);
            return;
        }
    }
    unsetCursor();
}

// For changes that come without a mouse move, such as another tool or selection under a resting
// pointer.
void AnnotationCanvasView::invalidateCursorRects()
{
    updateCursor(mapFromGlobal(QCursor::pos()));
}

void AnnotationCanvasView::paintEvent(QPaintEvent* event)
{
    const auto document = document_.lock();
    CanvasScene scene;
    scene.bounds = rect();
    // The scene takes a raw pointer; the locked `document` above keeps the image alive until
    // painting is done.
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

namespace {

// The keys the canvas keeps from menu shortcuts while it has the focus.
bool deletes(const QKeyEvent& event)
{
    return event.key() == Qt::Key_Backspace || event.key() == Qt::Key_Delete;
}

bool confirms(const QKeyEvent& event)
{
    // Qt reports the main key as Return and the one on the keypad as Enter.
    return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
}

// Shift is not among the chords: Shift+Delete still counts as plain, while Ctrl+Delete is left to
// the shortcuts.
bool plain(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers chords = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    return !(event.modifiers() & chords);
}

}  // namespace

bool AnnotationCanvasView::event(QEvent* event)
{
    // Qt sends this event before it looks for a matching shortcut; accepting it makes the key
    // arrive in keyPressEvent() instead. Return is claimed only while cropping, so with other
    // tools a shortcut may still take it.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        const bool cropping = settings_ && settings_->tool() == EditorTool::crop;
        if (plain(key) && (deletes(key) || key.key() == Qt::Key_Escape || (confirms(key) && cropping))) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void AnnotationCanvasView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        // The base class ignores the press, which lets it travel on to the parent widget.
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    // A press while a text is open only closes it.
    if (text_.isOpen()) {
        finishText();
        return;
    }
    const auto document = document_.lock();
    if (!document || !settings_ || settings_->exportPreview())
        return;
    setFocus(Qt::MouseFocusReason);
    const QPointF view = event->position();
    if (settings_->tool() == EditorTool::crop)
        crop_.press(view);
    else
        input_.press(view);
    updateCursor(view);
}

void AnnotationCanvasView::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF view = event->position();
    if (event->buttons() & Qt::LeftButton) {
        const auto document = document_.lock();
        // A drag needs a gesture with a start. A press that merely closed a text, or came during
        // the export preview, returned before reaching either helper and so gives the following
        // moves none.
        if (document && settings_ && !settings_->exportPreview() && input_.gesture().start) {
            if (settings_->tool() == EditorTool::crop) {
                // A crop drag also needs the crop the gesture began with; without it the move
                // changes nothing.
                if (input_.gesture().initialCrop)
                    crop_.drag(view);
            } else {
                input_.drag(view, event->modifiers().testFlag(Qt::ShiftModifier));
            }
        }
    } else if (settings_ && settings_->tool() == EditorTool::mosaic) {
        // Reached only with the left button up, so here the brush preview follows a hovering
        // pointer.
        setBrushPoint(view);
    }
    updateCursor(view);
    event->accept();
}

void AnnotationCanvasView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    if (settings_ && settings_->exportPreview()) {
        // Nothing is committed, and nothing needs drawing again.
        draft_.reset();
        input_.gesture().endMarkGesture();
        return;
    }
    if (settings_ && settings_->tool() == EditorTool::crop)
        crop_.release();
    else
        input_.release(event->position());
    updateCursor(event->position());
}

void AnnotationCanvasView::leaveEvent(QEvent* event)
{
    // Otherwise the brush preview would stay painted where the pointer left the view.
    brushPoint_.reset();
    update();
    QWidget::leaveEvent(event);
}

void AnnotationCanvasView::keyPressEvent(QKeyEvent* event)
{
    if (deletes(*event)) {
        input_.deleteSelection();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // Called whatever the tool is, because cancelCrop() also ends a gesture under way and
        // returns to the select tool.
        cancelCrop();
        event->accept();
        return;
    }
    if (confirms(*event) && settings_ && settings_->tool() == EditorTool::crop) {
        applyCrop();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        copy();
        event->accept();
        return;
    }
    // Keys not used here, Return outside the crop tool among them, are ignored by the base class
    // and so reach the parent.
    QWidget::keyPressEvent(event);
}

void AnnotationCanvasView::copy()
{
    emit copyRequested();
}

void AnnotationCanvasView::beginText(const Mark& mark)
{
    text_.begin(mark);
}

void AnnotationCanvasView::finishText()
{
    text_.finish();
}

void AnnotationCanvasView::processTextRequests()
{
    text_.processRequests();
}

void AnnotationCanvasView::pickColor(const QPointF& view)
{
    const auto document = document_.lock();
    if (!document)
        return;
    // The zoom image while one shows the image itself (not an export), else
    // the preview: both are the current crop, turned and mirrored.
    const bool zoomShown = settings_ && settings_->zoomed() && !settings_->exportPreview() &&
                           !settings_->zoomImage().isNull();
    const QImage& shown = zoomShown ? settings_->zoomImage() : document->orientedPreview();
    const auto hex = CanvasEyedropper::pick(shown, imageRect_, view);
    // When no colour is found under the point, the one picked before stays.
    if (hex && settings_)
        settings_->setPickedHex(hex);
}

void AnnotationCanvasView::applyCrop()
{
    crop_.apply();
}

void AnnotationCanvasView::cancelCrop()
{
    crop_.cancel();
}

void AnnotationCanvasView::scrollWhileDragging(const QPointF& view)
{
    // A scroll area keeps its content inside a viewport widget, so the area is this view's
    // grandparent. The comparison below rules out a view nested in some other way, for which
    // nothing scrolls.
    QWidget* viewport = parentWidget();
    auto* area = viewport ? qobject_cast<QAbstractScrollArea*>(viewport->parentWidget()) : nullptr;
    if (!area || area->viewport() != viewport)
        return;
    const QPointF inside = mapTo(viewport, view);
    const QRectF visible(viewport->rect());
    // The distance by which the point lies outside, signed by side, and 0 within. In a viewport
    // 400 wide, x = 412 gives 12 and moves a scroll bar from 100 to 112; x = -5 gives -5 and moves
    // it to 95.
    const double dx = inside.x() < visible.left()    ? inside.x() - visible.left()
                      : inside.x() > visible.right() ? inside.x() - visible.right()
                                                     : 0;
    const double dy = inside.y() < visible.top()      ? inside.y() - visible.top()
                      : inside.y() > visible.bottom() ? inside.y() - visible.bottom()
                                                      : 0;
    // Rounded to whole steps, so an overshoot of 0.4 does not scroll; setValue() keeps the result
    // within the bar's range.
    if (dx != 0)
        area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->value() + int(std::lround(dx)));
    if (dy != 0)
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() + int(std::lround(dy)));
}

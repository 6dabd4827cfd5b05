/*
 * Fits the canvas widget into a scrolling viewport and turns wheel, pinch and key input into scale
 * changes. Input handlers change the settings and then run a layout at once, while document and
 * settings signals go through a refresh that queues one. A layout pass reads the view mode, has
 * the scale and positions computed, then sizes and moves the canvas and sets up the scroll bars.
 * Pointer zooms leave an anchor in canvas coordinates, which the next layout that has a document
 * uses up, so it must be set before that layout runs.
 */
#include "Canvas/CanvasScrollView.h"

#include "Canvas/AnnotationCanvasView.h"
#include "Canvas/CanvasLayout.h"
#include "Canvas/CanvasSettings.h"
#include "Canvas/CanvasZoomKeys.h"
#include "Document/ImageDocument.h"
#include "Theme/VorTheme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <QWheelEvent>

#include <cmath>
#include <utility>

CanvasScrollView::CanvasScrollView(QWidget* parent)
    : QAbstractScrollArea(parent), canvas_(new AnnotationCanvasView(viewport()))
{
    // The scroll area takes no focus itself; the focus proxy set below hands it to the canvas.
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    canvas_->setGeometry(0, 0, 0, 0);
    canvas_->installEventFilter(this);
    viewport()->installEventFilter(this);
    setFocusProxy(canvas_);
}

CanvasScrollView::~CanvasScrollView() = default;

void CanvasScrollView::present(const AnnotationCanvas& content)
{
    // An open text edit is committed to its own document before the canvas
    // takes another one.
    if (canvas_->document() != content.document)
        canvas_->finishText();
    // The previous document and settings must stop triggering refresh before new ones are
    // connected. When the new content has no document or no settings, that connection simply stays
    // disconnected.
    disconnect(documentConnection_);
    disconnect(settingsConnection_);
    canvas_->setDocument(content.document);
    canvas_->setSettings(content.settings);
    canvas_->setReceive(content.receive);
    if (content.document)
        documentConnection_ = connect(content.document.get(), &ImageDocument::changed, this, &CanvasScrollView::refresh);
    if (content.settings)
        settingsConnection_ = connect(content.settings, &CanvasSettings::changed, this, &CanvasScrollView::refresh);
    refresh();
}

void CanvasScrollView::refresh()
{
    canvas_->processTextRequests();
    setNeedsLayout();
    canvas_->update();
    canvas_->invalidateCursorRects();
}

void CanvasScrollView::setNeedsLayout()
{
    if (layoutPending_)
        return;
    layoutPending_ = true;
    // The queued call runs after the current handler returns, so a burst of changes ends in one
    // layout. The flag is cleared before layoutNow, so a request raised during that layout queues
    // another instead of being lost.
    QMetaObject::invokeMethod(
        this,
        [this] {
            layoutPending_ = false;
            layoutNow();
        },
        Qt::QueuedConnection);
}

void CanvasScrollView::layoutNow()
{
    // Showing or hiding a scroller resizes the visible area in the middle of
    // a layout; the layout then runs once more with the new size.
    if (inLayout_) {
        layoutAgain_ = true;
        return;
    }
    inLayout_ = true;
    // A scroll bar that appears can shrink the area, and the next pass can hide it again. The
    // limit of three passes ends such a back and forth instead of looping forever.
    for (int pass = 0; pass < 3; ++pass) {
        layoutAgain_ = false;
        layoutOnce();
        if (!layoutAgain_)
            break;
    }
    inLayout_ = false;
}

QPointF CanvasScrollView::scrollOrigin() const
{
    return QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

// One pass: picks the image size, computes the layout, then applies it to the settings, the canvas
// and the scroll bars in that order. Without a document it leaves everything as it is.
void CanvasScrollView::layoutOnce()
{
    const auto document = canvas_->document();
    if (!document)
        return;
    CanvasSettings* settings = canvas_->settings();

    QSizeF imageSize;
    // The exported image can differ in size from the source. Until a result is ready, the preview
    // is laid out with the oriented source size.
    if (settings && settings->exportPreview() && document->ready()) {
        imageSize = QSizeF(document->result()->width, document->result()->height);
    } else {
        const ImageAsset& asset = document->asset();
        const CompositionSize oriented = document->state().orientedSourceSize(asset.width, asset.height);
        imageSize = QSizeF(oriented.width, oriented.height);
    }
    CanvasLayout::Mode mode;
    mode.hasSettings = settings != nullptr;
    if (settings) {
        mode.customScale = settings->customScale();
        mode.actualSize = settings->actualSize();
        mode.fitWidth = settings->fitWidth();
    }
    // Taking the anchor out here limits it to this pass. A repeated pass or a later queued layout
    // works from the scroll position already reached, not from a canvas point measured at the old
    // scale.
    const QSize visible = viewport()->size();
    const CanvasLayout::Result layout = CanvasLayout::layout(
        {QSizeF(visible), scrollOrigin(), canvas_->imageRect(), std::exchange(zoomAnchor_, std::nullopt), imageSize,
         mode});

    if (settings) {
        settings->setDisplayedScale(layout.scale);
        // Never published inside the layout: the change would lay out again.
        if (layout.percent != settings->zoomPercent()) {
            // The percentage is compared again on delivery, because it may have changed while the
            // call was queued, and the pointer guards against settings that are gone by then.
            const QPointer<CanvasSettings> target(settings);
            const int percent = layout.percent;
            QMetaObject::invokeMethod(
                settings,
                [target, percent] {
                    if (target && target->zoomPercent() != percent)
                        target->setZoomPercent(percent);
                },
                Qt::QueuedConnection);
        }
    }

    const QSize canvasSize = CanvasLayout::wholeSize(layout.canvasSize);
    canvas_->resize(canvasSize);
    canvas_->setImageRect(layout.imageRect);

    QScrollBar* horizontal = horizontalScrollBar();
    QScrollBar* vertical = verticalScrollBar();
    // Without an origin from the layout, the current scroll position is kept and only constrained
    // below.
    const QPointF origin = layout.scrollOrigin ? *layout.scrollOrigin : scrollOrigin();
    horizontal->setPageStep(visible.width());
    vertical->setPageStep(visible.height());
    horizontal->setSingleStep(20);
    vertical->setSingleStep(20);
    // The range has to be set before the value, since a scroll bar clamps its value to its range.
    // A canvas 1000 wide in an area 800 wide gives 0 to 200; a canvas that fits gives 0 to 0.
    horizontal->setRange(0, std::max(0, canvasSize.width() - visible.width()));
    vertical->setRange(0, std::max(0, canvasSize.height() - visible.height()));
    const QPointF held = CanvasLayout::constrained(origin, QSizeF(canvasSize), QSizeF(visible));
    horizontal->setValue(int(std::lround(held.x())));
    vertical->setValue(int(std::lround(held.y())));
    // The canvas is moved here explicitly because an unchanged bar value does not trigger
    // scrollContentsBy.
    canvas_->move(-horizontal->value(), -vertical->value());
    canvas_->update();
}

// Lays out immediately. When the resize comes from a scroll bar shown or hidden during a layout,
// layoutNow only notes that another pass is needed.
void CanvasScrollView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    layoutNow();
}

// Uses the absolute bar values instead of the deltas, so the canvas position always matches the
// bars and no error can add up.
void CanvasScrollView::scrollContentsBy(int, int)
{
    canvas_->move(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

void CanvasScrollView::wheelEvent(QWheelEvent* event)
{
    wheel(*event, event->position());
}

// The position is in viewport coordinates, whichever widget received the event. The zoom decision
// is left to wheelZoom_, which keeps state between the events of a gesture.
void CanvasScrollView::wheel(QWheelEvent& event, const QPointF& position)
{
    CanvasSettings* settings = canvas_->settings();
    CanvasWheelZoom::Event facts;
    facts.phase = event.phase();
    facts.pixelDelta = QPointF(event.pixelDelta());
    facts.angleDelta = QPointF(event.angleDelta());
    facts.inverted = event.inverted();
    facts.shift = event.modifiers().testFlag(Qt::ShiftModifier);
    facts.pointerInside = QRectF(viewport()->rect()).contains(position);
    CanvasWheelZoom::Zoom zoom;
    zoom.hasSettings = settings != nullptr;
    zoom.textEditing = settings && settings->textEditing();
    zoom.current = settings ? settings->currentScale() : 1;

    const CanvasWheelZoom::Answer answer = wheelZoom_.handle(facts, zoom);
    switch (answer.action) {
    case CanvasWheelZoom::Action::scroll:
        QAbstractScrollArea::wheelEvent(&event);
        return;
    // Accepting the dropped event keeps it from travelling on to a parent widget.
    case CanvasWheelZoom::Action::ignore:
        event.accept();
        return;
    case CanvasWheelZoom::Action::zoom:
        // Converted to canvas coordinates while the canvas still has its old size and position;
        // after the layout the same pointer position would map elsewhere.
        zoomAnchor_ = canvas_->mapFrom(viewport(), position);
        if (answer.scale)
            settings->setScale(*answer.scale);
        layoutNow();
        event.accept();
        return;
    }
}

void CanvasScrollView::magnify(QNativeGestureEvent& event, const QPointF& canvasPoint)
{
    event.accept();
    CanvasSettings* settings = canvas_->settings();
    if (!settings || settings->textEditing())
        return;
    zoomAnchor_ = canvasPoint;
    // The gesture value is a relative change: 0.1 at scale 2 asks for 2.2. setScale then clamps
    // the product.
    settings->setScale(settings->currentScale() * (1 + event.value()));
    layoutNow();
}

bool CanvasScrollView::takesZoomKeys() const
{
    CanvasSettings* settings = canvas_->settings();
    if (!settings || settings->textEditing())
        return false;
    // Text fields keep their own Ctrl keys.
    QWidget* focus = QApplication::focusWidget();
    // With no focus widget the casts give null, so the zoom keys are taken.
    return !(qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
             qobject_cast<QPlainTextEdit*>(focus));
}

// Keys that are no zoom command, or that takesZoomKeys refuses, go to the base class. That check
// also guarantees settings are present below. No anchor is set here, so key zooms are not tied to
// the pointer.
void CanvasScrollView::keyPressEvent(QKeyEvent* event)
{
    const auto command = CanvasZoomKeys::command(event->modifiers(), event->key());
    if (!command || !takesZoomKeys()) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    CanvasSettings* settings = canvas_->settings();
    switch (*command) {
    case CanvasZoomKeys::Command::zoomIn:
        settings->zoomIn();
        break;
    case CanvasZoomKeys::Command::zoomOut:
        settings->zoomOut();
        break;
    case CanvasZoomKeys::Command::fitWindow:
        settings->selectViewMode(0);
        break;
    case CanvasZoomKeys::Command::actualSize:
        settings->selectViewMode(2);
        break;
    }
    layoutNow();
    event->accept();
}

bool CanvasScrollView::eventFilter(QObject* watched, QEvent* event)
{
    // The canvas's wheel events are taken here, whether or not Qt would
    // pass them on to the viewport.
    if (event->type() == QEvent::Wheel && watched == canvas_) {
        auto& wheelEvent = static_cast<QWheelEvent&>(*event);
        // The event position is relative to the canvas, while wheel expects a point of the
        // viewport.
        wheel(wheelEvent, canvas_->mapTo(viewport(), wheelEvent.position()));
        return true;
    }
    // The viewport is watched too, since a pinch can land beside a canvas smaller than the area.
    // Its position is mapped to the canvas, as the anchor requires; other native gestures fall
    // through to the base class.
    if (event->type() == QEvent::NativeGesture && (watched == canvas_ || watched == viewport())) {
        auto& gesture = static_cast<QNativeGestureEvent&>(*event);
        if (gesture.gestureType() == Qt::ZoomNativeGesture) {
            const QPointF point =
                watched == canvas_ ? gesture.position() : canvas_->mapFrom(viewport(), gesture.position());
            magnify(gesture, point);
            return true;
        }
    }
    if (event->type() == QEvent::Paint && watched == viewport()) {
        // Around a canvas smaller than the area, before the first layout.
        QPainter painter(viewport());
        painter.fillRect(viewport()->rect(), VorTheme::canvas.resolved(palette()));
        return true;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

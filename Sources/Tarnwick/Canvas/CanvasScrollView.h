#pragma once

#include "Canvas/AnnotationCanvas.h"
#include "Canvas/CanvasWheelZoom.h"

#include <QAbstractScrollArea>
#include <QMetaObject>
#include <QPointer>

#include <memory>
#include <optional>

class AnnotationCanvasView;
class CanvasSettings;
class ImageDocument;
class QNativeGestureEvent;

// The scroll view around the annotation canvas, and the piece the editor
// embeds. Its layout turns the view mode into a view scale, sizes the canvas
// with at least 24 points around the image, keeps the image point under the
// pointer still while zooming and publishes the zoom percentage. The wheel
// (vertical movement), pinching and Ctrl with =, +, -, 0 and 1 zoom.
class CanvasScrollView final : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit CanvasScrollView(QWidget* parent = nullptr);
    ~CanvasScrollView() override;

    AnnotationCanvasView& canvas() const { return *canvas_; }

    // Hands the canvas its document, settings and drop handler, and follows
    // their changes from then on.
    void present(const AnnotationCanvas& content);

    // Runs the layout step now.
    void layoutNow();
    // Asks for a layout step soon; several requests make one.
    void setNeedsLayout();

    // The canvas point the next layout holds still.
    const std::optional<QPointF>& zoomAnchor() const { return zoomAnchor_; }
    // The decision of the trackpad gesture under way.
    const std::optional<bool>& scrollGestureIsZoom() const { return wheelZoom_.gestureIsZoom(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void layoutOnce();
    // A wheel event at a point of the visible area: zooms, scrolls or is dropped.
    void wheel(QWheelEvent& event, const QPointF& position);
    void magnify(QNativeGestureEvent& event, const QPointF& canvasPoint);
    QPointF scrollOrigin() const;
    bool takesZoomKeys() const;

    AnnotationCanvasView* canvas_;
    std::optional<QPointF> zoomAnchor_;
    CanvasWheelZoom wheelZoom_;
    QMetaObject::Connection documentConnection_;
    QMetaObject::Connection settingsConnection_;
    bool layoutPending_ = false;
    bool inLayout_ = false;
    bool layoutAgain_ = false;
};

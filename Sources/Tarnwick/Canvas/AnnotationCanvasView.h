#pragma once

#include "Canvas/CanvasGeometry.h"
#include "Canvas/CanvasPainter.h"
#include "Canvas/CanvasPointerInput.h"
#include "Canvas/CanvasTextEditing.h"
#include "Canvas/CropEditing.h"
#include "Models/Mark.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class AnnotationTextView;
class FileDropTarget;
class CanvasSettings;
class ImageDocument;
class QMimeData;
class TextMoveHandle;

// The view on which the editor shows one image with its marks. Its origin is
// the top-left corner and y grows downward. The scroll view around it sets
// its size and image rectangle; drawing never changes the document. Presses,
// drags and releases draw, select, move and resize marks, edit the crop and
// pick colours after the settings' tool; each gesture changes the document at
// most once, on release. Backspace and Delete remove the selected mark,
// Escape ends crop editing and returns to the select tool, Return applies the
// crop; files dropped on it go to the drop handler.
class AnnotationCanvasView final : public QWidget {
    Q_OBJECT

public:
    // What the canvas does with items dropped on it.
    using DropHandler = std::function<void(const QMimeData&)>;

    explicit AnnotationCanvasView(QWidget* parent = nullptr);

    std::shared_ptr<ImageDocument> document() const { return document_.lock(); }
    void setDocument(const std::shared_ptr<ImageDocument>& document);
    CanvasSettings* settings() const { return settings_; }
    void setSettings(CanvasSettings* settings);
    const DropHandler& receive() const;
    void setReceive(DropHandler handler);

    // Where the displayed image lies; written only by the scroll view's layout.
    const QRectF& imageRect() const { return imageRect_; }
    void setImageRect(const QRectF& rect);
    // The mark being drawn, moved or resized, painted over its stored self.
    const std::optional<Mark>& draft() const { return draft_; }
    void setDraft(const std::optional<Mark>& mark);
    // The text mark open in the in-place editor, which is not painted.
    const std::optional<Mark>& editingMark() const { return editingMark_; }
    void setEditingMark(const std::optional<Mark>& mark);
    // Centre of the mosaic brush preview, in view points.
    const std::optional<QPointF>& brushPoint() const { return brushPoint_; }
    void setBrushPoint(const std::optional<QPointF>& point);

    // The mapping for the document's current edit; empty without a document.
    CanvasGeometry mapping() const;
    QRectF viewRect(const QRectF& source) const { return mapping().viewRect(source); }
    QPointF viewPoint(const QPointF& source) const { return mapping().viewPoint(source); }
    QPointF orientedPoint(const QPointF& view) const { return mapping().orientedPoint(view); }
    QPointF sourcePoint(const QPointF& view) const { return mapping().sourcePoint(view); }

    // The areas with a cursor of their own, for the current tool and selection.
    std::vector<std::pair<QRectF, Qt::CursorShape>> cursorRects() const;
    // Shows the cursor of the area under `point` (the arrow elsewhere).
    void updateCursor(const QPointF& point);
    // The same for the pointer where it is now.
    void invalidateCursorRects();

    const CanvasPainter& painter() const { return painter_; }

    // The gesture under way.
    const CanvasGesture& gesture() const { return input_.gesture(); }

    // In-place text editing.
    AnnotationTextView* textEditor() const { return text_.editor(); }
    TextMoveHandle* textHandle() const { return text_.handle(); }
    void beginText(const Mark& mark);
    void finishText();
    // Acts on new finish and edit requests of the settings.
    void processTextRequests();

    // The eyedropper: the image's colour under a view point into the settings' picked colour.
    void pickColor(const QPointF& view);

    // Crop editing: applying a draft of at least 2 × 2 source pixels, and
    // leaving crop editing (and any gesture) for the select tool.
    void applyCrop();
    void cancelCrop();
    // Scrolls the enclosing scroll view towards a point outside the visible area.
    void scrollWhileDragging(const QPointF& view);

public slots:
    // The copy command while the canvas has the focus: the image, as the
    // application copies it; the canvas puts nothing on the clipboard itself.
    void copy();

signals:
    void copyRequested();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::weak_ptr<ImageDocument> document_;
    QPointer<CanvasSettings> settings_;
    FileDropTarget* drops_;
    QRectF imageRect_;
    std::optional<Mark> draft_;
    std::optional<Mark> editingMark_;
    std::optional<QPointF> brushPoint_;
    CanvasPainter painter_;
    CanvasPointerInput input_ {*this};
    CropEditing crop_ {*this, input_.gesture()};
    CanvasTextEditing text_ {*this};
};

#pragma once

#include "Models/Mark.h"

#include <QPointF>
#include <QPointer>
#include <QUuid>

#include <optional>

class AnnotationCanvasView;
class AnnotationTextView;
class TextMoveHandle;

// Editing a text mark in place on the canvas: an editor laid over the mark,
// a grip above it to move it, every change of the text committed at once,
// and finishing that trims the text, fits the box's height to it and puts
// the mark on top (or removes it when nothing is left).
class CanvasTextEditing {
public:
    explicit CanvasTextEditing(AnnotationCanvasView& canvas);
    ~CanvasTextEditing();

    bool isOpen() const;
    AnnotationTextView* editor() const;
    TextMoveHandle* handle() const;

    // Opens the editor for a text mark, finishing any edit open before.
    void begin(const Mark& mark);
    // Closes the open edit and commits it to its document. When that
    // document is gone the edit closes without a commit, so its mark never
    // reaches another document.
    void finish();
    // Acts on new finish and edit requests of the settings.
    void processRequests();
    // Moves the text by a view displacement, held inside the image.
    void move(const QPointF& delta);

private:
    // The editor's whole text into the document, one state per change.
    void commit();
    void close();

    AnnotationCanvasView& canvas_;
    QPointer<AnnotationTextView> editor_;
    QPointer<TextMoveHandle> handle_;
    std::optional<QUuid> seenEditRequest_;
    std::optional<QUuid> seenFinishRequest_;
};

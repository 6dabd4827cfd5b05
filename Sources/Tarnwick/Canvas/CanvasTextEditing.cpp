/*
 * Runs one in-place text edit at a time, with its state held in the editor and handle views, the
 * canvas's editing mark and the settings' text-editing flag. begin() sets them all and wires the
 * views' callbacks, and close() clears them again. commit() and move() keep the editing mark in
 * step with the views. Only commit() and finish() write to the document, so a moved position
 * reaches it with the next of these two. Both fetch the document anew from the canvas, and end the
 * edit without a write when it is gone.
 */
#include "Canvas/CanvasTextEditing.h"

#include "Canvas/AnnotationCanvasView.h"
#include "Canvas/AnnotationTextView.h"
#include "Canvas/CanvasSettings.h"
#include "Canvas/TextMoveHandle.h"
#include "Document/ImageDocument.h"
#include "Image/MarkTextLayout.h"
#include "Theme/VorTheme.h"

#include <QColor>

#include <algorithm>
#include <cmath>

CanvasTextEditing::CanvasTextEditing(AnnotationCanvasView& canvas) : canvas_(canvas) {}

bool CanvasTextEditing::isOpen() const
{
    return editor_ != nullptr;
}

AnnotationTextView* CanvasTextEditing::editor() const
{
    return editor_;
}

TextMoveHandle* CanvasTextEditing::handle() const
{
    return handle_;
}

CanvasTextEditing::~CanvasTextEditing()
{
    // The views outlive this by a moment, as children of the canvas.
    if (editor_) {
        // The changed callback and the handle's move callback capture this object, so a view that
        // still held one could call into a destroyed object.
        editor_->changed = nullptr;
        editor_->finish = nullptr;
    }
    if (handle_)
        handle_->move = nullptr;
}

void CanvasTextEditing::begin(const Mark& mark)
{
    // Must come before the new mark is set: finish() reads the canvas's editing mark and pairs it
    // with the old editor's text.
    finish();
    canvas_.setEditingMark(mark);
    if (CanvasSettings* settings = canvas_.settings())
        settings->setTextEditing(true);

    const CanvasGeometry geometry = canvas_.mapping();
    const QRectF frame = geometry.viewRect(mark.rect);
    auto* editor = new AnnotationTextView(&canvas_);
    editor->setGeometry(frame.toRect());
    // Filled while the changed callback is still unset, so loading the mark's text cannot run
    // commit() and add a state to the document.
    editor->setPlainText(mark.text.value_or(QString()));
    editor->moveCursor(QTextCursor::End);
    // The view scale, not the box's width: on a quarter-turned image the
    // box's width on screen is its height in source pixels.
    const double scale = std::max(geometry.scale(), 0.01);
    // The font follows the zoom so the text appears at its size in the image: a mark of size 24 at
    // a view scale of 0.5 is edited at 12 pixels.
    editor->setFont(MarkTextLayout::fontInPixels(scale * mark.fontSize.value_or(Mark::defaultFontSize)));
    QColor ink;
    ink.setRgbF(float(std::clamp(mark.red, 0.0, 1.0)), float(std::clamp(mark.green, 0.0, 1.0)),
                float(std::clamp(mark.blue, 0.0, 1.0)));
    const QColor background = canvas_.palette().color(QPalette::Window);
    const QColor accent = VorTheme::controlAccent.resolved(canvas_.palette());
    editor->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid %1; color: %2; background: %3; }")
                              .arg(accent.name(), ink.name(), background.name()));
    // The editor's callbacks hold the canvas through a guarded pointer, so a late call after the
    // canvas is gone does nothing.
    const QPointer<AnnotationCanvasView> canvas(&canvas_);
    editor->finish = [canvas] {
        if (canvas)
            canvas->finishText();
    };
    editor->changed = [this, canvas] {
        if (canvas)
            commit();
    };
    editor_ = editor;
    editor->show();

    const QRectF image = canvas_.imageRect();
    auto* handle = new TextMoveHandle(&canvas_);
    // The qualified name is needed because the handle's own callback member, also called move,
    // hides QWidget::move. The handle sits above the box but no higher than the image's top edge,
    // so on a mark at the very top it overlaps the text.
    handle->QWidget::move(QPoint(int(std::lround(frame.left())),
                        int(std::lround(std::max(image.top(), frame.top() - TextMoveHandle::handleHeight)))));
    handle->move = [this, canvas](QPointF delta) {
        if (canvas)
            move(delta);
    };
    handle_ = handle;
    handle->show();
    handle->raise();

    editor->setFocus(Qt::OtherFocusReason);
    canvas_.update();
}

void CanvasTextEditing::commit()
{
    // Both are needed: the editor has the current text, the editing mark everything else,
    // including a position changed by move().
    if (!editor_ || !canvas_.editingMark())
        return;
    const auto document = canvas_.document();
    if (!document) {
        // The image this text belonged to is closed: nothing to commit to.
        close();
        canvas_.update();
        return;
    }
    Mark mark = *canvas_.editingMark();
    // Stored untrimmed, since trimming here would disagree with what is still being typed;
    // finish() trims.
    mark.text = editor_->toPlainText();
    canvas_.setEditingMark(mark);
    EditState state = document->state();
    state.putMark(mark);
    document->change(state);
}

void CanvasTextEditing::move(const QPointF& delta)
{
    if (!editor_ || !canvas_.editingMark())
        return;
    const QRectF image = canvas_.imageRect();
    const QPointF origin = editor_->pos();
    // The mark lives in source pixels, so the shift is taken as the difference of two mapped
    // points. That accounts for zoom and orientation, and uses the position after clamping rather
    // than the raw displacement.
    const QPointF before = canvas_.sourcePoint(origin);
    // With an image from 0 to 400 and an editor 100 wide, x stays within 0 and 300. An editor 500
    // wide gets an upper limit of 0, not -100, and so stays at the left edge; y works the same
    // way.
    const double x = std::min(std::max(image.left(), image.right() - editor_->width()),
                              std::max(image.left(), origin.x() + delta.x()));
    const double y = std::min(std::max(image.top(), image.bottom() - editor_->height()),
                              std::max(image.top(), origin.y() + delta.y()));
    const QPointF after = canvas_.sourcePoint(QPointF(x, y));
    Mark mark = *canvas_.editingMark();
    mark.rect.translate(after - before);
    canvas_.setEditingMark(mark);
    editor_->move(int(std::lround(x)), int(std::lround(y)));
    if (handle_)
        handle_->QWidget::move(int(std::lround(x)),
                               int(std::lround(std::max(image.top(), y - TextMoveHandle::handleHeight))));
}

// Clears the callbacks before hiding, so nothing set off by the views' disappearance comes back
// into this object. Deletion is deferred because commit() can call this from inside the editor's
// own callback. Without an open edit it only resets the editing mark and the flag.
void CanvasTextEditing::close()
{
    if (handle_) {
        handle_->move = nullptr;
        handle_->hide();
        handle_->deleteLater();
    }
    if (editor_) {
        editor_->changed = nullptr;
        editor_->finish = nullptr;
        editor_->hide();
        editor_->deleteLater();
    }
    handle_ = nullptr;
    editor_ = nullptr;
    canvas_.setEditingMark(std::nullopt);
    if (CanvasSettings* settings = canvas_.settings())
        settings->setTextEditing(false);
}

void CanvasTextEditing::finish()
{
    if (!editor_ || !canvas_.editingMark())
        return;
    const auto document = canvas_.document();
    if (!document) {
        close();
        canvas_.update();
        return;
    }
    Mark mark = *canvas_.editingMark();
    // Taken before close(), which drops the editor. Text of nothing but white space becomes empty
    // here, and the mark is then removed.
    const QString text = editor_->toPlainText().trimmed();
    mark.text = text;
    if (!text.isEmpty()) {
        // The box keeps its width and gets the measured height rounded up plus 4, at least 20, but
        // never past the image's bottom. A measured 30.4 gives 35; with only 18 pixels left below
        // the top edge it gives 18.
        const double measured =
            MarkTextLayout::height(text, mark.fontSize.value_or(Mark::defaultFontSize), mark.rect.width());
        const double room = document->asset().height - mark.rect.top();
        mark.rect.setHeight(std::min(std::max(std::ceil(measured) + 4, 20.0), room));
    }
    // Closed before the document and settings change, so a finish() reached again during those
    // changes finds no editor and returns. The local copy of the mark carries the result on.
    close();

    EditState state = document->state();
    // Removing the mark and appending it again moves it to the end of the list; with empty text
    // only the removal remains.
    state.marks.removeIf([&](const Mark& each) { return each.id == mark.id; });
    if (!text.isEmpty())
        state.marks.append(mark);
    document->change(state);
    if (CanvasSettings* settings = canvas_.settings()) {
        settings->setSelectedID(text.isEmpty() ? std::nullopt : std::optional<QUuid>(mark.id));
        settings->setTool(EditorTool::select);
    }
    canvas_.setFocus(Qt::OtherFocusReason);
    canvas_.update();
}

void CanvasTextEditing::processRequests()
{
    CanvasSettings* settings = canvas_.settings();
    // The first call always sees a difference, as the seen value starts empty and the settings
    // always hold a request; finish() then returns unless an edit is open. Losing the settings
    // also counts as a change and finishes the edit.
    const std::optional<QUuid> finishRequest =
        settings ? std::optional<QUuid>(settings->finishTextRequest()) : std::nullopt;
    if (finishRequest != seenFinishRequest_) {
        seenFinishRequest_ = finishRequest;
        finish();
    }
    settings = canvas_.settings();
    if (!settings || !settings->editTextRequest() || settings->editTextRequest() == seenEditRequest_)
        return;
    // Recorded before the checks below, so a request that finds no selected text mark is used up
    // and does not open an editor later, when the selection changes.
    seenEditRequest_ = settings->editTextRequest();
    const auto document = canvas_.document();
    if (!settings->selectedID() || !document)
        return;
    const Mark* selected = document->state().mark(*settings->selectedID());
    if (selected && selected->kind == ShapeKind::text)
        begin(*selected);
}

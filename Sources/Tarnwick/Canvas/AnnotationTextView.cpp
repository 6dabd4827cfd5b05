/*
 * Runs the keyboard side of editing text in place and reports back through two callbacks. A key
 * first arrives in event() as a shortcut override, where the ending keys are claimed, and then as
 * a key press, which calls finish, inserts a line break or goes on to the base class. Both steps
 * depend on composing_, which inputMethodEvent() keeps current.
 */
#include "Canvas/AnnotationTextView.h"

#include <QInputMethodEvent>
#include <QKeyEvent>

AnnotationTextView::AnnotationTextView(QWidget* parent) : QPlainTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setTabChangesFocus(true);
    document()->setDocumentMargin(0);
    // The callback is looked up at each change, so it may be set after construction or left empty.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (changed)
            changed();
    });
}

bool AnnotationTextView::endsEdit(const QKeyEvent& event)
{
    if (event.key() == Qt::Key_Escape)
        return true;
    const bool confirm = event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
    return confirm && !event.modifiers().testFlag(Qt::ShiftModifier);
}

bool AnnotationTextView::event(QEvent* event)
{
    // Menu shortcuts must not take the keys that end the edit.
    if (event->type() == QEvent::ShortcutOverride && !composing_) {
        auto& key = static_cast<QKeyEvent&>(*event);
        // Shift-Return does not end the edit but is claimed as well, so that it arrives as a key
        // press and makes a line break.
        if (endsEdit(key) || key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
            event->accept();
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

void AnnotationTextView::keyPressEvent(QKeyEvent* event)
{
    if (composing_) {
        // The input method's key: it must not reach the canvas behind.
        QPlainTextEdit::keyPressEvent(event);
        event->accept();
        return;
    }
    if (endsEdit(*event)) {
        event->accept();
        if (finish)
            finish();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // A real line break, so the text keeps it as "\n".
        insertPlainText(QStringLiteral("\n"));
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void AnnotationTextView::inputMethodEvent(QInputMethodEvent* event)
{
    // Updated before the base class acts on the event, so a textChanged it causes already sees the
    // new state.
    composing_ = !event->preeditString().isEmpty();
    QPlainTextEdit::inputMethodEvent(event);
}

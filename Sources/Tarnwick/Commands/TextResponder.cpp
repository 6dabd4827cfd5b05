/*
 * Directs undo, redo and the editing commands at the widget that has the focus. Public calls go
 * through typingTarget first, so a spin box or combo box is judged by its inner line edit. An
 * editable target that names an owner in historyOwnerProperty leaves its history to that object;
 * other editable text keeps its own. No state is held here: each call looks at the widget afresh.
 */
#include "Commands/TextResponder.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>
#include <QVariant>

namespace TextResponder {

namespace {

// The text widget that receives the typing of a focused widget.
QObject* typingTarget(const QObject* responder) {
    // QAbstractSpinBox keeps its lineEdit() protected, so the field is looked up as a child.
    if (const auto* spinBox = qobject_cast<const QAbstractSpinBox*>(responder)) {
        return spinBox->findChild<QLineEdit*>();
    }
    // A combo box that is not editable gives null here, which the callers treat as taking no text.
    if (const auto* comboBox = qobject_cast<const QComboBox*>(responder)) {
        return comboBox->lineEdit();
    }
    return const_cast<QObject*>(responder);
}

bool isText(const QObject* target) {
    return qobject_cast<const QLineEdit*>(target) || qobject_cast<const QTextEdit*>(target)
        || qobject_cast<const QPlainTextEdit*>(target);
}

// Null fails each cast, so it counts as not editable.
bool editable(const QObject* target) {
    if (const auto* field = qobject_cast<const QLineEdit*>(target)) {
        return !field->isReadOnly();
    }
    if (const auto* view = qobject_cast<const QTextEdit*>(target)) {
        return !view->isReadOnly();
    }
    if (const auto* view = qobject_cast<const QPlainTextEdit*>(target)) {
        return !view->isReadOnly();
    }
    return false;
}

// Whether the editable text can step its own history back (undo) or forward.
bool canStep(const QObject* responder, bool back) {
    const QObject* target = typingTarget(responder);
    if (!editable(target)) {
        return false;
    }
    if (const auto* field = qobject_cast<const QLineEdit*>(target)) {
        return back ? field->isUndoAvailable() : field->isRedoAvailable();
    }
    // Stays null when undo is switched off, so the answer is then false whatever the document
    // holds.
    const QTextDocument* document = nullptr;
    if (const auto* view = qobject_cast<const QTextEdit*>(target)) {
        document = view->isUndoRedoEnabled() ? view->document() : nullptr;
    } else if (const auto* plain = qobject_cast<const QPlainTextEdit*>(target)) {
        document = plain->isUndoRedoEnabled() ? plain->document() : nullptr;
    }
    return document && (back ? document->isUndoAvailable() : document->isRedoAvailable());
}

void step(QObject* responder, bool back) {
    QObject* target = typingTarget(responder);
    if (!editable(target)) {
        return;
    }
    if (auto* field = qobject_cast<QLineEdit*>(target)) {
        back ? field->undo() : field->redo();
    } else if (auto* view = qobject_cast<QTextEdit*>(target)) {
        back ? view->undo() : view->redo();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(target)) {
        back ? plain->undo() : plain->redo();
    }
}

// These are the slot names that the Qt text widgets share. Null marks a command that is not one of
// the four.
const char* slotName(MenuCommand command) {
    switch (command) {
    case MenuCommand::cut:
        return "cut";
    case MenuCommand::copy:
        return "copy";
    case MenuCommand::paste:
        return "paste";
    case MenuCommand::selectAll:
        return "selectAll";
    default:
        return nullptr;
    }
}

}  // namespace

bool isEditableText(const QObject* responder) {
    return editable(typingTarget(responder));
}

QObject* historyOwner(const QObject* responder) {
    if (!isEditableText(responder)) {
        return nullptr;
    }
    // An unset property converts to a null pointer, which means the text keeps its own history.
    return typingTarget(responder)->property(historyOwnerProperty).value<QObject*>();
}

bool keepsOwnHistory(const QObject* responder) {
    return isEditableText(responder) && !historyOwner(responder);
}

bool canUndo(const QObject* responder) {
    return canStep(responder, true);
}

bool canRedo(const QObject* responder) {
    return canStep(responder, false);
}

void undo(QObject* responder) {
    step(responder, true);
}

void redo(QObject* responder) {
    step(responder, false);
}

bool responds(const QObject* responder, MenuCommand command) {
    const char* slot = slotName(command);
    const QObject* target = typingTarget(responder);
    if (!slot || !target) {
        return false;
    }
    if (isText(target)) {
        // Read-only text can still be copied and selected, but not changed.
        return editable(target) || command == MenuCommand::copy || command == MenuCommand::selectAll;
    }
    // The lookup needs a full signature, so copy becomes copy(); a slot that takes parameters is
    // not found.
    return target->metaObject()->indexOfSlot(QByteArray(slot).append("()").constData()) >= 0;
}

// Asking responds() first keeps a null target or slot name from invokeMethod, and cut and paste
// from read-only text.
void perform(QObject* responder, MenuCommand command) {
    if (!responds(responder, command)) {
        return;
    }
    QMetaObject::invokeMethod(typingTarget(responder), slotName(command));
}

}  // namespace TextResponder

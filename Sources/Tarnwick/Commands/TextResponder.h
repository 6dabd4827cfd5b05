#pragma once

#include "Commands/MenuCommand.h"

class QObject;

// The widget with the keyboard focus as undo, redo and the four standard
// editing commands see it. Typing has its own undo: while a text field or
// text view that takes typing has the focus, undo and redo belong to it and
// not to the image. A spin box or an editable combo box counts as the line
// edit inside it.
namespace TextResponder {

// A text field or text view that is not read-only.
bool isEditableText(const QObject* responder);
// A field whose typing edits something with a history of its own (the
// image's export width) names, in this property, the object whose undo()
// and redo() step that history: an ancestor of the field, so it outlives it.
inline constexpr const char* historyOwnerProperty = "textResponderHistoryOwner";
// The object that undoes and redoes the responder's typing, when it is not
// the text itself; none for anything else.
QObject* historyOwner(const QObject* responder);
// Editable text that undoes and redoes its typing itself.
bool keepsOwnHistory(const QObject* responder);

// It is editable text whose own undo history has a step back (or forward).
// A text view with its undo switched off has none.
bool canUndo(const QObject* responder);
bool canRedo(const QObject* responder);
// Steps the text's own history; nothing for anything but editable text.
void undo(QObject* responder);
void redo(QObject* responder);

// The responder takes cut, copy, paste or select all: a text field or view
// (cut and paste only while editable), or any widget with such a slot.
bool responds(const QObject* responder, MenuCommand command);
// Sends the command to the responder when it takes it.
void perform(QObject* responder, MenuCommand command);

}  // namespace TextResponder

#pragma once

class QObject;
class QString;
class QAccessibleInterface;

// What Qt's own accessibility leaves short for a screen reader, mended once
// for the whole program:
// - a checkable button's toggle action only flips its check mark, so a tool,
//   a page or a choice "toggled" by a screen reader did nothing; here every
//   action of the program's buttons presses them, as a click does;
// - a window made of a plain widget (a card, the settings window) is
//   announced as a pane; here it is a window, named by its title.
namespace AccessibleControls {

// Idempotent; the interfaces made before it stay as they are.
void install();

// The interface the program gives `object`, or null where Qt's own serves.
QAccessibleInterface* make(const QString& className, QObject* object);

}  // namespace AccessibleControls

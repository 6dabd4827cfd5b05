#pragma once

class QPalette;
class QWidget;

// The flat field of the editor's export form, shared by every form that
// shows fields: one line, 24 high, a faint capsule with a thin rim, in the
// colours of the given palette (applied again when the appearance changes).
namespace FlatFieldLook {

void apply(QWidget* field, const QPalette& palette);

}  // namespace FlatFieldLook

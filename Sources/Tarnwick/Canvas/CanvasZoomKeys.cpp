#include "Canvas/CanvasZoomKeys.h"

namespace CanvasZoomKeys {

std::optional<Command> command(Qt::KeyboardModifiers modifiers, int key)
{
    // Alt, Meta and the keypad flag each make it another shortcut.
    if ((modifiers & ~Qt::KeyboardModifiers(Qt::ShiftModifier)) != Qt::ControlModifier)
        return std::nullopt;
    switch (key) {
    case Qt::Key_Equal:
    case Qt::Key_Plus:
        return Command::zoomIn;
    case Qt::Key_Minus:
        return Command::zoomOut;
    case Qt::Key_0:
        return Command::fitWindow;
    case Qt::Key_1:
        return Command::actualSize;
    default:
        return std::nullopt;
    }
}

}  // namespace CanvasZoomKeys

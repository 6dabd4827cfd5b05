#pragma once

#include <Qt>

#include <optional>

// The Ctrl zoom shortcuts of the canvas: Ctrl with "=" or "+" zooms in a
// step, with "-" out a step, "0" fits the window and "1" shows 100 %.
namespace CanvasZoomKeys {

enum class Command { zoomIn, zoomOut, fitWindow, actualSize };

// The command of a key press, when its modifiers are exactly Ctrl (Shift
// aside, so Ctrl-Shift-= typed as "+" counts); nothing for any other press.
std::optional<Command> command(Qt::KeyboardModifiers modifiers, int key);

}  // namespace CanvasZoomKeys

#pragma once

class QWidget;

// What a floating card asks of an X11 window manager; nothing elsewhere.
namespace X11WindowHints {

// Shown on every desktop and left out of the taskbar and the pager. Call
// before the window is first shown: a mapped window would need messages to
// the window manager instead.
void showOnAllDesktopsOutsideTaskbar(QWidget& window);

}  // namespace X11WindowHints

#pragma once

class QWidget;

// What a floating card asks of an X11 window manager; nothing elsewhere.
namespace X11WindowHints {

// Shown on every desktop and left out of the taskbar and the pager. Call
// before the window is first shown: a mapped window would need messages to
// the window manager instead.
void showOnAllDesktopsOutsideTaskbar(QWidget& window);

// A compositing manager runs on the display (it owns _NET_WM_CM_S<screen>):
// windows may then have translucent, antialiased corners instead of a
// hard-edged shape. False off X11.
bool compositingManagerRunning();

}  // namespace X11WindowHints

#pragma once

#include <QPoint>
#include <QRect>

// What the controller needs of its windows, menus and status item.
class WindowsPort {
public:
    virtual ~WindowsPort() = default;

    virtual void createMenus() = 0;
    virtual void createStatusItem() = 0;
    // Shows the main window with whatever it presents now (home, batch or editor).
    virtual void showEditor() = 0;

    // The main window as the controller sees it; until there is one, none exists.
    virtual bool editorExists() const { return false; }
    // Shown and not minimised.
    virtual bool editorVisible() const { return false; }
    // A window-modal dialog is attached to the main window.
    virtual bool editorHasSheet() const { return false; }
    // The main window's frame, title bar included, in global coordinates.
    virtual QRect editorFrame() const { return {}; }
    virtual void moveEditor(const QPoint&) {}
};

#pragma once

// What the controller needs of its windows, menus and status item.
class WindowsPort {
public:
    virtual ~WindowsPort() = default;

    virtual void createMenus() = 0;
    virtual void createStatusItem() = 0;
    // Shows the main window with whatever it presents now (home, batch or editor).
    virtual void showEditor() = 0;
    virtual void closeBatchPanel() = 0;
};

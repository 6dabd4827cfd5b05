#pragma once

#include "Ports/CardsPort.h"
#include "Ports/WindowsPort.h"

// Stand-ins that do nothing, for the parts of the application that are not
// there yet: no cards, no windows.
class IdleCards final : public CardsPort {
public:
    bool hidden() const override { return hidden_; }
    void setHidden(bool hidden) override { hidden_ = hidden; }
    void update(bool) override {}
    void notifyHiddenCapture(const QUrl&, bool) override {}

private:
    bool hidden_ = false;
};

class IdleWindows final : public WindowsPort {
public:
    void createMenus() override {}
    void createStatusItem() override {}
    void showEditor() override {}
};

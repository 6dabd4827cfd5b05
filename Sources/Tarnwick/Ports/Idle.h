#pragma once

#include "Ports/BatchPort.h"
#include "Ports/CardsPort.h"
#include "Ports/WindowsPort.h"

// Stand-ins that do nothing, for the parts of the application that are not
// there yet: no cards, no batch panel, no windows.
class IdleCards final : public CardsPort {
public:
    bool hidden() const override { return hidden_; }
    void setHidden(bool hidden) override { hidden_ = hidden; }
    void update(bool) override {}
    void updateCardsVisibilityIndicator() override {}
    void notifyHiddenCapture(const QUrl&, bool) override {}

private:
    bool hidden_ = false;
};

class IdleBatch final : public BatchPort {
public:
    bool isOpen() const override { return false; }
    bool running() const override { return false; }
    bool saving() const override { return false; }
    void cancel() override {}
    void syncDocuments() override {}
    void documentChanged(const QUuid&) override {}
    void documentRemoved(const QUuid&) override {}
    void includeImportedDocuments(const QSet<QUuid>&) override {}
    void updatePauses() override {}
};

class IdleWindows final : public WindowsPort {
public:
    void createMenus() override {}
    void createStatusItem() override {}
    void showEditor() override {}
    void closeBatchPanel() override {}
};

#pragma once

#include "Ports/DialogPort.h"

// The dialogs a person sees: Qt's modal message boxes and file dialogs.
class QtDialogs final : public DialogPort {
public:
    int alert(const Alert& alert) override;
    std::optional<QUrl> savePanel(const SavePanel& panel) override;
    std::optional<QStringList> openPanel(const OpenPanel& panel) override;
    std::optional<FolderChoice> folderPanel(const FolderPanel& panel) override;
};

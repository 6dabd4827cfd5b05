#pragma once

#include "Ports/DialogPort.h"

#include <QList>

class QAbstractButton;
class QFileDialog;
class QMessageBox;

// The dialogs a person sees: Qt's modal message boxes and file dialogs.
class QtDialogs final : public DialogPort {
public:
    int alert(const Alert& alert) override;
    std::optional<QUrl> savePanel(const SavePanel& panel) override;
    std::optional<QStringList> openPanel(const OpenPanel& panel) override;
    std::optional<FolderChoice> folderPanel(const FolderPanel& panel) override;

    // Puts the alert's texts and buttons into the box; its buttons in order.
    static QList<QAbstractButton*> fill(QMessageBox& box, const Alert& alert);
    // The open panel's filter: the kinds' names, then all their patterns; empty without a known kind.
    static QString openFilter(const QStringList& mimeTypes);
    // Sizes and dates of Qt's own file panel in the interface language.
    static void speakInterfaceLanguage(QFileDialog& dialog);
    // The widest the explanation is allowed before it wraps.
    static constexpr int explanationWidth = 420;
};

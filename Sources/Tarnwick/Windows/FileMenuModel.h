#pragma once

#include "Windows/MainToolbarMetrics.h"

#include <QString>
#include <QUuid>

#include <memory>
#include <vector>

class AppController;
class ImageDocument;

// One entry of the editor's file menu, as plain data so tests read the menu
// as a table; the menu widget only shows it and hands chosen entries back.
struct FileMenuEntry {
    enum class Kind { text, action, separator, submenu };
    enum class Action {
        none,
        showDocument,   // subject: an image of the editor's list
        reveal,         // the menu's image in the file manager
        openRecent,     // subject: a recent entry
        clearRecent,
        openImages,
    };

    Kind kind = Kind::action;
    QString text;
    bool checked = false;  // shown with a check mark: the menu's own image
    bool enabled = true;
    QString help;
    Action action = Action::none;
    QUuid subject;
    std::vector<FileMenuEntry> entries;  // of a submenu

    bool operator==(const FileMenuEntry&) const = default;
};

// The file menu of the editor's image: its button and its entries.
struct FileMenuModel {
    QString title;  // the name, shortened in the middle to fit
    QString help;   // the full name, also the accessible name
    bool unsaved = false;
    QString unsavedHelp;
    std::vector<FileMenuEntry> entries;

    bool operator==(const FileMenuModel&) const = default;

    static constexpr int maximumWidth = 288;
    static constexpr int nameBudget = 228;
    static constexpr int unsavedNameBudget = 214;  // room for the unsaved dot and its spacing

    static FileMenuModel make(const AppController& app, const ImageDocument& document,
                              const TextWidth& width = MainToolbarMetrics::systemWidth);

    // The name whole when it fits the budget; otherwise characters go one at
    // a time, alternately from the end of its first half and the start of its
    // second, with "…" in the gap, until it fits; "…" alone when nothing does.
    static QString displayName(const QString& name, bool unsaved,
                               const TextWidth& width = MainToolbarMetrics::systemWidth);

    // Carries out a chosen entry of the menu of `document`. Each action checks
    // again whether it is still allowed, since the menu may be older than the state.
    static void perform(AppController& app, const std::shared_ptr<ImageDocument>& document,
                        FileMenuEntry::Action action, const QUuid& subject);
};

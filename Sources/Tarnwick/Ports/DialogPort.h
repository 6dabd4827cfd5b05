#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// Every alert, question and file panel of the application goes through this
// one interface: the application shows Qt dialogs, the tests answer from a
// script, so no test ever waits for a person.
class DialogPort {
public:
    struct Alert {
        QString title;
        QString message;          // the bold first line; may be empty
        QString informativeText;  // the explanation under it
        QStringList buttons;      // first is the default
    };

    struct OpenPanel {
        QString title;            // the window's short title
        QString message;          // the help under it, where the panel has room for one
        QString directory;        // where it starts; empty: the panel's own choice
        QStringList mimeTypes;    // the kinds of file that can be chosen
        bool multipleSelection = false;
    };

    virtual ~DialogPort() = default;

    // Shows a modal alert and returns the index of the button chosen, or -1
    // when it was dismissed without one.
    virtual int alert(const Alert& alert) = 0;

    // Where to write a new file of one image type.
    struct SavePanel {
        QString proposedName;    // the name field's starting text
        QString directory;       // the folder it opens in; empty for the panel's own choice
        bool jpeg = false;       // the file type offered: JPEG, else PNG
        bool canCreateFolders = true;
        QString title;           // the window's title
    };

    // Shows a modal save panel, attached to the active window when there is
    // one; the chosen file, or nothing when it was cancelled. The panel asks
    // itself before naming an existing file.
    virtual std::optional<QUrl> savePanel(const SavePanel& panel) = 0;

    // Asks for existing files; their absolute paths, or nothing when the
    // panel was cancelled.
    virtual std::optional<QStringList> openPanel(const OpenPanel& panel) = 0;

    // One folder, with a check box under the panel when it has a title.
    struct FolderPanel {
        QString message;
        QString directory;      // where it starts; empty: the panel's own choice
        QString checkboxTitle;
        bool checkboxOn = false;  // its state when the panel opens
        QString title;            // the window's title; empty: the message
    };
    struct FolderChoice {
        QString path;             // absolute
        bool checkboxOn = false;  // its state when the folder was chosen
        bool operator==(const FolderChoice&) const = default;
    };

    // Asks for an existing folder; nothing when the panel was cancelled. A
    // port that has no such panel answers as cancelled.
    virtual std::optional<FolderChoice> folderPanel(const FolderPanel&) { return std::nullopt; }
};

#pragma once

#include <QString>
#include <QStringList>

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
        QString message;
        QString directory;        // where it starts; empty: the panel's own choice
        QStringList mimeTypes;    // the kinds of file that can be chosen
        bool multipleSelection = false;
    };

    virtual ~DialogPort() = default;

    // Shows a modal alert and returns the index of the button chosen, or -1
    // when it was dismissed without one.
    virtual int alert(const Alert& alert) = 0;

    // Asks for existing files; their absolute paths, or nothing when the
    // panel was cancelled.
    virtual std::optional<QStringList> openPanel(const OpenPanel& panel) = 0;
};

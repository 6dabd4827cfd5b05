#pragma once

#include <QString>

class AppController;

// The navigation bar outside home: the open button, then the batch panel's
// label, or for the editor's image its file menu, the previous and next
// arrows around a position counter, and the close button.
struct EditorNavigationModel {
    enum class Middle { nothing, batchLabel, document };

    QString openTitle;
    QString openHelp;  // the open button is always enabled

    Middle middle = Middle::nothing;
    QString batchLabel;

    // For the editor's image.
    bool previousEnabled = false;
    bool nextEnabled = false;
    QString previousHelp;
    QString nextHelp;
    int position = 1;  // 1-based; 1 when the image is not in the list
    int count = 1;     // at least 1
    QString counterText;
    QString counterAccessibleName;
    bool closeEnabled = false;
    QString closeHelp;
    QString closeAccessibleName;

    bool operator==(const EditorNavigationModel&) const = default;

    static EditorNavigationModel make(const AppController& app);
};

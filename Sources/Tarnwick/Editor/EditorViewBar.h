#pragma once

#include "Models/EditState.h"

#include <QString>

#include <array>
#include <optional>

// The strip under the editor's canvas: the three view modes, zoom out and in
// by one step with the percentage between them, the image's size and the
// edit-protection note, and over its corner the zoom render's state.
struct EditorViewBar {
    struct ModeButton {
        QString title;
        bool selected = false;
        bool operator==(const ModeButton&) const = default;
    };

    // What the bar is made from.
    struct Inputs {
        std::optional<int> viewMode;
        double scale = 1;  // the custom scale, else the one the canvas shows
        int zoomPercent = 100;
        bool textEditing = false;
        bool zoomLoading = false;
        std::optional<QString> zoomError;
        EditState state {ImageFormat::png, 1};
        EditState savedState {ImageFormat::png, 1};
        bool requiresInitialSave = false;
        int sourceWidth = 0;
        int sourceHeight = 0;
    };

    std::array<ModeButton, 3> modes;
    bool zoomOutEnabled = true;
    bool zoomInEnabled = true;
    QString percent;            // "100%"
    QString percentName;        // what a screen reader says of it
    bool controlsEnabled = true;  // not while a text is being edited
    QString size;               // the oriented size of the image
    QString protectionHelp;     // unsaved or not
    std::optional<QString> status;  // the render's error, else its loading note

    bool operator==(const EditorViewBar&) const = default;

    static EditorViewBar make(const Inputs& inputs);
};

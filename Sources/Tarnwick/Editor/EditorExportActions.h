#pragma once

#include "Canvas/EditorTool.h"
#include "Windows/MainToolbarMetrics.h"

#include <QString>
#include <QUrl>

#include <optional>

// The strip under the export form: the image's notice, the surface that drags
// the exported file out, copy, save as and save.
struct EditorExportActions {
    static constexpr int surfaceHeight = 32;
    static constexpr int narrowestSurface = 190;

    // What the strip is made from.
    struct Inputs {
        bool ready = false;
        // An export of the current edit is being made, with no invalid entry
        // or failure in its way: save, save as and copy can be asked for.
        bool exporting = false;
        bool copying = false;
        bool saving = false;
        // Asked for while the export was being made, not carried out yet.
        bool saveRequested = false;
        bool saveAsRequested = false;
        bool copyRequested = false;
        EditorTool tool = EditorTool::select;
        bool textEditing = false;
        QString notice;
        std::optional<QUrl> transferURL;  // the image's current transfer copy
    };

    std::optional<QString> notice;  // none when empty
    std::optional<QUrl> dragURL;    // none while the export is not ready
    bool enabled = true;            // the whole strip; not while a text is edited
    bool surfaceEnabled = true;
    bool copyEnabled = true;
    bool saveAsEnabled = true;
    bool saveEnabled = true;
    // A button at work (waiting for the export, or writing or preparing its
    // result) is drawn busy rather than disabled; the text says what it does.
    std::optional<QString> copyBusy;
    std::optional<QString> saveAsBusy;
    std::optional<QString> saveBusy;

    bool operator==(const EditorExportActions&) const = default;

    static EditorExportActions make(const Inputs& inputs);
    // The drag surface is as wide as its label plus 30, and never narrower than 190.
    static int surfaceWidth(const QString& label, const TextWidth& width = MainToolbarMetrics::systemWidth);
};

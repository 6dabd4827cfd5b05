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
        bool copying = false;
        bool saving = false;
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

    bool operator==(const EditorExportActions&) const = default;

    static EditorExportActions make(const Inputs& inputs);
    // The drag surface is as wide as its label plus 30, and never narrower than 190.
    static int surfaceWidth(const QString& label, const TextWidth& width = MainToolbarMetrics::systemWidth);
};

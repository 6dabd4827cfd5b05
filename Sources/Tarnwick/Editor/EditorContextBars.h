#pragma once

#include "Canvas/EditorTool.h"
#include "Models/EditState.h"

#include <QRectF>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>

// The bars under the editor's tool row that the current tool or the image
// calls for. Several can show at once: the text bar beside the cropped bar.
struct EditorContextBars {
    static constexpr std::array<double, 4> fontSizes {16, 24, 32, 48};

    struct TextBar {
        QString hint;
        double fontSize = 24;
        bool canEditText = false;  // a mark is selected
        bool operator==(const TextBar&) const = default;
    };
    struct EyedropperBar {
        QString code;             // the picked colour, else the hint to pick one
        bool canCopy = false;     // a colour has been picked
        bool operator==(const EyedropperBar&) const = default;
    };
    struct CropBar {
        QString size;             // of the rectangle being edited, in whole pixels
        bool operator==(const CropBar&) const = default;
    };
    struct CroppedBar {
        bool canRestore = true;   // not during export preview
        bool operator==(const CroppedBar&) const = default;
    };

    // What the bars are made from.
    struct Inputs {
        EditorTool tool = EditorTool::select;
        std::optional<QUuid> selectedID;
        double fontSize = 24;
        std::optional<QString> pickedHex;
        std::optional<QRectF> cropDraft;
        bool exportPreview = false;
        EditState state {ImageFormat::png, 1};
        int sourceWidth = 0;
        int sourceHeight = 0;
    };

    std::optional<TextBar> text;
    std::optional<EyedropperBar> eyedropper;
    std::optional<CropBar> crop;
    std::optional<CroppedBar> cropped;

    bool operator==(const EditorContextBars&) const = default;

    static EditorContextBars make(const Inputs& inputs);
};

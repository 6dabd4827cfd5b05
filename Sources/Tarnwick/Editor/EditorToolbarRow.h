#pragma once

#include "Canvas/EditorTool.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

// What one control of the editor's tool row does.
struct ToolbarAction {
    enum class Kind {
        tool,
        rotate,
        mirrorHorizontally,
        mirrorVertically,
        color,
        lineWidth,
        mosaicWidth,
        undo,
        redo,
        recognizeText,
    };

    Kind kind = Kind::tool;
    EditorTool tool = EditorTool::select;  // kind tool
    int colorIndex = 0;                    // kind color
    double width = 0;                      // kinds lineWidth and mosaicWidth

    bool operator==(const ToolbarAction&) const = default;
};

// One control of the row, as a widget draws it and a screen reader names it.
struct ToolbarItem {
    enum class Look {
        button,     // a flat capsule with a symbol, a text or both
        swatch,     // a colour circle with its selection ring
        lineWidth,  // a number on a capsule that is filled while selected
        caption,    // a small secondary label
        divider,    // a short vertical line
    };

    Look look = Look::button;
    std::optional<ToolbarAction> action;  // none for captions and dividers
    QString symbol;                       // a drawing of Resources/Icons; empty for none
    QString text;                         // shown as is
    bool icon = true;                     // the flat look's square icon variant
    QString help;
    QString accessibleName;
    bool selected = false;
    bool prominent = false;
    bool enabled = true;

    bool operator==(const ToolbarItem&) const = default;
};

struct ToolbarGroup {
    QString title;  // for assistive technologies only
    std::vector<ToolbarItem> items;
    bool enabled = true;

    bool operator==(const ToolbarGroup&) const = default;
};

// Everything the tool row shows follows from these.
struct ToolbarInputs {
    EditorTool tool = EditorTool::select;
    int colorIndex = 0;
    double lineWidth = 4;
    double mosaicWidth = 48;
    bool exportPreview = false;
    bool computing = false;
    bool canUndo = false;
    bool canRedo = false;
    bool recognizing = false;
    bool compact = false;

    bool operator==(const ToolbarInputs&) const = default;
};

// The editor's tool row: adjusting the image, the annotation tools, the style
// of marks (or the mosaic brush), the history, then text recognition.
struct EditorToolbarRow {
    static constexpr std::array<double, 3> mosaicWidths {24, 48, 80};
    static constexpr std::array<int, 4> paletteIndices {0, 5, 1, 6};
    static constexpr std::array<double, 4> lineWidths {2, 4, 6, 10};

    double spacing = 6;
    std::vector<ToolbarGroup> groups;
    ToolbarItem recognize;

    bool operator==(const EditorToolbarRow&) const = default;

    static EditorToolbarRow make(const ToolbarInputs& inputs);

    // The item of the row that carries out `action`; null when none does.
    const ToolbarItem* find(const ToolbarAction& action) const;
    // Whether the item can be used: enabled itself and in an enabled group.
    bool enabled(const ToolbarAction& action) const;

    // The drawing of each tool's button, and its help text.
    static QString toolSymbol(EditorTool tool);
    static QString toolHelp(EditorTool tool);
};

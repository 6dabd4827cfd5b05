#pragma once

#include <QString>

#include <array>
#include <optional>

// The canvas tools in tool-bar order. The raw value of each is its
// user-visible name, a text key of the lookup.
enum class EditorTool {
    select,
    crop,
    ellipse,
    rectangle,
    arrow,
    text,
    eyedropper,
    mosaic,
};

inline constexpr std::array<EditorTool, 8> allEditorTools {
    EditorTool::select, EditorTool::crop,  EditorTool::ellipse,    EditorTool::rectangle,
    EditorTool::arrow,  EditorTool::text,  EditorTool::eyedropper, EditorTool::mosaic,
};

QString rawValue(EditorTool tool);
// The tool whose raw value is exactly `value`; nothing for any other string.
std::optional<EditorTool> editorToolFromRawValue(const QString& value);

// Hashes the raw value, so a tool hashes like its name.
size_t qHash(EditorTool tool, size_t seed = 0);

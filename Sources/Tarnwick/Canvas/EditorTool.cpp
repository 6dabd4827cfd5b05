/*
 * Maps each tool to its fixed string and back, and derives the hash from that same string.
 */
#include "Canvas/EditorTool.h"

#include <QHashFunctions>

using namespace Qt::StringLiterals;

QString rawValue(EditorTool tool)
{
    switch (tool) {
    case EditorTool::select:
        return u"选择"_s;
    case EditorTool::crop:
        return u"裁切"_s;
    case EditorTool::ellipse:
        return u"圆圈"_s;
    case EditorTool::rectangle:
        return u"矩形"_s;
    case EditorTool::arrow:
        return u"箭头"_s;
    case EditorTool::text:
        return u"文字"_s;
    case EditorTool::eyedropper:
        return u"取色"_s;
    case EditorTool::mosaic:
        return u"马赛克"_s;
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new tool lacks its case.
    return {};
}

std::optional<EditorTool> editorToolFromRawValue(const QString& value)
{
    // Searches the tool list, so a tool left out of allEditorTools would have a raw value but not
    // be found by it.
    for (EditorTool tool : allEditorTools) {
        if (rawValue(tool) == value)
            return tool;
    }
    return std::nullopt;
}

size_t qHash(EditorTool tool, size_t seed)
{
    return ::qHash(rawValue(tool), seed);
}

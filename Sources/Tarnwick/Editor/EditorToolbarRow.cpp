/*
 * Turns a ToolbarInputs value into a full description of the tool row, without touching a widget
 * or keeping state between calls. make() runs one builder per group, and each builder works out
 * selection and enabling from the inputs alone. find() and enabled() then look an item up by
 * comparing whole ToolbarAction values. Fields that don't matter to an action's kind must
 * therefore stay at their defaults, or the comparison fails.
 */
#include "Editor/EditorToolbarRow.h"

#include "Canvas/CanvasSettings.h"
#include "Localization/VorLocalization.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Rounds to the nearest whole number, halves away from zero: 4.0 reads 4, and 2.5 would read 3.
QString wholeNumber(double value) {
    return QString::number(std::llround(value));
}

// Has no action, so find() never returns a caption: an empty optional equals no action.
ToolbarItem caption(const QString& text) {
    ToolbarItem item;
    item.look = ToolbarItem::Look::caption;
    item.text = text;
    item.accessibleName = text;
    return item;
}

// Sets only the kind of the action. A caller can find the button again with ToolbarAction {kind},
// as the remaining fields hold their defaults on both sides.
ToolbarItem symbolButton(ToolbarAction::Kind kind, const QString& symbol, const QString& help,
                         const QString& accessibleName, bool enabled) {
    ToolbarItem item;
    item.action = ToolbarAction {kind};
    item.symbol = symbol;
    item.help = help;
    item.accessibleName = accessibleName;
    item.enabled = enabled;
    return item;
}

ToolbarItem toolButton(EditorTool tool, const ToolbarInputs& inputs) {
    ToolbarItem item;
    item.action = ToolbarAction {ToolbarAction::Kind::tool, tool};
    // The text tool is drawn as a letter, and toolSymbol() returns an empty string for it.
    if (tool == EditorTool::text) {
        item.text = u"T"_s;
    } else {
        item.symbol = EditorToolbarRow::toolSymbol(tool);
    }
    item.help = EditorToolbarRow::toolHelp(tool);
    item.accessibleName = VorLocalization::text(rawValue(tool));
    item.selected = inputs.tool == tool;
    item.prominent = item.selected;
    // During a crop only the crop button stays usable: it is the one that resets the rectangle.
    const bool cropping = inputs.tool == EditorTool::crop;
    // With the crop tool chosen, the arrow button gives !(true && true) and is disabled, while the
    // crop button gives !(true && false) and stays enabled. Export preview disables both.
    item.enabled = !inputs.exportPreview && !(cropping && tool != EditorTool::crop);
    return item;
}

ToolbarGroup adjustGroup(const ToolbarInputs& inputs) {
    // Rotating and mirroring also wait while `computing` is set; toolButton() doesn't look at that
    // flag, so selecting and cropping stay available then.
    const bool transformable = !inputs.exportPreview && !inputs.computing && inputs.tool != EditorTool::crop;
    ToolbarGroup group {VorLocalization::text(u"调整图片"_s), {}};
    group.items.push_back(toolButton(EditorTool::select, inputs));
    group.items.push_back(toolButton(EditorTool::crop, inputs));
    group.items.push_back(symbolButton(ToolbarAction::Kind::rotate, u"rotate.right"_s,
                                       VorLocalization::text(u"图片与标注一起顺时针旋转 90°"_s),
                                       VorLocalization::text(u"旋转 90°"_s), transformable));
    group.items.push_back(symbolButton(ToolbarAction::Kind::mirrorHorizontally, u"arrow.left.and.right"_s,
                                       VorLocalization::text(u"镜像：图片与标注一起左右翻转"_s),
                                       VorLocalization::text(u"左右翻转"_s), transformable));
    group.items.push_back(symbolButton(ToolbarAction::Kind::mirrorVertically, u"arrow.up.and.down"_s,
                                       VorLocalization::text(u"镜像：图片与标注一起上下翻转"_s),
                                       VorLocalization::text(u"上下翻转"_s), transformable));
    return group;
}

ToolbarGroup annotateGroup(const ToolbarInputs& inputs) {
    ToolbarGroup group {VorLocalization::text(u"标注"_s), {}};
    // The order here is the order in the row. The select and crop tools sit in the adjust group
    // and the eyedropper in the style group.
    for (const EditorTool tool :
         {EditorTool::ellipse, EditorTool::rectangle, EditorTool::arrow, EditorTool::text, EditorTool::mosaic}) {
        group.items.push_back(toolButton(tool, inputs));
    }
    return group;
}

ToolbarGroup styleGroup(const ToolbarInputs& inputs) {
    ToolbarGroup group;
    // Switches the group as a whole. While cropping, a swatch still has its own `enabled` set to
    // true, so a reader of the row must combine both flags, as enabled() does.
    group.enabled = !inputs.exportPreview && inputs.tool != EditorTool::crop;
    // The brush sizes replace the whole style group, eyedropper included. While the mosaic tool is
    // chosen, find() gives null for the eyedropper, the colours and the line widths.
    if (inputs.tool == EditorTool::mosaic) {
        group.title = VorLocalization::text(u"马赛克范围"_s);
        group.items.push_back(caption(VorLocalization::text(u"范围"_s)));
        for (const double width : EditorToolbarRow::mosaicWidths) {
            // Any width other than 24 and 48 gets the last label. With the present list that is 80
            // alone, but a width added to mosaicWidths would share it until it has a case here.
            const QString label = width == 24   ? VorLocalization::text(u"细"_s)
                                  : width == 48 ? VorLocalization::text(u"中"_s)
                                                : VorLocalization::text(u"粗"_s);
            ToolbarItem item;
            // The tool and the colour index are fillers equal to the defaults, there only to reach
            // the width by position.
            item.action = ToolbarAction {ToolbarAction::Kind::mosaicWidth, EditorTool::select, 0, width};
            item.text = label;
            item.icon = false;
            item.help = VorLocalization::text(u"马赛克涂抹范围：%1$@ pt"_s, {wholeNumber(width)});
            item.accessibleName = VorLocalization::text(u"马赛克%1$@笔刷"_s, {label});
            // Exact comparison works because the widths are whole numbers, which a double holds
            // exactly. The default of 48 selects the middle brush; a width that isn't listed
            // selects none.
            item.selected = width == inputs.mosaicWidth;
            item.prominent = item.selected;
            group.items.push_back(item);
        }
        return group;
    }
    group.title = VorLocalization::text(u"颜色与线宽"_s);
    for (const int index : EditorToolbarRow::paletteIndices) {
        ToolbarItem item;
        item.look = ToolbarItem::Look::swatch;
        item.action = ToolbarAction {ToolbarAction::Kind::color, EditorTool::select, index};
        // The palette index is used directly as a position in the colour list. The highest index
        // is 6, so that list must hold at least seven colours.
        item.help = VorLocalization::text(CanvasSettings::colors()[size_t(index)].name);
        item.accessibleName = item.help;
        // Compares palette indices, not places in the row: with paletteIndices of 0, 5, 1, 6, a
        // colorIndex of 5 selects the second swatch.
        item.selected = index == inputs.colorIndex;
        group.items.push_back(item);
    }
    group.items.push_back(toolButton(EditorTool::eyedropper, inputs));
    ToolbarItem divider;
    divider.look = ToolbarItem::Look::divider;
    group.items.push_back(divider);
    group.items.push_back(caption(VorLocalization::text(u"粗细"_s)));
    for (const double width : EditorToolbarRow::lineWidths) {
        ToolbarItem item;
        item.look = ToolbarItem::Look::lineWidth;
        item.action = ToolbarAction {ToolbarAction::Kind::lineWidth, EditorTool::select, 0, width};
        item.text = wholeNumber(width);
        item.help = VorLocalization::text(u"线宽 %1$@ px"_s, {wholeNumber(width)});
        item.accessibleName = item.help;
        // A line width of 4 selects the second item; 5, which isn't in the list, leaves all four
        // unselected.
        item.selected = width == inputs.lineWidth;
        group.items.push_back(item);
    }
    return group;
}

ToolbarGroup historyGroup(const ToolbarInputs& inputs) {
    // Export preview leaves the history alone: it changes nothing of the image.
    const bool cropping = inputs.tool == EditorTool::crop;
    ToolbarGroup group {VorLocalization::text(u"历史"_s), {}};
    // Both buttons need a step to go to and no crop under way: with canUndo true and the crop tool
    // chosen, undo is still disabled.
    group.items.push_back(symbolButton(ToolbarAction::Kind::undo, u"arrow.uturn.backward"_s,
                                       VorLocalization::text(u"撤销 ⌘Z"_s), VorLocalization::text(u"撤销"_s),
                                       inputs.canUndo && !cropping));
    group.items.push_back(symbolButton(ToolbarAction::Kind::redo, u"arrow.uturn.forward"_s,
                                       VorLocalization::text(u"重做 ⇧⌘Z"_s), VorLocalization::text(u"重做"_s),
                                       inputs.canRedo && !cropping));
    return group;
}

}  // namespace

QString EditorToolbarRow::toolSymbol(EditorTool tool) {
    // With no default case, a compiler can warn when a tool is added to the enum but not here. The
    // return after the switch covers values without a case.
    switch (tool) {
    case EditorTool::select:
        return u"cursorarrow"_s;
    case EditorTool::crop:
        return u"crop"_s;
    case EditorTool::ellipse:
        return u"circle"_s;
    case EditorTool::rectangle:
        return u"rectangle"_s;
    case EditorTool::arrow:
        return u"arrow.up.right"_s;
    case EditorTool::text:
        return {};
    case EditorTool::eyedropper:
        return u"eyedropper"_s;
    case EditorTool::mosaic:
        return u"square.grid.3x3.fill"_s;
    }
    return {};
}

QString EditorToolbarRow::toolHelp(EditorTool tool) {
    switch (tool) {
    case EditorTool::select:
        return VorLocalization::text(u"选择与调整标注；Delete 删除标注"_s);
    case EditorTool::crop:
        return VorLocalization::text(u"拖动创建裁切框，或拖动八个控制点调整"_s);
    case EditorTool::ellipse:
        // Circle and rectangle share one translated sentence; the shape's name is translated
        // separately and put in the place of %1$@.
        return VorLocalization::text(u"拖动画出%1$@，Shift 限定正圆／正方形"_s, {VorLocalization::text(u"圆圈"_s)});
    case EditorTool::rectangle:
        return VorLocalization::text(u"拖动画出%1$@，Shift 限定正圆／正方形"_s, {VorLocalization::text(u"矩形"_s)});
    case EditorTool::arrow:
        return VorLocalization::text(u"从按下位置拖到箭头指向位置"_s);
    case EditorTool::text:
        return VorLocalization::text(u"点击图片放置文字并直接输入"_s);
    case EditorTool::eyedropper:
        return VorLocalization::text(u"点击图片吸取该处颜色"_s);
    case EditorTool::mosaic:
        return VorLocalization::text(u"按住鼠标涂抹马赛克，可选择细、中、粗三档范围"_s);
    }
    return {};
}

EditorToolbarRow EditorToolbarRow::make(const ToolbarInputs& inputs) {
    EditorToolbarRow row;
    row.spacing = inputs.compact ? 2 : 6;
    row.groups = {adjustGroup(inputs), annotateGroup(inputs), styleGroup(inputs), historyGroup(inputs)};
    // Recognition stands outside the groups, so no group flag applies to it, and find() and
    // enabled() test it separately after the loops.
    row.recognize.action = ToolbarAction {ToolbarAction::Kind::recognizeText};
    row.recognize.symbol = u"text.viewfinder"_s;
    // The compact row drops the visible title and keeps the symbol. The accessible name below
    // stays, so a screen reader can still name the button.
    row.recognize.text = inputs.compact ? QString() : VorLocalization::text(u"提取文字"_s);
    row.recognize.icon = false;
    row.recognize.help = VorLocalization::text(u"在本机识别当前图片中的文字"_s);
    row.recognize.accessibleName = VorLocalization::text(u"提取文字"_s);
    // Disabled while a recognition is running, so a second one can't be started from this button.
    row.recognize.enabled = !inputs.recognizing && !inputs.exportPreview && inputs.tool != EditorTool::crop;
    return row;
}

// The pointer leads into this row: it is valid only while the row exists and its groups aren't
// changed. Called on a temporary, as in make(inputs).find(action), it dangles once the statement
// ends.
const ToolbarItem* EditorToolbarRow::find(const ToolbarAction& action) const {
    for (const ToolbarGroup& group : groups) {
        for (const ToolbarItem& item : group.items) {
            if (item.action == action) {
                return &item;
            }
        }
    }
    return recognize.action == action ? &recognize : nullptr;
}

bool EditorToolbarRow::enabled(const ToolbarAction& action) const {
    for (const ToolbarGroup& group : groups) {
        for (const ToolbarItem& item : group.items) {
            if (item.action == action) {
                return group.enabled && item.enabled;
            }
        }
    }
    // An action the row doesn't have ends here as false, so callers needn't call find() first.
    return recognize.action == action && recognize.enabled;
}

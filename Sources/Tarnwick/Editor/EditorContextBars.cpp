/*
 * Derives the set of context bars afresh from one snapshot of the editor's inputs, without keeping
 * state between calls. Each bar is decided by itself, except that the crop bar and the cropped bar
 * exclude each other.
 */
#include "Editor/EditorContextBars.h"

#include "Localization/VorLocalization.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Fractions are dropped: 100.7 pixels read 100.
QString wholePixels(double value) {
    return QString::number(qint64(std::trunc(value)));
}

// An ID that matches no mark in the state counts as no text selected.
bool selectsText(const EditorContextBars::Inputs& inputs) {
    if (!inputs.selectedID) {
        return false;
    }
    const auto& marks = inputs.state.marks;
    return std::any_of(marks.begin(), marks.end(), [&](const Mark& mark) {
        return mark.id == *inputs.selectedID && mark.kind == ShapeKind::text;
    });
}

}  // namespace

EditorContextBars EditorContextBars::make(const Inputs& inputs) {
    EditorContextBars bars;
    // A selected text mark brings this bar up under any tool, even beside the crop bar.
    if (inputs.tool == EditorTool::text || selectsText(inputs)) {
        bars.text = TextBar {VorLocalization::text(u"点击输入 · Enter 完成 · Shift+Enter 换行"_s), inputs.fontSize,
                             inputs.selectedID.has_value()};
    }
    if (inputs.tool == EditorTool::eyedropper) {
        bars.eyedropper = EyedropperBar {inputs.pickedHex.value_or(VorLocalization::text(u"点击图片取色"_s)),
                                         inputs.pickedHex.has_value()};
    }
    if (inputs.tool == EditorTool::crop) {
        // The draft wins while there is one; until then the size comes from the crop resolved
        // against the source size.
        const QRectF rect =
            inputs.cropDraft.value_or(inputs.state.resolvedCrop(inputs.sourceWidth, inputs.sourceHeight));
        bars.crop = CropBar {
            VorLocalization::text(u"选区：%1$@ × %2$@ px"_s, {wholePixels(rect.width()), wholePixels(rect.height())})};
    } else if (inputs.state.cropRect) {
        bars.cropped = CroppedBar {!inputs.exportPreview};
    }
    return bars;
}

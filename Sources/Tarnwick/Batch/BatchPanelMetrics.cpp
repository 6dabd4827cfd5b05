/*
 * Turns one language's texts, and a function that measures them, into widths for the panel's
 * controls. Texts::from() gathers the strings through a lookup, so any language can be measured,
 * not just the current one. The width functions build on each other, from single buttons and the
 * menu up to the right column, and several stop at a fixed minimum.
 */
#include "Batch/BatchPanelMetrics.h"

#include "Image/BatchFormatChoice.h"
#include "Localization/VorLocalization.h"
#include "Theme/VorTheme.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace BatchPanelMetrics {

namespace {

qreal widest(const QStringList& texts, const TextWidth& width) {
    qreal most = 0;
    for (const QString& text : texts) {
        most = std::max(most, width(text));
    }
    return most;
}

// Rounds up, so a text 50.2 wide gets 51 and is not cut by a fraction.
int whole(qreal value) {
    return int(std::ceil(value));
}

}  // namespace

Texts Texts::from(const TextLookup& text) {
    Texts texts;
    texts.segments = {text(VorLocalization::textKey(u"编辑图片"_s), {}),
                      text(VorLocalization::textKey(u"批量导出"_s), {})};
    texts.fieldLabels = {text(VorLocalization::textKey(u"最大宽度"_s), {}),
                         text(VorLocalization::textKey(u"格式"_s), {}),
                         text(VorLocalization::textKey(u"每张不超过"_s), {})};
    texts.units = {u"px"_s, u"KB"_s};
    for (const BatchFormatChoice choice : allBatchFormatChoices) {
        texts.formatTitles.append(text(rawValue(choice), {}));
    }
    texts.processTitle = text(VorLocalization::textKey(u"处理 %1$@ 张"_s), {u"100"_s});
    texts.cancelTitle = text(VorLocalization::textKey(u"取消处理"_s), {});
    return texts;
}

Texts Texts::current() {
    return from([](const QString& key, const QList<TextArgument>& arguments) {
        return VorLocalization::text(key, arguments);
    });
}

int buttonWidth(qreal textWidth) {
    const VorTheme::ButtonLook look = VorTheme::FlatButtonStyle {false, false, false, buttonHeight, true, false}.look({});
    return whole(textWidth + look.padding.left() + look.padding.right());
}

int formatMenuWidth(const Texts& texts, const TextWidth& width) {
    return std::max(formatMenuMinimum, whole(widest(texts.formatTitles, width)) + menuChrome);
}

// Both segments get the width of the wider one. At 120 each the switch takes 2 * 120 + 2 = 242; at
// 100 each it would take 202 and is held at 210.
int switcherWidth(const Texts& texts, const TextWidth& width) {
    const int segment = buttonWidth(widest(texts.segments, width));
    return std::max(switcherMinimum, int(texts.segments.size()) * segment + segmentSpacing);
}

// With labels 70 wide and the menu at 142, the fields need 70 + 12 + 142 = 224. Buttons of 90 and
// 80 need 90 + 10 + 16 + 10 + 80 = 206, so 224 is returned. The busy indicator's room is counted
// even when it is hidden.
int formContentWidth(const Texts& texts, const TextWidth& width) {
    const int field = fieldWidth + unitSpacing + whole(widest(texts.units, width));
    const int fields = whole(widest(texts.fieldLabels, width)) + formColumnSpacing
                       + std::max(formatMenuWidth(texts, width), field);
    const int buttons = buttonWidth(width(texts.processTitle)) + processRowSpacing + busySide + processRowSpacing
                        + buttonWidth(width(texts.cancelTitle));
    return std::max(fields, buttons);
}

// The minimum holds up to a content width of 256, as 256 + 2 * 16 + 16 is 304.
int rightColumnWidth(const Texts& texts, const TextWidth& width) {
    return std::max(rightColumnMinimum, formContentWidth(texts, width) + 2 * formPadding + scrollBarAllowance);
}

}  // namespace BatchPanelMetrics

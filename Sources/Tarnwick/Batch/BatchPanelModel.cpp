/*
 * Works out what the batch panel shows from the session's present state, and passes the user's
 * edits on to the session. Nothing is kept here: the results are plain values that are out of date
 * once the session changes, so callers ask again at each refresh. The edit functions at the end
 * each store the new value and then invalidate the session.
 */
#include "Batch/BatchPanelModel.h"

#include "Batch/BatchSession.h"
#include "Image/ImageFailure.h"
#include "Localization/VorLocalization.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace BatchPanelModel {

// From sideBySideWidth up, editing makes no difference; below it, it picks which of the two narrow
// layouts is used.
Layout layout(int panelWidth, bool editing) {
    if (panelWidth >= sideBySideWidth) {
        return Layout::sideBySide;
    }
    return editing ? Layout::narrowEditing : Layout::narrowControls;
}

// A panel 790 wide gives 300; one 600 wide would give 228 and gets 260 instead.
int narrowListWidth(int panelWidth) {
    return std::max(int(std::floor(0.38 * panelWidth)), 260);
}

QString rowText(const BatchRow& row) {
    const BatchRowStatus& status = row.status;
    switch (status.kind) {
    case BatchRowStatus::Kind::success: {
        const BatchResultReference result = status.result.value_or(BatchResultReference {});
        return VorLocalization::text(u"完成 · %1$@ × %2$@ · %3$@"_s,
                                     {QString::number(result.width), QString::number(result.height),
                                      ImageFailure::bytes(result.byteCount)});
    }
    case BatchRowStatus::Kind::failure:
        return VorLocalization::text(u"失败 · %1$@"_s, {status.message});
    case BatchRowStatus::Kind::waiting:
        return VorLocalization::text(u"等待处理"_s);
    case BatchRowStatus::Kind::processing:
        return VorLocalization::text(u"正在处理…"_s);
    case BatchRowStatus::Kind::cancelled:
        return VorLocalization::text(u"已取消"_s);
    }
    return {};
}

SelectAll selectAll(const BatchSession& session) {
    const int entries = int(session.entries().size());
    const int selected = session.selectedCount();
    // An empty list does not count as fully selected, so its button keeps the select-all title but
    // is given false for both flags. With 3 of 5 selected the first flag is true; with 5 of 5 it
    // is false and the title offers to clear.
    const bool all = entries > 0 && selected == entries;
    return SelectAll {
        VorLocalization::text(u"已选 %1$@ / %2$@ 张"_s, {QString::number(selected), QString::number(entries)}),
        all ? VorLocalization::text(u"取消全选"_s) : VorLocalization::text(u"全选"_s),
        selected != entries,
        entries > 0,
    };
}

// The two flags differ only during a save: with copies present and no job running, the first stays
// true while the second turns false.
Actions actions(const BatchSession& session) {
    const qsizetype copies = session.successfulURLs().size();
    const QString count = QString::number(copies);
    return Actions {
        copies == 0   ? VorLocalization::text(u"处理完成后，可保存或拖出副本"_s)
        : copies == 1 ? VorLocalization::text(u"已生成 1 张副本"_s)
                      : VorLocalization::text(u"已生成 %1$@ 张副本"_s, {count}),
        VorLocalization::text(u"拖出 %1$@ 张"_s, {count}),
        copies > 0 && !session.running(),
        copies > 0 && !session.running() && !session.saving(),
    };
}

// A label 70.4 wide gives 71 + 32 = 103 and is raised to 106; one of 80 gives 112.
int dragWidth(double labelWidth) {
    return std::max(int(std::ceil(labelWidth)) + 32, 106);
}

Form form(const BatchSession& session) {
    const bool valid = session.validSettings().has_value();
    Form form;
    if (!valid) {
        form.validityMessage = VorLocalization::text(u"宽度需为正整数，上限留空或填写 1–100000 KB。"_s);
    }
    form.processTitle = VorLocalization::text(u"处理 %1$@ 张"_s, {QString::number(session.selectedCount())});
    // Having nothing selected disables the button without a validity message, since the message
    // depends on the settings alone.
    form.processEnabled = !session.running() && !session.saving() && valid && session.selectedCount() > 0;
    form.showsCancel = session.running();
    return form;
}

// Takes the text as typed, even if it is no valid number; form() reports that through
// validSettings(). The text is stored before invalidate(), so whatever that call sets off already
// finds the new one.
void typeMaximumWidth(BatchSession& session, const QString& text) {
    session.setMaximumWidth(text);
    session.invalidate();
}

void typeLimitKB(BatchSession& session, const QString& text) {
    session.setLimitKB(text);
    session.invalidate();
}

void chooseFormat(BatchSession& session, BatchFormatChoice format) {
    session.setFormat(format);
    session.invalidate();
}

void toggleFurtherResize(BatchSession& session, bool value) {
    session.setAllowFurtherResize(value);
    session.invalidate();
}

}  // namespace BatchPanelModel

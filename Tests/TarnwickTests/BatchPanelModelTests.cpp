/*
 * Checks the functions that turn a batch session's state into what the panel shows: layout, row
 * texts, the select-all line, the action bar and the form. Some get plain values, others a session
 * filled by a real job. A gate on the worker keeps a job or a save under way long enough to read
 * the state in between. The last test goes the other way, from an edit in the form to the session,
 * and checks that it drops the results.
 */
#include "BatchFixture.h"

#include "Batch/BatchPanelModel.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using BatchPanelModel::Layout;

TEST(BatchPanelModel, theLayoutStandsSideBySideFrom1100AndTheNarrowOneFollowsTheSwitch) {
    struct Case {
        int width;
        bool editing;
        Layout layout;
    };
    const Case cases[] = {
        {1100, false, Layout::sideBySide},   {1100, true, Layout::sideBySide},
        {1600, true, Layout::sideBySide},    {1099, false, Layout::narrowControls},
        {1099, true, Layout::narrowEditing}, {600, false, Layout::narrowControls},
    };
    // The editing switch counts only below 1100: at 1100 both values give side by side, while at
    // 1099 they choose between the two narrow layouts.
    for (const Case& c : cases) {
        EXPECT_EQ(BatchPanelModel::layout(c.width, c.editing), c.layout) << c.width << " " << c.editing;
    }
    // The list is no fixed share of the panel: 417 of 1099 is about 38%, but 260 of 600 is about
    // 43%.
    EXPECT_EQ(BatchPanelModel::narrowListWidth(1099), 417);
    EXPECT_EQ(BatchPanelModel::narrowListWidth(600), 260);
    // Fractions become whole widths. An argument larger by 20 adds only 7 here, so the smaller
    // result is more than the argument plus the same margin: 60.2 with the 32.8 of the next line
    // would give 93, not 106.
    EXPECT_EQ(BatchPanelModel::dragWidth(60.2), 106);
    EXPECT_EQ(BatchPanelModel::dragWidth(80.2), 113);
}

TEST(BatchPanelModel, rowTextSaysEachStatus) {
    BatchFixture f;  // the language
    // Rows are made by hand, since the text depends on the status alone and no job is needed.
    const auto row = [](BatchRowStatus status) { return BatchRow {QUuid::createUuid(), u"a.png"_s, status}; };
    // Sizes count in thousands: 482100 bytes are 482.1 KB, where units of 1024 would give 470.8.
    // From a million on the text changes to MB, so 1250000 bytes read 1.25 MB.
    EXPECT_EQ(BatchPanelModel::rowText(row(BatchRowStatus::success({QUrl(), 1600, 900, 482'100}))),
              u"完成 · 1600 × 900 · 482.1 KB"_s);
    EXPECT_EQ(BatchPanelModel::rowText(row(BatchRowStatus::success({QUrl(), 30, 20, 1'250'000}))),
              u"完成 · 30 × 20 · 1.25 MB"_s);
    EXPECT_EQ(BatchPanelModel::rowText(row(BatchRowStatus::failure(u"图片无法读取"_s))), u"失败 · 图片无法读取"_s);
    EXPECT_EQ(BatchPanelModel::rowText(row(BatchRowStatus::waiting())), u"等待处理"_s);
    EXPECT_EQ(BatchPanelModel::rowText(row(BatchRowStatus::processing())), u"正在处理…"_s);
    EXPECT_EQ(BatchPanelModel::rowText(row(BatchRowStatus::cancelled())), u"已取消"_s);
}

TEST(BatchPanelModel, selectAllAndTheActionBarFollowTheSession) {
    BatchFixture f;
    // With no images the title still offers to select all, but both flags are off. Below, the
    // first flag is on only for a partial selection, and the second as soon as there are images.
    EXPECT_EQ(BatchPanelModel::selectAll(f.session()), (BatchPanelModel::SelectAll {u"已选 0 / 0 张"_s, u"全选"_s, false, false}));
    EXPECT_EQ(BatchPanelModel::actions(f.session()),
              (BatchPanelModel::Actions {u"处理完成后，可保存或拖出副本"_s, u"拖出 0 张"_s, false, false}));

    const auto a = f.image(u"a.png"_s);
    f.image(u"b.png"_s);
    f.controller().presentBatchPanel();
    EXPECT_EQ(BatchPanelModel::selectAll(f.session()), (BatchPanelModel::SelectAll {u"已选 2 / 2 张"_s, u"取消全选"_s, false, true}));
    f.session().setSelected(a->id(), false);
    EXPECT_EQ(BatchPanelModel::selectAll(f.session()), (BatchPanelModel::SelectAll {u"已选 1 / 2 张"_s, u"全选"_s, true, true}));
    f.session().selectAll(true);

    ASSERT_TRUE(f.runJob());
    EXPECT_EQ(BatchPanelModel::actions(f.session()),
              (BatchPanelModel::Actions {u"已生成 2 张副本"_s, u"拖出 2 张"_s, true, true}));

    // A save under way disables only saving; a job, both.
    WorkerGate gate(f.controller().worker());
    f.app.dialogs.folderPanelAnswers.push_back(DialogPort::FolderChoice {f.app.home.path(), false});
    f.session().saveToFolder();
    ASSERT_TRUE(f.session().saving());
    // The flags are for dragging and then saving. The finished copies can still be dragged out
    // while the save waits on the worker.
    EXPECT_EQ(BatchPanelModel::actions(f.session()),
              (BatchPanelModel::Actions {u"已生成 2 张副本"_s, u"拖出 2 张"_s, true, false}));
    gate.release();
    // The save has to end first, so that the job alone accounts for the flags checked next.
    ASSERT_TRUE(waitUntil([&] { return !f.session().saving(); }));

    // A job under way, even with a copy of it already finished.
    const QUrl copy = f.session().successfulURLs().constFirst();
    WorkerGate held(f.controller().worker());
    f.session().runBatch();
    ASSERT_TRUE(f.session().running());
    // The held worker cannot finish an image, so the success is put in by hand under the running
    // job's id. The count falls from 2 to 1 because the rows of the earlier job have been
    // replaced.
    f.session().setStatus(BatchRowStatus::success({copy, 64, 48, 100}), a->id(), *f.session().jobID());
    EXPECT_EQ(BatchPanelModel::actions(f.session()),
              (BatchPanelModel::Actions {u"已生成 1 张副本"_s, u"拖出 1 张"_s, false, false}));
    held.release();
    ASSERT_TRUE(waitUntil([&] { return !f.session().running(); }, 30000));
}

// English counts one copy in the singular, in the action bar and in the notice after saving.
TEST(BatchCountsInEnglish, oneCopyIsOneCopy) {
    BatchFixture f(u"en"_s);
    f.image(u"a.png"_s);
    f.controller().presentBatchPanel();
    ASSERT_TRUE(f.runJob());
    EXPECT_EQ(BatchPanelModel::actions(f.session()).note, u"1 copy made"_s);
    f.app.dialogs.folderPanelAnswers.push_back(DialogPort::FolderChoice {f.app.home.path(), false});
    f.session().saveToFolder();
    ASSERT_TRUE(waitUntil([&] { return !f.session().saving(); }, 30000));
    EXPECT_EQ(f.session().notice(), u"Saved 1 copy."_s);

    // An image added after the job joins the selection for the next one, which makes two copies
    // and so the plural.
    f.image(u"b.png"_s);
    f.session().selectAll(true);
    ASSERT_TRUE(f.runJob());
    EXPECT_EQ(BatchPanelModel::actions(f.session()).note, u"2 copies made"_s);
}

TEST(BatchPanelModel, theFormEnablesProcessingOnlyForValidSettingsAndASelection) {
    BatchFixture f;
    const auto a = f.image(u"a.png"_s);
    f.image(u"b.png"_s);
    f.controller().presentBatchPanel();
    struct Case {
        QString width;
        QString limit;
        bool valid;
    };
    // An empty limit means no limit, but an empty width is refused. 99999 and 100000 are accepted,
    // 0 and 100001 are not, and a space or a unit inside the number makes it invalid.
    const Case cases[] = {
        {u"1600"_s, u""_s, true},   {u"99999"_s, u"100000"_s, true}, {u"0"_s, u""_s, false},
        {u""_s, u""_s, false},      {u"16 00"_s, u""_s, false},      {u"1600px"_s, u""_s, false},
        {u"1600"_s, u"0"_s, false}, {u"1600"_s, u"100001"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.width + u" / "_s + c.limit).toStdString());
        f.session().setMaximumWidth(c.width);
        f.session().setLimitKB(c.limit);
        const auto form = BatchPanelModel::form(f.session());
        EXPECT_EQ(form.validityMessage.has_value(), !c.valid);
        EXPECT_EQ(form.processEnabled, c.valid);
        // The title counts the selected images whether or not the settings are valid.
        EXPECT_EQ(form.processTitle, u"处理 2 张"_s);
    }
    // Valid settings again, so the empty selection is the only reason left for the button to be
    // off.
    f.session().setMaximumWidth(u"1600"_s);
    f.session().setLimitKB(u""_s);
    f.session().selectAll(false);
    EXPECT_FALSE(BatchPanelModel::form(f.session()).processEnabled);
    EXPECT_EQ(BatchPanelModel::form(f.session()).processTitle, u"处理 0 张"_s);

    f.session().setSelected(a->id(), true);
    WorkerGate gate(f.controller().worker());
    f.session().runBatch();
    // Taken while the gate holds the job, since the form describes the session at the moment of
    // the call.
    const auto running = BatchPanelModel::form(f.session());
    EXPECT_FALSE(running.processEnabled);
    EXPECT_TRUE(running.showsCancel);
    gate.release();
    ASSERT_TRUE(waitUntil([&] { return !f.session().running(); }, 30000));
    EXPECT_FALSE(BatchPanelModel::form(f.session()).showsCancel);
    // The rows outlast the job, so the cancel button follows the running state and not the
    // presence of rows.
    EXPECT_FALSE(f.session().rows().empty());
}

TEST(BatchPanelModel, onlyAUsersEditOfAFieldThrowsTheResultsAway) {
    using Edit = std::function<void(BatchSession&)>;
    // Each edit goes through the functions for a user's input, not through the session's plain
    // setters that are used further down.
    const std::pair<const char*, Edit> edits[] = {
        {"a keystroke in the width", [](BatchSession& s) { BatchPanelModel::typeMaximumWidth(s, u"160"_s); }},
        {"a keystroke in the limit", [](BatchSession& s) { BatchPanelModel::typeLimitKB(s, u"5"_s); }},
        {"another format", [](BatchSession& s) { BatchPanelModel::chooseFormat(s, BatchFormatChoice::jpeg); }},
        {"the shrinking switch", [](BatchSession& s) { BatchPanelModel::toggleFurtherResize(s, true); }},
    };
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        BatchFixture f;
        f.image(u"a.png"_s);
        f.controller().presentBatchPanel();
        ASSERT_TRUE(f.runJob());
        // Filled in again, as a form rebuilt at another width does: nothing is lost.
        f.session().setMaximumWidth(f.session().maximumWidth());
        f.session().setLimitKB(u"5"_s);
        f.session().setFormat(BatchFormatChoice::jpeg);
        f.session().setAllowFurtherResize(true);
        ASSERT_FALSE(f.session().rows().empty());

        // Limit, format and switch already hold the values this edit sets, yet the results go.
        // What counts is that the user made the edit, not that the value changed.
        edit(f.session());
        EXPECT_TRUE(f.session().rows().empty());
        EXPECT_EQ(f.session().notice(), u"输入或规格已变更，请重新处理。"_s);

        // During a job the same edit cancels it.
        WorkerGate gate(f.controller().worker());
        f.session().runBatch();
        ASSERT_TRUE(f.session().running());
        edit(f.session());
        // The gate is still closed here, so the cancel takes effect at once without waiting for
        // the worker.
        EXPECT_FALSE(f.session().running());
        EXPECT_TRUE(f.session().rows().empty());
    }
}

/*
 * Checks how a batch session keeps its entries, selection, result rows and notice in step with the
 * open images and the settings. A job fills the rows and sets a notice; a later change either
 * clears the rows and puts its own message in the notice, or leaves both alone. Many tests
 * therefore copy rows and notice before an action and compare them afterwards. Where a job has to
 * be caught while it runs, a WorkerGate holds the worker until the checks are done. The rest
 * covers the countdown pause, the reading of typed settings and the format of written copies.
 */
#include "BatchFixture.h"

#include "Platform/WorkToken.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

// The flags come in entry order, so one comparison checks both the number of entries and which of
// them are selected.
QList<bool> selections(const BatchSession& session) {
    QList<bool> list;
    for (const BatchEntry& entry : session.entries()) {
        list.append(entry.selected);
    }
    return list;
}

}  // namespace

TEST(BatchSession, openingSelectsEveryImageAgainAndClosingResetsTheSession) {
    BatchFixture f;
    const auto a = f.image(u"a.png"_s);
    const auto b = f.image(u"b.png"_s);
    f.controller().presentBatchPanel();
    ASSERT_TRUE(f.session().isOpen());
    EXPECT_EQ(selections(f.session()), (QList<bool> {true, true}));
    EXPECT_TRUE(a->batchSelected());

    // With b left out the job has a single input, hence the one row expected below.
    f.session().setSelected(b->id(), false);
    EXPECT_FALSE(b->batchSelected());
    ASSERT_TRUE(f.runJob());
    ASSERT_EQ(f.session().rows().size(), 1u);
    EXPECT_FALSE(f.session().notice().isEmpty());

    f.controller().closeBatchPanel();
    EXPECT_FALSE(f.session().isOpen());
    EXPECT_TRUE(f.session().rows().empty());
    EXPECT_TRUE(f.session().notice().isEmpty());
    EXPECT_FALSE(a->batchSelected()) << "a closed panel pauses nothing";

    // Opening again does not bring back the earlier choice: b was deselected before the panel
    // closed and is selected now.
    f.controller().presentBatchPanel();
    EXPECT_EQ(selections(f.session()), (QList<bool> {true, true}));
    EXPECT_TRUE(b->batchSelected());
}

TEST(BatchSession, arrivalsJoinUnselectedWhileOpenAndSelectedWhileClosedAndKeepTheRows) {
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open ? "panel open" : "panel closed");
        BatchFixture f;
        f.image(u"a.png"_s);
        if (open) {
            f.controller().presentBatchPanel();
        }
        // A job may also run while the panel is closed.
        ASSERT_TRUE(f.runJob());
        ASSERT_FALSE(f.session().rows().empty());
        // A copy, not a reference, so it still holds the old rows if the session changes its own.
        const auto rows = f.session().rows();
        const QString notice = f.session().notice();

        const auto arrived = f.image(u"new.png"_s);
        ASSERT_EQ(f.session().entries().size(), 2u);
        EXPECT_EQ(f.session().entries().back().id, arrived->id());
        // With the panel open the newcomer joins unselected, so the rows still match the selected
        // images. With it closed it joins selected.
        EXPECT_EQ(f.session().entries().back().selected, !open);
        EXPECT_EQ(f.session().rows(), rows);
        EXPECT_EQ(f.session().notice(), notice);
        // False in both rounds for different reasons: with the panel open the image is not
        // selected, and with it closed selection does not mark the document.
        EXPECT_FALSE(arrived->batchSelected());
    }
}

TEST(BatchSession, renamesAndEditsClearTheRowsOnlyOfASelectedImageWhileOpen) {
    struct Case {
        const char* name;
        bool open;
        bool selected;
        bool cleared;
    };
    // Rows are cleared only when both conditions hold: the panel is open and the changed image is
    // selected. Each of the other two cases drops one of them.
    const Case cases[] = {
        {"open, selected", true, true, true},
        {"open, unselected", true, false, false},
        {"closed", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BatchFixture f;
        f.image(u"a.png"_s);
        const auto b = f.image(u"b.png"_s);
        // attach() connects the document's change hook to the controller; without it the edit
        // further down would not reach the session and the check would prove nothing.
        f.controller().attach(b);
        if (c.open) {
            f.controller().presentBatchPanel();
            f.session().setSelected(b->id(), c.selected);
        }
        // A job may also run while the panel is closed; its rows then stay.
        ASSERT_TRUE(f.runJob());
        const auto rows = f.session().rows();
        const QString notice = f.session().notice();
        ASSERT_FALSE(rows.empty());

        // Written under another name: the controller reports a change, then syncs.
        b->setName(u"b renamed.png"_s);
        f.session().documentChanged(b->id());
        f.session().syncDocuments();
        // The entry takes the new name in all three cases, also where the rows stay.
        EXPECT_EQ(f.session().entries()[1].name, u"b renamed.png"_s);
        EXPECT_EQ(f.session().entries()[1].selected, c.selected);
        if (c.cleared) {
            EXPECT_TRUE(f.session().rows().empty());
            EXPECT_EQ(f.session().notice(), u"输入或规格已变更，请重新处理。"_s);
            // The rows are already gone here, so an edit could not show anything more; the next
            // test covers an edit of a selected image.
            continue;
        }
        EXPECT_EQ(f.session().rows(), rows);
        EXPECT_EQ(f.session().notice(), notice);
        // An edit reaches the session through the document's change hook.
        b->change(DocumentFixtures::editWithWidth(b->asset(), 32));
        EXPECT_EQ(f.session().rows(), rows);
        EXPECT_EQ(f.session().notice(), notice);
    }
}

TEST(BatchSession, anEditOfASelectedImageThroughItsHookClearsTheRows) {
    BatchFixture f;
    const auto a = f.image(u"a.png"_s);
    f.controller().attach(a);
    f.controller().presentBatchPanel();
    ASSERT_TRUE(f.runJob());
    ASSERT_FALSE(f.session().rows().empty());
    // Nothing calls documentChanged() here, unlike the rename above: the hook set by attach() has
    // to carry the news alone.
    a->change(DocumentFixtures::editWithWidth(a->asset(), 32));
    EXPECT_TRUE(f.session().rows().empty());
    EXPECT_EQ(f.session().notice(), u"输入或规格已变更，请重新处理。"_s);
}

TEST(BatchSession, closingAnyImageDuringAJobCancelsItAndClearsTheRows) {
    struct Case {
        const char* name;
        bool input;
    };
    for (const Case& c : {Case {"an input", true}, Case {"not an input", false}}) {
        SCOPED_TRACE(c.name);
        BatchFixture f;
        const auto a = f.image(u"a.png"_s);
        const auto b = f.image(u"b.png"_s);
        f.controller().presentBatchPanel();
        // Leaves a as the only input, so removing b is the case of an image the job does not use.
        f.session().setSelected(b->id(), false);
        // Must be in place before runBatch(), or the job could finish before the image is removed.
        WorkerGate gate(f.controller().worker());
        f.session().runBatch();
        ASSERT_TRUE(f.session().running());
        EXPECT_TRUE(a->batchWorking());

        // Either removal ends the job, even that of b, which it does not read. The rule while a
        // job runs is stricter than after it, where removing an unselected image keeps the rows.
        f.controller().remove(c.input ? a : b);
        EXPECT_FALSE(f.session().running());
        EXPECT_TRUE(f.session().rows().empty());
        EXPECT_EQ(f.session().notice(), u"输入已变化，请重新处理。"_s);
        ASSERT_EQ(f.session().entries().size(), 1u);
        EXPECT_EQ(f.session().entries()[0].id, (c.input ? b : a)->id());
        // When b is removed, the image left over is a, which was marked as working; cancelling has
        // to take that mark off again.
        EXPECT_FALSE((c.input ? b : a)->batchWorking());

        // Lets the held work run out and delivers its events, so a late report from the cancelled
        // job would arrive before the last two checks.
        gate.release();
        f.drainWorker();
        QCoreApplication::processEvents();
        EXPECT_TRUE(f.session().rows().empty()) << "the cancelled job reports nothing";
        EXPECT_EQ(f.session().notice(), u"输入已变化，请重新处理。"_s);
    }
}

TEST(BatchSession, closingAnUncheckedImageAfterAJobKeepsItsResults) {
    BatchFixture f;
    const auto a = f.image(u"a.png"_s);
    f.controller().presentBatchPanel();
    ASSERT_TRUE(f.runJob());
    // A capture that came after the job, unchecked, whose card then closes.
    const auto arrived = f.image(u"new.png"_s);
    const auto rows = f.session().rows();
    const QString notice = f.session().notice();
    ASSERT_FALSE(rows.empty());
    f.controller().remove(arrived);
    EXPECT_EQ(f.session().rows(), rows);
    EXPECT_EQ(f.session().notice(), notice);
    ASSERT_EQ(f.session().entries().size(), 1u);

    // Closing a checked image changes what the results were made of.
    f.controller().remove(a);
    // The same action as above with the other outcome: a was selected and went into the job, so
    // its removal drops the rows.
    EXPECT_TRUE(f.session().rows().empty());
    EXPECT_EQ(f.session().notice(), u"输入已变化，请重新处理。"_s);
}

TEST(BatchSession, closingAnImageWithoutRowsOnlyRemovesItsEntry) {
    BatchFixture f;
    const auto a = f.image(u"a.png"_s);
    f.image(u"b.png"_s);
    f.controller().presentBatchPanel();
    // A width that is not a number makes runBatch() stop with a notice and no rows.
    f.session().setMaximumWidth(u"x"_s);
    f.session().runBatch();
    const QString notice = f.session().notice();
    // a is still selected, but without rows there are no results to invalidate, so the notice
    // about the settings stays.
    f.controller().remove(a);
    EXPECT_EQ(f.session().notice(), notice);
    ASSERT_EQ(f.session().entries().size(), 1u);
}

TEST(BatchSession, selectionChangesDuringAJobCancelItAndAskForANewRun) {
    using Change = std::function<void(BatchSession&, const QUuid&)>;
    // Only the first change alters the selection. a is the sole image and already selected, so
    // "select all" and "select only" leave the same set, and still each of them cancels the job.
    const std::pair<const char*, Change> changes[] = {
        {"deselect one", [](BatchSession& s, const QUuid& id) { s.setSelected(id, false); }},
        {"select all", [](BatchSession& s, const QUuid&) { s.selectAll(true); }},
        {"select only", [](BatchSession& s, const QUuid& id) { s.selectOnly({id}); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        BatchFixture f;
        const auto a = f.image(u"a.png"_s);
        f.controller().presentBatchPanel();
        WorkerGate gate(f.controller().worker());
        f.session().runBatch();
        ASSERT_TRUE(f.session().running());
        change(f.session(), a->id());
        EXPECT_FALSE(f.session().running());
        EXPECT_TRUE(f.session().rows().empty());
        EXPECT_EQ(f.session().notice(), u"输入或规格已变更，请重新处理。"_s);
        EXPECT_FALSE(a->batchWorking());
    }
}

TEST(BatchSession, cancelWithoutAJobKeepsRowsAndNoticeButReleasesEveryImage) {
    BatchFixture f;
    const auto a = f.image(u"a.png"_s);
    f.controller().presentBatchPanel();
    ASSERT_TRUE(f.runJob());
    const auto rows = f.session().rows();
    const QString notice = f.session().notice();
    // Sets the mark by hand, with no job behind it, to show that cancel() clears it on the
    // documents even when nothing is running.
    a->setBatchWorking(true);
    f.session().cancel();
    EXPECT_EQ(f.session().rows(), rows);
    EXPECT_EQ(f.session().notice(), notice);
    EXPECT_FALSE(a->batchWorking());
}

// An image starts with 300 seconds, and time is charged only while it is neither selected in an
// open panel nor being worked on. The clock moves only through advance(), so every figure can be
// worked out exactly.
TEST(BatchSession, selectionAndWorkPauseTheCountdownAndPausedTimeIsNeverCharged) {
    BatchFixture f;
    const auto a = f.image(u"a.png"_s);
    const auto b = f.image(u"b.png"_s);
    const auto remaining = [](const auto& document) { return document->expiration().remaining; };

    f.clock.advance(10);
    f.controller().presentBatchPanel();  // settles 10 s under no pause
    // 300 - 10: the time before the panel opened is charged at the moment the pause begins.
    EXPECT_DOUBLE_EQ(remaining(a), 290);
    f.clock.advance(100);
    f.session().setSelected(b->id(), false);  // a stays paused; b's 100 s were paused too
    EXPECT_DOUBLE_EQ(remaining(a), 290);
    // Deselecting b ends its pause, but the 100 seconds before that must be settled as paused
    // first; otherwise b would drop to 190.
    EXPECT_DOUBLE_EQ(remaining(b), 290);
    f.clock.advance(20);
    a->advanceExpiration();
    b->advanceExpiration();
    EXPECT_DOUBLE_EQ(remaining(a), 290);
    // Only b runs now: 290 - 20 = 270, while a stays at 290.
    EXPECT_DOUBLE_EQ(remaining(b), 270);

    // Working pauses an image even where selection no longer does.
    f.session().markWorking({b->id()}, true);
    f.clock.advance(30);
    // Taking the mark off settles the 30 seconds while they still count as paused, so b keeps its
    // 270.
    f.session().markWorking({b->id()}, false);
    EXPECT_DOUBLE_EQ(remaining(b), 270);

    f.controller().closeBatchPanel();
    f.clock.advance(40);
    a->advanceExpiration();
    // Closing the panel lets a run again. The 150 seconds it spent paused are not charged, only
    // the 40 since: 290 - 40 = 250.
    EXPECT_DOUBLE_EQ(remaining(a), 250);
    EXPECT_FALSE(a->batchSelected());
}

TEST(BatchSession, settingsReadTheTypedWidthAndLimitStrictly) {
    constexpr int largest = std::numeric_limits<int>::max();
    struct Case {
        QString width;
        QString limit;
        std::optional<int> maximumWidth;  // nothing: invalid
        // Nothing means no limit in a valid case; in an invalid one it is not looked at.
        std::optional<qint64> byteLimit;
    };
    // The limit is typed in units of 1000 bytes from 1 to 100000, so "1" gives 1000, and an empty
    // field means no limit. A width above the int range is cut to the largest int as long as it
    // fits 64 bits; 9223372036854775808 is one too many and invalid. A plus sign and leading zeros
    // are accepted, while spaces, fractions, full-width digits and zero are not.
    const std::vector<Case> cases {
        {u"1600"_s, u""_s, 1600, std::nullopt},
        {u"+800"_s, u"1"_s, 800, 1000},
        {u"0800"_s, u"100000"_s, 800, 100'000'000},
        {u"99999999999"_s, u""_s, largest, std::nullopt},
        {u"9223372036854775807"_s, u""_s, largest, std::nullopt},
        {u"9223372036854775808"_s, u""_s, std::nullopt, std::nullopt},
        {u"0"_s, u""_s, std::nullopt, std::nullopt},
        {u"-5"_s, u""_s, std::nullopt, std::nullopt},
        {u" 1600"_s, u""_s, std::nullopt, std::nullopt},
        {u"1600 "_s, u""_s, std::nullopt, std::nullopt},
        {u"12.5"_s, u""_s, std::nullopt, std::nullopt},
        {u""_s, u""_s, std::nullopt, std::nullopt},
        {u"１６００"_s, u""_s, std::nullopt, std::nullopt},
        {u"1600"_s, u"0"_s, std::nullopt, std::nullopt},
        {u"1600"_s, u"100001"_s, std::nullopt, std::nullopt},
        {u"1600"_s, u" 5"_s, std::nullopt, std::nullopt},
        {u"1600"_s, u"+"_s, std::nullopt, std::nullopt},
    };
    BatchFixture f;
    f.session().setFormat(BatchFormatChoice::jpeg);
    f.session().setAllowFurtherResize(true);
    for (const Case& c : cases) {
        SCOPED_TRACE((c.width + u" / "_s + c.limit).toStdString());
        f.session().setMaximumWidth(c.width);
        f.session().setLimitKB(c.limit);
        const auto settings = f.session().validSettings();
        // Fatal on a mismatch, because the comparison below reads c.maximumWidth whenever settings
        // exist.
        ASSERT_EQ(settings.has_value(), c.maximumWidth.has_value());
        if (settings) {
            EXPECT_EQ(*settings, (BatchSettings {*c.maximumWidth, BatchFormatChoice::jpeg, c.byteLimit, true}));
        }
    }
}

TEST(BatchSession, aJobThatCannotStartSaysWhyAndChangesNothingElse) {
    BatchFixture f;
    const auto a = f.image(u"a.png"_s);
    f.controller().presentBatchPanel();
    ASSERT_TRUE(f.runJob());
    const auto rows = f.session().rows();

    f.session().selectAll(false);  // clears the rows itself
    // Two things are wrong now, no selection and no valid width, so the notice shows which check
    // comes first.
    f.session().setMaximumWidth(u"0"_s);
    f.session().runBatch();
    EXPECT_EQ(f.session().notice(), u"请输入有效的最大宽度和每张 KB 上限。"_s) << "settings are reported first";
    // With the width valid again, the missing selection is the only thing left to complain about.
    f.session().setMaximumWidth(u"1600"_s);
    f.session().runBatch();
    EXPECT_EQ(f.session().notice(), u"请至少选择 1 张图片。"_s);
    EXPECT_FALSE(f.session().running());
    EXPECT_FALSE(a->batchWorking());
}

TEST(BatchSession, keepingTheOriginalFormatWritesAJpegFileOpenedFromDiskAsJpeg) {
    BatchFixture f;
    // Opening makes a private copy in the data folder that start-up prepares.
    ASSERT_TRUE(f.controller().applicationDidFinishLaunching({u"Tarnwick"_s}));
    const QString folder = f.app.home.path() + u"/pictures"_s;
    QDir().mkpath(folder);
    QImage pixels(90, 60, QImage::Format_RGB32);
    pixels.fill(QColor(30, 120, 200));
    ASSERT_TRUE(pixels.save(folder + u"/photo.jpg"_s, "JPEG"));
    ASSERT_TRUE(pixels.save(folder + u"/drawing.png"_s, "PNG"));
    f.controller().importURLs({QUrl::fromLocalFile(folder + u"/photo.jpg"_s), QUrl::fromLocalFile(folder + u"/drawing.png"_s)},
                              AppController::ImportIntent::edit);
    // Importing goes on after the call returns; the counter falls to 0 when no import is left.
    ASSERT_TRUE(waitUntil([&] { return f.controller().importing == 0; }, 30000));
    ASSERT_EQ(f.controller().documents.size(), 2u) << f.app.dialogs.alertTexts().join(u'\n').toStdString();
    f.controller().presentBatchPanel();
    ASSERT_EQ(f.session().format(), BatchFormatChoice::original);
    ASSERT_TRUE(f.runJob());

    QStringList written;
    for (const QUrl& url : f.session().successfulURLs()) {
        QImageReader reader(url.toLocalFile());
        // The suffix is paired with the format the reader finds in the file, so PNG data under a
        // .jpg name would show up as a mismatch.
        written.append(QFileInfo(url.toLocalFile()).suffix() + u' ' + QString::fromLatin1(reader.format()));
    }
    // Sorted so that the check does not depend on the order in which the two imports finished.
    written.sort();
    EXPECT_EQ(written, (QStringList {u"jpg jpeg"_s, u"png png"_s}));
}

TEST(BatchSession, keepingTheOriginalFormatFollowsTheFormatAnImageWasLastSavedIn) {
    BatchFixture f;
    const auto capture = f.image(u"capture.png"_s);
    // Saved as a JPEG file, as a save with JPEG chosen leaves it.
    capture->setSavedState(DocumentFixtures::withFormat(*capture, ImageFormat::jpeg));
    f.image(u"other.png"_s);
    f.controller().presentBatchPanel();
    ASSERT_TRUE(f.runJob());
    QStringList suffixes;
    for (const QUrl& url : f.session().successfulURLs()) {
        suffixes.append(QFileInfo(url.toLocalFile()).suffix() + u' ' +
                        QString::fromLatin1(QImageReader(url.toLocalFile()).format()));
    }
    // Not sorted: the copies follow the order in which the images were added.
    EXPECT_EQ(suffixes, (QStringList {u"jpg jpeg"_s, u"png png"_s}));
}

/*
 * Runs whole batch jobs through a real session and checks what they leave behind: rows, notice,
 * finished copies and the job's folder. Each test adds images with BatchFixture, opens the panel,
 * starts a job and waits on the main thread for its end. Where the order of events matters, the
 * worker is held by a gate or the job is cancelled from the session's changed signal. Checks that
 * something did not happen come after drainWorker and processEvents, so late work has had its
 * chance to show.
 */
#include "BatchFixture.h"

#include "Files/GeneratedName.h"
#include "Image/ImageFailure.h"
#include "Localization/ErrorDescription.h"

#include <QCoreApplication>
#include <QImage>

#include <functional>
#include <string_view>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Absolute, so that the folders of two copies can be compared as plain strings.
QString folderOf(const QUrl& url) {
    return QFileInfo(url.toLocalFile()).absolutePath();
}

QString nameOf(const QUrl& url) {
    return QFileInfo(url.toLocalFile()).fileName();
}

}  // namespace

TEST(BatchJob, sameNamesBecomeNumberedCopiesInANewJobFolderEachRun) {
    BatchFixture f;
    const auto first = f.image(u"a.png"_s, 64, 48);
    const auto second = f.image(u"a.png"_s, 50, 40);
    const auto third = f.image(u"a.png"_s, 30, 20);
    f.controller().presentBatchPanel();

    // Holds the worker before the job starts, so no image can move past waiting while the checks
    // below look at the rows. Without it a quick job could already be under way.
    WorkerGate gate(f.controller().worker());
    f.session().runBatch();
    ASSERT_TRUE(f.session().running());
    EXPECT_EQ(f.kinds(), QList<BatchRowStatus::Kind>(3, BatchRowStatus::Kind::waiting));
    EXPECT_TRUE(first->batchWorking() && second->batchWorking() && third->batchWorking());
    gate.release();
    ASSERT_TRUE(waitUntil([&] { return !f.session().running(); }, 30000));

    EXPECT_EQ(f.session().notice(), u"成功 3 / 共 3 张"_s);
    EXPECT_FALSE(first->batchWorking() || second->batchWorking() || third->batchWorking());
    const QList<QUrl> urls = f.session().successfulURLs();
    ASSERT_EQ(urls.size(), 3);
    // The first copy takes the plain name and the later ones count from 2, in the order the images
    // were added.
    EXPECT_EQ(nameOf(urls[0]), u"a-批量.png"_s);
    EXPECT_EQ(nameOf(urls[1]), u"a-批量-2.png"_s);
    EXPECT_EQ(nameOf(urls[2]), u"a-批量-3.png"_s);
    const QString folder = folderOf(urls[0]);
    EXPECT_EQ(QFileInfo(folder).absolutePath(), QDir(f.app.root() + u"/transfers"_s).absolutePath());
    // "batch-" has six characters, so mid(6) leaves only the job's id. QUuid yields a null id for
    // text it cannot parse, which is what the check below relies on.
    const QString job = QFileInfo(folder).fileName().mid(6);
    EXPECT_TRUE(QFileInfo(folder).fileName().startsWith(u"batch-"_s));
    EXPECT_FALSE(QUuid(job).isNull());
    EXPECT_EQ(job, job.toUpper());
    // The three inputs share one name, so the width is what tells which source a copy was made
    // from.
    const int widths[] = {64, 50, 30};
    for (int i = 0; i < 3; ++i) {
        const BatchRow& row = f.session().rows()[size_t(i)];
        EXPECT_EQ(row.inputName, u"a.png"_s);
        ASSERT_TRUE(row.status.result);
        EXPECT_EQ(folderOf(row.status.result->url), folder);
        // The copy is read back from disk, so the reported byte count and size are held against
        // the file itself and not against another report.
        const QByteArray bytes = readFile(row.status.result->url.toLocalFile());
        EXPECT_EQ(row.status.result->byteCount, bytes.size());
        const QImage written = QImage::fromData(bytes, "PNG");
        EXPECT_EQ(written.width(), widths[i]);
        EXPECT_EQ(row.status.result->width, widths[i]);
        EXPECT_EQ(row.status.result->height, written.height());
    }

    // Again: a new folder and new rows; the old copies stay.
    ASSERT_TRUE(f.runJob());
    const QList<QUrl> again = f.session().successfulURLs();
    ASSERT_EQ(again.size(), 3);
    EXPECT_NE(folderOf(again[0]), folder);
    EXPECT_EQ(nameOf(again[0]), u"a-批量.png"_s);
    for (const QUrl& url : urls) {
        EXPECT_TRUE(QFileInfo::exists(url.toLocalFile()));
    }
}

TEST(BatchJob, cancellingDuringTheSecondOfThreeKeepsTheFirstAndReportsNoSummary) {
    BatchFixture f;
    for (const QString& name : {u"a.png"_s, u"b.png"_s, u"c.png"_s}) {
        f.image(name, 400, 300);
    }
    f.controller().presentBatchPanel();
    // One image at a time keeps the third from finishing before the second is seen processing, so
    // the final row kinds are predictable.
    f.session().concurrency = 1;
    bool cancelled = false;
    // Cancelled on the main thread the moment the first is done and the second under way.
    QObject::connect(&f.session(), &BatchSession::changed, &f.session(), [&] {
        // Only the first two rows are compared. The flag is set before cancel is called, so a
        // changed signal sent from within cancel cannot cancel a second time.
        if (!cancelled && f.session().running() && f.session().rows().size() == 3 &&
            f.kinds().mid(0, 2) ==
                QList<BatchRowStatus::Kind> {BatchRowStatus::Kind::success, BatchRowStatus::Kind::processing}) {
            cancelled = true;
            f.session().cancel();
        }
    });
    f.session().runBatch();
    ASSERT_TRUE(waitUntil([&] { return cancelled; }, 30000));
    // The second image was being worked on when the cancel came. Its late report, if there is one,
    // must be in before the rows are checked, or a row turning from cancelled to success would go
    // unnoticed.
    f.drainWorker();
    QCoreApplication::processEvents();

    EXPECT_FALSE(f.session().running());
    // The third image was never finished or failed either, and it ends as cancelled like the one
    // under way.
    EXPECT_EQ(f.kinds(), (QList<BatchRowStatus::Kind> {BatchRowStatus::Kind::success, BatchRowStatus::Kind::cancelled,
                                                       BatchRowStatus::Kind::cancelled}));
    EXPECT_EQ(f.session().notice(), u"已取消；已完成的副本仍可保存。"_s);
    ASSERT_EQ(f.session().successfulURLs().size(), 1);
    EXPECT_TRUE(QFileInfo::exists(f.session().successfulURLs()[0].toLocalFile()));
    for (const auto& document : f.controller().documents) {
        EXPECT_FALSE(document->batchWorking());
    }
}

// The copies of a cancelled job live as long as its rows. Each case lets the rows go in a
// different way, and each must take the job's folder along.
TEST(BatchJob, aCancelledJobsCopiesGoWithItsRows) {
    struct Case {
        const char* how;
        std::function<void(BatchFixture&)> discard;
    };
    const Case cases[] = {
        {"closing the panel", [](BatchFixture& f) { f.controller().closeBatchPanel(); }},
        {"a new selection", [](BatchFixture& f) { f.session().selectAll(false); }},
        {"a typed width", [](BatchFixture& f) { f.session().invalidate(); }},
        {"closing an image", [](BatchFixture& f) { f.session().documentRemoved(f.session().entries()[0].id); }},
        {"the next job", [](BatchFixture& f) { f.session().runBatch(); }},
        {"the end of the run", [](BatchFixture& f) { f.app.dropController(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        BatchFixture f;
        for (const QString& name : {u"a.png"_s, u"b.png"_s, u"c.png"_s}) {
            f.image(name, 400, 300);
        }
        f.controller().presentBatchPanel();
        ASSERT_TRUE(f.runAndCancelAfter(1));
        // Still offered: the cancel notice says they can be saved.
        ASSERT_EQ(f.session().successfulURLs().size(), 1);
        // Both paths are taken before the discard, because afterwards the session no longer lists
        // the copy, and in the last case the controller is gone too.
        const QString copy = f.session().successfulURLs()[0].toLocalFile();
        const QString folder = folderOf(f.session().successfulURLs()[0]);
        ASSERT_TRUE(QFileInfo::exists(copy));

        c.discard(f);
        // The last case drops the controller, so there is no job to wait for. For the next job the
        // wait is a real one, and the drain lets work queued on the worker run before the folder
        // is looked for.
        if (std::string_view(c.how) != "the end of the run") {
            ASSERT_TRUE(waitUntil([&] { return !f.session().running(); }, 30000));
            f.drainWorker();
        }
        // This is the first job's folder, so a folder made by the next job does not disturb the
        // check. The parent folder must stay.
        EXPECT_FALSE(QFileInfo::exists(folder)) << "the cancelled job's folder stays";
        EXPECT_TRUE(QFileInfo::exists(f.app.root() + u"/transfers"_s));
    }
}

TEST(BatchJob, aSaveQueuedBeforeTheRowsGoStillGetsTheCancelledJobsCopies) {
    BatchFixture f;
    for (const QString& name : {u"a.png"_s, u"b.png"_s}) {
        f.image(name, 400, 300);
    }
    f.controller().presentBatchPanel();
    ASSERT_TRUE(f.runAndCancelAfter(1));
    const QString folder = folderOf(f.session().successfulURLs().value(0));

    const QString target = f.app.home.path() + u"/chosen"_s;
    QDir().mkpath(target);
    // With the worker held, the save is queued but has copied nothing when the panel closes. This
    // fixes the order under test: save first, removal of the rows second.
    WorkerGate gate(f.controller().worker());
    // The answer has to be in place before saveToFolder, which asks for the folder.
    f.app.dialogs.folderPanelAnswers.push_back(DialogPort::FolderChoice {target, false});
    f.session().saveToFolder();
    ASSERT_TRUE(f.session().saving());
    f.controller().closeBatchPanel();
    gate.release();
    ASSERT_TRUE(waitUntil([&] { return !f.session().saving(); }, 30000));
    f.drainWorker();
    EXPECT_EQ(QDir(target).entryList(QDir::Files), QStringList {u"a-批量.png"_s});
    EXPECT_EQ(f.session().notice(), u"已保存 1 张副本。"_s);
    // The job's folder goes only after the save has taken its copy from it.
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST(BatchJob, aJobInWhichEveryImageFailsReportsNoSuccessAndEachFailure) {
    BatchFixture f;
    const auto a = f.image(u"a.png"_s);
    const auto b = f.image(u"b.png"_s);
    for (const auto& document : {a, b}) {
        // The sources vanish after the documents were made from them, so the failure arises in the
        // job and not on adding the image.
        ASSERT_TRUE(QFile::remove(document->asset().url.toLocalFile()));
    }
    f.controller().presentBatchPanel();
    ASSERT_TRUE(f.runJob());
    EXPECT_EQ(f.session().notice(), u"成功 0 / 共 2 张"_s);
    for (const BatchRow& row : f.session().rows()) {
        // The expected text comes from describeError, so the check does not depend on the wording.
        // One failure does not stop the job: both rows carry their own.
        EXPECT_EQ(row.status, BatchRowStatus::failure(describeError(ImageFailure::invalid())));
    }
}

TEST(BatchJob, aNewJobNeverReceivesAnOldJobsLateResults) {
    BatchFixture f;
    for (const QString& name : {u"a.png"_s, u"b.png"_s, u"c.png"_s}) {
        f.image(name, 400, 300);
    }
    f.controller().presentBatchPanel();
    std::optional<QUuid> firstJob;
    bool replaced = false;
    // The first job is replaced as soon as its first copy is reported; its
    // other images may already be under way.
    QObject::connect(&f.session(), &BatchSession::changed, &f.session(), [&] {
        // firstJob is empty until runBatch has returned, so signals sent during the start do
        // nothing. Once the second job runs, its id differs and the condition stays false.
        if (!replaced && firstJob && f.session().jobID() == firstJob &&
            f.kinds().value(0) == BatchRowStatus::Kind::success) {
            replaced = true;
            f.session().cancel();
            f.session().runBatch();
        }
    });
    f.session().runBatch();
    firstJob = f.session().jobID();
    ASSERT_TRUE(waitUntil([&] { return replaced; }, 30000));
    const std::optional<QUuid> secondJob = f.session().jobID();
    ASSERT_TRUE(secondJob && secondJob != firstJob);
    ASSERT_TRUE(waitUntil([&] { return !f.session().running(); }, 30000));
    // Gives results of the first job time to arrive, so that a stray one would show in the checks
    // below.
    f.drainWorker();
    QCoreApplication::processEvents();

    EXPECT_EQ(f.session().notice(), u"成功 3 / 共 3 张"_s);
    // A copy's folder carries the id of its job, so the folder name proves which job a listed copy
    // belongs to.
    const QString expected = u"batch-"_s + secondJob->toString(QUuid::WithoutBraces).toUpper();
    for (const QUrl& url : f.session().successfulURLs()) {
        EXPECT_EQ(QFileInfo(folderOf(url)).fileName(), expected);
    }
    EXPECT_EQ(f.session().successfulURLs().size(), 3);
}

TEST(BatchJob, aWidthBeyondTheIntegerRangeKeepsEveryImageAtItsOwnWidth) {
    BatchFixture f;
    f.image(u"wide.png"_s, 90, 20);
    f.image(u"narrow.png"_s, 30, 40);
    f.controller().presentBatchPanel();
    // Far above 2147483647, the largest 32-bit int. A value that wrapped round could shrink the
    // images, while a maximum this large must leave 90 and 30 as they are.
    f.session().setMaximumWidth(u"99999999999"_s);
    ASSERT_TRUE(f.runJob());
    ASSERT_EQ(f.session().rows().size(), 2u);
    ASSERT_TRUE(f.session().rows()[0].status.result);
    ASSERT_TRUE(f.session().rows()[1].status.result);
    EXPECT_EQ(f.session().rows()[0].status.result->width, 90);
    EXPECT_EQ(f.session().rows()[1].status.result->width, 30);
}

TEST(BatchJob, copiesOfLongNamesFitTheFileSystemWithTheirNumbers) {
    BatchFixture f;
    // 82 characters of 3 bytes in UTF-8 make 246, and ".png" makes 250. Adding "-批量" takes 7 more,
    // which gives 257 and passes the usual limit of 255 bytes for a file name, so the stem has to
    // be shortened.
    const QString name = u"截"_s.repeated(82) + u".png"_s;  // 250 bytes
    f.image(name);
    f.image(name);
    f.controller().presentBatchPanel();
    ASSERT_TRUE(f.runJob());
    EXPECT_EQ(f.session().notice(), u"成功 2 / 共 2 张"_s);
    for (const QUrl& url : f.session().successfulURLs()) {
        EXPECT_TRUE(QFileInfo::exists(url.toLocalFile()));
        EXPECT_TRUE(GeneratedName::fits(nameOf(url))) << nameOf(url).toStdString();
    }
    ASSERT_EQ(f.session().successfulURLs().size(), 2);
    // The shortening must take from the stem and leave the number, or the two copies would share a
    // name.
    EXPECT_TRUE(nameOf(f.session().successfulURLs()[1]).endsWith(u"-批量-2.png"_s));
}

// Save, save as and copy asked for while an image's export is being made:
// each waits for the export and is carried out once it is ready, with the
// newest edit; closing the image drops it; a failed export is told; quitting
// waits for it as for a running save.

#include "AppTestSupport.h"
#include "DocumentFixtures.h"

#include "Document/ImageDocument.h"
#include "Localization/VorLocalization.h"
#include "Platform/WorkQueue.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

using namespace Qt::StringLiterals;
using DocumentFixtures::editWithWidth;

namespace {

// A launched, isolated application with images opened from files of their own.
class ExportRequests : public ::testing::Test {
public:
    // A fatal failure in SetUp makes googletest skip the test body, so no test runs against an
    // application that failed to launch.
    void SetUp() override { ASSERT_TRUE(controller().applicationDidFinishLaunching({u"Tarnwick"_s})); }

    AppController& controller() { return app.controller(); }
    QString picture(const QString& name) const { return app.home.path() + u"/pictures/"_s + name; }

    // Opened linked to its 200 × 100 file, its first export done.
    std::shared_ptr<ImageDocument> open(const QString& name) {
        // mkpath also succeeds when the directory is already there, so a test can open several
        // images one after another.
        QDir().mkpath(app.home.path() + u"/pictures"_s);
        writePNG(picture(name), 200, 100);
        std::shared_ptr<ImageDocument> opened;
        // Only the document alternative of the result fills opened. With another result it stays
        // null, the wait below fails with the file's name, and the caller's ASSERT_TRUE on the
        // returned pointer ends the test.
        controller().openURLs({QUrl::fromLocalFile(picture(name))}, Origin::imported, false, false, false, {},
                              [&](const AppController::DocumentResult& result) {
                                  if (const auto* document = std::get_if<std::shared_ptr<ImageDocument>>(&result)) {
                                      opened = *document;
                                  }
                              });
        EXPECT_TRUE(waitUntil([&] { return opened && opened->ready(); })) << name.toStdString();
        return opened;
    }

    // Commits an output width; its export is being made from now on.
    static void editWidth(ImageDocument& document, int width) {
        // Both checks come straight after the change, before the event loop is waited on, so the
        // tests start from a known state: an export under way and none ready. ASSERT leaves only
        // this helper, so a failure is recorded but the calling test goes on.
        document.change(editWithWidth(document.asset(), width));
        ASSERT_TRUE(document.exportUnderWay());
        ASSERT_FALSE(document.ready());
    }

    // Every job queued on the worker so far has run.
    void drainWorker() {
        // The job holds its own share of the flag, so it can still write to it when the wait has
        // timed out and this function has returned.
        auto done = std::make_shared<std::atomic<bool>>(false);
        // The marker is queued last. Its running shows the earlier jobs are done as long as the
        // worker takes its jobs in order, one at a time.
        controller().worker().submit([done] { *done = true; });
        ASSERT_TRUE(waitUntil([&] { return done->load(); }));
    }


    // googletest builds a new fixture for each test, so files, alerts and panel answers do not
    // carry over from one test to the next.
    IsolatedApp app;
};

TEST_F(ExportRequests, aSaveAskedForWhileTheExportIsMadeWritesTheNewestEditOnceItIsReady) {
    const auto document = open(u"shot.png"_s);
    ASSERT_TRUE(document);
    editWidth(*document, 150);
    int completed = 0;
    // The second argument chooses between save (false) and save as (true). The callback counts
    // finished saves, which lets the test wait for the write and later show that there was only
    // one.
    controller().save(document, false, [&completed] { completed += 1; });
    // A request that waits and a write that runs are separate states: requested is already true
    // while saving is still false.
    EXPECT_TRUE(document->requested(ExportRequest::save));
    EXPECT_FALSE(document->saving());
    EXPECT_EQ(document->notice(), awaitingExportText(ExportRequest::save));
    EXPECT_TRUE(app.dialogs.alerts.empty()) << "nothing is refused";

    // Edited again before the export is ready: the save waits for the newer one.
    editWidth(*document, 120);
    EXPECT_TRUE(document->requested(ExportRequest::save));
    ASSERT_TRUE(waitUntil([&] { return completed == 1; }));
    EXPECT_FALSE(document->anyRequested());
    // The width in the file tells which edit was written: 200 is the untouched picture, 150 the
    // edit the save was asked for with, 120 the one made while it waited.
    EXPECT_EQ(QImage(picture(u"shot.png"_s)).width(), 120);
    EXPECT_FALSE(document->needsSaving());
    // Only the start of the notice is compared, so what it puts in place of %1$@ is left open.
    EXPECT_TRUE(document->notice().startsWith(VorLocalization::text(u"已保存 · %1$@"_s, {QString()})))
        << document->notice().toStdString();
    EXPECT_TRUE(app.dialogs.alerts.empty()) << app.dialogs.alertTexts().join(u'\n').toStdString();
    // A second write still queued on the worker gets its turn here, before the count is read
    // again.
    drainWorker();
    EXPECT_EQ(completed, 1) << "written once";
}

TEST_F(ExportRequests, aSavePressedWhileTheImageIsWrittenSavesTheNewerEditAfterThatWrite) {
    const auto document = open(u"twice.png"_s);
    ASSERT_TRUE(document);
    editWidth(*document, 160);
    // The export has to be ready first. Otherwise the save below would become a waiting request
    // instead of starting a write.
    ASSERT_TRUE(waitUntil([&] { return document->ready(); }));
    // The worker is held, so the first write waits behind it.
    std::promise<void> release;
    // share() makes the future copyable, and with it the lambda. If an assertion leaves the test
    // early, destroying the promise also ends the wait, so the worker is not held for good.
    controller().worker().submit([held = release.get_future().share()] { held.wait(); });
    controller().save(document, false);
    ASSERT_TRUE(document->saving());

    editWidth(*document, 140);
    // The first save has no callback, so the count reaches 1 only through the second one.
    int completed = 0;
    controller().save(document, false, [&completed] { completed += 1; });
    EXPECT_TRUE(document->requested(ExportRequest::save)) << "the press is kept, not refused";
    release.set_value();
    ASSERT_TRUE(waitUntil([&] { return completed == 1; }));
    EXPECT_FALSE(document->needsSaving());
    EXPECT_FALSE(document->anyRequested());
    EXPECT_EQ(QImage(picture(u"twice.png"_s)).width(), 140);
    EXPECT_TRUE(app.dialogs.alerts.empty()) << app.dialogs.alertTexts().join(u'\n').toStdString();
}

TEST_F(ExportRequests, saveAsAndCopyWaitForTheExportToo) {
    // Save as after a save: the newer request takes the older one's place.
    const auto saved = open(u"save-as.png"_s);
    ASSERT_TRUE(saved);
    // The bytes are kept from before the edit, to show later that save as leaves the opened file
    // alone.
    const QByteArray original = readFile(picture(u"save-as.png"_s));
    const QString chosen = picture(u"chosen.png"_s);
    // One answer is queued for one panel. The count of panels below checks that the replaced save
    // and the save as together ask only once.
    app.dialogs.savePanelAnswers.push_back(QUrl::fromLocalFile(chosen));
    editWidth(*saved, 90);
    controller().save(saved, false);
    controller().save(saved, true);
    EXPECT_FALSE(saved->requested(ExportRequest::save));
    EXPECT_TRUE(saved->requested(ExportRequest::saveAs));
    EXPECT_TRUE(app.dialogs.savePanels.empty()) << "no panel before the export is ready";
    // While the chosen file does not exist, QImage is null with a width of 0, so the wait goes on
    // until a picture 90 wide can be read.
    ASSERT_TRUE(waitUntil([&] { return QImage(chosen).width() == 90; }));
    EXPECT_EQ(app.dialogs.savePanels.size(), 1u);
    EXPECT_EQ(readFile(picture(u"save-as.png"_s)), original) << "only the chosen file is written";
    EXPECT_FALSE(saved->anyRequested());

    // Copy.
    const auto copied = open(u"copy.png"_s);
    ASSERT_TRUE(copied);
    // Known text goes on the clipboard first, so the PNG data found later can only have come from
    // this copy.
    QGuiApplication::clipboard()->setText(u"earlier"_s);
    editWidth(*copied, 70);
    controller().copy(copied);
    EXPECT_TRUE(copied->requested(ExportRequest::copy));
    // As with the save, the copy is only noted at this point; copying stays false until the export
    // is there.
    EXPECT_FALSE(copied->copying());
    EXPECT_EQ(copied->notice(), awaitingExportText(ExportRequest::copy));
    ASSERT_TRUE(waitUntil(
        [&] { return copied->notice() == VorLocalization::text(u"已复制图片；粘贴应用可能重新编码。"_s); }));
    const QMimeData* contents = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(contents);
    // Missing or unreadable PNG data would give a null image of width 0, so the 70 checks both the
    // format and the edit.
    EXPECT_EQ(QImage::fromData(contents->data(u"image/png"_s)).width(), 70);
    EXPECT_FALSE(copied->anyRequested());
    EXPECT_TRUE(app.dialogs.alerts.empty()) << app.dialogs.alertTexts().join(u'\n').toStdString();
}

TEST_F(ExportRequests, closingTheImageDropsWhatItWaitedFor) {
    const auto document = open(u"closed.png"_s);
    ASSERT_TRUE(document);
    const QByteArray before = readFile(picture(u"closed.png"_s));
    editWidth(*document, 100);
    int completed = 0;
    controller().save(document, false, [&completed] { completed += 1; });
    // Both requests are made so that closing has to clear whatever is waiting, and not just a
    // save.
    controller().copy(document);
    ASSERT_TRUE(document->anyRequested());

    controller().remove(document);
    ASSERT_TRUE(waitUntil([&] { return !document->anyRequested(); }));
    // The order matters: the worker is drained before the file is read, so a write queued in spite
    // of the closing would show in the bytes.
    drainWorker();
    EXPECT_EQ(readFile(picture(u"closed.png"_s)), before);
    // A dropped save does not call its completion, so callers cannot take the callback as a sign
    // that every request has ended.
    EXPECT_EQ(completed, 0);
    EXPECT_FALSE(document->saving());
    EXPECT_FALSE(document->copying());
    EXPECT_TRUE(app.dialogs.alerts.empty()) << app.dialogs.alertTexts().join(u'\n').toStdString();
}

TEST_F(ExportRequests, aFailedExportIsToldInsteadOfTheSaveOrCopy) {
    struct Case {
        const char* what;
        std::function<void(AppController&, const std::shared_ptr<ImageDocument>&)> ask;
        // Untranslated text of the alert; %1$@ is filled with the document's export error when the
        // alerts are compared.
        QString told;
    };
    const Case cases[] = {
        {"save", [](AppController& c, const auto& d) { c.save(d, false); }, u"图片没有保存：%1$@"_s},
        {"copy", [](AppController& c, const auto& d) { c.copy(d); }, u"图片没有复制：%1$@"_s},
    };
    for (const Case& c : cases) {
        // Both cases share one application, and the list of alerts is compared as a whole, so the
        // first case's alert must go.
        app.dialogs.alerts.clear();
        const QString name = QString::fromLatin1(c.what) + u".png"_s;
        const auto document = open(name);
        ASSERT_TRUE(document) << c.what;
        const QByteArray before = readFile(picture(name));
        // A PNG never fits in one byte.
        EditState unreachable = document->state();
        // The limit is set on a copy of the state and committed through change, which starts an
        // export that has to fail.
        unreachable.byteLimit = 1;
        document->change(unreachable);
        c.ask(controller(), document);
        ASSERT_TRUE(document->anyRequested()) << c.what;
        ASSERT_TRUE(waitUntil([&] { return !app.dialogs.alerts.empty(); })) << c.what;
        // Fatal, because the next line dereferences the error.
        ASSERT_TRUE(document->exportError()) << c.what;
        EXPECT_EQ(app.dialogs.alertTexts(), QStringList {VorLocalization::text(c.told, {*document->exportError()})}) << c.what;
        EXPECT_FALSE(document->anyRequested()) << c.what;
        // Neither waiting text may stay behind, since nothing is being waited for after the
        // failure.
        EXPECT_NE(document->notice(), awaitingExportText(ExportRequest::save)) << c.what;
        EXPECT_NE(document->notice(), awaitingExportText(ExportRequest::copy)) << c.what;
        EXPECT_EQ(readFile(picture(name)), before) << c.what;
    }
}

TEST_F(ExportRequests, theMenuAsksTooAndQuittingWaitsForTheSave) {
    const auto document = open(u"menu.png"_s);
    ASSERT_TRUE(document);
    controller().homePresented = false;
    // The menu commands name no document; they act on the selected one.
    controller().selected = document;
    editWidth(*document, 110);
    // The three items must stay enabled while no export is ready, or the waiting request could not
    // be made from the menu.
    for (const MenuCommand command : {MenuCommand::saveCurrent, MenuCommand::saveAsCurrent, MenuCommand::copyCurrent}) {
        EXPECT_TRUE(controller().validateMenuCommand(command, nullptr)) << int(command);
    }
    controller().performMenuCommand(MenuCommand::saveCurrent, {});
    ASSERT_TRUE(document->requested(ExportRequest::save));

    // The save has only been requested here, yet quitting is refused with the same message as for
    // a running write.
    EXPECT_EQ(controller().applicationShouldTerminate(AppController::QuitSource::user),
              AppController::TerminateReply::cancel);
    EXPECT_EQ(app.dialogs.alertTexts(), QStringList {VorLocalization::text(u"图片正在保存，请完成后再退出。"_s)});
    // Both conditions are needed: the edit has been saved and the write itself has ended. Only
    // then does the second attempt to quit get the answer now.
    ASSERT_TRUE(waitUntil([&] { return !document->needsSaving() && !document->saving(); }));
    EXPECT_EQ(QImage(picture(u"menu.png"_s)).width(), 110);
    EXPECT_EQ(controller().applicationShouldTerminate(AppController::QuitSource::user),
              AppController::TerminateReply::now);
}

}  // namespace

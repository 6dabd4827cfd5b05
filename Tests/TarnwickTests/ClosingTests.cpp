/*
 * Exercises close and remove on the controller. close does nothing while the image or a window is
 * busy, lets a saved image go directly, and for an unsaved one marks the question as shown and
 * puts up a confirmation a turn later, whose answer saves, discards or keeps the image. The
 * dialogs of the fixture give replies set beforehand and call whileAlert while the alert is up, so
 * a test must set both before events run. The Removing tests call remove directly and check what
 * it does to the editor, the records and a running recognition.
 */
#include "ControllerFixture.h"

#include "Image/ExportResult.h"
#include "Localization/VorLocalization.h"
#include "Platform/WorkToken.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using DocumentFixtures::editWithWidth;

namespace {

// Positions in the alert's button list, which has save, don't save and cancel in this order.
// Another order there would change what these replies mean.
constexpr int saveAndClose = 0;
constexpr int dontSave = 1;
constexpr int cancel = 2;
constexpr int dismissed = -1;  // Escape

// Gives save something recognisable to write, since tests compare the file on disk with these very
// bytes. The image is encoded in memory, and QBuffer accepts data once it is open for writing.
QByteArray pngBytes(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(200, 40, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// An edit that is not saved, with a finished export of it, as save needs.
void editWithExport(ImageDocument& document, const QByteArray& bytes) {
    // The edit comes first because the result carries the state it was made from. Taken before the
    // change, document.state() would describe the image without the edit.
    document.change(editWithWidth(document.asset(), 64));
    const QImage image = QImage::fromData(bytes);
    document.setResult(ExportResult {bytes, image, image.width(), image.height(), document.state()});
}

// Lets the confirmation be shown and answered.
void settle(AppController& controller) {
    // A failed ASSERT leaves this helper but not the test that called it. The wait ends at once if
    // no confirmation is up.
    ASSERT_TRUE(waitUntil([&] { return !controller.closeConfirmationShown; }));
    // One more turn for whatever was queued while the confirmation was ending.
    QCoreApplication::processEvents();
}

}  // namespace

// Ten runs: each of the five obstacles with a saved and with an unsaved image, because close
// treats the two differently once nothing is in the way.
TEST(Closing, isIgnoredWhileTheImageOrAWindowIsBusy) {
    struct Case {
        const char* name;
        std::function<void(ControllerFixture&, ImageDocument&)> arrange;
    };
    const std::vector<Case> cases {
        {"being saved", [](ControllerFixture&, ImageDocument& d) { d.setSaving(true); }},
        {"being dragged out", [](ControllerFixture&, ImageDocument& d) { d.setDragging(true); }},
        {"a file panel is open", [](ControllerFixture& f, ImageDocument&) { f.controller().filePanelShown = true; }},
        {"a confirmation is shown",
         [](ControllerFixture& f, ImageDocument&) { f.controller().closeConfirmationShown = true; }},
        {"a sheet is on the main window", [](ControllerFixture& f, ImageDocument&) { f.windows.sheet = true; }},
    };
    for (const bool saved : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (saved ? ", saved" : ", unsaved"));
            ControllerFixture f;
            const auto document = f.linkedImage();
            if (!saved) {
                document->change(editWithWidth(document->asset(), 50));
            }
            // Arranged after the edit, so the image already has its final content when it becomes
            // busy.
            c.arrange(f, *document);
            f.controller().close(document);
            // A confirmation would appear a turn after close, so an empty alert list proves
            // something only once events have run.
            QCoreApplication::processEvents();
            EXPECT_TRUE(f.listed(document));
            EXPECT_TRUE(f.app.dialogs.alerts.empty());
            EXPECT_FALSE(document->questionShown());
            EXPECT_EQ(f.windows.editorShown, 0);
        }
    }
}

TEST(Closing, anImageInCropModeStaysWithAnAlert) {
    ControllerFixture f;
    const auto document = f.linkedImage();
    // Crop mode is held as the id of the document. close refuses with an alert and must leave the
    // id as it was, so that the user can still apply or cancel the crop as the alert asks.
    f.controller().cropEditingDocumentID = document->id();
    f.controller().close(document);
    EXPECT_TRUE(f.listed(document));
    ASSERT_EQ(f.app.dialogs.alerts.size(), 1u);
    EXPECT_EQ(f.app.dialogs.alerts[0].informativeText, VorLocalization::text(u"请先应用或取消当前裁切，再关闭图片。"_s));
    EXPECT_EQ(f.controller().cropEditingDocumentID, document->id());
}

TEST(Closing, aSavedImageGoesWithoutAQuestionAlsoWhenPinned) {
    for (const bool pinned : {false, true}) {
        SCOPED_TRACE(pinned ? "pinned" : "not pinned");
        ControllerFixture f;
        const auto document = f.linkedImage();
        const auto other = f.linkedImage();
        if (pinned) {
            // Pinning brings a saved image into the record, which otherwise leaves it out. The
            // check after persist makes sure there is an entry for close to take away.
            document->togglePin(QRectF(10, 10, 216, 158), QRectF(0, 0, 1440, 900));
            f.controller().persist();
            ASSERT_TRUE(f.recordedIDs().contains(document->id()));
        }
        f.controller().close(document);
        EXPECT_FALSE(f.listed(document));
        EXPECT_TRUE(f.listed(other));
        EXPECT_TRUE(f.app.dialogs.alerts.empty());
        EXPECT_FALSE(f.recordedIDs().contains(document->id()));
        EXPECT_TRUE(QFileInfo::exists(document->currentURL()->toLocalFile())) << "closing never deletes the file";
    }
}

TEST(Closing, anUnsavedImageIsAskedAboutAndTheAnswerApplied) {
    struct Case {
        const char* name;
        bool neverSaved;  // a page capture, never edited; else an edited linked image
        int answer;
        bool removed;
    };
    const std::vector<Case> cases {
        {"edited, don't save", false, dontSave, true},
        {"edited, cancel", false, cancel, false},
        {"edited, Escape", false, dismissed, false},
        {"never saved, don't save", true, dontSave, true},
        {"never saved, cancel", true, cancel, false},
        {"never saved, Escape", true, dismissed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerFixture f;
        f.windows.frame = QRect(-9000, -9000, 800, 500);  // lost off every screen
        const auto document = c.neverSaved ? f.pageCapture() : f.linkedImage();
        if (!c.neverSaved) {
            // A page capture needs saving as it comes, while a linked image already has its file
            // and needs an edit before close will ask.
            document->change(editWithWidth(document->asset(), 50));
        }
        f.app.dialogs.answers = {c.answer};
        bool heldWhileAsked = false;
        // Runs while the alert is up, when both flags must be set together. Their state is stored
        // here and checked after the alert has gone.
        f.app.dialogs.whileAlert = [&](const DialogPort::Alert&) {
            heldWhileAsked = document->questionShown() && f.controller().closeConfirmationShown;
        };

        f.controller().close(document);
        // The hold begins within the call itself, before there is an alert, so a tick in between
        // cannot take the image away.
        EXPECT_TRUE(document->questionShown());
        EXPECT_TRUE(f.app.dialogs.alerts.empty()) << "the sheet comes a turn later";
        settle(f.controller());

        ASSERT_EQ(f.app.dialogs.alerts.size(), 1u);
        const DialogPort::Alert& alert = f.app.dialogs.alerts[0];
        EXPECT_EQ(alert.message, VorLocalization::text(u"保存对“%1$@”的修改？"_s, {document->name()}));
        EXPECT_EQ(alert.informativeText, VorLocalization::text(u"关闭卡片不会删除原图。"_s));
        EXPECT_EQ(alert.buttons, QStringList({VorLocalization::text(u"保存并关闭"_s), VorLocalization::text(u"不保存"_s),
                                              VorLocalization::text(u"取消"_s)}));
        EXPECT_TRUE(heldWhileAsked);
        EXPECT_EQ(f.windows.editorShown, 1);
        // The frame began at -9000, -9000 with a size of 800 by 500, so its far corner lay near
        // -8200, -8500. It can meet the screen only if it was moved.
        EXPECT_TRUE(QRect(QPoint(0, 0), QGuiApplication::primaryScreen()->size()).intersects(f.windows.frame))
            << "the main window is brought back before the sheet is attached";
        // Cancel and Escape both keep the image. Either way the two flags have to be cleared: a
        // confirmation flag left set would make later calls of close do nothing.
        EXPECT_EQ(f.listed(document), !c.removed);
        EXPECT_FALSE(document->questionShown());
        EXPECT_FALSE(f.controller().closeConfirmationShown);
    }
}

TEST(Closing, whileAskedTheImageIsHeldAndNoOtherCloseBegins) {
    ControllerFixture f;
    const auto document = f.linkedImage();
    const auto other = f.linkedImage();
    other->setHover(true);  // keeps the other card from running out meanwhile
    document->change(editWithWidth(document->asset(), 50));
    // Twenty seconds are charged before the question, which leaves 280 to compare with afterwards.
    f.clock.advance(20);
    f.controller().tick();
    ASSERT_EQ(document->expiration().remaining, 280);

    f.app.dialogs.answers = {dismissed};
    f.app.dialogs.whileAlert = [&](const DialogPort::Alert&) {
        // A long look at the question: the clock goes on, the image stays.
        f.clock.advance(1000);
        f.controller().tick();
        EXPECT_TRUE(f.listed(document));
        // Hover is lifted first, so it cannot be what keeps this card. The image is saved and
        // would go without a question if no confirmation were shown.
        other->setHover(false);
        f.controller().close(other);
        EXPECT_TRUE(f.listed(other)) << "a second close does nothing while a confirmation is shown";
    };
    f.controller().close(document);
    settle(f.controller());

    EXPECT_EQ(f.app.dialogs.alerts.size(), 1u);
    EXPECT_TRUE(f.listed(document));
    EXPECT_FALSE(document->questionShown());
    // 280 less these 5 gives 275. Had the 1000 seconds from the alert counted, nothing would be
    // left of the countdown.
    f.clock.advance(5);
    f.controller().tick();
    EXPECT_EQ(document->expiration().remaining, 275) << "the time it was asked about is not charged";
}

TEST(Closing, withoutAMainWindowNothingIsAsked) {
    ControllerFixture f;
    // With no window to carry the sheet, close still has to clear its flags, which settle waits
    // for, and to keep the capture, since nobody agreed to lose it.
    f.windows.exists = false;
    const auto document = f.pageCapture();
    f.controller().close(document);
    settle(f.controller());
    EXPECT_TRUE(f.app.dialogs.alerts.empty());
    EXPECT_TRUE(f.listed(document));
    EXPECT_FALSE(document->questionShown());
}

TEST(Closing, anAnswerForAnImageRemovedMeanwhileDoesNothing) {
    for (const int answer : {saveAndClose, dontSave}) {
        SCOPED_TRACE(answer);
        ControllerFixture f;
        const auto document = f.pageCapture();
        const auto other = f.linkedImage();
        f.app.dialogs.answers = {answer};
        // The image goes while its own alert is up, so the answer arrives for a document that is
        // no longer listed.
        f.app.dialogs.whileAlert = [&](const DialogPort::Alert&) { f.controller().remove(document); };
        f.controller().close(document);
        settle(f.controller());
        EXPECT_FALSE(f.listed(document));
        EXPECT_TRUE(f.listed(other));
        // Saving a page capture asks for a file, so the absence of a panel shows that the save was
        // not begun for the removed image.
        EXPECT_TRUE(f.app.dialogs.savePanels.empty());
        EXPECT_FALSE(document->questionShown());
    }
}

TEST(Closing, saveAndCloseWritesInPlaceThenCloses) {
    ControllerFixture f;
    const auto document = f.linkedImage();
    const QString path = document->currentURL()->toLocalFile();
    const QByteArray bytes = pngBytes(64, 48);
    // The export is finished before close is called, so the save has a result that matches the
    // edit, and the linked file must end up with exactly these bytes.
    editWithExport(*document, bytes);
    f.app.dialogs.answers = {saveAndClose};

    f.controller().close(document);
    // The alert itself comes a turn after close, and the write follows the answer, so the removal
    // has to be waited for.
    ASSERT_TRUE(waitUntil([&] { return !f.listed(document); }));
    EXPECT_EQ(readFile(path), bytes);
    EXPECT_TRUE(f.app.dialogs.savePanels.empty());
    EXPECT_FALSE(f.recordedIDs().contains(document->id()));
}

TEST(Closing, saveAndCloseOfAnImageWithoutAFileClosesOnlyOnceWritten) {
    for (const bool chooses : {true, false}) {
        SCOPED_TRACE(chooses ? "file chosen" : "panel cancelled");
        ControllerFixture f;
        const auto document = f.pageCapture();
        const QByteArray bytes = pngBytes(64, 48);
        editWithExport(*document, bytes);
        const QString path = f.app.home.path() + u"/chosen.png"_s;
        f.app.dialogs.answers = {saveAndClose};
        if (chooses) {
            // Without an answer here the panel counts as cancelled, and the capture must then stay
            // open, unsaved and with no file written.
            f.app.dialogs.savePanelAnswers = {QUrl::fromLocalFile(path)};
        }
        f.controller().close(document);
        // Both branches wait for the panel first. Checked any earlier, the cancelled case would
        // find the image still open merely because nothing had been asked yet.
        ASSERT_TRUE(waitUntil([&] { return f.app.dialogs.savePanels.size() == 1; }));
        if (chooses) {
            ASSERT_TRUE(waitUntil([&] { return !f.listed(document); }));
            EXPECT_EQ(readFile(path), bytes);
        } else {
            QCoreApplication::processEvents();
            EXPECT_TRUE(f.listed(document));
            EXPECT_TRUE(document->needsSaving());
            EXPECT_FALSE(QFileInfo::exists(path));
        }
    }
}

TEST(Closing, anEditDuringTheSaveOfSaveAndCloseKeepsTheImageOpen) {
    ControllerFixture f;
    const auto document = f.linkedImage();
    const QString path = document->currentURL()->toLocalFile();
    const QByteArray bytes = pngBytes(64, 48);
    editWithExport(*document, bytes);
    bool edited = false;
    // The changed signal arrives while the save is under way, which places the edit between its
    // start and its end. The flag is set before change is called, so a signal sent by that change
    // cannot start another edit.
    QObject::connect(document.get(), &ImageDocument::changed, document.get(), [&] {
        if (document->saving() && !edited) {
            edited = true;
            document->change(editWithWidth(document->asset(), 32));
        }
    });
    f.app.dialogs.answers = {saveAndClose};
    f.controller().close(document);
    ASSERT_TRUE(waitUntil([&] { return edited && !document->saving(); }));
    QCoreApplication::processEvents();
    // The file holds the 64 by 48 export, while the image has moved on to the edit with width 32.
    // Closing now would lose that edit, so the answer to save and close no longer closes the
    // image.
    EXPECT_EQ(readFile(path), bytes);
    EXPECT_TRUE(f.listed(document));
    EXPECT_TRUE(document->needsSaving());
}

// When the selected image goes, the one after it is selected, or else the new last one: of 0, 1,
// 2, removing 1 selects 2 and removing 2 selects 1. Removing another image leaves the selection
// alone. If the home view or the batch panel is in front, no neighbour is chosen. The home view
// opens when the only image goes while the window is visible.
TEST(Removing, theEditorMovesToTheNeighbour) {
    struct Case {
        const char* name;
        int images;  // all listed in the editor, in order
        int selectedIndex;
        int removedIndex;
        bool homePresented;
        bool batchPresented;
        bool windowVisible;
        int expectedSelected;  // -1: none
        bool expectHome;
    };
    const std::vector<Case> cases {
        {"middle of three selects the one after", 3, 1, 1, false, false, true, 2, false},
        {"last selects the new last", 3, 2, 2, false, false, true, 1, false},
        {"first selects the next", 3, 0, 0, false, false, true, 1, false},
        {"with the window hidden the neighbour is chosen but not edited", 3, 1, 1, false, false, false, 2, false},
        {"another image leaves the selection", 3, 0, 2, false, false, true, 0, false},
        {"the only one shows the home view", 1, 0, 0, false, false, true, -1, true},
        {"the only one with the window hidden", 1, 0, 0, false, false, false, -1, false},
        {"while the batch panel shows", 3, 1, 1, false, true, true, -1, false},
        {"while the home view shows", 3, 1, 1, true, false, true, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerFixture f;
        f.windows.visible = c.windowVisible;
        AppController& controller = f.controller();
        std::vector<std::shared_ptr<ImageDocument>> images;
        for (int i = 0; i < c.images; ++i) {
            images.push_back(f.linkedImage());
            // The editor has its own list of ids, filled by hand here in the order of the images,
            // so the indexes of the table hold for it too.
            controller.editorDocumentIDs.append(images.back()->id());
        }
        controller.homePresented = c.homePresented;
        controller.batchPresented = c.batchPresented;
        controller.selected = images[c.selectedIndex];
        images[c.selectedIndex]->setEditing(true);

        controller.remove(images[c.removedIndex]);

        // The index refers to the images as they stood before the removal: after 1 has gone, the
        // expected 2 is still images[2].
        const auto expected = c.expectedSelected < 0 ? nullptr : images[c.expectedSelected];
        EXPECT_EQ(controller.selected, expected);
        EXPECT_EQ(controller.homePresented, c.expectHome);
        EXPECT_FALSE(controller.editorDocumentIDs.contains(images[c.removedIndex]->id()));
        // A neighbour that was newly selected is also put at the front of the recent images,
        // visible window or not, but it goes into editing just when the window is visible.
        if (expected && c.expectedSelected != c.selectedIndex) {
            EXPECT_EQ(expected->editing(), c.windowVisible);
            ASSERT_FALSE(controller.recentImages.empty());
            EXPECT_EQ(controller.recentImages.front().documentID, expected->id());
        }
    }
}

TEST(Removing, clearsEveryTraceButLeavesTheFileAlone) {
    ControllerFixture f;
    AppController& controller = f.controller();
    const auto kept = f.linkedImage();
    const auto removed = f.linkedImage();
    const QString file = removed->currentURL()->toLocalFile();
    const QByteArray fileBytes = readFile(file);
    // With an edit the linked image enters the record, where an untouched one is left out, so
    // there is an entry for remove to clear.
    removed->change(editWithWidth(removed->asset(), 50));
    controller.homePresented = false;
    controller.editorDocumentIDs = {kept->id(), removed->id()};
    controller.selected = kept;
    // Shared with the controller, so the test can still ask whether the token was cancelled after
    // the map has dropped it.
    const auto token = std::make_shared<WorkToken>();
    controller.tokens.insert(removed->id(), token);
    controller.transferURLs.insert(removed->id(), QUrl::fromLocalFile(controller.root() + u"/transfers/x/a.png"_s));
    // Recent entries are judged by document and file. The removed image's entry with a URL stays,
    // as the file remains; its entry without one goes; and the entry of the kept image stays
    // although it has no URL.
    const RecentImage withFile {QUuid::createUuid(), removed->id(), removed->name(), removed->currentURL(), {}};
    const RecentImage withoutFile {QUuid::createUuid(), removed->id(), u"drop.png"_s, std::nullopt, {}};
    const RecentImage otherImage {QUuid::createUuid(), kept->id(), kept->name(), std::nullopt, {}};
    controller.recentImages = {withoutFile, withFile, otherImage};
    controller.cropEditingDocumentID = removed->id();
    FakeRecognition recognition(removed.get());
    controller.activeOCRSession = &recognition;
    controller.persist();
    ASSERT_TRUE(f.recordedIDs().contains(removed->id()));
    // Taken after the arrangement, so that layout passes from adding the cards are not counted as
    // part of the removal.
    const int passesBefore = f.cardUpdates;

    controller.remove(removed);

    EXPECT_FALSE(f.listed(removed));
    EXPECT_TRUE(token->isCancelled());
    EXPECT_FALSE(controller.tokens.contains(removed->id()));
    EXPECT_FALSE(controller.transferURLs.contains(removed->id()));
    EXPECT_EQ(controller.recentImages, std::vector<RecentImage>({withFile, otherImage}));
    EXPECT_EQ(f.batchRemoved, QList<QUuid>({removed->id()}));
    EXPECT_FALSE(controller.cropEditingDocumentID);
    EXPECT_EQ(recognition.cancellations, QList<bool>({true}));
    EXPECT_EQ(controller.editorDocumentIDs, QList<QUuid>({kept->id()}));
    EXPECT_EQ(controller.selected, kept);
    EXPECT_EQ(controller.overlayOrder, QList<QUuid>({kept->id()}));
    EXPECT_FALSE(controller.overlayArrival.contains(removed->id()));
    EXPECT_EQ(f.cardUpdates - passesBefore, 1);
    EXPECT_FALSE(f.recordedIDs().contains(removed->id()));
    EXPECT_FALSE(removed->editorQueued());
    EXPECT_FALSE(removed->editing());
    EXPECT_TRUE(kept->editorQueued()) << "still listed in the visible editor";
    EXPECT_EQ(readFile(file), fileBytes);
}

TEST(Removing, anImageThatIsNotListedChangesOnlyWhatStillRefersToIt) {
    ControllerFixture f;
    AppController& controller = f.controller();
    const auto listedImage = f.linkedImage();
    const auto stray = DocumentFixtures::document(f.clock);
    // The stray image is filed among the cards and listed in the editor but is not in documents.
    // remove must not give up on failing to find it there, or both ids would stay behind.
    controller.insertOverlay(stray->id(), 99);
    controller.homePresented = false;
    controller.editorDocumentIDs = {listedImage->id(), stray->id()};
    controller.selected = listedImage;
    // The recognition works on the listed image, so remove has to compare documents before it
    // cancels a session.
    FakeRecognition recognition(listedImage.get());
    controller.activeOCRSession = &recognition;

    controller.remove(stray);

    EXPECT_EQ(controller.documents, std::vector<std::shared_ptr<ImageDocument>>({listedImage}));
    EXPECT_EQ(controller.selected, listedImage);
    EXPECT_EQ(controller.editorDocumentIDs, QList<QUuid>({listedImage->id()}));
    EXPECT_EQ(controller.overlayOrder, QList<QUuid>({listedImage->id()}));
    EXPECT_TRUE(recognition.cancellations.isEmpty()) << "the recognition of another image runs on";
}

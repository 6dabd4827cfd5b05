/*
 * Runs the overlay cards as real windows and checks which card gets which place, when windows
 * open, hide or close, and how the hidden-capture receipt behaves. A test puts documents into the
 * controller, calls update() for a layout pass, then compares the window frames with slot().
 * Screen size and time come from the fixture, so results depend neither on the real display nor on
 * waiting. Windows are destroyed by deferred deletion, so settle() has to run before a test can
 * see that one is gone. The last two tests need no controller and check the receipt window by
 * itself.
 */
#include "AppTestSupport.h"
#include "DocumentFixtures.h"
#include "MouseInput.h"

#include "App/AppController.h"
#include "Cards/CardPanel.h"
#include "Cards/CardView.h"
#include "Cards/HiddenCaptureReceiptWindow.h"
#include "Cards/OverlayCoordinator.h"
#include "Document/ImageDocument.h"
#include "Document/VideoDocument.h"
#include "DragOut/FileDragView.h"
#include "Files/RecoveryRecord.h"
#include "Home/VorBubble.h"
#include "Localization/VorLocalization.h"
#include "Video/VideoDescriptor.h"

#include <QDir>
#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QPointer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A controller whose cards are real windows on a screen the test sizes.
class OverlayFixture : public ::testing::Test {
protected:
    OverlayFixture() {
        // Set ahead of the first controller() call, so that the controller's cards come from this
        // factory. The callback reads `visible` anew whenever the coordinator asks, which lets a
        // test resize the screen, or take it away, between two passes.
        app.configurePorts = [this](AppController::Ports& ports) {
            ports.makeCards = [this](AppController& controller) {
                return std::make_unique<OverlayCoordinator>(controller, [this] { return visible; });
            };
        };
        QDir().mkpath(app.root());
        controller().documentClock = clock.function();
    }

    AppController& controller() { return app.controller(); }
    // The cast holds because makeCards in the constructor returns an OverlayCoordinator and
    // nothing else.
    OverlayCoordinator& overlays() { return static_cast<OverlayCoordinator&>(controller().overlays()); }

    // Adds an image as the newest card. The counter is raised while the name is built, so name and
    // arrival number agree: the first call gives shot-1.png with arrival 1. The tests run update()
    // afterwards to lay the new card out.
    std::shared_ptr<ImageDocument> image() {
        auto document = std::make_shared<ImageDocument>(QUuid::createUuid(), DocumentFixtures::asset(),
                                                        u"shot-%1.png"_s.arg(++arrivals), std::nullopt, std::nullopt,
                                                        Origin::screenshot, false, clock.function());
        controller().documents.push_back(document);
        controller().insertOverlay(document->id(), arrivals);
        return document;
    }

    // Recordings draw their arrival numbers from the same counter as images, so the two kinds
    // share one order from oldest to newest.
    std::shared_ptr<VideoDocument> recording() {
        QImage preview(16, 9, QImage::Format_RGB32);
        preview.fill(Qt::green);
        const VideoDescriptor descriptor {QUrl::fromLocalFile(app.home.path() + u"/clip.mov"_s), 12.5,
                                          QSizeF(1920, 1080), preview, VideoFileVersion {4096, 736'000'000.25, 77}};
        auto video = std::make_shared<VideoDocument>(QUuid::createUuid(), descriptor, clock.function());
        controller().videos.push_back(video);
        controller().insertOverlay(video->id(), ++arrivals);
        return video;
    }

    // Takes the document out of the controller's list and does no more: its window stays until a
    // later pass finds the document gone. The document must still be in the list, since erase()
    // may not be given the end iterator. The caller's shared pointer keeps the object alive for
    // later checks.
    void remove(const std::shared_ptr<ImageDocument>& document) {
        auto& documents = controller().documents;
        documents.erase(std::find(documents.begin(), documents.end(), document));
    }

    // A finished transfer copy for the image, so that its card can be dragged.
    QString readyTransfer(ImageDocument& document) {
        // The id in the file name keeps the copies of several images apart.
        const QString transfer =
            app.home.path() + u"/transfer-"_s + document.id().toString(QUuid::WithoutBraces) + u".png"_s;
        writePNG(transfer);
        // The result carries the document's state as it is now, so call this after any edits a
        // test makes.
        document.setResult(ExportResult {QByteArray(), QImage(), 40, 30, document.state()});
        controller().transferURLs.insert(document.id(), QUrl::fromLocalFile(transfer));
        return transfer;
    }

    // An id without a window gives a null pointer, which the tests use to tell that a card has
    // none.
    CardPanel* panel(const QUuid& id) { return overlays().panels().value(id); }

    // The card's window frame; empty when it has none.
    QRect frameOf(const QUuid& id) {
        CardPanel* window = panel(id);
        return window ? window->geometry() : QRect();
    }

    // Deferred deletions of closed windows happen here.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // The area the cards may use; nullopt stands for no screen at all. Declared before `app`, so
    // it is destroyed after it, as the coordinator's callback reads it.
    std::optional<QRectF> visible = QRectF(0, 0, 1440, 900);
    IsolatedApp app;
    DocumentFixtures::HandClock clock;
    quint64 arrivals = 0;
};

// Slot i of a 1440 × 900 screen: five rows a column, from the bottom right up.
QRect slot(int i) {
    // A card is 216 × 158, kept 18 from the screen's edges and 12 from its neighbours. So x starts
    // at 1440 - 18 - 216 = 1206 and steps by 228, and y starts at 900 - 18 - 158 = 724 and steps
    // by 170. Slot 7 is column 1, row 2: (978, 384).
    return QRect(1206 - 228 * (i / 5), 724 - 170 * (i % 5), 216, 158);
}

}  // namespace

TEST_F(OverlayFixture, newestCardTakesTheFirstSlotAndPushesTheOlderOnesOn) {
    const auto first = image();
    overlays().update();
    EXPECT_EQ(frameOf(first->id()), slot(0));
    ASSERT_NE(panel(first->id()), nullptr);
    EXPECT_TRUE(panel(first->id())->isVisible());
    EXPECT_EQ(panel(first->id())->windowTitle(), u"shot-1.png"_s);
    // This flag and the attribute below keep a card that appears from taking the focus away from
    // the window the user works in.
    EXPECT_TRUE(panel(first->id())->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(panel(first->id())->testAttribute(Qt::WA_ShowWithoutActivating));

    const auto second = image();
    overlays().update();
    EXPECT_EQ(frameOf(second->id()), slot(0));
    EXPECT_EQ(frameOf(first->id()), slot(1));
    EXPECT_EQ(overlays().panels().size(), 2);
}

// This screen holds 14 cards. Counted from the newest, image 14 has slot 0 and image 1 has slot
// 13, which leaves image 0 without a window. Closing image 7 moves each older card one slot
// forward, so image 0 gets slot 13.
TEST_F(OverlayFixture, fifteenCardsLeaveTheOldestWithoutAWindowUntilAnotherCloses) {
    std::vector<std::shared_ptr<ImageDocument>> images;
    for (int i = 0; i < 15; ++i) {
        images.push_back(image());
    }
    overlays().update();
    EXPECT_EQ(overlays().panels().size(), 14);
    EXPECT_EQ(panel(images[0]->id()), nullptr);
    for (int i = 1; i < 15; ++i) {
        EXPECT_EQ(frameOf(images[std::size_t(i)]->id()), slot(14 - i)) << "card " << i;
    }

    // A QPointer turns null when its object is destroyed, so it shows that the window was really
    // deleted and not just dropped from panels().
    QPointer<CardPanel> closed = panel(images[7]->id());
    remove(images[7]);
    overlays().update();
    settle();
    EXPECT_TRUE(closed.isNull());
    EXPECT_EQ(frameOf(images[0]->id()), slot(13));
    EXPECT_EQ(overlays().panels().size(), 14);
}

TEST_F(OverlayFixture, pacedPassesOpenTheNewestWindowsFirstAndNoneForCardsAlreadyPushedOff) {
    int made = 0;
    // Wraps the content factory to count the windows built. The capture copies the old factory
    // before the assignment replaces it, so the wrapper calls the original and not itself.
    overlays().makeImageContent = [&made, make = overlays().makeImageContent](
                                      OverlayCoordinator& coordinator, const std::shared_ptr<ImageDocument>& document) {
        ++made;
        return make(coordinator, document);
    };
    overlays().setPaced(true);
    std::vector<std::shared_ptr<ImageDocument>> images;
    for (int i = 0; i < 20; ++i) {
        images.push_back(image());
    }
    overlays().update();
    // The first paced pass opens this many windows, starting at slot 0, and leaves the rest to
    // later turns of the event loop.
    constexpr int perPass = OverlayCoordinator::windowsPerPacedPass;
    ASSERT_EQ(overlays().panels().size(), perPass);
    for (int i = 0; i < perPass; ++i) {
        EXPECT_EQ(frameOf(images[std::size_t(19 - i)]->id()), slot(i)) << "card " << i;
    }
    EXPECT_TRUE(overlays().catchingUp());

    // Twenty more push all of them off before the later turns come.
    for (int i = 0; i < 20; ++i) {
        images.push_back(image());
    }
    overlays().update();
    // waitUntil lets the event loop turn, which is what the remaining paced passes need.
    ASSERT_TRUE(waitUntil([&] { return !overlays().catchingUp(); }));
    settle();
    EXPECT_EQ(overlays().panels().size(), 14);
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(frameOf(images[std::size_t(39 - i)]->id()), slot(i)) << "card " << i;
    }
    // The windows of the first pass plus the 14 cards that end up placed. A higher count would
    // mean that content was built for cards that twenty newer ones had already pushed off.
    EXPECT_EQ(made, perPass + 14);

    // Unpaced, one pass opens every window it places.
    overlays().setPaced(false);
    for (int i = 0; i < 5; ++i) {
        images.push_back(image());
    }
    overlays().update();
    EXPECT_FALSE(overlays().catchingUp());
    EXPECT_EQ(overlays().panels().size(), 14);
    // Five arrivals cost five new windows: the nine cards that stay on screen keep theirs and are
    // moved.
    EXPECT_EQ(made, perPass + 14 + 5);
}

// The list and its image copies must be on disk before launch, because the controller reads them
// then. The last record counts as the newest: record 19 takes slot 0, record 6 takes slot 13, and
// records 0 to 5 get no window.
TEST_F(OverlayFixture, aRestoreOfMoreImagesThanFitEndsWithTheNewestInTheirWindows) {
    QDir().mkpath(app.root() + u"/originals"_s);
    std::vector<RecoveryRecord> records;
    for (int i = 0; i < 20; ++i) {
        const QUuid id = QUuid::createUuid();
        const QString copy = id.toString(QUuid::WithoutBraces).toUpper() + u".image"_s;
        writePNG(app.root() + u"/originals/"_s + copy, 40 + i, 30);
        // The state is given the same width as the PNG written above, 40 + i, so each record
        // matches its own copy.
        const EditState state(ImageFormat::png, 40 + i);
        records.emplace_back(id, u"shot-%1.png"_s.arg(i), std::nullopt, std::nullopt, std::nullopt, state, state,
                             Expiration(Origin::screenshot, 300), copy, true, std::nullopt, std::nullopt);
    }
    QFile file(app.root() + u"/recovery.json"_s);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(RecoveryRecord::encodeList(records));
    file.close();

    ASSERT_TRUE(controller().applicationDidFinishLaunching({u"Tarnwick"_s}));
    ASSERT_TRUE(waitUntil([&] { return !controller().restoring() && !overlays().catchingUp(); }));
    settle();
    EXPECT_EQ(overlays().panels().size(), 14);
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(frameOf(records[std::size_t(19 - i)].id), slot(i)) << "card " << i;
    }
    // Pacing ended with the restore: a new image gets its window in the next pass.
    arrivals = controller().nextOverlayArrival;
    // The restored cards took their numbers from the controller's counter, while the fixture's
    // still stood at 0. Without the line above, this image would be numbered 1 and sort as older
    // than restored cards instead of newest.
    const auto later = image();
    overlays().update();
    EXPECT_EQ(frameOf(later->id()), slot(0));
}

TEST_F(OverlayFixture, aScreenTooSmallForOneCardClosesEveryWindowAndKeepsTheDocuments) {
    const auto first = image();
    const auto second = image();
    // The smallest screen that holds a card: 216 + 2 × 18 = 252 wide and 158 + 2 × 18 = 194 high.
    // The newest card gets the single place at (18, 18).
    visible = QRectF(0, 0, 252, 194);
    overlays().update();
    EXPECT_EQ(frameOf(second->id()), QRect(18, 18, 216, 158));
    EXPECT_EQ(panel(first->id()), nullptr);

    // A tenth less in either direction leaves no place, so the sizes must not be rounded up before
    // they are compared.
    for (const QRectF& tooSmall : {QRectF(0, 0, 251.9, 194), QRectF(0, 0, 252, 193.9), QRectF(0, 0, 0, 0)}) {
        visible = tooSmall;
        overlays().update();
        EXPECT_TRUE(overlays().panels().isEmpty()) << tooSmall.width() << "×" << tooSmall.height();
    }
    EXPECT_EQ(controller().documents.size(), 2u);
}

// Having no screen differs from having one that is too small: the pass stops before it closes
// anything, so even the window of a removed document stays until a screen is back.
TEST_F(OverlayFixture, withNoScreenThePassChangesNothing) {
    const auto first = image();
    overlays().update();
    remove(first);
    visible.reset();
    overlays().update();
    EXPECT_NE(panel(first->id()), nullptr);

    visible = QRectF(0, 0, 1440, 900);
    overlays().update();
    EXPECT_EQ(panel(first->id()), nullptr);
}

// While the pointer rests on a card, that card must not move away beneath it. Removing `gone`
// empties slot 0, yet `hovered` stays in slot 1 and the arriving card waits without a window.
TEST_F(OverlayFixture, hoverFreezesTheLayoutButTheCardsOfGoneDocumentsCloseAtOnce) {
    const auto hovered = image();
    const auto gone = image();
    overlays().update();
    overlays().hoverChanged(hovered->id(), true);
    EXPECT_TRUE(hovered->hover());

    const auto arriving = image();
    remove(gone);
    overlays().update();
    EXPECT_EQ(panel(gone->id()), nullptr);
    EXPECT_EQ(panel(arriving->id()), nullptr);
    EXPECT_EQ(frameOf(hovered->id()), slot(1));

    // The end of the hover runs the held-back pass itself; no update() is called here.
    overlays().hoverChanged(hovered->id(), false);
    EXPECT_FALSE(hovered->hover());
    EXPECT_EQ(frameOf(arriving->id()), slot(0));
    EXPECT_EQ(frameOf(hovered->id()), slot(1));
}

TEST_F(OverlayFixture, aCardsCountdownStartsWhenItFirstShowsNotWhenItsCaptureArrives) {
    struct Case {
        const char* name;
        std::function<void(const QUuid& other)> hold;  // keeps the new cards off screen
        std::function<void(const QUuid& other)> release;
    };
    const Case cases[] = {
        {"the pointer rests on another card", [this](const QUuid& other) { overlays().hoverChanged(other, true); },
         [this](const QUuid& other) { overlays().hoverChanged(other, false); }},
        {"the cards are hidden", [this](const QUuid&) { overlays().setHidden(true); },
         [this](const QUuid&) {
             overlays().setHidden(false);
             overlays().update();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto other = image();
        const auto otherVideo = recording();
        overlays().update();
        c.hold(other->id());

        const auto arriving = image();
        const auto arrivingVideo = recording();
        overlays().update();
        ASSERT_EQ(panel(arriving->id()), nullptr);
        // Two minutes pass with both new cards out of sight.
        for (int second = 0; second < 120; ++second) {
            // Time moves on only through this clock, and tick() then takes the time that has
            // passed off the countdowns.
            clock.advance(1);
            controller().tick();
        }
        EXPECT_EQ(arriving->expiration().remaining, ImageDocument::countdownSeconds);
        EXPECT_EQ(arrivingVideo->expiration().remaining, VideoDocument::countdownSeconds);

        c.release(other->id());
        ASSERT_NE(panel(arriving->id()), nullptr);
        EXPECT_TRUE(panel(arriving->id())->isVisible());
        // A single tick after a jump of ten seconds takes off all ten, so the countdown follows
        // the clock and not the number of ticks.
        clock.advance(10);
        controller().tick();
        EXPECT_EQ(arriving->expiration().remaining, ImageDocument::countdownSeconds - 10);
        EXPECT_EQ(arrivingVideo->expiration().remaining, VideoDocument::countdownSeconds - 10);

        // Once seen, hiding the cards again does not hold it back a second time.
        overlays().setHidden(true);
        overlays().update();
        clock.advance(5);
        controller().tick();
        EXPECT_EQ(arriving->expiration().remaining, ImageDocument::countdownSeconds - 15);
        overlays().setHidden(false);

        // Both cases share one fixture, so the cards of the first must be gone before the second
        // begins.
        controller().documents.clear();
        controller().videos.clear();
        overlays().update();
        settle();
    }
}

// Hiding stops new windows from opening but does not stop the clean-up: a window already open is
// kept out of sight, and that of a removed document still closes.
TEST_F(OverlayFixture, hiddenCardsKeepTheirWindowsOutOfSightUntilShownAgain) {
    const auto kept = image();
    const auto gone = image();
    overlays().update();
    overlays().setHidden(true);
    remove(gone);
    const auto arriving = image();
    overlays().update();
    EXPECT_EQ(panel(gone->id()), nullptr);
    ASSERT_NE(panel(kept->id()), nullptr);
    EXPECT_FALSE(panel(kept->id())->isVisible());
    EXPECT_EQ(panel(arriving->id()), nullptr);

    overlays().setHidden(false);
    overlays().update();
    EXPECT_TRUE(panel(kept->id())->isVisible());
    EXPECT_EQ(frameOf(arriving->id()), slot(0));
    EXPECT_EQ(frameOf(kept->id()), slot(1));
}

TEST_F(OverlayFixture, pinningKeepsTheCardWhereItIsAndWritesItIntoRecovery) {
    const auto pinned = image();
    overlays().update();
    // Pinning stores the card's frame and the screen it was on, and writes the recovery list at
    // once: the file is read below with no other call in between.
    overlays().togglePin(pinned->id());
    EXPECT_TRUE(pinned->expiration().pinned);
    EXPECT_EQ(pinned->pinnedFrame(), QRectF(slot(0)));
    EXPECT_EQ(pinned->pinnedScreenFrame(), *visible);
    const auto records = RecoveryRecord::decodeList(readFile(app.root() + u"/recovery.json"_s));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].pinnedFrame, QRectF(slot(0)));

    // Later arrivals go round it.
    const auto later = image();
    overlays().update();
    EXPECT_EQ(frameOf(pinned->id()), slot(0));
    EXPECT_EQ(frameOf(later->id()), slot(1));

    // Unpinning drops the stored frame and lays out again at once. The card goes back into the
    // order by age, so the later one takes slot 0.
    overlays().togglePin(pinned->id());
    EXPECT_FALSE(pinned->pinnedFrame());
    EXPECT_EQ(frameOf(later->id()), slot(0));
    EXPECT_EQ(frameOf(pinned->id()), slot(1));
}

TEST_F(OverlayFixture, aPinnedCardMovesJustInsideAShrunkScreenAndRemembersIt) {
    const auto pinned = image();
    overlays().update();
    overlays().togglePin(pinned->id());

    // The pinned card reached to 1206 + 216 = 1422 and 724 + 158 = 882, past the new edges. It is
    // moved back just far enough to touch them, at (1064, 642), without the margin of 18 that
    // unpinned cards keep.
    visible = QRectF(0, 0, 1280, 800);
    overlays().update();
    EXPECT_EQ(frameOf(pinned->id()), QRect(1280 - 216, 800 - 158, 216, 158));
    EXPECT_EQ(pinned->pinnedFrame(), QRectF(1280 - 216, 800 - 158, 216, 158));
    EXPECT_EQ(pinned->pinnedScreenFrame(), *visible);
}

// The drag runs inside a mouse handler of the card's own thumbnail. Deleting the window at that
// point would destroy a view whose code is still running, so the window is just hidden until the
// drag returns.
TEST_F(OverlayFixture, aCardRemovedDuringItsDragKeepsItsWindowUntilTheDragEnds) {
    const auto dragged = image();
    const QString transfer = readyTransfer(*dragged);
    overlays().update();

    QPointer<CardPanel> window = panel(dragged->id());
    ASSERT_TRUE(window);
    auto* card = window->findChild<CardView*>();
    ASSERT_NE(card, nullptr);
    FileDragView* thumbnail = card->thumbnail();
    QList<QUrl> offered;
    bool survivedRemoval = false;
    // Stands in for the blocking drag loop: what happens in this callback happens while the drag
    // is under way.
    thumbnail->execDrag = [&](QDrag& drag) {
        offered = drag.mimeData()->urls();
        EXPECT_TRUE(dragged->dragging());
        remove(dragged);
        overlays().update();
        settle();
        survivedRemoval = !window.isNull() && !window->isVisible();
        return Qt::CopyAction;
    };
    MouseInput::press(thumbnail, QPoint(50, 50));
    // The 20 pixels from the press are enough for the view to start its drag, so execDrag runs
    // within this call.
    MouseInput::move(thumbnail, QPoint(70, 50));
    MouseInput::release(thumbnail, QPoint(70, 50));

    EXPECT_EQ(offered, QList<QUrl> {QUrl::fromLocalFile(transfer)});
    EXPECT_TRUE(survivedRemoval);
    // Work queued at the end of the drag runs first; settle() then carries out the deferred
    // deletion.
    QCoreApplication::processEvents();
    settle();
    EXPECT_TRUE(window.isNull());
}

// Here the document stays, so its window must outlive both the hiding and the end of the drag. The
// end of the drag must not show it either, as the cards are still hidden.
TEST_F(OverlayFixture, cardsHiddenDuringADragStayHiddenAfterItAndComeBackWhereTheyWere) {
    const auto dragged = image();
    readyTransfer(*dragged);
    overlays().update();

    QPointer<CardPanel> window = panel(dragged->id());
    ASSERT_TRUE(window);
    FileDragView* thumbnail = window->findChild<CardView*>()->thumbnail();
    thumbnail->execDrag = [&](QDrag&) {
        controller().setCardsHidden(true);
        settle();
        return Qt::CopyAction;
    };
    MouseInput::press(thumbnail, QPoint(50, 50));
    MouseInput::move(thumbnail, QPoint(70, 50));
    MouseInput::release(thumbnail, QPoint(70, 50));
    settle();

    EXPECT_FALSE(dragged->dragging());
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->isVisible());
    controller().setCardsHidden(false);
    settle();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(frameOf(dragged->id()), slot(0));
}

// A drag holds the layout as a hover does: the arriving card waits, and the report that the drag
// ended runs the pass by itself.
TEST_F(OverlayFixture, aDragMarksTheTransferCopyOfferedAndHoldsTheLayoutUntilItEnds) {
    const auto dragged = image();
    overlays().update();
    overlays().dragChanged(dragged->id(), true);
    EXPECT_TRUE(dragged->dragging());
    const auto arriving = image();
    overlays().update();
    EXPECT_EQ(panel(arriving->id()), nullptr);

    overlays().dragChanged(dragged->id(), false);
    EXPECT_EQ(frameOf(arriving->id()), slot(0));
}

// No pass runs after the removal, so the window is still there when the reports come, as with a
// late mouse event. An id that is no longer in the controller's list must change nothing.
TEST_F(OverlayFixture, reportsOfAGoneDocumentDoNothing) {
    const auto gone = image();
    overlays().update();
    remove(gone);
    overlays().hoverChanged(gone->id(), true);
    overlays().dragChanged(gone->id(), true);
    overlays().togglePin(gone->id());
    EXPECT_FALSE(gone->hover());
    EXPECT_FALSE(gone->dragging());
    EXPECT_FALSE(gone->expiration().pinned);
}

TEST_F(OverlayFixture, hiddenCardsTellOfACaptureUntilShownAgain) {
    const auto shown = image();
    overlays().update();
    const QUrl capture = QUrl::fromLocalFile(u"/home/someone/Desktop/Screenshot 1.png"_s);
    overlays().notifyHiddenCapture(capture, false);
    EXPECT_FALSE(overlays().hiddenCaptureReceipt()) << "cards shown: no receipt";

    // Goes through the controller, which stores the choice in the defaults as well as passing it
    // on to the coordinator.
    controller().setCardsHidden(true);
    EXPECT_TRUE(overlays().hidden());
    EXPECT_EQ(controller().defaults().boolValue(u"overlaysHidden"_s), true);
    EXPECT_FALSE(panel(shown->id())->isVisible());

    // The receipt names the folder that holds the file, here Desktop. The flag picks the word for
    // the capture: false for a screenshot, true for a recording.
    overlays().notifyHiddenCapture(capture, false);
    EXPECT_EQ(overlays().hiddenCaptureReceipt(),
              VorLocalization::text(u"%1$@已保存到「%2$@」，但悬浮泡泡正在隐藏。"_s,
                                    {VorLocalization::text(u"截图"_s), u"Desktop"_s}));
    ASSERT_NE(overlays().receiptWindow(), nullptr);
    EXPECT_TRUE(overlays().receiptWindow()->isVisible());

    controller().setCardsHidden(false);
    EXPECT_EQ(controller().defaults().boolValue(u"overlaysHidden"_s), false);
    EXPECT_FALSE(overlays().hiddenCaptureReceipt());
    // Showing the cards clears the receipt's text and hides its window, but the window object
    // stays.
    EXPECT_FALSE(overlays().receiptWindow()->isVisible());
    EXPECT_TRUE(panel(shown->id())->isVisible());
}

// Each receipt has its own id, and expiry takes effect only for the id on display. Otherwise the
// timeout of the first receipt would cut short the time of the second.
TEST_F(OverlayFixture, anOlderReceiptsTimeLeavesANewerReceiptStanding) {
    controller().setCardsHidden(true);
    overlays().notifyHiddenCapture(QUrl::fromLocalFile(u"/tmp/a/one.png"_s), false);
    const QUuid first = *overlays().hiddenCaptureNoticeID();
    overlays().notifyHiddenCapture(QUrl::fromLocalFile(u"/tmp/b/clip.mov"_s), true);
    const QUuid second = *overlays().hiddenCaptureNoticeID();
    EXPECT_EQ(overlays().hiddenCaptureReceipt(),
              VorLocalization::text(u"%1$@已保存到「%2$@」，但悬浮泡泡正在隐藏。"_s,
                                    {VorLocalization::text(u"录屏"_s), u"b"_s}));

    overlays().expireHiddenCaptureReceipt(first);
    EXPECT_TRUE(overlays().hiddenCaptureReceipt());
    EXPECT_TRUE(overlays().receiptWindow()->isVisible());
    overlays().expireHiddenCaptureReceipt(second);
    EXPECT_FALSE(overlays().hiddenCaptureReceipt());
    EXPECT_FALSE(overlays().receiptWindow()->isVisible());
}

// With an icon, the window is centred on it: 700 + 12 - 165 = 547. At the right edge the same sum
// gives 1257, which would end at 1587, so x is held at 1440 - 330 = 1110. An icon at the bottom
// leaves no room beneath it, so the window goes above, at 876 - 140 = 736. A null anchor means the
// corner, 18 from both edges.
TEST(HiddenCaptureReceiptWindow, sitsUnderTheStatusItemOrInTheTopRightCorner) {
    const QRect screen(0, 0, 1440, 900);
    const QSize size(330, 140);
    struct Case {
        const char* name;
        QRect anchor;
        QPoint expected;
    };
    const std::vector<Case> cases {
        {"no status item known", QRect(), QPoint(1440 - 18 - 330, 18)},
        {"centred under the icon", QRect(700, 0, 24, 24), QPoint(712 - 165, 24)},
        {"kept on the screen at the right edge", QRect(1410, 0, 24, 24), QPoint(1440 - 330, 24)},
        {"above an icon at the bottom", QRect(700, 876, 24, 24), QPoint(712 - 165, 876 - 140)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HiddenCaptureReceiptWindow::position(c.anchor, screen, size), c.expected) << c.name;
    }
}

TEST(HiddenCaptureReceiptWindow, hasTheCardsRoundedFrameAndTheBrandBubble) {
    HiddenCaptureReceiptWindow window([] {}, [] {});
    window.setText(u"A capture was saved."_s);
    window.show();
    const QRegion mask = window.mask();
    ASSERT_FALSE(mask.isEmpty());
    // QRect's right and bottom lie inside the rectangle, at left + width - 1 and top + height - 1,
    // so the four corners tested are real pixels of the window.
    const QRect bounds = window.rect();
    // The corners are cut as a card's are; the middle of each edge is kept.
    for (const QPoint& corner : {bounds.topLeft(), bounds.topRight(), bounds.bottomLeft(), bounds.bottomRight()}) {
        EXPECT_FALSE(mask.contains(corner)) << corner.x() << "," << corner.y();
    }
    EXPECT_TRUE(mask.contains(QPoint(bounds.center().x(), 0)));
    EXPECT_TRUE(mask.contains(QPoint(0, bounds.center().y())));
    EXPECT_NE(window.findChild<VorBubble*>(), nullptr) << "the brand's bubble is its icon";

    // A hairline border in the line colour runs along the top edge.
    const QImage image = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Compares the edge pixel with one eight rows further in, in the same column; if they were
    // equal, no border would be drawn there.
    EXPECT_NE(image.pixelColor(bounds.center().x(), 0), image.pixelColor(bounds.center().x(), 8));
}

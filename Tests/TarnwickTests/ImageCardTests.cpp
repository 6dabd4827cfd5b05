/*
 * Checks image cards from two sides: the plain values a card shows, computed from a document
 * without any widget, and the real card widgets that the overlay coordinator builds inside an
 * isolated app. Time comes from a clock moved by hand, so a countdown steps when a test advances
 * the clock and then ticks the document or the controller. The widget tests share a fixture that
 * registers a document, inserts its overlay and runs the layout before it looks up the card.
 * Several of them count paint events or plant a marker text to tell which cards were redrawn.
 */
#include "AppTestSupport.h"
#include "DocumentFixtures.h"
#include "MouseInput.h"

#include "App/AppController.h"
#include "Cards/CardPanel.h"
#include "Cards/CardView.h"
#include "Cards/ImageCardFace.h"
#include "Cards/OverlayCoordinator.h"
#include "Document/ImageDocument.h"
#include "DragOut/FileDragView.h"
#include "Localization/VorLocalization.h"
#include "Theme/VorTheme.h"
#include "Widgets/IconButton.h"

#include <QDir>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using DocumentFixtures::HandClock;

// Builds the expected countdown line through the text lookup, so the expectation follows the
// language in use instead of fixing one wording.
QString closesIn(const QString& time) {
    return VorLocalization::text(u"%1$@ 后收起"_s, {time});
}

}  // namespace

TEST(ImageCardFace, statusLineWrapsOnlyARunningCountdown) {
    struct Case {
        const char* name;
        double elapsed;
        bool pinned;
        bool countdownOff;
        bool saving;
        QString expected;
        // Has a default so that just the last row needs to name it.
        bool neverSaved = false;
    };
    // The countdown starts at 300 s and the shown time is rounded up to whole seconds: after 0.8
    // s, 299.2 s are left and show as 05:00, and after 299.7 s the last 0.3 s show as 00:01, not
    // as zero.
    const std::vector<Case> cases {
        {"299.2 s left shows 05:00", 0.8, false, false, false, closesIn(u"05:00"_s)},
        {"0.3 s left rounds up", 299.7, false, false, false, closesIn(u"00:01"_s)},
        {"pinned, without wrapping", 0, true, false, false, VorLocalization::text(u"已固定"_s)},
        {"pinned with the countdown off", 0, true, true, false, VorLocalization::text(u"已固定"_s)},
        {"countdown off", 0, false, true, false, VorLocalization::text(u"倒计时已关闭"_s)},
        {"saving", 0, false, false, true, VorLocalization::text(u"正在保存"_s)},
        // Held until its first save: it never closes by itself.
        {"a page capture never saved", 30, false, false, false, VorLocalization::text(u"未保存"_s), true},
    };
    for (const Case& c : cases) {
        HandClock clock;
        const auto document = DocumentFixtures::document(clock);
        if (c.pinned) {
            document->togglePin(QRectF(0, 0, 216, 158), QRectF(0, 0, 1440, 900));
        }
        document->setCountdownDisabled(c.countdownOff);
        document->setSaving(c.saving);
        document->setRequiresInitialSave(c.neverSaved);
        // Time moves after the flags are set, so it passes under them. In the last row the 30 s
        // run while the document is held, and the line shows the missing save instead of a time.
        clock.advance(c.elapsed);
        document->advanceExpiration();
        // The status does not depend on transfer copies, so an empty map will do.
        const ImageCardFace face = ImageCardFace::of(*document, {});
        EXPECT_EQ(face.status, c.expected) << c.name;
        EXPECT_EQ(face.pinned, c.pinned) << c.name;
    }
}

TEST(ImageCardFace, offersTheTransferCopyOnlyWhenTheExportIsOfTheCurrentEdit) {
    HandClock clock;
    const auto document = DocumentFixtures::document(clock);
    const QUrl transfer = QUrl::fromLocalFile(u"/tmp/data/transfers/shot.png"_s);
    // Keyed by document id. The entry is there from the start, so the checks below that find no
    // drag URL in this map fail on the document's state and not on a missing copy.
    const QHash<QUuid, QUrl> transfers {{document->id(), transfer}};

    EXPECT_FALSE(ImageCardFace::of(*document, transfers).dragURL) << "no export yet";
    // Empty bytes and an empty image are enough here: what counts is that the export carries the
    // document's current edit state.
    document->setResult(ExportResult {QByteArray(), QImage(), 40, 30, document->state()});
    EXPECT_EQ(ImageCardFace::of(*document, transfers).dragURL, transfer);
    EXPECT_FALSE(ImageCardFace::of(*document, {}).dragURL) << "ready but no copy recorded";
    document->setComputing(true);
    EXPECT_FALSE(ImageCardFace::of(*document, transfers).dragURL) << "a newer export is under way";
    document->setComputing(false);
    // The result stays in place but still carries the state before this edit, so it no longer
    // matches and the copy must not be dragged out as the current picture.
    document->change(DocumentFixtures::editWithWidth(document->asset(), 20));
    EXPECT_FALSE(ImageCardFace::of(*document, transfers).dragURL) << "the export is of an older edit";
}

TEST(ImageCardFace, buttonsSayWhatTheyDoInEachState) {
    HandClock clock;
    const auto document = DocumentFixtures::document(clock);
    ImageCardFace face = ImageCardFace::of(*document, {});
    // Compares the whole button at once, symbol and selected flag together with its texts, so a
    // state change that updates some of them and forgets the others fails.
    EXPECT_EQ(face.pin, (CardButtonFace {u"pin"_s, false, VorLocalization::text(u"固定卡片"_s),
                                         VorLocalization::text(u"固定卡片"_s), VorLocalization::text(u"未固定"_s)}));
    EXPECT_EQ(face.edit.toolTip, VorLocalization::text(u"编辑图片"_s));
    EXPECT_FALSE(face.edit.selected);
    EXPECT_EQ(face.close.toolTip, VorLocalization::text(u"关闭卡片，不删除原文件"_s));
    EXPECT_EQ(face.toolTip, document->name());

    document->togglePin(QRectF(0, 0, 216, 158), QRectF(0, 0, 1440, 900));
    document->setEditing(true);
    // A face is a snapshot taken by of(); the one built earlier does not follow the document and
    // has to be made anew.
    face = ImageCardFace::of(*document, {});
    EXPECT_EQ(face.pin, (CardButtonFace {u"pin.fill"_s, true, VorLocalization::text(u"取消固定"_s),
                                         VorLocalization::text(u"取消固定卡片"_s), VorLocalization::text(u"已固定"_s)}));
    EXPECT_TRUE(face.edit.selected);
    EXPECT_EQ(face.edit.toolTip, VorLocalization::text(u"正在编辑，倒计时已暂停"_s));
    EXPECT_EQ(face.edit.accessibleValue, VorLocalization::text(u"正在编辑"_s));
}

TEST(ImageCardFace, computingAndAFailedExportShareOneBadge) {
    HandClock clock;
    const auto document = DocumentFixtures::document(clock);
    // Both conditions are set together to show that neither hides the other: the face passes on
    // the running flag and the error text side by side.
    document->setComputing(true);
    document->setExportError(u"磁盘已满"_s);
    const ImageCardFace face = ImageCardFace::of(*document, {});
    EXPECT_TRUE(face.computing);
    EXPECT_EQ(face.exportError, u"磁盘已满"_s);
}

namespace {

// One image card in its window, as the layout makes it.
struct CardFixture {
    CardFixture() {
        // Puts a real coordinator in place of the app's card layout and gives it a fixed 1440 by
        // 900 screen, so the frames expected below do not depend on the display of the machine. It
        // is set before the first call to controller().
        app.configurePorts = [](AppController::Ports& ports) {
            ports.makeCards = [](AppController& controller) {
                return std::make_unique<OverlayCoordinator>(controller,
                                                            [] { return std::optional(QRectF(0, 0, 1440, 900)); });
            };
        };
        QDir().mkpath(app.root());
        document = DocumentFixtures::document(clock);
        app.controller().documents.push_back(document);
        // The document has to be in the controller's list before its overlay is inserted by id,
        // and the panel exists once update() has run the layout.
        app.controller().insertOverlay(document->id(), 1);
        overlays().update();
        // The card lives inside its panel, so this pointer is good only as long as the panel is.
        card = overlays().panels().value(document->id())->findChild<CardView*>();
    }

    // The cast holds because makeCards above returns an OverlayCoordinator.
    OverlayCoordinator& overlays() { return static_cast<OverlayCoordinator&>(app.controller().overlays()); }

    IsolatedApp app;
    HandClock clock;
    std::shared_ptr<ImageDocument> document;
    CardView* card = nullptr;
};

}  // namespace

TEST(ImageCard, isLaidOutAsTheCardsShareIt) {
    CardFixture fixture;
    ASSERT_NE(fixture.card, nullptr);
    CardView& card = *fixture.card;
    EXPECT_EQ(card.size(), QSize(216, 158));
    // The thumbnail leaves a margin of 6 on the left, the top and the right: 6 + 204 + 6 = 216.
    EXPECT_EQ(card.thumbnail()->geometry(), QRect(6, 6, 204, 112));
    // The pin and edit buttons differ in size but share a centre line: 124 + 14 and 125 + 13 both
    // give 138. The edit button ends at 175, which leaves a gap of 4 before the pin button.
    EXPECT_EQ(card.pinButton()->geometry(), QRect(179, 124, 28, 28));
    EXPECT_EQ(card.editButton()->geometry(), QRect(149, 125, 26, 26));
    // Sits inside the thumbnail's top right corner, 5 from its top (11 - 6) and 5 from its right
    // edge (210 - 205).
    EXPECT_EQ(card.closeButton()->geometry(), QRect(181, 11, 24, 24));
    EXPECT_FALSE(card.badge()->isVisible());
}

TEST(ImageCard, followsItsDocument) {
    CardFixture fixture;
    CardView& card = *fixture.card;
    fixture.clock.advance(60);
    fixture.document->advanceExpiration();
    // 300 s less 60 s leaves 240 s. The card shows it without a call from the test, so it must
    // have listened to the document.
    EXPECT_EQ(card.statusLabel()->text(), closesIn(u"04:00"_s));
    EXPECT_EQ(card.statusLabel()->font().weight(), QFont::Normal);

    fixture.document->setComputing(true);
    // isVisibleTo asks whether the badge would show if the card did, so the answer does not depend
    // on the window being on screen.
    EXPECT_TRUE(card.badge()->isVisibleTo(&card));
    fixture.document->setComputing(false);
    EXPECT_FALSE(card.badge()->isVisibleTo(&card));
}

TEST(ImageCard, drawsOpaqueWhileTheDesktopAsksForLessTransparencyOpenCardsAndNewOnesAlike) {
    CardFixture fixture;
    ASSERT_NE(fixture.card, nullptr);
    // A point of the frame beside the thumbnail, away from every button.
    const QPoint frame(3, 70);
    // grab() paints the card into a pixmap, so the desktop behind the window has no part in the
    // colour.
    const auto frameColour = [&](CardView& card) { return card.grab().toImage().pixelColor(frame); };
    const QColor translucent = frameColour(*fixture.card);
    EXPECT_FALSE(fixture.card->reduceTransparency());

    // No layout update follows: the setting has to reach the open card directly.
    fixture.overlays().setReduceTransparency(true);
    EXPECT_TRUE(fixture.card->reduceTransparency());
    const QColor opaque = frameColour(*fixture.card);
    EXPECT_EQ(opaque, VorTheme::panel.resolved(fixture.card->palette()));
    EXPECT_NE(opaque, translucent);

    // A card made later draws the same way.
    const auto later = DocumentFixtures::document(fixture.clock);
    fixture.app.controller().documents.push_back(later);
    fixture.app.controller().insertOverlay(later->id(), 1);
    // The second card is created here, after the setting changed, so it must pick up the value the
    // coordinator keeps.
    fixture.overlays().update();
    CardView* second = fixture.overlays().panels().value(later->id())->findChild<CardView*>();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->reduceTransparency());
    EXPECT_EQ(frameColour(*second), opaque);

    fixture.overlays().setReduceTransparency(false);
    // Switching back restores the exact first colour, so the opaque drawing leaves nothing behind.
    EXPECT_EQ(frameColour(*fixture.card), translucent);
}

TEST(ImageCard, pinButtonPinsTheCardAtItsWindowFrame) {
    CardFixture fixture;
    CardView& card = *fixture.card;
    // The centre of the 28 by 28 button.
    MouseInput::click(card.pinButton(), QPoint(14, 14));
    EXPECT_TRUE(fixture.document->expiration().pinned);
    // The frame is where the layout had put the card: 1440 - (1206 + 216) and 900 - (724 + 158)
    // both leave 18 to the screen's edges.
    EXPECT_EQ(fixture.document->pinnedFrame(), QRectF(1206, 724, 216, 158));
    EXPECT_EQ(card.statusLabel()->text(), VorLocalization::text(u"已固定"_s));
    EXPECT_EQ(card.statusLabel()->font().weight(), QFont::DemiBold);
    EXPECT_EQ(card.pinButton()->symbol(), u"pin.fill"_s);
    // A click in the button's square but outside its circle misses.
    MouseInput::click(card.pinButton(), QPoint(1, 1));
    // A hit would have toggled the pin off again, so a card still pinned proves the miss. The
    // point lies about 18 from the centre, outside the radius of 14.
    EXPECT_TRUE(fixture.document->expiration().pinned);
}

TEST(ImageCard, pointerLeavingTheCardRunsTheLayoutItHeld) {
    CardFixture fixture;
    CardView& card = *fixture.card;
    // Hover is produced by a hand-made event, so the test does not depend on where the real
    // pointer is.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QCoreApplication::sendEvent(&card, &enter);
    EXPECT_TRUE(fixture.document->hover());

    auto arriving = DocumentFixtures::document(fixture.clock);
    fixture.app.controller().documents.push_back(arriving);
    fixture.app.controller().insertOverlay(arriving->id(), 2);
    fixture.overlays().update();
    // The layout was asked for while the pointer rested on a card, so the new card is held back
    // and the hovered one does not move away under the pointer.
    EXPECT_FALSE(fixture.overlays().panels().contains(arriving->id()));

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&card, &leave);
    EXPECT_FALSE(fixture.document->hover());
    // No second update() was called: leaving the card is what runs the held layout.
    EXPECT_TRUE(fixture.overlays().panels().contains(arriving->id()));
}

namespace {

// Counts the paints a widget receives.
class PaintCount final : public QObject {
public:
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        // False lets the event through; returning true would swallow the paint and leave the
        // widget blank.
        return false;
    }
};

}  // namespace

TEST(ImageCard, aCountdownStepRepaintsTheStatusLineAndNotThePicture) {
    CardFixture fixture;
    CardView& card = *fixture.card;
    PaintCount picture(card.thumbnail());
    PaintCount status(card.statusLabel());
    PaintCount pin(card.pinButton());
    // The first showing draws everything once.
    ASSERT_TRUE(waitUntil([&] { return picture.paints > 0 && status.paints > 0 && pin.paints > 0; }));
    // Lets paints still under way arrive before the counters are zeroed, so they are not taken for
    // the effect of the countdown step.
    QCoreApplication::processEvents();
    picture.paints = status.paints = pin.paints = 0;

    fixture.clock.advance(1);
    fixture.document->advanceExpiration();
    EXPECT_EQ(card.statusLabel()->text(), closesIn(u"04:59"_s));
    // Waiting for the status line first gives the zero counts below their meaning: the repaint has
    // happened, and it left the picture and the pin button out.
    ASSERT_TRUE(waitUntil([&] { return status.paints > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(picture.paints, 0);
    EXPECT_EQ(pin.paints, 0);

    // A new picture is drawn again.
    QImage exported(40, 30, QImage::Format_ARGB32_Premultiplied);
    // A visible change of the picture, as a counterpart to the zero above: the counter does rise
    // when the thumbnail has reason to paint.
    exported.fill(Qt::red);
    fixture.document->setResult(ExportResult {QByteArray(), exported, 40, 30, fixture.document->state()});
    EXPECT_TRUE(waitUntil([&] { return picture.paints > 0; }));
}

TEST(ImageCard, manyCardsCountDownOnTheControllersOneClockAndOnlyChangedLinesRepaint) {
    CardFixture fixture;
    AppController& controller = fixture.app.controller();
    // Five cards in all, one of them pinned: its line says so and never changes.
    std::vector<std::shared_ptr<ImageDocument>> documents {fixture.document};
    for (int i = 0; i < 4; ++i) {
        documents.push_back(DocumentFixtures::document(fixture.clock));
        controller.documents.push_back(documents.back());
        // The fixture's card was inserted with 1, so these four take 2 to 5.
        controller.insertOverlay(documents.back()->id(), quint64(i + 2));
    }
    // The pinned document is the last in the list, and the cards and counters below keep that
    // order. This is why later steps leave out the last element.
    documents.back()->togglePin(QRectF(0, 0, 216, 158), QRectF(0, 0, 1440, 900));
    fixture.overlays().update();
    std::vector<CardView*> cards;
    std::vector<std::unique_ptr<PaintCount>> lines;
    for (const auto& document : documents) {
        CardView* card = fixture.overlays().panels().value(document->id())->findChild<CardView*>();
        ASSERT_NE(card, nullptr);
        cards.push_back(card);
        lines.push_back(std::make_unique<PaintCount>(card->statusLabel()));
    }
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(lines.begin(), lines.end(), [](const auto& line) { return line->paints > 0; });
    }));
    QCoreApplication::processEvents();
    // With a timer in every card the texts would come out the same, so the idle timers are checked
    // separately here.
    for (CardView* card : cards) {
        const auto timers = card->window()->findChildren<QTimer*>();
        EXPECT_TRUE(std::none_of(timers.begin(), timers.end(), [](QTimer* timer) { return timer->isActive(); }))
            << "a card runs no timer of its own";
    }
    for (const auto& line : lines) {
        line->paints = 0;
    }

    fixture.clock.advance(1);
    // One tick of the controller has to settle all five documents; none of them is advanced
    // directly.
    controller.tick();
    for (std::size_t i = 0; i + 1 < cards.size(); ++i) {
        EXPECT_EQ(cards[i]->statusLabel()->text(), closesIn(u"04:59"_s)) << i;
    }
    ASSERT_TRUE(waitUntil([&] {
        // Leaves out the last counter, which belongs to the pinned card. Waiting for it would run
        // into the timeout.
        return std::all_of(lines.begin(), lines.end() - 1, [](const auto& line) { return line->paints > 0; });
    }));
    QCoreApplication::processEvents();
    EXPECT_EQ(lines.back()->paints, 0) << "the pinned card's line did not change";
}

TEST(ImageCard, aFinishedImportRedrawsItsOwnCardAndNoOther) {
    CardFixture fixture;
    AppController& controller = fixture.app.controller();
    ASSERT_TRUE(QDir().mkpath(fixture.app.root() + u"/originals"_s));
    // A text no redraw would write: any redraw of this card shows.
    const QString untouched = u"untouched"_s;
    fixture.card->statusLabel()->setText(untouched);

    const QString shot = fixture.app.home.path() + u"/Screenshot 2026-12-12 at 10.00.00.png"_s;
    writePNG(shot, 64, 48);
    controller.openURLs({QUrl::fromLocalFile(shot)}, Origin::screenshot, false, false, false);
    // The import runs on after openURLs returns. Two documents are the fixture's and the new one,
    // and the transfer entry shows that the copy is published, which the drag URL below needs.
    ASSERT_TRUE(waitUntil([&] {
        return controller.documents.size() == 2 && controller.transferURLs.contains(controller.documents.back()->id());
    }));
    const auto arrived = controller.documents.back();
    ASSERT_TRUE(waitUntil([&] { return fixture.overlays().panels().contains(arrived->id()); }));
    CardView* card = fixture.overlays().panels().value(arrived->id())->findChild<CardView*>();
    ASSERT_NE(card, nullptr);
    // Its own card offers its transfer copy as soon as it is published.
    EXPECT_EQ(card->thumbnail()->surface().url, std::optional(controller.transferURLs.value(arrived->id())));
    EXPECT_EQ(fixture.card->statusLabel()->text(), untouched) << "the other card was redrawn";

    // Nor does a change of the controller's own state redraw a card.
    emit controller.changed();
    EXPECT_EQ(fixture.card->statusLabel()->text(), untouched);
    // Its own document's change does.
    fixture.document->setComputing(true);
    EXPECT_NE(fixture.card->statusLabel()->text(), untouched);
}

/*
 * Drives the canvas with pointer, key and drop events and checks what reaches the document, the
 * settings and the canvas's own state. A press starts a gesture according to the tool, moves
 * update a draft, and the release commits at most one undo step or drops the draft. Marks are
 * stored in source pixels whatever the zoom or orientation, so the tests convert between view and
 * source by hand. Selection lives in the settings and decides which mark has handles, so many
 * tests set or clear it before a press.
 */
#include "CanvasInputFixture.h"

#include "Canvas/AnnotationTextView.h"

#include "Image/MosaicRenderer.h"
#include "Localization/VorLocalization.h"
#include "TestSupport.h"

#include <QAccessible>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <optional>
#include <string>

namespace {

// Adds nothing to the fixture; TEST_F takes the suite's name from the class.
class CanvasPointerInputTest : public CanvasInputFixture {};

// One gesture of a drawing tool and the mark it leaves, if any.
struct Gesture {
    std::string name;
    EditorTool tool;
    std::vector<QPoint> points;
    bool shift;
    // Empty when the gesture must leave no mark and no undo step; the rectangle below is then not
    // looked at.
    std::optional<ShapeKind> kind;
    QRectF rect;
};

}  // namespace

TEST_F(CanvasPointerInputTest, drawingGesturesCommitOneMarkInSourcePixels) {
    // Shift takes the longer side, so 50 × 10 becomes 50 × 50, but the side is cut to the room
    // left in the image: from x = 190 only 10 pixels remain before 200. Drawn up and left from
    // (100, 50) with side 20, the circle starts at (80, 30). A box needs two pixels both ways,
    // while an arrow is judged by its length, about 1.4 for (1, 1). The mosaic brush is 48 wide,
    // so a click at (100, 50) covers 24 pixels to each side, from (76, 26).
    const std::vector<Gesture> gestures {
        {"rectangle", EditorTool::rectangle, {view(10, 20), view(30, 30), view(60, 40)}, false,
         ShapeKind::rectangle, QRectF(10, 20, 50, 20)},
        {"rectangle drawn up and left", EditorTool::rectangle, {view(60, 40), view(10, 20)}, false,
         ShapeKind::rectangle, QRectF(10, 20, 50, 20)},
        {"shift makes a square", EditorTool::rectangle, {view(10, 20), view(60, 30)}, true, ShapeKind::rectangle,
         QRectF(10, 20, 50, 50)},
        {"a square stops at the image's right edge", EditorTool::rectangle, {view(190, 10), view(250, 150)}, true,
         ShapeKind::rectangle, QRectF(190, 10, 10, 10)},
        {"ellipse", EditorTool::ellipse, {view(100, 10), view(150, 90)}, false, ShapeKind::ellipse,
         QRectF(100, 10, 50, 80)},
        {"shift makes a circle up and left", EditorTool::ellipse, {view(100, 50), view(80, 45)}, true,
         ShapeKind::ellipse, QRectF(80, 30, 20, 20)},
        {"a drag past the image stops at its edge", EditorTool::rectangle, {view(150, 50), view(400, 400)}, false,
         ShapeKind::rectangle, QRectF(150, 50, 50, 50)},
        {"two by two is enough", EditorTool::rectangle, {view(10, 10), view(12, 12)}, false, ShapeKind::rectangle,
         QRectF(10, 10, 2, 2)},
        {"a click draws nothing", EditorTool::rectangle, {view(10, 10)}, false, std::nullopt, {}},
        {"one pixel high draws nothing", EditorTool::ellipse, {view(10, 10), view(50, 11)}, false, std::nullopt, {}},
        {"arrow", EditorTool::arrow, {view(10, 80), view(90, 20)}, false, ShapeKind::arrow, QRectF(10, 20, 80, 60)},
        {"an arrow under two pixels long draws nothing", EditorTool::arrow, {view(10, 10), view(11, 11)}, false,
         std::nullopt, {}},
        {"a mosaic click paints one brush width", EditorTool::mosaic, {view(100, 50)}, false, ShapeKind::mosaic,
         QRectF(76, 26, 48, 48)},
        {"a mosaic stroke covers its path", EditorTool::mosaic, {view(40, 50), view(80, 50), view(120, 50)}, false,
         ShapeKind::mosaic, QRectF(16, 26, 128, 48)},
        {"outside the image nothing starts", EditorTool::rectangle, {QPoint(10, 10), view(50, 50)}, false,
         std::nullopt, {}},
    };
    for (const Gesture& gesture : gestures) {
        SCOPED_TRACE(gesture.name);
        // A fresh document for each gesture lets marks and undo steps be counted from zero.
        show(DocumentFixtures::asset(200, 100), QRectF(50, 50, 200, 100));
        settings.setTool(gesture.tool);
        drag(gesture.points, gesture.shift ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_FALSE(canvas.draft());
        // Both the draft and the gesture's start must be gone after the release, even when nothing
        // was committed, or the next press would meet leftovers.
        EXPECT_FALSE(canvas.gesture().start);
        if (!gesture.kind) {
            EXPECT_TRUE(marks().isEmpty());
            EXPECT_EQ(undoSteps(), 0u);
            continue;
        }
        // Stops the test here when there is no mark, because front() on an empty list is
        // undefined.
        ASSERT_EQ(marks().size(), 1);
        EXPECT_EQ(undoSteps(), 1u);
        const Mark& mark = marks().front();
        EXPECT_EQ(mark.kind, *gesture.kind);
        EXPECT_EQ(mark.rect, gesture.rect) << mark.rect.x() << "," << mark.rect.y() << " " << mark.rect.width()
                                           << "×" << mark.rect.height();
        if (mark.kind != ShapeKind::mosaic) {
            EXPECT_EQ(settings.selectedID(), mark.id) << "a new shape stays selected";
        }
    }
}

TEST_F(CanvasPointerInputTest, newMarksTakeTheChosenColourAndWidthsAndArrowsKeepTheirDirection) {
    settings.setColorIndex(2);
    settings.setLineWidth(9);
    settings.setTool(EditorTool::arrow);
    drag({view(10, 80), view(90, 20)});
    ASSERT_EQ(marks().size(), 1);
    const Mark& arrow = marks().front();
    EXPECT_EQ(arrow.start, QPointF(10, 80));
    EXPECT_EQ(arrow.end, QPointF(90, 20));
    EXPECT_EQ(arrow.lineWidth, 9);
    // The palette entry is resolved against the canvas's own palette, as the canvas must do,
    // before its channels are compared.
    const QColor expected = CanvasSettings::colors()[2].color.resolved(canvas.palette()).toRgb();
    EXPECT_NEAR(arrow.red, expected.redF(), 1e-6);
    EXPECT_NEAR(arrow.green, expected.greenF(), 1e-6);
    EXPECT_NEAR(arrow.blue, expected.blueF(), 1e-6);

    // The mosaic brush is as wide as the setting at the current zoom: 48 points at scale 2 is 24 pixels.
    show(DocumentFixtures::asset(200, 100), QRectF(50, 50, 400, 200));
    settings.setTool(EditorTool::mosaic);
    // At scale 2 this is source point (250 - 50) / 2 = 100 and (150 - 50) / 2 = 50.
    click(QPoint(250, 150));
    ASSERT_EQ(marks().size(), 1);
    EXPECT_EQ(marks().front().lineWidth, 24);
    EXPECT_EQ(marks().front().points, QList<QPointF>({QPointF(100, 50)}));
    EXPECT_FALSE(settings.selectedID());
}

TEST_F(CanvasPointerInputTest, theSelectToolSelectsTheTopMostMarkWithinItsTolerance) {
    const Mark below = add(ShapeKind::rectangle, QRectF(10, 10, 60, 40));
    const Mark above = add(ShapeKind::ellipse, QRectF(40, 30, 60, 40));
    // A rectangle of no height makes a level arrow from (120, 10) to (180, 10), so distances from
    // it are plain differences in y.
    const Mark arrow = add(ShapeKind::arrow, QRectF(120, 10, 60, 0));
    Mark stroke(QUuid::createUuid(), ShapeKind::mosaic, QRectF(), 1, 0.18, 0.2, 10, std::nullopt, std::nullopt,
                std::nullopt, std::nullopt, QList<QPointF> {QPointF(120, 80), QPointF(180, 80)});
    // The mark was built with an empty rectangle; this derives it from the path and the width of
    // 10, giving (115, 75, 70, 10).
    stroke.updateMosaicBounds();
    edit([&](EditState& state) { state.marks.append(stroke); });
    const size_t steps = undoSteps();

    struct Case {
        const char* name;
        QPoint at;
        std::optional<QUuid> selected;
    };
    // The ellipse's box ends at x = 100, so 106 is within seven and 108 is not. The arrow's line
    // is 4 wide, which allows 7 + 2 = 9: y = 18 is 8 away and hits, y = 20 is 10 away and misses.
    // A mosaic allows only half its width, 5: (116, 76) is in its box but about 5.7 from the end
    // of the path at (120, 80).
    const std::vector<Case> cases {
        {"where two overlap the one drawn last", view(50, 40), above.id},
        {"only the lower one", view(15, 15), below.id},
        {"an ellipse's empty corner counts", view(41, 31), above.id},
        {"within seven points of a box", view(106, 60), above.id},
        {"beyond seven points of a box", view(108, 60), std::nullopt},
        {"within seven points plus half the line of an arrow", view(150, 18), arrow.id},
        {"too far from an arrow", view(150, 20), std::nullopt},
        {"on the mosaic path", view(150, 84), stroke.id},
        {"inside a mosaic's box but off its path", view(116, 76), std::nullopt},
    };
    settings.setTool(EditorTool::select);
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // Clears the last hit, so that a miss shows as no selection and no handle of the old
        // selection can take the press.
        settings.setSelectedID(std::nullopt);
        click(each.at);
        EXPECT_EQ(settings.selectedID(), each.selected);
    }
    EXPECT_EQ(undoSteps(), steps) << "a click without movement adds no step";
}

TEST_F(CanvasPointerInputTest, aClickOnAnEmptyPlaceEndsTheSelection) {
    const Mark box = add(ShapeKind::rectangle, QRectF(10, 10, 40, 30));
    const size_t steps = undoSteps();
    settings.setTool(EditorTool::select);
    // The first point is a bare part of the image, the second lies outside the image, which starts
    // at (50, 50) in the view.
    for (const QPoint empty : {view(150, 70), QPoint(10, 10)}) {
        settings.setSelectedID(box.id);
        click(empty);
        EXPECT_FALSE(settings.selectedID()) << empty.x() << "," << empty.y();
        EXPECT_FALSE(canvas.draft());
    }
    EXPECT_EQ(undoSteps(), steps);
    EXPECT_EQ(marks().front(), box);
}

TEST_F(CanvasPointerInputTest, movingAMarkKeepsItInsideTheImageAndCommitsOnce) {
    const Mark box = add(ShapeKind::rectangle, QRectF(10, 10, 60, 40));
    const Mark arrow = add(ShapeKind::arrow, QRectF(120, 20, 40, 20));
    settings.setTool(EditorTool::select);
    const size_t steps = undoSteps();

    drag({view(30, 30), view(40, 35), view(60, 45)});
    EXPECT_EQ(marks()[0].rect, QRectF(40, 25, 60, 40));
    // The drag had two moves, yet only the release commits, so one undo takes the whole move back.
    EXPECT_EQ(undoSteps(), steps + 1);

    drag({view(60, 45), view(600, 600)});
    // The pointer asks for more, but the box stops where it still fits: 200 - 60 = 140 and 100 -
    // 40 = 60.
    EXPECT_EQ(marks()[0].rect, QRectF(140, 60, 60, 40)) << "held at the right and bottom edges";
    EXPECT_EQ(marks()[0].id, box.id);

    // An arrow keeps both ends inside the image.
    settings.setSelectedID(std::nullopt);
    drag({view(140, 30), view(-100, -100)});
    // The whole arrow stops at the corner and keeps its extent of (40, 20), instead of each end
    // being held at the edge separately.
    EXPECT_EQ(marks()[1].start, QPointF(0, 0));
    EXPECT_EQ(marks()[1].end, QPointF(40, 20));
    EXPECT_EQ(marks()[1].id, arrow.id) << "a moved mark keeps its place in the drawing order";

    // A mosaic stroke moves by the pointer's way and may leave the image in part.
    Mark stroke(QUuid::createUuid(), ShapeKind::mosaic, QRectF(), 1, 0.18, 0.2, 10, std::nullopt, std::nullopt,
                std::nullopt, std::nullopt, QList<QPointF> {QPointF(20, 80), QPointF(40, 80)});
    stroke.updateMosaicBounds();
    edit([&](EditState& state) { state.marks.append(stroke); });
    drag({view(30, 80), view(-50, 80)});
    // The pointer itself is held at the image's edge, so it goes from x = 30 to 0 and the stroke
    // moves by -30, not -80. The box follows with half the width of 10 on each side, from -15 to
    // 15.
    EXPECT_EQ(marks()[2].points, QList<QPointF>({QPointF(-10, 80), QPointF(10, 80)}));
    EXPECT_EQ(marks()[2].rect, QRectF(-15, 75, 30, 10));
}

TEST_F(CanvasPointerInputTest, handlesOfTheSelectedMarkResizeItFromTheOppositeCorner) {
    const Mark box = add(ShapeKind::rectangle, QRectF(10, 20, 50, 20));
    settings.setTool(EditorTool::select);
    struct Case {
        const char* name;
        QPoint from;
        QPoint to;
        QRectF rect;
    };
    // The dragged corner jumps to the pointer: grabbed 8 points off, the top left still lands on
    // (0, 0). Top right dragged to (0, 60) passes the fixed corner (10, 40), and the box is made
    // positive again as (0, 40, 10, 20). In the last row the height would be 21 - 20 = 1, under
    // the two pixels a box needs, so the old one stays.
    const std::vector<Case> cases {
        {"bottom right", view(60, 40), view(80, 50), QRectF(10, 20, 70, 30)},
        {"top left, eight points off the corner", view(2, 20), view(0, 0), QRectF(0, 0, 60, 40)},
        {"top right past the opposite corner turns over", view(60, 20), view(0, 60), QRectF(0, 40, 10, 20)},
        {"too thin keeps the stored box", view(60, 40), view(80, 21), QRectF(10, 20, 50, 20)},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // Puts the stored box back, since the row before may have resized it; the mark keeps its
        // id, so it can be selected again.
        edit([&](EditState& state) { state.marks[0].rect = box.rect; });
        settings.setSelectedID(box.id);
        drag({each.from, each.to});
        EXPECT_EQ(marks()[0].rect, each.rect);
    }
    // Shift keeps a resized box square.
    edit([&](EditState& state) { state.marks[0].rect = box.rect; });
    settings.setSelectedID(box.id);
    drag({view(60, 40), view(100, 45)}, Qt::ShiftModifier);
    // The pointer asks for 90 × 25, which Shift makes 90 × 90, but from y = 20 only 80 pixels are
    // left.
    EXPECT_EQ(marks()[0].rect, QRectF(10, 20, 80, 80)) << "as far as the bottom edge allows";
}

TEST_F(CanvasPointerInputTest, aHandleOfTheSelectionWinsOverAMarkAboveAndArrowEndsMoveAlone) {
    const Mark arrow = add(ShapeKind::arrow, QRectF(20, 20, 100, 40));
    // Added later and therefore on top, it covers the arrow's head at (120, 60), where the next
    // drag starts.
    add(ShapeKind::rectangle, QRectF(110, 50, 40, 40));
    settings.setTool(EditorTool::select);
    settings.setSelectedID(arrow.id);
    drag({view(120, 60), view(150, 90)});
    EXPECT_EQ(marks()[0].start, QPointF(20, 20));
    EXPECT_EQ(marks()[0].end, QPointF(150, 90));
    EXPECT_EQ(marks()[1].rect, QRectF(110, 50, 40, 40));
    EXPECT_EQ(settings.selectedID(), arrow.id);

    drag({view(25, 22), view(-5, -5)});
    // The press is about 5.4 from the tail at (20, 20), and the target outside the image is held
    // at its corner.
    EXPECT_EQ(marks()[0].start, QPointF(0, 0)) << "the tail, dragged from within nine points";
    EXPECT_EQ(marks()[0].end, QPointF(150, 90));
}

TEST_F(CanvasPointerInputTest, deleteAndEscapeAreTheCanvasKeys) {
    settings.setTool(EditorTool::rectangle);
    drag({view(10, 10), view(50, 50)});
    ASSERT_EQ(marks().size(), 1);

    settings.setExportPreview(true);
    // The key still counts as taken in export preview, so it does not travel on to another widget
    // although nothing happens.
    EXPECT_TRUE(key(Qt::Key_Backspace));
    EXPECT_EQ(marks().size(), 1) << "nothing is deleted in export preview";
    settings.setExportPreview(false);

    EXPECT_TRUE(key(Qt::Key_Backspace));
    EXPECT_TRUE(marks().isEmpty());
    EXPECT_FALSE(settings.selectedID());
    // One step for drawing and one for deleting; the press in export preview added none.
    EXPECT_EQ(undoSteps(), 2u);
    EXPECT_TRUE(key(Qt::Key_Delete)) << "taken even with nothing selected";
    EXPECT_EQ(undoSteps(), 2u);

    // An id that belongs to no mark is enough here, as Escape has to clear the selection whether
    // or not the mark exists.
    settings.setSelectedID(QUuid::createUuid());
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_EQ(settings.tool(), EditorTool::select);
    EXPECT_FALSE(settings.selectedID());

    EXPECT_FALSE(key(Qt::Key_Return)) << "Return goes on up outside crop editing";

    // Menu shortcuts do not take the canvas's own keys while it has the focus.
    EXPECT_TRUE(overridesShortcut(Qt::Key_Delete));
    EXPECT_TRUE(overridesShortcut(Qt::Key_Backspace));
    EXPECT_TRUE(overridesShortcut(Qt::Key_Escape));
    EXPECT_FALSE(overridesShortcut(Qt::Key_Return));
    EXPECT_FALSE(overridesShortcut(Qt::Key_Z, Qt::ControlModifier));
    settings.setTool(EditorTool::crop);
    // Return and the keypad's Enter are claimed only with the crop tool, where they belong to crop
    // editing; with other tools a menu shortcut may still have them.
    EXPECT_TRUE(overridesShortcut(Qt::Key_Return));
    EXPECT_TRUE(overridesShortcut(Qt::Key_Enter));
}

TEST_F(CanvasPointerInputTest, exportPreviewAndAMissingDocumentIgnoreGestures) {
    settings.setTool(EditorTool::rectangle);
    mouse(QEvent::MouseButtonPress, view(10, 10), Qt::LeftButton);
    mouse(QEvent::MouseMove, view(50, 50), Qt::LeftButton);
    // Switched on in the middle of a drag, so the release has a draft to throw away and not merely
    // nothing to do.
    settings.setExportPreview(true);
    mouse(QEvent::MouseButtonRelease, view(50, 50), Qt::NoButton);
    EXPECT_TRUE(marks().isEmpty()) << "a release in export preview commits nothing";
    EXPECT_FALSE(canvas.draft());
    drag({view(10, 10), view(50, 50)});
    EXPECT_TRUE(marks().isEmpty());

    settings.setExportPreview(false);
    // Only the canvas loses the document; the fixture still holds it, which is why its marks can
    // be read below.
    canvas.setDocument(nullptr);
    drag({view(10, 10), view(50, 50)});
    EXPECT_FALSE(canvas.draft());
    EXPECT_TRUE(marks().isEmpty());
}

TEST_F(CanvasPointerInputTest, theTextToolPlacesABoxOfTheViewSizeAtTheCurrentZoom) {
    show(DocumentFixtures::asset(200, 100), QRectF(50, 50, 400, 200));
    settings.setTool(EditorTool::text);
    click(QPoint(70, 90));
    ASSERT_TRUE(canvas.editingMark());
    // The click is source point (10, 20), and a box of 240 × 100 points at scale 2 covers 120 × 50
    // pixels. The font size is halved for the same reason, so text looks as large as the setting
    // at any zoom.
    EXPECT_EQ(canvas.editingMark()->rect, QRectF(10, 20, 120, 50));
    EXPECT_EQ(canvas.editingMark()->fontSize, settings.fontSize() / 2);
    EXPECT_TRUE(marks().isEmpty()) << "not committed before the first change";
    click(QPoint(70, 90));
    // This press must not also open a second box, even though it falls where the text tool could
    // place one.
    EXPECT_FALSE(canvas.editingMark()) << "the next press only closes the edit";
    EXPECT_EQ(settings.tool(), EditorTool::select);

    // Cut off by the image's edges, and none within five pixels of them.
    settings.setTool(EditorTool::text);
    click(QPoint(50 + 2 * 150, 50 + 2 * 80));
    ASSERT_TRUE(canvas.editingMark());
    // From (150, 80) only 200 - 150 = 50 and 100 - 80 = 20 pixels are left.
    EXPECT_EQ(canvas.editingMark()->rect, QRectF(150, 80, 50, 20));
    canvas.finishText();
    settings.setTool(EditorTool::text);
    // Source x = 196 is 4 pixels from the right edge, too close for a box.
    click(QPoint(50 + 2 * 196, 50 + 2 * 10));
    EXPECT_FALSE(canvas.editingMark());
}

TEST_F(CanvasPointerInputTest, aNewTextBoxStartsAtTheClickInEveryOrientation) {
    struct Case {
        int rotation;
        bool mirrored;
    };
    // All four turns with and without the mirror, because the corner that is top left on screen is
    // a different corner of the source box in each.
    const std::vector<Case> cases {{0, false}, {1, false}, {2, false}, {3, false},
                                   {0, true},  {1, true},  {2, true},  {3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rotation << " quarter turns" << (c.mirrored ? ", mirrored" : ""));
        edit([&](EditState& state) {
            state.rotation = c.rotation;
            state.mirroredHorizontally = c.mirrored;
        });
        // Shown at scale 1: 200 × 100, or 100 × 200 when turned a quarter.
        const bool upright = c.rotation % 2 == 0;
        const QRectF shown = upright ? QRectF(50, 50, 200, 100) : QRectF(100, 0, 100, 200);
        // Set by hand because a quarter turn swaps the sides, and the old rectangle would no
        // longer match the image's shape.
        canvas.setImageRect(shown);
        settings.setTool(EditorTool::text);
        const QPoint at = (shown.topLeft() + QPointF(10, 20)).toPoint();
        click(at);
        ASSERT_TRUE(canvas.editingMark());
        // 240 × 100 points, cut off by the right and bottom edges as seen.
        const QSizeF room = upright ? QSizeF(190, 80) : QSizeF(90, 100);
        // Compared in the view, since the same box has other source coordinates in each
        // orientation.
        EXPECT_EQ(canvas.viewRect(canvas.editingMark()->rect), QRectF(at, room));
        EXPECT_EQ(canvas.textEditor()->geometry(), QRect(at, room.toSize()));
        // Ends the edit before the next pass, whose click would otherwise only close this one.
        canvas.finishText();
    }
}

TEST_F(CanvasPointerInputTest, dropsReachTheHandlerOnTheNextTurnAfterTheDropHasFinished) {
    std::vector<QList<QUrl>> received;
    // As Qt delivers drags: the widget that accepted the entering drag takes
    // its drop, and the drag's data is gone once the drop returns.
    const auto drop = [&] {
        // Owned by the lambda and destroyed when it returns, so whatever the handler receives
        // later cannot be this object.
        auto files = std::make_unique<QMimeData>();
        files->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.png"))});
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction | Qt::MoveAction, files.get(), Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &enter);
        EXPECT_TRUE(enter.isAccepted()) << "every drag of files is offered a copy";
        // A move is offered too, but the canvas must settle on a copy so that the source keeps its
        // files.
        EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
        QDropEvent event(QPointF(100, 100), Qt::CopyAction | Qt::MoveAction, files.get(), Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &event);
        EXPECT_TRUE(received.empty()) << "nothing is handled inside the drop";
        return event.isAccepted();
    };
    // The entering drag is accepted even now; only the drop itself depends on a handler being set.
    EXPECT_FALSE(drop()) << "refused without a handler";

    canvas.setReceive([&](const QMimeData& data) { received.push_back(data.urls()); });
    EXPECT_TRUE(drop());
    // Runs the event loop until the delivery arrives. The paths must still match although the
    // drag's data is already gone.
    ASSERT_TRUE(waitUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received.front(), QList<QUrl> {QUrl::fromLocalFile(QStringLiteral("/tmp/a.png"))});

    // A handler taken away before the next turn gets nothing.
    received.clear();
    EXPECT_TRUE(drop());
    // The drop was accepted while a handler was set, so the handler has to be looked up again at
    // delivery and not remembered from the drop.
    canvas.setReceive({});
    bool turned = false;
    // Queued after the drop, so once it has fired the turn in which a delivery was due is over,
    // and an empty list means none came.
    QTimer::singleShot(0, [&] { turned = true; });
    ASSERT_TRUE(waitUntil([&] { return turned; }));
    EXPECT_TRUE(received.empty());
}

TEST_F(CanvasPointerInputTest, theCanvasHasANameTheBrushFollowsThePointerAndCopyAsksTheApplication) {
    EXPECT_EQ(canvas.accessibleName(), VorLocalization::text(QStringLiteral("图片标注画布")));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&canvas);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::Graphic);
    EXPECT_EQ(accessible->text(QAccessible::Name), canvas.accessibleName());
    settings.setTool(EditorTool::mosaic);
    // No button is held: hovering alone moves the brush outline, and the point is kept in view
    // coordinates, not source pixels.
    mouse(QEvent::MouseMove, view(20, 30), Qt::NoButton);
    EXPECT_EQ(canvas.brushPoint(), QPointF(view(20, 30)));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&canvas, &leave);
    // Without this the outline would stay behind after the pointer has left the canvas.
    EXPECT_FALSE(canvas.brushPoint());

    int copies = 0;
    QObject::connect(&canvas, &AnnotationCanvasView::copyRequested, [&] { ++copies; });
    // Nothing is selected or drawn, yet the canvas takes the key and emits its signal exactly
    // once, leaving the copying to whoever is connected.
    EXPECT_TRUE(key(Qt::Key_C, Qt::ControlModifier));
    EXPECT_EQ(copies, 1);
}

/*
 * Drives the crop tool with synthetic mouse and key events and checks the draft rectangle kept in
 * the canvas settings. A drag changes only that draft; Return writes it to the document as one
 * undo step, and Escape drops it. Drafts are in source pixels, whatever crop or rotation the
 * canvas is showing, so expected values are worked back from view points. The last test uses a
 * real scroll view instead of the fixture.
 */
#include "CanvasInputFixture.h"

#include "Canvas/CanvasScrollView.h"

#include <QScrollBar>

namespace {

class CropEditingTest : public CanvasInputFixture {
protected:
    void SetUp() override
    {
        CanvasInputFixture::SetUp();
        settings.setTool(EditorTool::crop);
    }
};

}  // namespace

TEST_F(CropEditingTest, aDragOverTheImageDrawsANewCropThatReturnApplies) {
    // The drag runs up and to the left; the draft spans the press (60, 40) and the last point (10,
    // 10), turned into a rectangle of positive size, 50 by 30.
    drag({view(60, 40), view(30, 30), view(10, 10)});
    EXPECT_EQ(settings.cropDraft(), QRectF(10, 10, 50, 30));
    EXPECT_FALSE(canvas.gesture().start);
    EXPECT_FALSE(canvas.gesture().initialCrop);
    EXPECT_EQ(undoSteps(), 0u) << "nothing reaches the document before Return";

    // Return must leave the selection alone, whereas Escape clears it, as a later test checks.
    const std::optional<QUuid> selection = QUuid::createUuid();
    settings.setSelectedID(selection);
    EXPECT_TRUE(key(Qt::Key_Return));
    EXPECT_EQ(document->state().cropRect, QRectF(10, 10, 50, 30));
    EXPECT_EQ(undoSteps(), 1u);
    EXPECT_FALSE(settings.cropDraft());
    EXPECT_EQ(settings.tool(), EditorTool::select);
    EXPECT_EQ(settings.selectedID(), selection);
}

// A handle moves only its own edges, and an edge goes to the pointer itself: grabbed ten points
// off and dragged to y 0, the top lands on 0, not -10. A side handle ignores the other axis.
// Pulled past the opposite edge, as with left to 180 over right at 150, the result spans 150 to
// 180 and keeps a positive width.
TEST_F(CropEditingTest, theEightHandlesMoveTheirEdgesAndTurnTheRectangleOver) {
    struct Case {
        const char* name;
        QPoint from;
        QPoint to;
        QRectF draft;
    };
    // The draft (50, 25, 100, 50) has its handles at x 100, 150, 200 and y 75, 100, 125 of the view.
    const std::vector<Case> cases {
        {"0 top left", view(50, 25), view(40, 10), QRectF(40, 10, 110, 65)},
        {"1 top, ten points off", view(100, 35), view(100, 0), QRectF(50, 0, 100, 75)},
        {"2 top right", view(150, 25), view(160, 20), QRectF(50, 20, 110, 55)},
        {"3 right", view(150, 50), view(190, 90), QRectF(50, 25, 140, 50)},
        {"4 bottom right", view(150, 75), view(120, 90), QRectF(50, 25, 70, 65)},
        {"5 bottom left", view(50, 75), view(60, 70), QRectF(60, 25, 90, 45)},
        {"6 bottom", view(100, 75), view(0, 95), QRectF(50, 25, 100, 70)},
        {"7 left past the right edge turns over", view(50, 50), view(180, 10), QRectF(150, 25, 30, 50)},
        {"bottom past the top turns over", view(100, 75), view(100, 5), QRectF(50, 5, 100, 20)},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // Set anew for every case, since the drag before it has changed the draft.
        settings.setCropDraft(QRectF(50, 25, 100, 50));
        drag({each.from, each.to});
        EXPECT_EQ(settings.cropDraft(), each.draft);
    }
}

// Ten points away still takes the handle and eleven does not. Taken, the corner goes to (70, 40)
// and leaves 80 by 35 up to the fixed corner (150, 75). Missed at eleven, a new crop spans the
// press (50, 14) and (70, 40), 20 by 26.
TEST_F(CropEditingTest, aHandleIsTakenWithinElevenPointsAndNotFurther) {
    struct Case {
        int distance;
        QRectF draft;
    };
    // The top-left handle of the draft (50, 25, 100, 50) is the view point (100, 75).
    const std::vector<Case> cases {
        {0, QRectF(70, 40, 80, 35)},
        {10, QRectF(70, 40, 80, 35)},
        {11, QRectF(50, 14, 20, 26)},
        {12, QRectF(50, 13, 20, 27)},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(testing::Message() << each.distance << " points above the handle");
        settings.setCropDraft(QRectF(50, 25, 100, 50));
        // Taken, the handle's corner follows the pointer; missed, a new crop starts at the press.
        drag({view(50, 25 - each.distance), view(70, 40)});
        EXPECT_EQ(settings.cropDraft(), each.draft);
    }
}

TEST_F(CropEditingTest, theFirstPressShowsTheAppliedCropAndPressesOutsideTheImageDrawNothing) {
    edit([](EditState& state) { state.cropRect = QRectF(20, 10, 100, 60); });
    // The canvas shows the applied crop: (20, 10) is its top-left pixel.
    canvas.setImageRect(QRectF(50, 50, 100, 60));
    // The press lies outside the image, yet it still loads the applied crop as the draft.
    click(QPoint(10, 10));
    EXPECT_EQ(settings.cropDraft(), QRectF(20, 10, 100, 60));
    drag({QPoint(10, 10), QPoint(120, 90)});
    EXPECT_EQ(settings.cropDraft(), QRectF(20, 10, 100, 60)) << "a drag begun outside does nothing";

    // Within the applied crop a new one is drawn, held inside it.
    drag({QPoint(60, 60), QPoint(290, 190)});
    // The press is 10 points right of and 10 below the top-left handle, about 14 in a straight
    // line, so it misses it. It maps to (10 + 20, 10 + 10) = (30, 20); the far end would be (260,
    // 150) and is held to the crop's corner (120, 70), leaving 90 by 50.
    EXPECT_EQ(settings.cropDraft(), QRectF(30, 20, 90, 50));
}

TEST_F(CropEditingTest, dragsWorkInWhatTheUserSeesOnATurnedImage) {
    // A quarter turn clockwise: the 200 × 100 image shows 100 wide, 200 high,
    // and the oriented point (x, y) is the source pixel (y, 100 − x).
    edit([](EditState& state) { state.rotation = 1; });
    canvas.setImageRect(QRectF(50, 50, 100, 200));
    drag({QPoint(60, 60), QPoint(110, 90)});
    // The view points are (10, 10) and (60, 40) as oriented, which are the source pixels (10, 90)
    // and (40, 40).
    EXPECT_EQ(settings.cropDraft(), QRectF(10, 40, 30, 50));

    // The top-left handle on screen moves the on-screen left and top edges.
    drag({QPoint(60, 60), QPoint(70, 50)});
    // On screen the draft goes from x 20 to 60 and y 0 to 40. The screen's left edge is the
    // source's bottom edge, so the source y runs from 40 to 80 and x from 0 to 40.
    EXPECT_EQ(settings.cropDraft(), QRectF(0, 40, 40, 40));
}

TEST_F(CropEditingTest, escapeCancelsAndReturnWantsAtLeastTwoByTwo) {
    drag({view(10, 10), view(11, 60)});
    ASSERT_EQ(settings.cropDraft(), QRectF(10, 10, 1, 50));
    // The keypad's Enter counts as Return, and the key is taken even though the draft is too
    // narrow to apply.
    EXPECT_TRUE(key(Qt::Key_Enter));
    EXPECT_EQ(settings.tool(), EditorTool::crop) << "a draft one pixel wide is not applied";
    EXPECT_EQ(settings.cropDraft(), QRectF(10, 10, 1, 50));
    EXPECT_EQ(undoSteps(), 0u);

    settings.setSelectedID(QUuid::createUuid());
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_FALSE(settings.cropDraft());
    EXPECT_FALSE(settings.selectedID());
    EXPECT_EQ(settings.tool(), EditorTool::select);
    EXPECT_EQ(undoSteps(), 0u);
    EXPECT_FALSE(document->state().cropRect);

    // Escape in the middle of a gesture ends it too.
    settings.setTool(EditorTool::crop);
    mouse(QEvent::MouseButtonPress, view(10, 10), Qt::LeftButton);
    key(Qt::Key_Escape);
    EXPECT_FALSE(canvas.gesture().start);
    EXPECT_FALSE(canvas.gesture().initialCrop);
    // The button is still held, but with the gesture's start gone the move must not begin a new
    // draft.
    mouse(QEvent::MouseMove, view(80, 80), Qt::LeftButton);
    EXPECT_FALSE(settings.cropDraft());
}

TEST(CropEditingScroll, aCropDragPastTheVisibleAreaScrollsTheView) {
    DocumentFixtures::HandClock clock;
    CanvasSettings settings;
    CanvasScrollView view;
    auto document = DocumentFixtures::document(clock, DocumentFixtures::asset(1000, 1000));
    view.resize(300, 300);
    view.show();
    QCoreApplication::processEvents();
    settings.selectViewMode(2);
    view.present({document, &settings, {}});
    view.layoutNow();
    settings.setTool(EditorTool::crop);
    AnnotationCanvasView& canvas = view.canvas();
    QScrollBar* vertical = view.verticalScrollBar();
    // Without room to scroll, the comparison below would prove nothing.
    ASSERT_GT(vertical->maximum(), 0);
    const int before = vertical->value();

    const auto send = [&](QEvent::Type type, QPoint inViewport, Qt::MouseButtons held) {
        // Mapped afresh for each event, because scrolling shifts the canvas under the viewport and
        // the same viewport point then falls on another canvas point.
        const QPoint at = canvas.mapFrom(view.viewport(), inViewport);
        QMouseEvent event(type, QPointF(at), QPointF(canvas.mapToGlobal(at)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &event);
    };
    send(QEvent::MouseButtonPress, QPoint(150, 150), Qt::LeftButton);
    // The view is 300 high, so 340 lies below its visible area; the scrolling must have happened
    // by the time this event returns.
    send(QEvent::MouseMove, QPoint(150, 340), Qt::LeftButton);
    EXPECT_GT(vertical->value(), before);
    send(QEvent::MouseButtonRelease, QPoint(150, 340), Qt::NoButton);
    EXPECT_TRUE(settings.cropDraft());
}

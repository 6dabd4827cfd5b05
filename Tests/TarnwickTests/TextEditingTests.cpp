/*
 * Drives text editing on the annotation canvas with synthetic mouse, key and input-method events,
 * then checks the editor widget, the marks in the document, the settings and the undo history. A
 * typical test opens an edit with a click or beginText, types into the editor, ends the edit and
 * reads the resulting mark back from the document. Positions cross between source pixels, in which
 * marks are stored, and view points, in which widgets are placed, so many expected numbers are one
 * converted to the other. The last test uses a scroll view with its own canvas, which shares the
 * fixture's document and settings.
 */
#include "CanvasInputFixture.h"

#include "Canvas/AnnotationTextView.h"
#include "Canvas/CanvasScrollView.h"
#include "Canvas/TextMoveHandle.h"
#include "Image/ImagePipeline.h"
#include "Image/MarkTextLayout.h"

#include "Localization/VorLocalization.h"

#include <QAccessible>
#include <QApplication>
#include <QInputMethodEvent>

namespace {

// The canvas of the input fixture at scale 2: the 200 × 100 image fills
// (50, 50, 400, 200), and a source pixel (x, y) is the view point (50 + 2x, 50 + 2y).
class TextEditingTest : public CanvasInputFixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first because show works on the canvas and settings of the
        // fixture.
        CanvasInputFixture::SetUp();
        show(DocumentFixtures::asset(200, 100), QRectF(50, 50, 400, 200));
    }

    // The cast to int drops fractions, so half source pixels still land on whole view points: x =
    // 10.5 gives 71.
    static QPoint at(double x, double y) { return QPoint(int(50 + 2 * x), int(50 + 2 * y)); }

    // Places a text box with the text tool at a source point.
    AnnotationTextView* place(double x, double y)
    {
        // The tool is set on each call because finishing an edit switches it back to select. The
        // result is null if the click opened no editor.
        settings.setTool(EditorTool::text);
        click(at(x, y));
        return canvas.textEditor();
    }

    void type(const QString& text)
    {
        // Sends one key event per UTF-16 unit, with key code 0 so that only the text counts. The
        // editor is looked up again for each character, and one must be open throughout.
        for (const QChar character : text)
            key(canvas.textEditor(), 0, Qt::NoModifier, QString(character));
    }

    void handleDrag(QPointF by)
    {
        // Needs an open edit, since the handle is used without a null check. The offset is in view
        // points, so at scale 2 a drag by 40 moves the mark by 20 source pixels.
        TextMoveHandle* handle = canvas.textHandle();
        const QPointF from = handle->rect().center();
        const auto send = [&](QEvent::Type type, QPointF local, Qt::MouseButtons held) {
            // Qt reports no button as the cause of a move; the held buttons tell the handle that a
            // drag is going on.
            QMouseEvent event(type, local, handle->mapToGlobal(local),
                              type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
            QCoreApplication::sendEvent(handle, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        send(QEvent::MouseMove, from + by, Qt::LeftButton);
        // The handle has moved under the pointer by now.
        send(QEvent::MouseButtonRelease, handle->mapFromGlobal(handle->mapToGlobal(from) ), Qt::NoButton);
    }

    // Every line of the exported text lies inside the mark's box: the export
    // draws the same inside a box twice as high.
    static void expectBoxHoldsItsText(const Mark& mark)
    {
        Mark taller = mark;
        // Doubling and adding 200 leaves ample room below even for a box of the minimum height: 20
        // becomes 240.
        taller.rect.setHeight(mark.rect.height() * 2 + 200);
        const auto fitted = ImagePipeline::textImage(mark);
        const auto whole = ImagePipeline::textImage(taller);
        // A failed ASSERT leaves only this helper, so the calling test runs on after it.
        ASSERT_TRUE(fitted && whole);
        EXPECT_EQ(whole->copy(fitted->rect()), *fitted) << "a line was cut off";
        // The rows shared by both images were compared above; any ink further down is text the
        // fitted box had no room for.
        for (int y = fitted->height(); y < whole->height(); ++y)
            for (int x = 0; x < whole->width(); ++x)
                ASSERT_EQ(qAlpha(whole->pixel(x, y)), 0) << "ink below the box at " << x << "," << y;
    }
};

}  // namespace

TEST_F(TextEditingTest, typedAndFinishedTextIsOneMarkWhoseBoxFitsItsText) {
    AnnotationTextView* editor = place(10, 10);
    ASSERT_TRUE(editor);
    EXPECT_TRUE(settings.textEditing());
    // A click places a box of 120 × 50 source pixels with its top left corner at the clicked
    // point.
    EXPECT_EQ(canvas.editingMark()->rect, QRectF(10, 10, 120, 50));
    EXPECT_EQ(QApplication::focusWidget(), editor);

    type(QStringLiteral("ab  "));
    EXPECT_EQ(undoSteps(), 4u) << "one committed state per change of the text";
    ASSERT_EQ(marks().size(), 1);
    EXPECT_EQ(marks().front().text, QStringLiteral("ab  ")) << "untrimmed while editing";

    // Finishing trims the text and refits the height, while the width and the top left corner stay
    // as placed.
    EXPECT_TRUE(key(editor, Qt::Key_Return));
    EXPECT_FALSE(canvas.textEditor());
    EXPECT_FALSE(canvas.editingMark());
    EXPECT_FALSE(settings.textEditing());
    ASSERT_EQ(marks().size(), 1);
    const Mark& mark = marks().front();
    EXPECT_EQ(mark.text, QStringLiteral("ab"));
    EXPECT_EQ(mark.fontSize, 12);
    EXPECT_EQ(mark.rect.topLeft(), QPointF(10, 10));
    EXPECT_EQ(mark.rect.width(), 120);
    EXPECT_GE(mark.rect.height(), 20);
    EXPECT_LT(mark.rect.height(), 50) << "fitted to one line, not the placed box";
    expectBoxHoldsItsText(mark);
    EXPECT_EQ(settings.selectedID(), mark.id);
    EXPECT_EQ(settings.tool(), EditorTool::select);
}

TEST_F(TextEditingTest, shiftReturnMakesANewLineAndLongTextWrapsInsideItsBox) {
    AnnotationTextView* editor = place(10, 10);
    type(QStringLiteral("one"));
    EXPECT_TRUE(key(editor, Qt::Key_Return, Qt::ShiftModifier));
    EXPECT_TRUE(canvas.textEditor()) << "Shift-Return does not finish";
    type(QStringLiteral("two words that wrap over several lines of the box"));
    EXPECT_TRUE(key(editor, Qt::Key_Enter));
    ASSERT_EQ(marks().size(), 1);
    const Mark& mark = marks().front();
    EXPECT_TRUE(mark.text->startsWith(QStringLiteral("one\ntwo")));
    // Three times the font size of 12 is 36, more than the two typed lines would need without
    // wrapping.
    EXPECT_GT(mark.rect.height(), 3 * 12);
    expectBoxHoldsItsText(mark);
}

TEST_F(TextEditingTest, theFittedHeightHasAFloorOfTwentyAndStopsAtTheImageBottom) {
    EditState state = document->state();
    Mark small(QUuid::createUuid(), ShapeKind::text, QRectF(10, 10, 100, 60), 0, 0, 0, 4, std::nullopt,
               std::nullopt, QStringLiteral("x"), 4.0);
    // The box starts at 90 in an image 100 high, so 10 pixels remain. That limit wins over the
    // floor of 20, although a 40 pixel font needs more than either.
    Mark low(QUuid::createUuid(), ShapeKind::text, QRectF(10, 90, 100, 60), 0, 0, 0, 4, std::nullopt, std::nullopt,
             QStringLiteral("y"), 40.0);
    canvas.beginText(small);
    canvas.finishText();
    canvas.beginText(low);
    canvas.finishText();
    ASSERT_EQ(marks().size(), 2);
    EXPECT_EQ(marks()[0].rect.height(), 20);
    EXPECT_EQ(marks()[1].rect.height(), 10);
}

TEST_F(TextEditingTest, theFittedBoxKeepsFourPixelsBelowTheMeasuredText) {
    struct Case {
        QString text;
        double fontSize;
        double width;
    };
    const std::vector<Case> cases {
        {QStringLiteral("one line"), 30, 180},
        {QStringLiteral("two\nlines"), 20, 180},
        {QStringLiteral("words that wrap"), 14, 70},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.text.toStdString());
        // Starting at y = 0 leaves the full image height of 100 for the box, so the bottom limit
        // stays out of play.
        Mark text(QUuid::createUuid(), ShapeKind::text, QRectF(5, 0, each.width, 30), 0, 0, 0, 4, std::nullopt,
                  std::nullopt, each.text, each.fontSize);
        canvas.beginText(text);
        canvas.finishText();
        const double measured = MarkTextLayout::height(each.text, each.fontSize, each.width);
        // These two guards keep the case meaningful: at the floor or the bottom limit the height
        // would no longer show the four pixels added to the measured text.
        ASSERT_GT(std::ceil(measured) + 4, 20.0) << "above the floor";
        ASSERT_LT(std::ceil(measured) + 4, 100.0) << "above the image's bottom";
        EXPECT_EQ(marks().back().rect.height(), std::ceil(measured) + 4);
    }
}

TEST_F(TextEditingTest, placingAndFinishingWithoutTypingLeavesTheDocumentAlone) {
    place(10, 10);
    // With an edit open, a click on the canvas ends it and does not place a second box.
    click(at(50, 50));
    EXPECT_FALSE(canvas.textEditor());
    EXPECT_TRUE(marks().isEmpty());
    // Placing a box commits nothing by itself; the first undo step comes with the first change of
    // the text.
    EXPECT_EQ(undoSteps(), 0u);
    EXPECT_FALSE(settings.selectedID());

    // Text that trims to nothing removes the mark it had committed.
    place(10, 10);
    type(QStringLiteral("  "));
    // The spaces are committed untrimmed while typing, so there is a mark for the finish to
    // remove.
    EXPECT_EQ(marks().size(), 1);
    key(canvas.textEditor(), Qt::Key_Escape);
    EXPECT_TRUE(marks().isEmpty());
    EXPECT_FALSE(settings.selectedID());
}

TEST_F(TextEditingTest, finishingPutsTheMarkOnTopOfTheDrawingOrder) {
    Mark text(QUuid::createUuid(), ShapeKind::text, QRectF(10, 10, 100, 30), 0, 0, 0, 4, std::nullopt, std::nullopt,
              QStringLiteral("below"), 12.0);
    // The text is added before the rectangle and so starts beneath it; the order checked at the
    // end is the reverse.
    edit([&](EditState& state) { state.marks.append(text); });
    const Mark box = add(ShapeKind::rectangle, QRectF(0, 0, 50, 50));
    settings.setSelectedID(text.id);
    // A request is a fresh id in the settings, and the edit request opens the selected mark, so
    // the selection has to be set first.
    settings.setEditTextRequest(QUuid::createUuid());
    canvas.processTextRequests();
    ASSERT_TRUE(canvas.textEditor());
    EXPECT_EQ(canvas.textEditor()->toPlainText(), QStringLiteral("below"));

    settings.setFinishTextRequest(QUuid::createUuid());
    canvas.processTextRequests();
    EXPECT_FALSE(canvas.textEditor());
    ASSERT_EQ(marks().size(), 2);
    EXPECT_EQ(marks()[0].id, box.id);
    EXPECT_EQ(marks()[1].id, text.id);

    // The same edit request again is not a new one.
    canvas.processTextRequests();
    EXPECT_FALSE(canvas.textEditor());
}

TEST_F(TextEditingTest, whileAnInputMethodComposesItsKeysAreNotTheEditors) {
    AnnotationTextView* editor = place(10, 10);
    // Preedit text without a commit string puts the editor into composition.
    QInputMethodEvent composing(QStringLiteral("ni"), {});
    QCoreApplication::sendEvent(editor, &composing);
    EXPECT_TRUE(editor->composing());
    key(editor, Qt::Key_Escape);
    key(editor, Qt::Key_Return);
    EXPECT_EQ(canvas.textEditor(), editor) << "Escape and Return belong to the input method";
    EXPECT_EQ(settings.tool(), EditorTool::text) << "and do not reach the canvas either";

    // An event with a commit string and no preedit text ends the composition, after which Return
    // finishes the edit again.
    QInputMethodEvent committed;
    committed.setCommitString(QStringLiteral("你"));
    QCoreApplication::sendEvent(editor, &committed);
    EXPECT_FALSE(editor->composing());
    key(editor, Qt::Key_Return);
    EXPECT_FALSE(canvas.textEditor());
    ASSERT_EQ(marks().size(), 1);
    EXPECT_EQ(marks().front().text, QStringLiteral("你"));
}

TEST_F(TextEditingTest, theHandleMovesTheTextAndStaysInsideTheImage) {
    AnnotationTextView* editor = place(10, 10);
    TextMoveHandle* handle = canvas.textHandle();
    ASSERT_TRUE(handle);
    // The text starts at view point (70, 70). A handle 24 high would sit at y = 46, above the
    // image's top at 50, so it is held at 50.
    EXPECT_EQ(handle->geometry(), QRect(70, 50, 28, 24)) << "24 points above the text, but not above the image";
    EXPECT_EQ(handle->accessibleName(), VorLocalization::text(QStringLiteral("拖动文字")));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(handle);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::Button);

    handleDrag(QPointF(40, 60));
    // The text moves by the full drag, from (70, 70) to (110, 130), though the handle, held at the
    // top before, moves down only 56. In source pixels the box goes from (10, 10) to (30, 40).
    EXPECT_EQ(editor->pos(), QPoint(110, 130));
    EXPECT_EQ(handle->pos(), QPoint(110, 106));
    EXPECT_EQ(canvas.editingMark()->rect.topLeft(), QPointF(30, 40));

    handleDrag(QPointF(2000, -2000));
    // The box is 120 × 2 = 240 view points wide and the image ends at x = 450, so the left edge
    // stops at 210, which is source x (210 - 50) / 2 = 80.
    EXPECT_EQ(editor->pos(), QPoint(450 - 240, 50));
    EXPECT_EQ(handle->pos(), QPoint(450 - 240, 50));
    // Without typed text the finish would leave no mark whose position could be checked.
    type(QStringLiteral("a"));
    key(editor, Qt::Key_Return);
    ASSERT_EQ(marks().size(), 1);
    EXPECT_EQ(marks().front().rect.topLeft(), QPointF(80, 0));
}

TEST_F(TextEditingTest, onAQuarterTurnedImageTheEditorShowsTheExportsTextSize) {
    edit([](EditState& state) { state.rotation = 1; });
    canvas.setImageRect(QRectF(50, 50, 200, 400));  // scale 2 for the turned 100 × 200
    Mark text(QUuid::createUuid(), ShapeKind::text, QRectF(10, 10, 150, 40), 0, 0, 0, 4, std::nullopt, std::nullopt,
              QStringLiteral("turned"), 24.0);
    canvas.beginText(text);
    ASSERT_TRUE(canvas.textEditor());
    // The scale must come from the turned size: 200 / 100 = 2, so 24 becomes 48. Dividing by the
    // unturned width of 200 would give 24.
    EXPECT_EQ(canvas.textEditor()->font().pixelSize(), 48);
}

TEST_F(TextEditingTest, anEditWhoseImageIsGoneClosesWithoutReachingAnotherImage) {
    place(10, 10);
    type(QStringLiteral("a"));
    ASSERT_EQ(marks().size(), 1);
    // The weak pointer shows that the fixture held the last owning reference; if the open edit
    // kept the document alive, the rest would not test a missing image.
    const std::weak_ptr<ImageDocument> first = document;
    document.reset();
    ASSERT_TRUE(first.expired());

    canvas.finishText();
    EXPECT_FALSE(canvas.textEditor());
    EXPECT_FALSE(canvas.editingMark());
    EXPECT_FALSE(settings.textEditing());

    show(DocumentFixtures::asset(200, 100), QRectF(50, 50, 400, 200));
    // The typed "a" must not turn up in the newly shown document.
    EXPECT_TRUE(marks().isEmpty());
}

TEST_F(TextEditingTest, theScrollViewFinishesAnEditBeforeShowingAnotherImage) {
    CanvasScrollView view;
    view.resize(500, 400);
    view.show();
    view.present({document, &settings, {}});
    // The layout has to be done before imageRect is read below to find a point inside the image.
    view.layoutNow();
    settings.setTool(EditorTool::text);
    AnnotationCanvasView& shown = view.canvas();
    const QPoint inside = shown.imageRect().topLeft().toPoint() + QPoint(10, 10);
    QMouseEvent press(QEvent::MouseButtonPress, inside, shown.mapToGlobal(QPointF(inside)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&shown, &press);
    ASSERT_TRUE(shown.textEditor());
    key(shown.textEditor(), 0, Qt::NoModifier, QStringLiteral("k"));

    // The editor's finish request reaches the canvas through the scroll view.
    settings.setFinishTextRequest(QUuid::createUuid());
    // No call to processTextRequests is needed here, unlike with the fixture's bare canvas.
    EXPECT_FALSE(shown.textEditor());
    ASSERT_EQ(marks().size(), 1);
    settings.setEditTextRequest(QUuid::createUuid());
    ASSERT_TRUE(shown.textEditor()) << "the finished mark is selected, and the edit request opens it";
    key(shown.textEditor(), 0, Qt::NoModifier, QStringLiteral("!"));

    auto other = DocumentFixtures::document(clock, DocumentFixtures::asset(200, 100));
    view.present({other, &settings, {}});
    EXPECT_FALSE(shown.textEditor());
    // The fixture still holds the first document, so marks() reads that one and not the document
    // now shown.
    ASSERT_EQ(marks().size(), 1);
    EXPECT_EQ(marks().front().text, QStringLiteral("k!"));
    EXPECT_TRUE(other->state().marks.isEmpty());
}

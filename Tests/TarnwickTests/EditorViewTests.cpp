// The editor's widgets on the offscreen platform: they follow the model,
// name every control, draw every symbol, and route keys and copy as a user
// would meet them.

#include "EditorFixture.h"

#include "Canvas/AnnotationCanvasView.h"
#include "Canvas/CanvasScrollView.h"
#include "Editor/EditorButtons.h"
#include "Editor/EditorToolRow.h"
#include "Editor/EditorToolbarBand.h"
#include "Editor/EditorView.h"
#include "Editor/EditorViewBarView.h"
#include "Home/ThemedLabel.h"
#include "Localization/VorLocalization.h"
#include "Widgets/SymbolIcon.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QShortcut>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class EditorViewTest : public EditorFixture {
protected:
    // The default width of 1020 is above the limit of 900 where the row turns compact, so tests
    // get the full row unless they ask for less.
    std::unique_ptr<EditorView> show(const std::shared_ptr<ImageDocument>& document, int width = 1020) {
        auto view = std::make_unique<EditorView>(document, app(), true);
        view->resize(width, 640);
        view->show();
        // Qt delivers window shortcuts just to the active window, and activation may arrive late,
        // so it is waited for. The check is EXPECT because a fatal assertion cannot be used in a
        // function that returns a value.
        QApplication::setActiveWindow(view.get());
        EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == view.get(); }));
        settle(view->model());
        return view;
    }
};

// The four tools bring up different variants of the row and its bars, so the walk over the buttons
// is repeated for each. Controls are found by type, which means a button added later is covered
// without touching this test.
TEST_F(EditorViewTest, everyControlHasANameAndEverySymbolADrawingInEitherVariantOfTheRow) {
    auto document = image();
    auto view = show(document);
    for (const EditorTool tool : {EditorTool::select, EditorTool::mosaic, EditorTool::crop, EditorTool::eyedropper}) {
        view->model().settings().setTool(tool);
        view->model().settings().setPickedHex(u"#102030"_s);
        settle(view->model());
        int checked = 0;
        for (QAbstractButton* button : view->findChildren<QAbstractButton*>()) {
            // Buttons hidden in the current variant are skipped; they are examined under the tool
            // that shows them.
            if (!button->isVisibleTo(view.get())) {
                continue;
            }
            ++checked;
            EXPECT_FALSE(button->accessibleName().isEmpty())
                << rawValue(tool).toStdString() << ": a button without a name, " << button->text().toStdString();
            // The cast gives null for other kinds of button, and a button with text alone has an
            // empty symbol. Neither has a drawing to look for.
            if (auto* flat = qobject_cast<EditorButton*>(button); flat && !flat->symbol().isEmpty()) {
                EXPECT_FALSE(SymbolIcon::pixmap(flat->symbol(), 16, Qt::black, 1).isNull())
                    << "no drawing of " << flat->symbol().toStdString();
            }
        }
        // Guards against an empty pass: if the search found no visible buttons, the loop would
        // succeed without having checked anything.
        EXPECT_GT(checked, 10) << rawValue(tool).toStdString();
    }
    // Asked for by name, since the loop collects symbols from buttons alone.
    EXPECT_FALSE(SymbolIcon::pixmap(u"info.circle"_s, 12, Qt::black, 1).isNull());
}

// Tests both sides of the limit: 899 is compact, 900 is not. Going back to 900 also shows that the
// row regains exactly the width it had, so nothing of the compact form lingers.
TEST_F(EditorViewTest, theRowTurnsCompactBelow900WhileTheWindowIsResized) {
    auto view = show(image(), 1020);
    const QAbstractButton* recognize = view->band().row().button({ToolbarAction::Kind::recognizeText});
    ASSERT_TRUE(recognize);
    EXPECT_EQ(recognize->text(), VorLocalization::text(u"提取文字"_s));
    const int regular = view->band().row().sizeHint().width();

    view->resize(899, 640);
    settle(view->model());
    // Looked up again after the resize, so the test does not rely on the row keeping the same
    // button object when it changes form.
    recognize = view->band().row().button({ToolbarAction::Kind::recognizeText});
    ASSERT_TRUE(recognize);
    EXPECT_TRUE(view->model().compact());
    EXPECT_TRUE(recognize->text().isEmpty()) << "compact: the symbol alone";
    // The row's size settles once its layout has run.
    EXPECT_TRUE(waitUntil([&] { return view->band().row().sizeHint().width() < regular; }));
    // The band pads the row by 12 on either side, which leaves 875 of the 899.
    EXPECT_LE(view->band().row().sizeHint().width(), 899 - 24) << "the row fits the band";

    view->resize(900, 640);
    settle(view->model());
    EXPECT_FALSE(view->model().compact());
    EXPECT_TRUE(waitUntil([&] { return view->band().row().sizeHint().width() == regular; }))
        << view->band().row().sizeHint().width() << " wide instead of " << regular;
}

// Return and Escape can reach the crop through the canvas or through the bar's shortcuts. Each key
// press must take one of these routes, never both, and must do nothing once the bar is gone.
TEST_F(EditorViewTest, cropKeysActOnceAndOnlyWhileTheCropBarShows) {
    auto document = image(400, 300);
    auto view = show(document);
    EditorModel& model = view->model();
    const QList<QShortcut*> keys = view->band().cropBar()->findChildren<QShortcut*>();
    ASSERT_EQ(keys.size(), 3);
    int fired = 0;
    // When two shortcuts match the same key, Qt emits activatedAmbiguously instead of activated.
    // Counting both signals makes such a clash visible in the total.
    for (QShortcut* key : keys) {
        QObject::connect(key, &QShortcut::activated, [&] { ++fired; });
        QObject::connect(key, &QShortcut::activatedAmbiguously, [&] { ++fired; });
    }
    AnnotationCanvasView& canvas = view->canvas().canvas();
    // Brings the editor to the point where a key decides: crop tool on, draft set, bar showing.
    // The draft is set after the tool, so the switch cannot replace it.
    const auto crop = [&](const QRectF& draft) {
        model.perform({ToolbarAction::Kind::tool, EditorTool::crop});
        model.settings().setCropDraft(draft);
        settle(model);
        EXPECT_TRUE(view->band().cropBar()->isVisible());
    };

    struct Case {
        const char* what;
        bool cropping;
        bool canvasFocused;
        int key;
        Qt::KeyboardModifiers modifiers;
        int shortcutsFired;
        std::optional<QRectF> cropAfter;
    };
    const QRectF draft(10, 20, 30, 40);
    // With the canvas focused the crop is applied or dropped although no shortcut fires, so the
    // canvas answers the key itself. Elsewhere the same result comes with exactly one shortcut.
    const Case cases[] = {
        {"Return, canvas focused", true, true, Qt::Key_Return, Qt::NoModifier, 0, draft},
        {"Return elsewhere", true, false, Qt::Key_Return, Qt::NoModifier, 1, draft},
        {"keypad Enter elsewhere", true, false, Qt::Key_Enter, Qt::KeypadModifier, 1, draft},
        {"Escape, canvas focused", true, true, Qt::Key_Escape, Qt::NoModifier, 0, std::nullopt},
        {"Escape elsewhere", true, false, Qt::Key_Escape, Qt::NoModifier, 1, std::nullopt},
        {"Return without the bar", false, false, Qt::Key_Return, Qt::NoModifier, 0, std::nullopt},
        {"Escape without the bar", false, false, Qt::Key_Escape, Qt::NoModifier, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        // A case that applied its crop leaves it on the shared document. It is removed here,
        // before the steps are counted, so every case starts uncropped and the removal is not
        // taken for the key's step.
        if (document->state().cropRect) {
            model.restoreWholeImage();
        }
        if (c.cropping) {
            crop(draft);
        } else {
            settle(model);
            EXPECT_FALSE(view->band().cropBar()->isVisible()) << c.what;
        }
        QWidget* target = view.get();
        if (c.canvasFocused) {
            canvas.setFocus();
            target = &canvas;
        } else if (QWidget* focused = QApplication::focusWidget()) {
            // Takes the focus from whatever holds it, possibly the canvas from an earlier case.
            // The key then goes to the window and has to find the shortcut.
            focused->clearFocus();
        }
        fired = 0;
        const size_t steps = document->undoStates().size();
        QTest::keyClick(target, Qt::Key(c.key), c.modifiers);
        settle(model);
        EXPECT_EQ(fired, c.shortcutsFired) << c.what;
        EXPECT_EQ(document->state().cropRect, c.cropAfter) << c.what;
        // Applying is one undoable step, cancelling is none. Had both routes acted on one press,
        // Return could have added two.
        EXPECT_EQ(document->undoStates().size() - steps, c.cropAfter ? 1u : 0u) << c.what << ": one step at most";
        EXPECT_EQ(model.settings().tool(), EditorTool::select) << c.what;
        EXPECT_FALSE(view->band().cropBar()->isVisible()) << c.what;
    }
}

// The same key is pressed twice with the canvas focused; between the presses only the app's idea
// of what is shown changes. The first must pass silently, so the single alert counted afterwards
// belongs to the second.
TEST_F(EditorViewTest, ctrlCOnTheCanvasCopiesTheEditorsImage) {
    auto document = image();
    auto view = show(document);
    AnnotationCanvasView& canvas = view->canvas().canvas();
    canvas.setFocus();
    // Home shows: the editor's image is not the one to copy.
    QTest::keyClick(&canvas, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(fixture.app.dialogs.alerts.empty());

    // Both are needed for the editor's image to be the one meant: Home is out of the way and this
    // document is the selected one.
    app().homePresented = false;
    app().selected = document;
    QTest::keyClick(&canvas, Qt::Key_C, Qt::ControlModifier);
    // Without a finished export yet, the copy says the image is still being made.
    ASSERT_EQ(fixture.app.dialogs.alerts.size(), 1u);
    EXPECT_EQ(fixture.app.dialogs.alerts.front().informativeText, VorLocalization::text(u"图片正在处理，请稍后复制。"_s));
}

// One editor is taken through a series of changes, and after each the widgets are compared with
// the model. Every change is followed by settle, since the widgets are updated from the model and
// not by the test.
TEST_F(EditorViewTest, theBandsBarsAndTheViewBarFollowTheModel) {
    auto document = image(400, 300);
    // Besides giving something to select, the two marks count as an unsaved edit, which the
    // protection label is checked for further down.
    const auto [text, arrow] = addTextAndArrow(*document);
    auto view = show(document);
    EditorModel& model = view->model();
    EditorToolbarBand& band = view->band();
    EXPECT_FALSE(band.textBar()->isVisible());
    model.settings().setSelectedID(text);
    settle(model);
    ASSERT_TRUE(band.textBar()->isVisible());
    auto* sizes = band.textBar()->findChild<QComboBox*>();
    ASSERT_TRUE(sizes);
    EXPECT_EQ(sizes->currentText(), u"24"_s);
    EXPECT_EQ(sizes->accessibleName(), VorLocalization::text(u"字号"_s));

    // A swatch shows the model's choice: clicking the current one leaves it checked.
    QAbstractButton* red = band.row().button({ToolbarAction::Kind::color, EditorTool::select, 0});
    QAbstractButton* orange = band.row().button({ToolbarAction::Kind::color, EditorTool::select, 5});
    ASSERT_TRUE(red && orange);
    EXPECT_TRUE(red->isChecked());
    // A checkable button flips itself on a click, so clicking the checked swatch would clear it.
    // It must end up checked again because the model's colour has not changed.
    red->click();
    settle(model);
    EXPECT_TRUE(red->isChecked());
    orange->click();
    settle(model);
    EXPECT_TRUE(orange->isChecked());
    EXPECT_FALSE(red->isChecked());

    model.perform({ToolbarAction::Kind::tool, EditorTool::eyedropper});
    settle(model);
    // The text is not deselected by the test; choosing the eyedropper is enough to replace its
    // bar.
    EXPECT_FALSE(band.textBar()->isVisible());
    EXPECT_TRUE(band.eyedropperBar()->isVisible());

    EditorViewBarView& bar = view->viewBar();
    EXPECT_EQ(bar.sizeLabel()->text(), VorLocalization::text(u"原图：%1$@ × %2$@ px"_s, {u"400"_s, u"300"_s}));
    EXPECT_EQ(bar.protectionLabel()->toolTip(), VorLocalization::text(u"未保存 · 编辑时暂停收起"_s))
        << "the marks are an unsaved edit";
    // A quarter turn swaps the sides, so 400 × 300 must read 300 × 400 although the image itself
    // is the same.
    model.perform({ToolbarAction::Kind::rotate});
    settle(model);
    EXPECT_EQ(bar.sizeLabel()->text(), VorLocalization::text(u"原图：%1$@ × %2$@ px"_s, {u"300"_s, u"400"_s}));
    EXPECT_TRUE(bar.modeButton(0)->isChecked());
    bar.zoomInButton()->click();
    settle(model);
    EXPECT_FALSE(bar.modeButton(0)->isChecked()) << "a custom scale marks no mode";
    // The image has no file of its own, so the sharper render fails and says so.
    ASSERT_TRUE(waitUntil([&] { return !model.settings().zoomLoading(); }));
    settle(model);
    // Ties the label to the model instead of demanding a particular error. Without an error,
    // value_or falls back to the label's own text, so the wording is compared just when there is
    // one.
    EXPECT_EQ(bar.statusLabel()->isVisible(), model.settings().zoomError().has_value());
    EXPECT_EQ(bar.statusLabel()->text(), model.settings().zoomError().value_or(bar.statusLabel()->text()));
}

}  // namespace

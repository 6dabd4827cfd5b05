// The bars under the editor's tool row and the view bar under its canvas:
// which show, what they say and what their buttons do.

#include "EditorFixture.h"

#include "Localization/VorLocalization.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Bars = EditorContextBars;

// Collects the bars expected to show; one left out must be absent, as the comparison covers the
// whole set. Pass {} for the bars before the one wanted, as in shows({}, eyedropper).
Bars shows(std::optional<Bars::TextBar> text = {}, std::optional<Bars::EyedropperBar> eyedropper = {},
           std::optional<Bars::CropBar> crop = {}, std::optional<Bars::CroppedBar> cropped = {}) {
    Bars bars;
    bars.text = text;
    bars.eyedropper = eyedropper;
    bars.crop = crop;
    bars.cropped = cropped;
    return bars;
}

class EditorBarsTest : public EditorFixture {};

// Works on plain inputs without an editor, so each row is the full set of conditions for its bars.
TEST(EditorContextBars, whichBarsShowAndWhatTheySay) {
    const QUuid text = QUuid::createUuid();
    const QUuid arrow = QUuid::createUuid();
    EditState plain(ImageFormat::png, 400);
    plain.marks = {Mark(text, ShapeKind::text, QRectF(0, 0, 50, 20), 0, 0, 0, 4, std::nullopt, std::nullopt, u"字"_s),
                   Mark(arrow, ShapeKind::arrow, QRectF(0, 0, 50, 50), 0, 0, 0, 4, QPointF(0, 0), QPointF(50, 50))};
    // A copy with one field changed: the marks keep their ids, so the text mark can be selected in
    // the cropped state as well.
    EditState cropped = plain;
    cropped.cropRect = QRectF(10, 10, 200, 100);

    struct Case {
        const char* what;
        EditorTool tool;
        std::optional<QUuid> selected;
        std::optional<QString> picked;
        std::optional<QRectF> draft;
        bool preview;
        // Refers to one of the two states above, which must outlive the table.
        const EditState& state;
        EditorContextBars expected;
    };
    // Expected texts go through the same lookup as the bars, so the test holds in whichever
    // language it runs.
    const QString hint = VorLocalization::text(u"点击输入 · Enter 完成 · Shift+Enter 换行"_s);
    // The crop tool hides the cropped bar even though the state has a crop. Its size comes from
    // the draft, 100.7 × 50.2 cut to 100 × 50, or without a draft from the existing crop, 200 ×
    // 100, not from the 400 × 300 source. The text bar and the cropped bar can show together.
    const Case cases[] = {
        {"select, nothing selected", EditorTool::select, {}, {}, {}, false, plain, shows()},
        {"text tool, nothing selected", EditorTool::text, {}, {}, {}, false, plain, shows(Bars::TextBar {hint, 24, false})},
        {"a text mark selected", EditorTool::select, text, {}, {}, false, plain, shows(Bars::TextBar {hint, 24, true})},
        {"an arrow selected", EditorTool::select, arrow, {}, {}, false, plain, shows()},
        {"eyedropper before a pick", EditorTool::eyedropper, {}, {}, {}, false, plain,
         shows({}, Bars::EyedropperBar {VorLocalization::text(u"点击图片取色"_s), false})},
        {"eyedropper after a pick", EditorTool::eyedropper, {}, u"#1A2B3C"_s, {}, false, plain,
         shows({}, Bars::EyedropperBar {u"#1A2B3C"_s, true})},
        {"cropping, fractions dropped", EditorTool::crop, {}, {}, QRectF(3, 4, 100.7, 50.2), false, cropped,
         shows({}, {}, Bars::CropBar {VorLocalization::text(u"选区：%1$@ × %2$@ px"_s, {u"100"_s, u"50"_s})})},
        {"cropping without a rectangle", EditorTool::crop, {}, {}, {}, false, cropped,
         shows({}, {}, Bars::CropBar {VorLocalization::text(u"选区：%1$@ × %2$@ px"_s, {u"200"_s, u"100"_s})})},
        {"cropped", EditorTool::rectangle, {}, {}, {}, false, cropped, shows({}, {}, {}, Bars::CroppedBar {true})},
        {"cropped during export preview", EditorTool::select, {}, {}, {}, true, cropped,
         shows({}, {}, {}, Bars::CroppedBar {false})},
        {"a text mark selected in a cropped image", EditorTool::select, text, {}, {}, false, cropped,
         shows(Bars::TextBar {hint, 24, true}, {}, {}, Bars::CroppedBar {true})},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so no selection, pick or draft carries over from the one
        // before.
        Bars::Inputs inputs;
        inputs.tool = c.tool;
        inputs.selectedID = c.selected;
        inputs.pickedHex = c.picked;
        inputs.cropDraft = c.draft;
        inputs.exportPreview = c.preview;
        inputs.state = c.state;
        inputs.sourceWidth = 400;
        inputs.sourceHeight = 300;
        EXPECT_EQ(Bars::make(inputs), c.expected) << c.what;
    }
}

TEST_F(EditorBarsTest, copyingThePickedColourLeavesExactlyItsCodeOnTheClipboard) {
    auto editor = this->editor(image());
    QClipboard& clipboard = *QGuiApplication::clipboard();
    // An image is put on the clipboard first, so the test can tell a clipboard left alone from one
    // that was replaced.
    QImage held(4, 4, QImage::Format_RGB32);
    held.fill(Qt::red);
    clipboard.setImage(held);

    editor->copyPickedColor(clipboard);
    EXPECT_TRUE(clipboard.mimeData()->hasImage()) << "nothing picked, nothing copied";

    // From here a colour is picked, so the same call now replaces the image with text.
    editor->settings().setTool(EditorTool::eyedropper);
    editor->settings().setPickedHex(u"#0A84FF"_s);
    editor->copyPickedColor(clipboard);
    EXPECT_EQ(clipboard.text(), u"#0A84FF"_s);
    EXPECT_FALSE(clipboard.mimeData()->hasImage()) << "what the clipboard held before is gone";

    // Finishing the eyedropper is a step of its own that returns to the select tool.
    editor->finishEyedropper();
    EXPECT_EQ(editor->settings().tool(), EditorTool::select);
}

TEST_F(EditorBarsTest, theCropBarAppliesTwoByTwoAndMoreResetsOnlyTheRectangleAndCancelsWithoutEditing) {
    auto document = image(400, 300);
    auto editor = this->editor(document);
    CanvasSettings& settings = editor->settings();
    editor->perform({ToolbarAction::Kind::tool, EditorTool::crop});

    struct Case {
        const char* what;
        QRectF draft;
        bool crops;
    };
    // The cases share one document and run in order. A refused rectangle leaves the crop tool and
    // its draft in place for the next case; the accepted one leaves the crop tool, so it has to
    // come last. Both sides must reach 2, and 1.99 is not rounded up.
    for (const Case& c : {Case {"1 × 500", QRectF(10, 0, 1, 500), false}, Case {"1.99 wide", QRectF(10, 10, 1.99, 40), false},
                          Case {"2 × 1", QRectF(10, 10, 2, 1), false}, Case {"2 × 2", QRectF(10, 20, 2, 2), true}}) {
        settings.setCropDraft(c.draft);
        editor->applyCrop();
        EXPECT_EQ(document->state().cropRect.has_value(), c.crops) << c.what;
        EXPECT_EQ(settings.tool(), c.crops ? EditorTool::select : EditorTool::crop) << c.what;
        EXPECT_EQ(settings.cropDraft().has_value(), !c.crops) << c.what;
    }
    EXPECT_EQ(document->state().cropRect, QRectF(10, 20, 2, 2));
    // One undo step after four attempts: the three refusals recorded nothing.
    EXPECT_EQ(document->undoStates().size(), 1u);
    settle(*editor);
    EXPECT_TRUE(editor->contextBars().cropped);

    // Restoring the whole image in the crop bar only moves the rectangle.
    editor->perform({ToolbarAction::Kind::tool, EditorTool::crop});
    EXPECT_EQ(settings.cropDraft(), QRectF(10, 20, 2, 2)) << "the rectangle starts as the current crop";
    editor->resetCropDraft();
    // The draft now covers the whole image while the document keeps its crop, since only applying
    // writes to the document.
    EXPECT_EQ(settings.cropDraft(), QRectF(0, 0, 400, 300));
    EXPECT_EQ(document->state().cropRect, QRectF(10, 20, 2, 2));
    // Cancelling drops the draft and leaves the crop tool, with the crop and the undo steps as
    // they were.
    editor->cancelCrop();
    EXPECT_EQ(settings.tool(), EditorTool::select);
    EXPECT_EQ(settings.cropDraft(), std::nullopt);
    EXPECT_EQ(document->state().cropRect, QRectF(10, 20, 2, 2));
    EXPECT_EQ(document->undoStates().size(), 1u);

    // Outside crop editing the crop bar's commands do nothing.
    settings.setCropDraft(QRectF(0, 0, 50, 50));
    // The tool is select again after the cancel, so a draft by itself is not enough: applying does
    // not crop to 50 × 50 and resetting does not widen it.
    editor->applyCrop();
    editor->resetCropDraft();
    EXPECT_EQ(document->state().cropRect, QRectF(10, 20, 2, 2));
    EXPECT_EQ(settings.cropDraft(), QRectF(0, 0, 50, 50));

    // The cropped bar removes the crop as one step, not during export preview.
    settings.setExportPreview(true);
    // The preview blocks the command itself, not just its button, so the crop stays until the
    // preview is turned off.
    editor->restoreWholeImage();
    EXPECT_TRUE(document->state().cropRect.has_value());
    settings.setExportPreview(false);
    editor->restoreWholeImage();
    EXPECT_FALSE(document->state().cropRect.has_value());
    // The second step is the removal, next to the one for the crop.
    EXPECT_EQ(document->undoStates().size(), 2u);
}

TEST_F(EditorBarsTest, theTextBarOpensTheSelectedTextAndItsFinishReturnsToSelect) {
    auto document = image();
    const auto [text, arrow] = addTextAndArrow(*document);
    auto editor = this->editor(document);
    CanvasSettings& settings = editor->settings();
    // The text tool alone does not give the command a target; it needs a selected mark.
    settings.setTool(EditorTool::text);
    editor->editText();
    EXPECT_EQ(settings.editTextRequest(), std::nullopt) << "nothing selected, nothing to open";
    settings.setSelectedID(text);
    editor->editText();
    ASSERT_TRUE(settings.editTextRequest().has_value());
    // The request is an id whose change is the signal, so the old one is kept to compare with. Its
    // actual value does not matter.
    const QUuid finish = settings.finishTextRequest();
    editor->finishText();
    EXPECT_NE(settings.finishTextRequest(), finish);
    EXPECT_EQ(settings.tool(), EditorTool::select);
}

// Reuses one set of inputs from top to bottom, so each part builds on what the parts before it
// set. Moving a block can change what the later ones see.
TEST(EditorViewBar, zoomButtonsModesSizeNoteAndStatusFollowTheirInputs) {
    EditorViewBar::Inputs inputs;
    inputs.sourceWidth = 640;
    inputs.sourceHeight = 480;
    inputs.state = EditState(ImageFormat::png, 640);
    // Starts with the saved and current states equal, so the crop and turn further down are what
    // make the image count as edited.
    inputs.savedState = inputs.state;

    struct Zoom {
        double scale;
        bool out;
        bool in;
    };
    // Each zoom button goes off exactly at its own end of the range, 0.01 or 8. A scale just
    // inside, such as 0.0100001 or 7.99, leaves both on.
    for (const Zoom& z : {Zoom {0.01, false, true}, Zoom {0.0100001, true, true}, Zoom {1, true, true},
                          Zoom {7.99, true, true}, Zoom {8, true, false}}) {
        inputs.scale = z.scale;
        const EditorViewBar bar = EditorViewBar::make(inputs);
        EXPECT_EQ(bar.zoomOutEnabled, z.out) << z.scale;
        EXPECT_EQ(bar.zoomInEnabled, z.in) << z.scale;
    }

    struct Mode {
        // No value stands for a custom scale, which marks none of the three buttons.
        std::optional<int> mode;
        std::array<bool, 3> marked;
    };
    for (const Mode& m : {Mode {std::nullopt, {false, false, false}}, Mode {0, {true, false, false}},
                          Mode {2, {false, false, true}}}) {
        inputs.viewMode = m.mode;
        const EditorViewBar bar = EditorViewBar::make(inputs);
        for (size_t i = 0; i < 3; ++i) {
            // The -1 only labels a missing mode in the failure message.
            EXPECT_EQ(bar.modes[i].selected, m.marked[i]) << "mode " << m.mode.value_or(-1) << " button " << i;
        }
        EXPECT_EQ(bar.modes[2].title, u"100%"_s) << "shown as is in every language";
    }

    inputs.zoomPercent = 37;
    EXPECT_EQ(EditorViewBar::make(inputs).percent, u"37%"_s);
    EXPECT_EQ(EditorViewBar::make(inputs).percentName, VorLocalization::text(u"查看比例 %1$@%%"_s, {u"37"_s}));

    // The oriented size: a 400 × 300 crop turned a quarter.
    inputs.state.setCrop(QRectF(100, 100, 400, 300), 640, 480);
    // The turn swaps the sides of the crop, so the note gives 300 × 400 and not the 640 × 480
    // source. This edit also sets the state apart from the saved one for the note checked next.
    inputs.state.rotateClockwise(640, 480);
    EXPECT_EQ(EditorViewBar::make(inputs).size, VorLocalization::text(u"原图：%1$@ × %2$@ px"_s, {u"300"_s, u"400"_s}));

    const QString unsaved = VorLocalization::text(u"未保存 · 编辑时暂停收起"_s);
    const QString saved = VorLocalization::text(u"编辑时暂停自动收起"_s);
    EXPECT_EQ(EditorViewBar::make(inputs).protectionHelp, unsaved) << "edited";
    inputs.savedState = inputs.state;
    EXPECT_EQ(EditorViewBar::make(inputs).protectionHelp, saved) << "saved";
    // The states are equal at this point, so the flag alone brings back the unsaved note.
    inputs.requiresInitialSave = true;
    EXPECT_EQ(EditorViewBar::make(inputs).protectionHelp, unsaved) << "never saved";

    struct Status {
        bool loading;
        std::optional<QString> error;
        std::optional<QString> shown;
    };
    const QString loadingText = VorLocalization::text(u"正在载入原始像素…"_s);
    // An error outranks the loading text: with both set, the error is shown. With neither there is
    // no status at all, not an empty one.
    for (const Status& s : {Status {false, {}, {}}, Status {true, {}, loadingText}, Status {false, u"坏了"_s, u"坏了"_s},
                            Status {true, u"坏了"_s, u"坏了"_s}}) {
        inputs.zoomLoading = s.loading;
        inputs.zoomError = s.error;
        EXPECT_EQ(EditorViewBar::make(inputs).status, s.shown);
    }
    inputs.textEditing = true;
    EXPECT_FALSE(EditorViewBar::make(inputs).controlsEnabled);
}

TEST_F(EditorBarsTest, theViewBarStepsThroughTheZoomStepsAndItsModesClearTheCustomScale) {
    auto document = image();
    auto editor = this->editor(document);
    CanvasSettings& settings = editor->settings();
    // A hair above 1 counts as standing on that step, so zooming out goes to 0.75. Taken
    // literally, the next step down would be 1 and the button would seem to do nothing.
    settings.setScale(1.000001);
    editor->zoomOut();
    EXPECT_EQ(settings.customScale(), 0.75);
    // Two steps up from 0.75, through 1 to 1.25.
    editor->zoomIn();
    editor->zoomIn();
    EXPECT_EQ(settings.customScale(), 1.25);
    EXPECT_EQ(editor->viewBar().modes[2].selected, false);
    // Choosing a mode drops the custom scale, and that lets its button show as selected; with 1.25
    // in force it was not.
    editor->selectViewMode(2);
    EXPECT_EQ(settings.customScale(), std::nullopt);
    EXPECT_TRUE(editor->viewBar().modes[2].selected);

    // The edit-protection note flips after an edit and again after a save.
    const QString saved = VorLocalization::text(u"编辑时暂停自动收起"_s);
    EXPECT_EQ(editor->viewBar().protectionHelp, saved);
    // Any change to the state will do here; an output width of 100 is a simple one that differs
    // from the saved state.
    document->change(DocumentFixtures::editWithWidth(document->asset(), 100));
    EXPECT_NE(editor->viewBar().protectionHelp, saved);
    // Records the current state as saved without writing a file, which is enough for the note, as
    // it compares the two states.
    document->setSavedState(document->state());
    EXPECT_EQ(editor->viewBar().protectionHelp, saved);
}

}  // namespace

// The editor's tool row: what each state allows, and what its controls do to
// the settings and the image.

#include "EditorFixture.h"

#include "Editor/EditorView.h"
#include "Home/ThemedLabel.h"
#include "Localization/VorLocalization.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

using ActionKind = ToolbarAction::Kind;

class EditorToolbarTest : public EditorFixture {};

// Leaves the action's other members at their defaults, so the result can also be compared for
// equality with the action stored in a row item.
ToolbarAction toolAction(EditorTool tool) {
    return {ActionKind::tool, tool};
}

// The row is computed from its inputs alone, so no editor or widget is needed here. Each case
// gives one expected value per group of controls, and the loops below apply that value to every
// control in the group.
TEST(EditorToolbarRow, everyDisablingRuleInOneTable) {
    struct Case {
        const char* state;
        ToolbarInputs inputs;
        bool tools;      // every tool but crop, the eyedropper included
        bool cropTool;
        bool transform;  // rotate and both mirrors
        bool style;      // swatches and line widths
        bool undo;
        bool redo;
        bool recognize;
    };
    // Undo and redo start out available, so a false in those two columns comes from the state
    // under test and not from an empty history.
    ToolbarInputs plain;
    plain.canUndo = true;
    plain.canRedo = true;
    // Works on a copy of the baseline, so a case differs from plain editing just by what its
    // lambda changes and cannot affect the next case.
    const auto with = [&](auto change) {
        ToolbarInputs inputs = plain;
        change(inputs);
        return inputs;
    };
    const Case cases[] = {
        {"editing", plain, true, true, true, true, true, true, true},
        {"export preview", with([](ToolbarInputs& i) { i.exportPreview = true; }), false, false, false, false, true,
         true, false},
        {"computing", with([](ToolbarInputs& i) { i.computing = true; }), true, true, false, true, true, true, true},
        {"cropping", with([](ToolbarInputs& i) { i.tool = EditorTool::crop; }), false, true, false, false, false,
         false, false},
        {"recognising", with([](ToolbarInputs& i) { i.recognizing = true; }), true, true, true, true, true, true,
         false},
        {"empty history", with([](ToolbarInputs& i) { i.canUndo = i.canRedo = false; }), true, true, true, true, false,
         false, true},
        {"nothing to redo", with([](ToolbarInputs& i) { i.canRedo = false; }), true, true, true, true, true, false,
         true},
    };
    for (const Case& c : cases) {
        const EditorToolbarRow row = EditorToolbarRow::make(c.inputs);
        for (const EditorTool tool : allEditorTools) {
            // Crop has a column of its own because it parts from the other tools: while cropping
            // it stays enabled and they do not. In the export preview both are off.
            EXPECT_EQ(row.enabled(toolAction(tool)), tool == EditorTool::crop ? c.cropTool : c.tools)
                << c.state << ": " << rawValue(tool).toStdString();
        }
        for (const ActionKind kind : {ActionKind::rotate, ActionKind::mirrorHorizontally, ActionKind::mirrorVertically}) {
            EXPECT_EQ(row.enabled({kind}), c.transform) << c.state;
        }
        // The members after the kind are the tool, the colour index and the width. Colour and
        // width actions carry select as a filler for the tool.
        EXPECT_EQ(row.enabled({ActionKind::color, EditorTool::select, 5}), c.style) << c.state;
        EXPECT_EQ(row.enabled({ActionKind::lineWidth, EditorTool::select, 0, 6}), c.style) << c.state;
        EXPECT_EQ(row.enabled({ActionKind::undo}), c.undo) << c.state;
        EXPECT_EQ(row.enabled({ActionKind::redo}), c.redo) << c.state;
        EXPECT_EQ(row.enabled({ActionKind::recognizeText}), c.recognize) << c.state;
    }
}

// Checks the row twice from the same inputs: first with the defaults, then with the mosaic tool in
// a compact editor. The defaults also pin which colour, width and brush are selected before the
// user has chosen anything.
TEST(EditorToolbarRow, groupsInOrderWithTheMosaicVariantAndTheCompactRecognitionButton) {
    ToolbarInputs inputs;
    EditorToolbarRow row = EditorToolbarRow::make(inputs);
    // Fatal on a mismatch, since the lines below index into the groups.
    ASSERT_EQ(row.groups.size(), 4u);
    EXPECT_EQ(row.groups[0].title, VorLocalization::text(u"调整图片"_s));
    EXPECT_EQ(row.groups[2].title, VorLocalization::text(u"颜色与线宽"_s));
    // Red, orange, blue and green, then the eyedropper, a divider, the caption and four widths.
    const auto& style = row.groups[2].items;
    // Four colours, eyedropper, divider, caption and four widths make 11. The widths therefore
    // take indexes 7 to 10, and index 8 is the second of them.
    ASSERT_EQ(style.size(), 11u);
    EXPECT_EQ(style[1].accessibleName, VorLocalization::text(u"橙色"_s));
    EXPECT_TRUE(style[0].selected) << "red is the first colour";
    EXPECT_EQ(style[4].action, toolAction(EditorTool::eyedropper));
    EXPECT_EQ(style[8].text, u"4"_s);
    EXPECT_TRUE(style[8].selected) << "4 px is the first line width";
    EXPECT_EQ(style[8].accessibleName, VorLocalization::text(u"线宽 %1$@ px"_s, {u"4"_s}));
    EXPECT_EQ(row.recognize.text, VorLocalization::text(u"提取文字"_s));
    EXPECT_EQ(row.spacing, 6);

    // With the mosaic tool the third group changes from colours and line widths to brush sizes: a
    // caption at index 0, then three sizes. The row is a value, so it has to be made again after
    // the inputs change.
    inputs.tool = EditorTool::mosaic;
    inputs.compact = true;
    row = EditorToolbarRow::make(inputs);
    EXPECT_EQ(row.groups[2].title, VorLocalization::text(u"马赛克范围"_s));
    const auto& sizes = row.groups[2].items;
    ASSERT_EQ(sizes.size(), 4u);
    EXPECT_EQ(sizes[0].text, VorLocalization::text(u"范围"_s));
    EXPECT_EQ(sizes[3].text, VorLocalization::text(u"粗"_s));
    EXPECT_EQ(sizes[3].help, VorLocalization::text(u"马赛克涂抹范围：%1$@ pt"_s, {u"80"_s}));
    EXPECT_TRUE(sizes[2].selected && sizes[2].prominent) << "48 is the first brush";
    EXPECT_FALSE(sizes[1].selected);
    EXPECT_TRUE(row.recognize.text.isEmpty()) << "compact: the symbol alone";
    EXPECT_EQ(row.spacing, 2);
}

// The cases run in order on one document and one set of settings, and later ones rely on what
// earlier ones left behind. Colour 6 from the first case is still current when the second sets the
// width, so the text receives both. That is why colour 6 in the third case changes nothing.
TEST_F(EditorToolbarTest, restylingGivesTheSelectedMarkTheColourANewMarkWouldGetAsOneStep) {
    auto document = image();
    const auto [text, arrow] = addTextAndArrow(*document);
    // The mosaic is added through a change of its own, before the editor exists. Its width of 30
    // differs from every width chosen below, so a restyle that reached it would show.
    EditState withMosaic = document->state();
    const Mark mosaic(QUuid::createUuid(), ShapeKind::mosaic, QRectF(0, 0, 50, 50), 1, 0.18, 0.2, 30, std::nullopt,
                      std::nullopt, std::nullopt, std::nullopt, QList<QPointF> {{1, 1}, {40, 40}});
    withMosaic.marks.push_back(mosaic);
    document->change(withMosaic);
    auto editor = this->editor(document);
    CanvasSettings& settings = editor->settings();

    struct Case {
        const char* what;
        std::optional<QUuid> selected;
        ToolbarAction action;
        size_t newSteps;
    };
    const Case cases[] = {
        {"a colour for the arrow", arrow, {ActionKind::color, EditorTool::select, 6}, 1},
        {"a width for the text", text, {ActionKind::lineWidth, EditorTool::select, 0, 10}, 1},
        {"the same colour again", text, {ActionKind::color, EditorTool::select, 6}, 0},
        {"nothing selected", std::nullopt, {ActionKind::color, EditorTool::select, 1}, 0},
        {"a mosaic selected", mosaic.id, {ActionKind::lineWidth, EditorTool::select, 0, 2}, 0},
    };
    for (const Case& c : cases) {
        settings.setSelectedID(c.selected);
        const EditState before = document->state();
        // Counted after the selection is set, so the difference below covers the action alone.
        const size_t steps = document->undoStates().size();
        editor->perform(c.action);
        EXPECT_EQ(document->undoStates().size() - steps, c.newSteps) << c.what;
        // An action that adds no step must also leave the state as it was; a silent change without
        // a step could not be undone. The remaining checks need a restyled mark, and the cases
        // that get there have a selection to dereference.
        if (c.newSteps == 0) {
            EXPECT_TRUE(document->state() == before) << c.what;
            continue;
        }
        const Mark* restyled = mark(*document, *c.selected);
        const QColor expected = CanvasSettings::markColor(settings.colorIndex(), editor->palette());
        // The mark stores its channels as separate numbers. Both sides are reduced to 8 bits a
        // channel, so a tiny rounding difference does not count as another colour.
        EXPECT_EQ(QColor::fromRgbF(float(restyled->red), float(restyled->green), float(restyled->blue)).rgb(),
                  expected.rgb())
            << c.what;
        EXPECT_EQ(restyled->lineWidth, settings.lineWidth()) << c.what << ": colour and width are written together";
    }
    // The last two cases left the marks alone but still moved the settings: colour 1 with nothing
    // selected, width 2 with the mosaic selected. The next mark drawn would use them.
    EXPECT_EQ(settings.colorIndex(), 1);
    EXPECT_EQ(settings.lineWidth(), 2);
    EXPECT_EQ(mark(*document, mosaic.id)->lineWidth, 30);

    // A brush size changes the brush only.
    settings.setTool(EditorTool::mosaic);
    // The mosaic is selected again on purpose: if a brush size restyled the selection as a line
    // width does, the state comparison below would fail.
    settings.setSelectedID(mosaic.id);
    const EditState before = document->state();
    editor->perform({ActionKind::mosaicWidth, EditorTool::select, 0, 80});
    EXPECT_EQ(settings.mosaicWidth(), 80);
    EXPECT_TRUE(document->state() == before);
}

// The first half runs the actions in a state that allows them, the second half sends actions the
// crop tool rules out. Going through perform shows that the refusal happens there too, not just in
// the greyed control.
TEST_F(EditorToolbarTest, turnsMirrorsAndHistoryCommitOneStepEachAndDisabledControlsDoNothing) {
    auto document = image(400, 300);
    auto editor = this->editor(document);
    editor->perform({ActionKind::rotate});
    editor->perform({ActionKind::mirrorHorizontally});
    editor->perform({ActionKind::mirrorVertically});
    EXPECT_EQ(document->state().rotation, 1);
    EXPECT_TRUE(document->state().mirroredHorizontally);
    EXPECT_TRUE(document->state().mirroredVertically);
    // One step for each of the three actions, so the undo that follows takes back the vertical
    // mirror and nothing else.
    EXPECT_EQ(document->undoStates().size(), 3u);
    editor->perform({ActionKind::undo});
    EXPECT_FALSE(document->state().mirroredVertically);
    editor->perform({ActionKind::redo});
    EXPECT_TRUE(document->state().mirroredVertically);

    // While cropping, only the crop tool answers.
    editor->perform(toolAction(EditorTool::crop));
    // Taken after the switch to crop, so that whatever the switch itself does to the state is not
    // blamed on the refused actions.
    const EditState cropping = document->state();
    for (const ToolbarAction& refused :
         {ToolbarAction {ActionKind::rotate}, ToolbarAction {ActionKind::undo}, toolAction(EditorTool::rectangle),
          ToolbarAction {ActionKind::color, EditorTool::select, 5}, ToolbarAction {ActionKind::recognizeText}}) {
        editor->perform(refused);
    }
    settle(*editor);
    EXPECT_TRUE(document->state() == cropping);
    EXPECT_EQ(editor->settings().tool(), EditorTool::crop);
    // The refused colour was 5. The index is still 0, so the settings were protected as well as
    // the image.
    EXPECT_EQ(editor->settings().colorIndex(), 0);
    EXPECT_FALSE(editor->ocr().presented());
}

}  // namespace

// Instead of starting the editor once per language, the test writes each language's caption into
// the live label and measures the layout again. The rest of the row keeps the language it was
// built in.
TEST_F(EditorToolbarTest, theLineWidthGroupHasAWordOfItsOwnAndFitsTheNarrowestEditorInEveryLanguage) {
    auto document = image();
    EditorView view(document, app(), true, nullptr, engine);
    // The main window's narrowest editor.
    view.resize(800, 560);
    view.show();
    settle(view.model());
    auto* row = view.findChild<QWidget*>(u"editorToolRow"_s);
    ASSERT_TRUE(row);
    ThemedLabel* caption = nullptr;
    // The label has no object name to look for, so it is found by its text in the running
    // language. It has to be found before the loop below starts replacing that text.
    for (ThemedLabel* label : row->findChildren<ThemedLabel*>()) {
        caption = label->text() == VorLocalization::text(u"粗细"_s) ? label : caption;
    }
    ASSERT_TRUE(caption);
    for (const QString& code : {u"en"_s, u"zh-Hans"_s, u"zh-Hant"_s, u"ja"_s, u"ko"_s}) {
        const QJsonObject table = readTextTable(code);
        const QString text = table.value(u"粗细"_s).toString();
        SCOPED_TRACE(code.toStdString() + ": " + text.toStdString());
        // The group's caption and the export form's width field are two different things.
        EXPECT_NE(text, table.value(u"宽"_s).toString());
        caption->setText(text);
        // A changed size hint climbs through nested layouts by posted LayoutRequest events, and
        // handling one can post the next for the parent. One pass might stop halfway up, so the
        // queue is emptied several times before measuring.
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
        // Text widths are fractional and widget widths whole: an advance of 27.3 needs 28 pixels,
        // or the end of the word is cut off.
        EXPECT_GE(caption->width(), std::ceil(QFontMetricsF(caption->font()).horizontalAdvance(text)));
        // The row and its padding of 12 on either side stay inside the window.
        EXPECT_LE(row->sizeHint().width() + 24, view.width());
    }
}

// The editor's reactions to its document, its canvas settings and the
// controller, run without a window.

#include "EditorFixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <set>

namespace {

// Google Test builds a new fixture for each test, so the controller and the engine start fresh.
// Editors made by editor() have already appeared and settled, so a spy attached afterwards counts
// only what the test itself causes.
class EditorModelTest : public EditorFixture {};

TEST_F(EditorModelTest, theLayoutIsCompactBelow900AndFollowsTheWidthLive) {
    auto document = image();
    auto editor = this->editor(document);
    struct Case {
        double width;
        bool compact;
    };
    // The steps share one editor, so each starts from the layout the step before left. 900 itself
    // is still wide, and 899.5 would pass for wide if the width were rounded to a whole number
    // first.
    for (const Case& step : {Case {1020, false}, Case {899, true}, Case {900, false}, Case {899.5, true},
                             Case {1440, false}, Case {1200, false}}) {
        // Read before setWidth(), since the expected count depends on the old layout: 900 to 899.5
        // goes from wide to compact and gives one redraw, 1440 to 1200 stays wide and gives none.
        const bool was = editor->compact();
        QSignalSpy redraws(editor.get(), &EditorModel::changed);
        editor->setWidth(step.width);
        settle(*editor);
        EXPECT_EQ(editor->compact(), step.compact) << "at " << step.width;
        EXPECT_EQ(editor->toolbarRow().spacing, step.compact ? 2 : 6) << "at " << step.width;
        EXPECT_EQ(redraws.count(), was != step.compact ? 1 : 0) << "a redraw only when the layout changes, at "
                                                                << step.width;
    }
}

TEST_F(EditorModelTest, aChangeThatShowsNothingNewRedrawsNothing) {
    auto document = image();
    auto editor = this->editor(document);
    QSignalSpy redraws(editor.get(), &EditorModel::changed);
    app().setHomeDropTargeted(true);
    document->setHover(true);
    settle(*editor);
    EXPECT_EQ(redraws.count(), 0);
    // The same spy keeps counting, so 1 below means the tool change was the first redraw. It also
    // shows that the zero above was not a spy that hears nothing.
    editor->settings().setTool(EditorTool::arrow);
    settle(*editor);
    EXPECT_EQ(redraws.count(), 1);
}

TEST_F(EditorModelTest, onlyImagesTallerThanFourWidthsOpenFittingTheirWidth) {
    struct Case {
        int width;
        int height;
        bool fitWidth;
    };
    // A height of exactly four widths stays out: 401 > 4 × 100 fits the width, 400 does not. The
    // wide image shows that the ratio counts in one direction only.
    for (const Case& size : {Case {100, 401, true}, Case {100, 400, false}, Case {401, 100, false}}) {
        auto editor = this->editor(image(size.width, size.height));
        EXPECT_EQ(editor->settings().fitWidth(), size.fitWidth) << size.width << " × " << size.height;
        EXPECT_EQ(editor->settings().viewMode(), size.fitWidth ? 1 : 0);
    }
}

TEST_F(EditorModelTest, aPickedTextSizeGoesToTheSelectedTextMarkInSourcePixels) {
    auto document = image();
    const auto [text, arrow] = addTextAndArrow(*document);
    auto editor = this->editor(document);
    CanvasSettings& settings = editor->settings();
    struct Case {
        const char* what;
        std::optional<QUuid> selected;
        int zoomPercent;
        double picked;
        double stored;  // the text mark's size afterwards
        size_t newSteps;
    };
    // The stored size is the picked size × 100 / zoom: 16 at 50 % gives 32, 48 at 200 % gives 24.
    // The rows run in order on one document, so the 24 left by the third row is what the later
    // rows must leave alone.
    const Case cases[] = {
        {"half size", text, 50, 16, 32, 1},
        {"50 % and 24 pt", text, 50, 24, 48, 1},
        {"200 % and 48 pt", text, 200, 48, 24, 1},
        {"the same size again", text, 200, 48, 24, 0},
        {"an arrow selected", arrow, 100, 32, 24, 0},
        {"nothing selected", std::nullopt, 100, 16, 24, 0},
        {"a mark that is gone", QUuid::createUuid(), 100, 24, 24, 0},
    };
    for (const Case& step : cases) {
        settings.setSelectedID(step.selected);
        settings.setZoomPercent(step.zoomPercent);
        settle(*editor);
        // Counted after the selection and the zoom have settled, so that the difference covers
        // chooseFontSize() alone.
        const size_t before = document->undoStates().size();
        editor->chooseFontSize(step.picked);
        settle(*editor);
        EXPECT_EQ(mark(*document, text)->fontSize, step.stored) << step.what;
        EXPECT_EQ(document->undoStates().size() - before, step.newSteps) << step.what;
        // The arrow carries no font size; one would appear here if a picked size went to whatever
        // mark is selected.
        EXPECT_EQ(mark(*document, arrow)->fontSize, std::nullopt) << step.what;
    }
}

TEST_F(EditorModelTest, aPendingRecognitionStartsOnlyForThisImageWhenShownOrWhenAsked) {
    auto shown = image();
    auto other = image();

    // Asked before the editor exists: it starts as the editor shows.
    app().setPendingOCRID(shown->id());
    // editor() calls appear(), which has to notice the request already waiting. Taking the request
    // clears the identifier, so it is served once.
    auto editor = this->editor(shown);
    EXPECT_EQ(app().pendingOCRID, std::nullopt);
    EXPECT_TRUE(editor->ocr().presented());
    // Takes the sheet down, so that presented() can tell a new start from this one in the checks
    // below.
    editor->ocr().cancel(true);
    settle(*editor);

    // Another image's request is left for its own editor.
    app().setPendingOCRID(other->id());
    settle(*editor);
    EXPECT_EQ(app().pendingOCRID, other->id());
    EXPECT_FALSE(editor->ocr().presented());

    // Asked while the editor shows.
    app().setPendingOCRID(shown->id());
    // The controller holds a single pending identifier, so this request has replaced the other
    // image's, which was still waiting there.
    settle(*editor);
    EXPECT_EQ(app().pendingOCRID, std::nullopt);
    EXPECT_TRUE(editor->ocr().presented());
}

TEST_F(EditorModelTest, theControllerPublishesItsEditorRequestsOnRealChangesOnly) {
    using Setter = void (AppController::*)(const std::optional<QUuid>&);
    using Field = std::optional<QUuid> AppController::*;
    // Each setter is paired with the field it writes, as member pointers, so that both requests go
    // through the same checks.
    const std::pair<Setter, Field> requests[] = {
        {&AppController::setPendingOCRID, &AppController::pendingOCRID},
        {&AppController::setExportFocusID, &AppController::exportFocusID},
    };
    const QUuid id = QUuid::createUuid();
    for (const auto& [set, field] : requests) {
        EXPECT_EQ(app().*field, std::nullopt) << "none at start";
        QSignalSpy changes(&app(), &AppController::changed);
        (app().*set)(id);
        (app().*set)(id);
        EXPECT_EQ(app().*field, id);
        (app().*set)(std::nullopt);
        EXPECT_EQ(app().*field, std::nullopt);
        // Three calls, two signals: setting and clearing count once each, and the repeated
        // identifier adds nothing.
        EXPECT_EQ(changes.count(), 2);
    }
}

TEST_F(EditorModelTest, cropModeFollowsTheToolAndAnEditorGoingAwayEndsOnlyItsOwn) {
    auto first = image();
    auto second = image();
    auto editor = this->editor(first);
    editor->perform({ToolbarAction::Kind::tool, EditorTool::crop});
    settle(*editor);
    EXPECT_EQ(app().cropEditingDocumentID, first->id());
    EXPECT_EQ(editor->settings().cropDraft(), QRectF(0, 0, 256, 192)) << "the whole image when there is no crop";
    editor->perform({ToolbarAction::Kind::tool, EditorTool::select});
    settle(*editor);
    EXPECT_EQ(app().cropEditingDocumentID, first->id()) << "during a crop the other tools are refused";
    // With the other tools refused, cancelling is the way out of crop mode here. It has to clear
    // both the controller's identifier and the draft rectangle.
    editor->cancelCrop();
    settle(*editor);
    EXPECT_EQ(app().cropEditingDocumentID, std::nullopt);
    EXPECT_EQ(editor->settings().cropDraft(), std::nullopt);

    // The next image's editor takes crop mode; the old one going away leaves it.
    editor->perform({ToolbarAction::Kind::tool, EditorTool::crop});
    settle(*editor);
    // Made while the first editor is still cropping: the tool belongs to each editor's own
    // settings, whereas the controller has one crop identifier for all of them.
    auto next = this->editor(second);
    EXPECT_EQ(next->settings().tool(), EditorTool::select) << "each image starts with the select tool";
    next->perform({ToolbarAction::Kind::tool, EditorTool::crop});
    settle(*next);
    EXPECT_EQ(app().cropEditingDocumentID, second->id());
    // No settle() follows, so the identifier is checked right after destruction. An editor may
    // clear it only while it names its own image; here it names the second, and clearing it would
    // end the crop of the editor still in use.
    editor.reset();
    EXPECT_EQ(app().cropEditingDocumentID, second->id());
    next.reset();
    EXPECT_EQ(app().cropEditingDocumentID, std::nullopt);
}

TEST_F(EditorModelTest, leavingTheTextToolFinishesAnOpenTextOnceAndTheTextToolKeepsIt) {
    auto document = image();
    auto editor = this->editor(document);
    CanvasSettings& settings = editor->settings();
    // Each request to finish gives finishTextRequest() a new identifier, so the size of the set
    // less one is the number of finishes. The current value goes in first, and change signals that
    // leave it alone add nothing.
    std::set<QUuid> requests {settings.finishTextRequest()};
    QObject::connect(&settings, &CanvasSettings::changed, [&] { requests.insert(settings.finishTextRequest()); });

    settings.setTool(EditorTool::text);
    settings.setTextEditing(true);
    settle(*editor);
    editor->perform({ToolbarAction::Kind::tool, EditorTool::text});
    settle(*editor);
    EXPECT_EQ(requests.size(), 1u) << "choosing the text tool again leaves the text open";

    // One button writes the tool, the selection and the crop rectangle: one finish.
    editor->perform({ToolbarAction::Kind::tool, EditorTool::crop});
    settle(*editor);
    EXPECT_EQ(requests.size(), 2u);
    EXPECT_EQ(app().cropEditingDocumentID, document->id());
}

TEST_F(EditorModelTest, turningTheExportPreviewEitherWayClearsTheSelection) {
    auto document = image();
    const auto [text, arrow] = addTextAndArrow(*document);
    auto editor = this->editor(document);
    // Preview goes on and then off, so the second turn is a real change too. The selection is set
    // anew in each turn because the one before cleared it.
    for (const bool preview : {true, false}) {
        editor->settings().setSelectedID(arrow);
        settle(*editor);
        editor->settings().setExportPreview(preview);
        settle(*editor);
        EXPECT_EQ(editor->settings().selectedID(), std::nullopt) << "preview " << preview;
    }
}

TEST_F(EditorModelTest, anEditWhileTextIsRecognisedEndsTheJobAndKeepsTheSheet) {
    auto document = imageWithFile();
    auto editor = this->editor(document);
    *engine->holds = true;
    // The hold above must be in place before the job starts, or the engine would return at once
    // and the edit below would find nothing to stop.
    editor->perform({ToolbarAction::Kind::recognizeText});
    // Held by the engine, the job can only end by being stopped; one that failed
    // before reaching it would end by itself and prove nothing here.
    ASSERT_TRUE(waitUntil([&] { return engine->reading->load() || !editor->ocr().loading(); }, 30000));
    settle(*editor);
    ASSERT_TRUE(editor->ocr().loading()) << editor->ocr().error().value_or(QString()).toStdString();
    ASSERT_TRUE(engine->reading->load());
    EXPECT_FALSE(editor->toolbarRow().recognize.enabled) << "one recognition at a time";

    // The hold is never released, so QuietEngine::perform() can leave its loop only once
    // isCancelled() turns true, which this edit has to bring about.
    document->change(DocumentFixtures::editWithWidth(document->asset(), 100));
    settle(*editor);
    EXPECT_FALSE(editor->ocr().loading());
    EXPECT_TRUE(editor->ocr().presented());
    EXPECT_TRUE(editor->ocr().error().has_value()) << "the sheet says the image changed";
}

}  // namespace

/*
 * Checks where save, undo and redo go. They act on the image in the editor and leave it alone
 * while it is cropped, while the home view or the batch panel is shown, or while nothing is
 * selected; undo and redo go first to an editable text in focus. RoutingFixture sets up the
 * editor, and two tests run through the blocked situations with a fresh fixture for each.
 * undoStates is the gauge: one entry after the edit, none once it is undone.
 */
#include "ControllerFixture.h"

#include "Image/ExportResult.h"

#include <QLineEdit>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using DocumentFixtures::editWithWidth;

namespace {

// The editor shows an image with one edit to undo and a finished export of it.
struct RoutingFixture {
    // The export follows the edit because it carries the state it was made for. Its bytes and
    // picture are empty, which is enough as long as no save panel is answered and nothing is
    // written.
    RoutingFixture() {
        image = fixture.add(DocumentFixtures::document(fixture.clock));
        image->change(editWithWidth(image->asset(), 64));
        image->setResult(ExportResult {{}, {}, 64, 48, image->state()});
        controller().edit(image);
    }

    AppController& controller() { return fixture.controller(); }
    // Save either wrote or asked: the image has no file, so it asks for one.
    size_t saveRequests() const { return fixture.app.dialogs.savePanels.size(); }

    // Declared before image, so it is built first and destroyed last; the constructor needs its
    // clock and controller.
    ControllerFixture fixture;
    std::shared_ptr<ImageDocument> image;
};

// The situations in which the editor's image takes no command.
const struct {
    const char* situation;
    std::function<void(RoutingFixture&)> arrange;
} blocked[] = {
    {"the image is in crop mode", [](RoutingFixture& f) { f.controller().setCropping(true, f.image->id()); }},
    {"the home view is shown", [](RoutingFixture& f) { f.controller().showHome(); }},
    {"the batch panel is shown", [](RoutingFixture& f) { f.controller().batchPresented = true; }},
    {"no image is selected", [](RoutingFixture& f) { f.controller().selected.reset(); }},
};

}  // namespace

TEST(CommandRouting, cropModeEndsOnlyForTheImageThatIsInIt) {
    ControllerFixture fixture;
    AppController& controller = fixture.controller();
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    int changes = 0;
    // Counted to show that calls which alter nothing stay silent. The numbers in the table are
    // running totals, not signals per step.
    QObject::connect(&controller, &AppController::changed, [&changes] { ++changes; });

    const struct {
        const char* step;
        bool on;
        QUuid id;
        std::optional<QUuid> cropping;
        int changes;
    } steps[] = {
        {"A starts cropping", true, a, a, 1},
        {"B starts cropping, ending A's", true, b, b, 2},
        {"a late end from A", false, a, b, 2},
        {"B starts again", true, b, b, 2},
        {"B ends", false, b, std::nullopt, 3},
        {"B ends twice", false, b, std::nullopt, 3},
    };
    // The steps share one controller and depend on their order: once B has taken over, the late
    // end from A carries the wrong id and must leave B cropping and the total at 2.
    for (const auto& s : steps) {
        controller.setCropping(s.on, s.id);
        EXPECT_EQ(controller.cropEditingDocumentID, s.cropping) << s.step;
        EXPECT_EQ(changes, s.changes) << s.step;
    }
}

TEST(CommandRouting, saveAndSaveAsActOnTheEditorsImageOnly) {
    {
        RoutingFixture f;
        f.controller().saveCurrent();
        ASSERT_EQ(f.saveRequests(), 1u);
        EXPECT_FALSE(f.fixture.app.dialogs.savePanels[0].proposedName.isEmpty());
        // The first panel had no answer, so nothing was saved. This asks again and makes two
        // requests.
        f.controller().saveAsCurrent();
        EXPECT_EQ(f.saveRequests(), 2u);
    }
    for (const auto& b : blocked) {
        RoutingFixture f;
        b.arrange(f);
        // The refusal is silent, with neither a panel nor an alert, unlike closing in crop mode,
        // which does alert.
        f.controller().saveCurrent();
        f.controller().saveAsCurrent();
        EXPECT_EQ(f.saveRequests(), 0u) << b.situation;
        EXPECT_TRUE(f.fixture.app.dialogs.alerts.empty()) << b.situation;
    }
}

TEST(CommandRouting, undoAndRedoStepTheImageOnlyOutsideCropModeInTheEditor) {
    {
        RoutingFixture f;
        f.controller().routeUndo(nullptr);
        // The single edit gives a single undo state, so undo leads to none and redo back to one.
        EXPECT_TRUE(f.image->undoStates().empty());
        f.controller().routeRedo(nullptr);
        EXPECT_EQ(f.image->undoStates().size(), 1u);
    }
    for (const auto& b : blocked) {
        RoutingFixture f;
        // Copied before the situation is arranged, so a change made by the arranging itself would
        // show up as well.
        const EditState edited = f.image->state();
        b.arrange(f);
        f.controller().routeUndo(nullptr);
        EXPECT_EQ(f.image->state(), edited) << b.situation;
        EXPECT_EQ(f.image->undoStates().size(), 1u) << b.situation;
    }
}

TEST(CommandRouting, typingInAnEditableTextWinsUndoEvenWithNothingToUndo) {
    QLineEdit typed;
    typed.insert(u"abc"_s);
    // Text given to the constructor leaves no undo step, while insert does. This field is editable
    // with nothing to undo, and it still keeps the command from the image.
    QLineEdit untouched(u"abc"_s);
    QLineEdit readOnly;
    readOnly.insert(u"abc"_s);
    // Made read-only after the insert, so it has typed text and yet must pass the command on to
    // the image.
    readOnly.setReadOnly(true);
    QTextEdit view;
    view.insertPlainText(u"abc"_s);

    const struct {
        const char* responder;
        QObject* object;
        const char* textAfterUndo;
        bool imageStepped;
    } cases[] = {
        {"a field with typing", &typed, "", false},
        {"a field with nothing to undo", &untouched, "abc", false},
        {"a read-only field", &readOnly, "abc", true},
        {"a text view with typing", &view, "", false},
    };
    for (const auto& c : cases) {
        RoutingFixture f;
        f.controller().routeUndo(c.object);
        const QString text = qobject_cast<QLineEdit*>(c.object) ? qobject_cast<QLineEdit*>(c.object)->text()
                                                                : qobject_cast<QTextEdit*>(c.object)->toPlainText();
        EXPECT_EQ(text, QString::fromUtf8(c.textAfterUndo)) << c.responder;
        // An empty list means that the undo reached the image and took back its one edit.
        EXPECT_EQ(f.image->undoStates().empty(), c.imageStepped) << c.responder;
    }

    // Redo goes the same way: back to the typing, not to the image.
    RoutingFixture f;
    // Both sides now have something to redo, since the loop has undone the text in typed. If the
    // text returns while the image's list stays empty, the field took the command.
    f.image->undo();
    f.controller().routeRedo(&typed);
    EXPECT_EQ(typed.text(), u"abc"_s);
    EXPECT_TRUE(f.image->undoStates().empty());
}

TEST(CommandRouting, withoutAnActiveWindowUndoAndRedoGoToTheEditorsImage) {
    RoutingFixture f;
    // The next checks rest on this: with no responder the commands fall through to the image.
    ASSERT_EQ(f.controller().firstResponder(), nullptr);
    f.controller().undoCurrent();
    EXPECT_TRUE(f.image->undoStates().empty());
    f.controller().redoCurrent();
    EXPECT_EQ(f.image->undoStates().size(), 1u);

    // With a field in focus the same commands reach the field.
    QLineEdit field;
    field.insert(u"abc"_s);
    // Names the field as first responder without real focus, which would need a shown and active
    // window.
    f.controller().firstResponderOverride = [&field] { return &field; };
    f.controller().undoCurrent();
    EXPECT_TRUE(field.text().isEmpty());
    EXPECT_EQ(f.image->undoStates().size(), 1u);
}

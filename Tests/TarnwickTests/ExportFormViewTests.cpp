// The export form's widgets over an image opened by the real controller,
// offscreen: keys typed into the width and limit fields, the result line
// against the transfer copy the export wrote, what a screen reader hears of
// a wrong entry, and fields that hold their placeholders in every language.

#include "AppTestSupport.h"

#include "Document/ImageDocument.h"
#include "Editor/ExportFormModel.h"
#include "Editor/ExportFormView.h"
#include "Home/ThemedLabel.h"
#include "Image/ImageFailure.h"
#include "Localization/VorLocalization.h"

#include <QAccessible>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The three channels run at different rates across x, y and their sum, so neighbouring pixels
// differ and the encoded file keeps a real size. Pixel (40, 60), for example, is 280, 300 and 300,
// each modulo 256: 24, 44, 44.
QImage stripes(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, ((x + y) * 3) % 256));
        }
    }
    return image;
}

// Whether the field draws its whole placeholder: its left part looks the
// same as in a far wider field, where nothing is cut.
bool showsWholePlaceholder(QLineEdit& field) {
    const int width = field.width();
    const QImage drawn = field.grab().toImage();
    // Wide enough that nothing is cut. Setting a fixed width pins both minimum and maximum, so the
    // field is back at its old width on return but can no longer be resized by its layout.
    field.setFixedWidth(width + 300);
    const QImage wide = field.grab().toImage();
    field.setFixedWidth(width);
    // Short of the rounded end and its padding.
    const QRect text(0, 0, width - 14, drawn.height());
    // Compares pixels, so the field must look the same in both grabs apart from its width; a
    // change of text or focus in between would count as a cut placeholder.
    return drawn.copy(text) == wide.copy(text);
}

// Sets up the controller, an opened image, the model and the view for each test. A test starts
// with a 640 × 360 image whose first export is done, no limit and no undo steps.
class ExportFormViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(app.controller().applicationDidFinishLaunching({u"Tarnwick"_s}));
        const QString path = app.home.path() + u"/sources/stripes.png"_s;
        writeFile(path, encodedImage(stripes(640, 360), "png"));
        bool finished = false;
        // The result comes through the callback, so SetUp waits on flags it sets and does not use
        // the document straight away.
        app.controller().openURLs({QUrl::fromLocalFile(path)}, Origin::screenshot, false, false, false, {},
                                  [&](const AppController::DocumentResult& result) {
                                      // Set on failure too; the document is filled only when the
                                      // result holds one. A failed opening therefore leaves it
                                      // null and the wait below fails, instead of a test running
                                      // without an image.
                                      finished = true;
                                      if (const auto* opened = std::get_if<std::shared_ptr<ImageDocument>>(&result)) {
                                          document = *opened;
                                      }
                                  });
        ASSERT_TRUE(waitUntil([&] { return finished && document && document->ready(); }));
        model = std::make_unique<ExportFormModel>(document, app.controller(), nullptr);
        view = std::make_unique<ExportFormView>(*model);
        // The view is refreshed by both objects: the model reports its own changes, the document
        // those made elsewhere, such as an undo. Both are connected before appear(), so nothing it
        // reports is missed.
        QObject::connect(model.get(), &ExportFormModel::changed, view.get(), &ExportFormView::refresh);
        QObject::connect(document.get(), &ImageDocument::changed, view.get(), &ExportFormView::refresh);
        model->appear();
        view->show();
        // Looked up only now, because the fields belong to the view and exist once it is built.
        width = field(u"宽"_s);
        limit = field(u"上限"_s);
        ASSERT_TRUE(width && limit);
    }

    // The view refers to the model, so it goes first; the model may commit waiting typing as it
    // goes, so the document and the app must still be there. After a failed SetUp the pointers may
    // be null, and resetting them does nothing.
    void TearDown() override {
        view.reset();
        model.reset();
    }

    // Finds a field by the name a screen reader gets, translated in the same way as the form's own
    // text. Returns null if there is none, which SetUp checks.
    QLineEdit* field(const QString& key) const {
        for (QLineEdit* found : view->findChildren<QLineEdit*>()) {
            if (found->accessibleName() == VorLocalization::text(key)) {
                return found;
            }
        }
        return nullptr;
    }
    ThemedLabel* resultLine() const { return view->findChild<ThemedLabel*>(u"exportResult"_s); }
    QLabel* message() const { return view->findChild<QLabel*>(u"exportValidation"_s); }

    // Replaces the field's text key by key, as a user does after selecting it all.
    static void typeOver(QLineEdit* field, const QString& keys) {
        field->selectAll();
        QTest::keyClicks(field, keys);
    }

    // The image's export is done and published as the transfer copy.
    bool exported() {
        // Once one export has been published the path is no longer empty, so for later exports it
        // is ready() that holds the wait until the new one is done.
        return waitUntil([&] { return document->ready() && !transferPath().isEmpty(); });
    }
    // An image without a copy yields an empty URL and so an empty path.
    QString transferPath() { return app.controller().transferURLs.value(document->id()).toLocalFile(); }

    // Declared first and so destroyed last, after the document, model and view that depend on it.
    IsolatedApp app;
    std::shared_ptr<ImageDocument> document;
    std::unique_ptr<ExportFormModel> model;
    std::unique_ptr<ExportFormView> view;
    // Both fields are owned by the view and must not be used after it is reset.
    QLineEdit* width = nullptr;
    QLineEdit* limit = nullptr;
};

}  // namespace

// Compares the line with the file read back from disk, not with values held by the document. The
// first pass keeps the image's own 640, the second shrinks it to 300.
TEST_F(ExportFormViewTest, theResultLineGivesTheSizeOfTheFileTheExportWrote) {
    for (const QString& keys : {u"640"_s, u"300"_s}) {
        typeOver(width, keys);
        // Return commits at once, so the wait that follows is for the export and not for the
        // typing pause.
        QTest::keyClick(width, Qt::Key_Return);
        ASSERT_TRUE(exported()) << keys.toStdString();
        view->refresh();
        const QFileInfo copy(transferPath());
        ASSERT_TRUE(copy.isFile());
        ASSERT_GT(copy.size(), 1000) << "a copy this small would hide a count of nothing";
        const QImage written(copy.filePath());
        EXPECT_EQ(written.width(), keys.toInt());
        // Width and height come from the decoded copy, so the rounding of the height (360 × 300 /
        // 640 is 168.75) need not be repeated here.
        EXPECT_EQ(resultLine()->text(), u"%1 × %2 px · %3"_s.arg(written.width()).arg(written.height()).arg(
                                            ImageFailure::bytes(copy.size())));
        EXPECT_TRUE(resultLine()->accessibleDescription().isEmpty()) << "the line is the export of what is typed";
    }
}

// Follows two runs through the real field: one ended by Return, one that rests between keys. The
// widths go 640, 300, 2, 200, with two steps in all.
TEST_F(ExportFormViewTest, keysTypedIntoTheWidthAreOneEditAndOneUndoStep) {
    typeOver(width, u"300"_s);
    EXPECT_EQ(document->state().outputWidth, 640) << "nothing reaches the image while typing goes on";
    EXPECT_TRUE(model->commitPending());
    view->refresh();
    // While the typed width waits, the line still describes the export at 640, and it says so both
    // to a screen reader and by its colour.
    EXPECT_FALSE(resultLine()->accessibleDescription().isEmpty()) << "the line is not the export of 300";
    EXPECT_NE(resultLine()->color(), VorTheme::secondary);
    QTest::keyClick(width, Qt::Key_Return);
    EXPECT_EQ(document->state().outputWidth, 300);
    ASSERT_EQ(document->undoStates().size(), 1u);
    ASSERT_TRUE(exported());
    EXPECT_EQ(QImage(transferPath()).width(), 300);

    // Typing that rests between keys is still one run and one step.
    model->setTypingPause(std::chrono::milliseconds(1));
    // Replaces 300, so "2" is committed as a width of its own before the next keys arrive.
    typeOver(width, u"2"_s);
    ASSERT_TRUE(waitUntil([&] { return document->state().outputWidth == 2; })) << "the pause commits";
    // No selection this time: the zeros go in after the 2. This works only if the commit in
    // between left text and cursor alone; a field rewritten at that moment could lose its place.
    QTest::keyClicks(width, u"00"_s);
    ASSERT_TRUE(waitUntil([&] { return document->state().outputWidth == 200; }));
    EXPECT_EQ(width->text(), u"200"_s);
    // One step for 300 and one for the whole run from 2 to 200.
    EXPECT_EQ(document->undoStates().size(), 2u);
    document->undo();
    EXPECT_EQ(document->state().outputWidth, 300) << "one undo goes back to the width before the run";
    view->refresh();
    EXPECT_EQ(width->text(), u"300"_s);
    document->undo();
    EXPECT_EQ(document->state().outputWidth, 640);
}

// Runs three ways of replacing the whole text against one document and expects of each what typing
// gives: a wait, then one commit, one step and a new export.
TEST_F(ExportFormViewTest, aWidthSetWholeIsTakenAsTypingAndCommittedAfterThePause) {
    // Assistive technology (dictation, a screen reader's "set text") changes
    // the whole text without an edit of the user's; pasting is the user's own.
    struct Case {
        const char* how;
        std::function<void(QLineEdit*)> set;
    };
    const std::vector<Case> cases = {
        {"as the accessible text", [](QLineEdit* field) {
             QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field);
             // A failed assertion in here leaves only the lambda, not the test. The check of the
             // field's text after the call is what stops the test then.
             ASSERT_TRUE(accessible && accessible->editableTextInterface());
             // The range covers all the characters present, so "640" is replaced and not added to.
             accessible->editableTextInterface()->replaceText(0, accessible->textInterface()->characterCount(),
                                                              u"300"_s);
         }},
        {"as the accessible value", [](QLineEdit* field) {
             QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field);
             ASSERT_TRUE(accessible);
             accessible->setText(QAccessible::Value, u"300"_s);
         }},
        {"pasted", [](QLineEdit* field) {
             QGuiApplication::clipboard()->setText(u"300"_s);
             field->selectAll();
             field->paste();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Winds back what the previous case committed, so this one starts from 640 with no steps
        // and its count can be exactly 1.
        while (!document->undoStates().empty()) {
            document->undo();
        }
        view->refresh();
        ASSERT_EQ(width->text(), u"640"_s);
        c.set(width);
        // The text must already be in the field; without this check a setter that did nothing
        // would look like a commit that never came.
        ASSERT_EQ(width->text(), u"300"_s);
        EXPECT_EQ(document->state().outputWidth, 640) << "the pause comes first, as for typing";
        EXPECT_TRUE(model->commitPending());
        ASSERT_TRUE(waitUntil([&] { return document->state().outputWidth == 300; })) << "never committed";
        EXPECT_EQ(document->undoStates().size(), 1u);
        ASSERT_TRUE(exported());
        EXPECT_EQ(QImage(transferPath()).width(), 300);
    }
}

// Ctrl+Z in a field drives the image's history and not the line edit's own. The sections build on
// each other: the redo counts include the steps the earlier ones took back.
TEST_F(ExportFormViewTest, undoAndRedoKeysInAFieldStepTheImagesOneHistory) {
    view->activateWindow();
    // Focus reaches a widget only in an active window, so the test stops here if the window does
    // not become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    width->setFocus();
    typeOver(width, u"300"_s);
    // Straight after typing: what was typed becomes its own step first.
    QTest::keyClick(width, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(document->state().outputWidth, 640);
    // The undo has to rewrite the field as well as the image; otherwise the field would still show
    // 300.
    EXPECT_EQ(width->text(), u"640"_s);
    EXPECT_EQ(document->redoStates().size(), 1u) << "the toolbar's redo has the typed width to bring back";
    // Writing 640 back changes the field's text just as typing does. Taken for an entry, it would
    // be committed as a new step and clear the redo list.
    EXPECT_FALSE(model->commitPending()) << "the form's own writing came back as an entry";

    QTest::keyClick(width, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(document->state().outputWidth, 300);
    EXPECT_EQ(width->text(), u"300"_s);

    // The limit field's keys act on the same history.
    limit->setFocus();
    typeOver(limit, u"500"_s);
    // The waiting 500 becomes a step and is taken back at once; the width of 300 under it stays.
    QTest::keyClick(limit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(document->state().byteLimit, std::nullopt);
    EXPECT_EQ(document->state().outputWidth, 300);
    // Nothing is waiting now, so the same key in the limit field takes back the width.
    QTest::keyClick(limit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(document->state().outputWidth, 640);
    // The limit and the width, both undone and both still there to redo.
    EXPECT_EQ(document->redoStates().size(), 2u);
    EXPECT_EQ(limit->text(), QString());
    // Nothing the form wrote into its fields waits to come back as a step.
    EXPECT_FALSE(model->commitPending());

    // A wrong entry never reached the image: undo takes it back, and only it.
    width->setFocus();
    // Rejected on entry, so unlike a valid width it has no step to become.
    typeOver(width, u"abc"_s);
    ASSERT_FALSE(model->validation().isEmpty());
    QTest::keyClick(width, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(width->text(), u"640"_s);
    EXPECT_TRUE(model->validation().isEmpty());
    // Had the wrong entry or its removal counted as a change, the redo list would be empty now.
    EXPECT_EQ(document->redoStates().size(), 2u);

    // The menu's undo and redo, with the focus in a field, take the same way.
    app.controller().edit(document);
    // A valid width again, left waiting. Committing it starts a new branch of the history, so the
    // redo below brings back 100 and not the earlier 300.
    typeOver(width, u"100"_s);
    app.controller().routeUndo(width);
    EXPECT_EQ(document->state().outputWidth, 640);
    EXPECT_TRUE(app.controller().validateMenuCommand(MenuCommand::redoCurrent, width));
    app.controller().routeRedo(width);
    EXPECT_EQ(document->state().outputWidth, 100);
    EXPECT_EQ(width->text(), u"100"_s);
}

// Moving the focus is a third way to commit, next to Return and the pause. The state is checked
// right after setFocus with no wait between, so the commit has to come from the change of focus.
TEST_F(ExportFormViewTest, leavingAFieldCommitsWhatItHolds) {
    view->activateWindow();
    // Without an active window the fields would get no real change of focus, and leaving one would
    // go unnoticed.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    limit->setFocus();
    ASSERT_TRUE(limit->hasFocus());
    typeOver(limit, u"500"_s);
    EXPECT_EQ(document->state().byteLimit, std::nullopt) << "nothing reaches the image while typing goes on";
    width->setFocus();
    EXPECT_EQ(document->state().byteLimit, 500000) << "the focus went to the width field";
    EXPECT_EQ(document->undoStates().size(), 1u);
    EXPECT_FALSE(model->commitPending());
}

// Each field describes its own error to a screen reader, while the visible message has room for
// one and prefers the width's.
TEST_F(ExportFormViewTest, aWrongEntryIsHeardInItsFieldAndTheLineSaysItIsTheLastValidExport) {
    const QString widthMessage =
        VorLocalization::text(u"请输入 1–%1$@ 的整数宽度。"_s, {QString::number(640)});
    const QString limitMessage = VorLocalization::text(u"文件上限需为 1–100000 KB 的整数。"_s);
    struct Case {
        const char* what;
        QString width;
        QString limit;
        // Empty when that field is right, even if the other one is wrong.
        QString widthHeard;
        QString limitHeard;
        QString shown;
    };
    // All cases run on the same form, in order. That works because no entry in them changes the
    // committed state: 640 is the width already set, and the others are rejected.
    const Case cases[] = {
        {"both right", u"640"_s, {}, {}, {}, {}},
        {"a wrong width", u"64x"_s, {}, widthMessage, {}, widthMessage},
        {"a wrong limit", u"640"_s, u"0"_s, {}, limitMessage, limitMessage},
        {"both wrong", u"0"_s, u"100001"_s, widthMessage, limitMessage, widthMessage},
    };
    for (const Case& c : cases) {
        typeOver(width, c.width);
        // An empty string would press no key and leave the previous case's limit standing, so a
        // "1" is typed over it and then deleted.
        typeOver(limit, c.limit.isEmpty() ? u"1"_s : c.limit);
        if (c.limit.isEmpty()) {
            QTest::keyClick(limit, Qt::Key_Backspace);
        }
        view->refresh();
        EXPECT_EQ(width->accessibleDescription(), c.widthHeard) << c.what;
        EXPECT_EQ(limit->accessibleDescription(), c.limitHeard) << c.what;
        // Asks whether the label would show within the form, whatever the state of the window
        // around it.
        EXPECT_EQ(message()->isVisibleTo(view.get()), !c.shown.isEmpty()) << c.what;
        EXPECT_EQ(message()->text(), c.shown) << c.what;
        EXPECT_EQ(message()->accessibleName(), c.shown) << c.what;
        // The line calls itself out of date exactly when some message is shown.
        EXPECT_EQ(resultLine()->accessibleDescription().isEmpty(), c.shown.isEmpty()) << c.what;
        // Wrong entries stop at the form; the image keeps its last valid width and no limit.
        EXPECT_EQ(document->state().outputWidth, 640) << c.what;
        EXPECT_EQ(document->state().byteLimit, std::nullopt) << c.what;
    }
}

// Tests the fields first as the form laid them out, then refitted for the placeholder of each
// language. The texts come straight from the language tables, so the app's own language never has
// to change.
TEST_F(ExportFormViewTest, theFieldsHoldTheirPlaceholdersInEveryLanguage) {
    struct Field {
        QLineEdit* field;
        const char* key;
        // The least width in pixels the field may have, however short its placeholder is.
        int narrowest;
    };
    for (const Field& f : {Field {width, "像素", 68}, Field {limit, "不限", 64}}) {
        // A placeholder is drawn only in an empty field, so the width's 640 has to go.
        f.field->clear();
        EXPECT_EQ(f.field->placeholderText(), VorLocalization::text(QString::fromUtf8(f.key)));
        EXPECT_TRUE(showsWholePlaceholder(*f.field)) << f.key << " as shown";
        EXPECT_GE(f.field->width(), f.narrowest);
        for (const char* code : {"en", "zh-Hans", "zh-Hant", "ja", "ko"}) {
            const QString placeholder = readTextTable(QString::fromLatin1(code)).value(QString::fromUtf8(f.key)).toString();
            // A missing translation would fit at any width, so it has to fail here.
            ASSERT_FALSE(placeholder.isEmpty()) << code;
            f.field->setPlaceholderText(placeholder);
            // Must follow the change of placeholder, since the width is worked out from the text
            // the field holds at that moment.
            ExportFormView::fitPlaceholder(*f.field, f.narrowest);
            EXPECT_TRUE(showsWholePlaceholder(*f.field)) << f.key << " in " << code;
        }
    }
    // The check itself sees a cut placeholder.
    limit->setPlaceholderText(u"제한 없음 제한 없음"_s);
    // Narrows the field under a long text, to prove that the comparison can fail; if it always
    // returned true, the checks above would mean nothing.
    limit->setFixedWidth(64);
    EXPECT_FALSE(showsWholePlaceholder(*limit));
}

TEST_F(ExportFormViewTest, presetsShowNoMenuArrowAndADisabledPlaceholderIsFainterThanAValue) {
    // Found by its accessible name and null if absent, which the assertion below turns into a stop
    // before the pointer is used.
    auto* presets = [&]() -> QToolButton* {
        for (QToolButton* button : view->findChildren<QToolButton*>()) {
            if (button->accessibleName() == VorLocalization::text(u"大小上限预设"_s)) {
                return button;
            }
        }
        return nullptr;
    }();
    ASSERT_TRUE(presets);
    // Drawn as the same button without a menu would be: no arrow.
    QToolButton plain(presets->parentWidget());
    plain.setStyleSheet(presets->styleSheet());
    plain.setToolButtonStyle(presets->toolButtonStyle());
    plain.setText(presets->text());
    // The grabs are compared as whole images, so text, style and size must all match; a menu arrow
    // is then the difference left to find.
    plain.setFixedSize(presets->size());
    plain.show();
    EXPECT_EQ(presets->grab().toImage(), plain.grab().toImage());

    // Disabling the form disables its fields too, so the colours are read from the palette's
    // disabled group.
    view->setEnabled(false);
    ASSERT_TRUE(limit->text().isEmpty());
    const QPalette palette = limit->palette();
    const QColor placeholder = palette.color(QPalette::Disabled, QPalette::PlaceholderText);
    const QColor value = palette.color(QPalette::Disabled, QPalette::Text);
    // The placeholder must have less than 60% of the value's opacity: for a value at 0.5 it has to
    // stay under 0.3.
    EXPECT_LT(placeholder.alphaF(), value.alphaF() * 0.6) << "drawn like a value";
    // rgb() leaves the alpha out, so this asks for the same hue and lets only the opacity differ.
    EXPECT_EQ(placeholder.rgb(), value.rgb());
}

// The editor's export strip and its recognised-text sheet: what each state
// allows, what a drag hands out, and how the sheet shows its session.

#include "ContrastRatio.h"
#include "EditorFixture.h"

#include "Document/ExportRequest.h"
#include "DragOut/FileDragView.h"
#include "Editor/EditorButtons.h"
#include "Editor/EditorExportActions.h"
#include "Editor/EditorView.h"
#include "Editor/ExportActionsView.h"
#include "Editor/OCRResultSheet.h"
#include "Editor/OCRSheetContent.h"
#include "Windows/QtWindows.h"
#include "Localization/VorLocalization.h"
#include "TextRecognition/OCRSession.h"
#include "TextRecognition/TextObservation.h"
#include "TextRecognition/TextRecognitionRequest.h"
#include "Theme/VorTheme.h"
#include "Widgets/FlatButton.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Adds a way to open an editor with a recognizer chosen by the test, which lets each test decide
// whether recognition hangs, finds nothing or finds a line.
class ExportActionsTest : public EditorFixture {
protected:
    // The document's editor, shown, active and settled, recognising with `recognizer`.
    std::unique_ptr<EditorView> shownEditor(const std::shared_ptr<ImageDocument>& document,
                                            std::shared_ptr<const TextRecognizer> recognizer) {
        auto view = std::make_unique<EditorView>(document, app(), true, nullptr, std::move(recognizer));
        view->resize(1020, 700);
        view->show();
        // The sheet tests check keyboard focus, and in Qt a widget has focus just while its window
        // is active.
        QApplication::setActiveWindow(view.get());
        settle(view->model());
        return view;
    }
};

// An engine that reads one line wherever it looks.
class OneLineEngine final : public TextRecognizer {
public:
    QStringList supportedLanguages() const override { return {u"eng"_s}; }
    // Ignores the image and fills in the result before returning, so a job ends with the text
    // "hello" without any real recognition.
    void perform(const QImage&, TextRecognitionRequest& request) const override {
        request.results = {TextObservation {u"hello"_s, QRectF(0.1, 0.4, 0.5, 0.1)}};
    }
};

// The flags are computed from plain inputs, without a view. Each case starts from a finished
// export with a transfer copy and changes one thing.
TEST(EditorExportActions, whatEachStateAllows) {
    struct Case {
        const char* state;
        EditorExportActions::Inputs inputs;
        bool drag;
        bool surface;
        bool copy;
        bool save;
        bool strip;
    };
    const QUrl file = QUrl::fromLocalFile(u"/data/transfers/A/截屏-处理后.png"_s);
    // Default inputs are not ready and have no transfer file, so both are filled in first;
    // otherwise nearly everything would be off for the wrong reason.
    const auto with = [&](auto change) {
        EditorExportActions::Inputs inputs;
        inputs.ready = true;
        inputs.transferURL = file;
        change(inputs);
        return inputs;
    };
    // A drag needs both a finished export and a transfer copy. While cropping, dragURL is still
    // set and surfaceEnabled is what turns the surface off. Editing a text leaves the single flags
    // alone and switches off the strip as a whole.
    const Case cases[] = {
        {"ready", with([](auto&) {}), true, true, true, true, true},
        {"an export running", with([](auto& i) { i.ready = false; }), false, true, false, false, true},
        {"cropping", with([](auto& i) { i.tool = EditorTool::crop; }), true, false, false, false, true},
        {"editing a text", with([](auto& i) { i.textEditing = true; }), true, true, true, true, false},
        {"no transfer copy yet", with([](auto& i) { i.transferURL.reset(); }), false, true, true, true, true},
    };
    for (const Case& c : cases) {
        const EditorExportActions actions = EditorExportActions::make(c.inputs);
        EXPECT_EQ(actions.dragURL.has_value(), c.drag) << c.state;
        EXPECT_EQ(actions.surfaceEnabled, c.surface) << c.state;
        EXPECT_EQ(actions.copyEnabled, c.copy) << c.state;
        EXPECT_EQ(actions.saveEnabled, c.save) << c.state;
        // Save as shares the column of save, since the two do not differ in any of these states.
        // They part once a save is being written, which the next test covers.
        EXPECT_EQ(actions.saveAsEnabled, c.save) << c.state;
        EXPECT_EQ(actions.enabled, c.strip) << c.state;
    }
    EditorExportActions::Inputs notice;
    EXPECT_FALSE(EditorExportActions::make(notice).notice) << "an empty notice has no line";
    notice.notice = u"已复制"_s;
    EXPECT_EQ(EditorExportActions::make(notice).notice, u"已复制"_s);
}

// A button that is waiting or working keeps its enabled flag and carries a text saying what it is
// doing. The baseline is an export under way, where presses are accepted and remembered, so all
// three buttons are enabled even though nothing is ready.
TEST(EditorExportActions, aButtonAtWorkIsBusyRatherThanDisabled) {
    struct Case {
        const char* state;
        std::function<void(EditorExportActions::Inputs&)> set;
        bool copy;
        bool saveAs;
        bool save;
        std::optional<QString> copyBusy;
        std::optional<QString> saveAsBusy;
        std::optional<QString> saveBusy;
    };
    const QString waitingSave = awaitingExportText(ExportRequest::save);
    // Two rules decide the harder cases. With a save both waiting and being written, the waiting
    // text wins while the export still runs and the writing text wins once it is ready. Save as is
    // disabled for as long as a save is being written. Cropping and a failed export turn off all
    // three buttons, and cropping also hides a request that is still waiting.
    const Case cases[] = {
        {"the export is being made", [](auto&) {}, true, true, true, {}, {}, {}},
        {"save waits", [](auto& i) { i.saveRequested = true; }, true, true, true, {}, {}, waitingSave},
        {"save as waits", [](auto& i) { i.saveAsRequested = true; }, true, true, true, {},
         awaitingExportText(ExportRequest::saveAs), {}},
        {"copy waits", [](auto& i) { i.copyRequested = true; }, true, true, true,
         awaitingExportText(ExportRequest::copy), {}, {}},
        {"being written", [](auto& i) { i.ready = true; i.exporting = false; i.saving = true; }, true, false, true, {},
         {}, VorLocalization::text(u"正在保存"_s)},
        {"being copied", [](auto& i) { i.ready = true; i.exporting = false; i.copying = true; }, true, true, true,
         VorLocalization::text(u"正在准备复制…"_s), {}, {}},
        {"save waits while an earlier one is written", [](auto& i) { i.saving = true; i.saveRequested = true; },
         true, false, true, {}, {}, waitingSave},
        {"save pressed again while the image is written",
         [](auto& i) { i.ready = true; i.exporting = false; i.saving = true; i.saveRequested = true; }, true, false,
         true, {}, {}, VorLocalization::text(u"正在保存"_s)},
        {"the export failed", [](auto& i) { i.exporting = false; }, false, false, false, {}, {}, {}},
        {"cropping", [](auto& i) { i.saveRequested = true; i.tool = EditorTool::crop; }, false, false, false, {}, {},
         {}},
    };
    for (const Case& c : cases) {
        EditorExportActions::Inputs inputs;
        inputs.exporting = true;
        // Applied after exporting is set, so that a case can switch it off again.
        c.set(inputs);
        const EditorExportActions actions = EditorExportActions::make(inputs);
        EXPECT_EQ(actions.copyEnabled, c.copy) << c.state;
        EXPECT_EQ(actions.saveAsEnabled, c.saveAs) << c.state;
        EXPECT_EQ(actions.saveEnabled, c.save) << c.state;
        EXPECT_EQ(actions.copyBusy, c.copyBusy) << c.state;
        EXPECT_EQ(actions.saveAsBusy, c.saveAsBusy) << c.state;
        EXPECT_EQ(actions.saveBusy, c.saveBusy) << c.state;
    }
}

// Follows one press of save from the moment it is accepted until it is carried out, across the
// document's request, the button and the notice line.
TEST_F(ExportActionsTest, saveWhileTheExportIsMadeShowsTheButtonBusyUntilItIsCarriedOut) {
    auto document = imageWithFile();
    EditorView view(document, app(), true, nullptr, engine);
    view.resize(1020, 700);
    view.show();
    // The running export is simulated by hand, so the test decides when it ends and can look at
    // the waiting state for as long as it likes.
    document->setComputing(true);
    settle(view.model());
    EditorButton* save = view.exportActions()->saveButton();
    ASSERT_TRUE(save->isEnabled()) << "a press while the export is made is taken";
    EXPECT_FALSE(save->busy());
    // Kept to show that the button grows for the busy sign and later returns to exactly this
    // width.
    const int idleWidth = save->sizeHint().width();

    save->click();
    settle(view.model());
    // The press is stored on the document as a request. No save panel may open yet, because there
    // is no image to write.
    EXPECT_TRUE(document->requested(ExportRequest::save));
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(save->busy());
    EXPECT_EQ(save->accessibleDescription(), awaitingExportText(ExportRequest::save));
    EXPECT_GT(save->sizeHint().width(), idleWidth) << "the turning arc stands before the text";
    EXPECT_EQ(view.exportActions()->noticeLabel()->text(), awaitingExportText(ExportRequest::save));
    EXPECT_TRUE(fixture.app.dialogs.savePanels.empty());

    // Ready: the image has no file of its own, so the save asks where.
    document->setResult(ExportResult {QByteArray("png"), QImage(), 120, 80, document->state()});
    // Computing ends after the result has been stored, so the document is at no moment idle
    // without an export while the save is waiting.
    document->setComputing(false);
    // The panel is the sign that the waiting request was carried out without a second press.
    ASSERT_TRUE(waitUntil([&] { return !fixture.app.dialogs.savePanels.empty(); }));
    settle(view.model());
    EXPECT_FALSE(document->anyRequested());
    EXPECT_FALSE(save->busy());
    EXPECT_TRUE(save->accessibleDescription().isEmpty());
    EXPECT_EQ(save->sizeHint().width(), idleWidth);
}

// The width is the text plus 30, rounded up, but at least 190: 100 gives 130 and is raised to 190,
// 160 gives exactly 190, 160.2 gives 190.2 and becomes 191, and 240 gives 270.
TEST(EditorExportActions, theSurfaceGrowsWithItsLabelInEveryLanguage) {
    const auto width = [](qreal textWidth) {
        // The measuring function is passed in and ignores the label, which makes the sums
        // independent of the fonts on the machine.
        return EditorExportActions::surfaceWidth(u"label"_s, [textWidth](const QString&) { return textWidth; });
    };
    EXPECT_EQ(width(100), 190);
    EXPECT_EQ(width(160), 190);
    EXPECT_EQ(width(160.2), 191);
    EXPECT_EQ(width(240), 270);
    // The labels of every language as the system font draws them.
    for (const char* code : {"en", "zh-Hans", "zh-Hant", "ja", "ko"}) {
        const QJsonObject table = readTextTable(QString::fromLatin1(code));
        const QString label = table.value(u"↕ 拖出图片到其他应用"_s).toString();
        // A missing key yields an empty string, and that would pass the width check below without
        // any label having been measured.
        ASSERT_FALSE(label.isEmpty()) << code;
        EXPECT_GE(EditorExportActions::surfaceWidth(label), int(MainToolbarMetrics::systemWidth(label)) + 30) << code;
    }
}

// Here the drag goes through the editor's model, which combines the document's export, the app's
// table of transfer files and the current tool. All three must agree before a file is offered.
TEST_F(ExportActionsTest, aDragFromTheEditorHandsOutTheTransferCopyAndKeepsIt) {
    auto document = image();
    auto editor = this->editor(document);
    const QUrl file = QUrl::fromLocalFile(app().root() + u"/transfers/A/截屏-处理后.png"_s);
    // The path is just registered under the document's id; the test writes no file there. The
    // surface must still offer nothing, because the export is missing.
    app().transferURLs.insert(document->id(), file);
    EXPECT_FALSE(editor->exportSurface().url) << "no finished export";
    document->setResult(ExportResult {QByteArray("png"), QImage(), 256, 192, document->state()});
    ASSERT_TRUE(document->ready());
    // Asked for again, since the surface returned earlier described the document before its
    // export.
    DragSurface surface = editor->exportSurface();
    EXPECT_EQ(surface.url, file);
    EXPECT_EQ(surface.label, VorLocalization::text(u"↕ 拖出图片到其他应用"_s));

    // The surface reports the start and end of a drag through this callback, and the document
    // remembers that it is being dragged. Both calls are needed, or the document would stay
    // marked.
    surface.dragChanged(true);
    EXPECT_TRUE(document->dragging());
    surface.dragChanged(false);
    EXPECT_FALSE(document->dragging());

    editor->settings().setTool(EditorTool::crop);
    EXPECT_FALSE(editor->exportSurface().url) << "nothing to drag while cropping";
}

TEST(OCRSheetContent, followsTheSessionAlone) {
    // Only the engine's answer differs; the session decides the content.
    struct Case {
        const char* what;
        std::function<void(OCRSession&)> set;
        OCRSheetContent content;
    };
    const Case cases[] = {
        {"nothing yet", [](OCRSession&) {}, OCRSheetContent::empty},
        {"typed text", [](OCRSession& s) { s.setText(u"abc"_s); }, OCRSheetContent::result},
    };
    for (const Case& c : cases) {
        // A new session for each case, so text set in one cannot decide the content in the next.
        OCRSession session(std::make_shared<QuietEngine>());
        c.set(session);
        EXPECT_EQ(ocrSheetContent(session), c.content) << c.what;
    }
}

// Walks one editor through the sheet's states in order: progress, error, closed, empty, result,
// closed again. The second run also shows that the session can be used again after Done has reset
// it.
TEST_F(ExportActionsTest, theSheetShowsItsSessionKeepsTheCursorCopiesAndClosesWithEscape) {
    auto document = imageWithFile();
    const auto shown = shownEditor(document, engine);
    EditorView& view = *shown;
    OCRSession& session = view.model().ocr();

    *engine->holds = true;
    // The engine is told to hold before the job starts, so the job cannot finish and the sheet
    // stays in progress long enough to be examined.
    view.model().perform({ToolbarAction::Kind::recognizeText});
    settle(view.model());
    OCRResultSheet* sheet = view.textSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->parentWidget(), &view) << "a sheet of the editor's window";
    EXPECT_EQ(sheet->content(), OCRSheetContent::progress);

    // The image changes: the job ends with a message, the sheet stays.
    document->change(DocumentFixtures::editWithWidth(document->asset(), 100));
    // The job was still held when the image changed, so the error comes from the change and not
    // from the engine. The pointer comparison that follows shows the sheet was kept and not opened
    // anew.
    settle(view.model());
    ASSERT_EQ(view.textSheet(), sheet);
    EXPECT_EQ(sheet->content(), OCRSheetContent::error);
    EXPECT_EQ(sheet->errorLabel()->text(), session.error().value_or(QString()));

    // Done closes it and resets the session.
    sheet->doneButton()->click();
    // The session is reset first and the sheet goes away afterwards, which is why its
    // disappearance is waited for while the session is checked at once.
    settle(view.model());
    EXPECT_FALSE(session.presented());
    ASSERT_TRUE(waitUntil([&] { return !view.textSheet(); }));

    // A finished job that read nothing shows the empty state; typing makes a result.
    *engine->holds = false;
    view.model().perform({ToolbarAction::Kind::recognizeText});
    settle(view.model());
    // Recognition ends at its own pace. Once loading is over, settle lets the sheet catch up
    // before its content is read.
    ASSERT_TRUE(waitUntil([&] { return !session.loading(); }));
    settle(view.model());
    sheet = view.textSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->content(), OCRSheetContent::empty) << session.error().value_or(QString()).toStdString();
    EXPECT_FALSE(sheet->copyButton()->isEnabled());

    // The content is checked without settling in between: the sheet follows a change of the
    // session's text directly.
    session.setText(u"第一行\n第二行"_s);
    ASSERT_EQ(sheet->content(), OCRSheetContent::result);
    QPlainTextEdit* area = sheet->textArea();
    QTextCursor cursor = area->textCursor();
    // Position 3 is behind the three characters of the first line and before the line break. The
    // typed mark has to land there and move the cursor to 4. If the sheet put the session's text
    // back with setPlainText after each key, the cursor would jump to the start.
    cursor.setPosition(3);
    area->setTextCursor(cursor);
    area->setFocus();
    QTest::keyClicks(area, "!");
    EXPECT_EQ(session.text(), u"第一行!\n第二行"_s);
    EXPECT_EQ(area->textCursor().position(), 4) << "typing keeps the cursor where it is";

    // Known content goes in first, so a copy that did nothing would be noticed.
    QApplication::clipboard()->setText(u"old"_s);
    sheet->copyButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), u"第一行!\n第二行"_s);
    EXPECT_EQ(sheet->noticeLabel()->text(), session.notice());
    EXPECT_FALSE(session.notice().isEmpty());

    // Escape acts as done.
    QTest::keyClick(sheet, Qt::Key_Escape);
    settle(view.model());
    EXPECT_FALSE(session.presented());
    // Closing also discards the text, so the next time the sheet opens it does not show the old
    // result.
    EXPECT_TRUE(session.text().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return !view.textSheet(); }));
}

// The ring depends on how the focus arrived. The sheet is therefore opened with a real mouse click
// instead of a call to perform, and the focus is later moved with real Tab presses.
TEST_F(ExportActionsTest, aSheetOpenedByAClickShowsNoFocusRingUntilTheKeyboardMovesTheFocus) {
    const auto shown = shownEditor(imageWithFile(), engine);
    EditorView& view = *shown;
    *engine->holds = true;
    QAbstractButton* recognize = nullptr;
    for (QAbstractButton* button : view.findChildren<QAbstractButton*>()) {
        // Found by its accessible name, which does not depend on whether the button shows text or
        // the symbol alone.
        if (button->isVisible() && button->accessibleName() == VorLocalization::text(u"提取文字"_s)) {
            recognize = button;
        }
    }
    ASSERT_TRUE(recognize);
    QTest::mouseClick(recognize, Qt::LeftButton, Qt::NoModifier, recognize->rect().center());
    settle(view.model());
    OCRResultSheet* sheet = view.textSheet();
    ASSERT_TRUE(sheet);
    FlatButton* done = sheet->doneButton();
    // The sheet hands its first focus to its only button as it opens.
    ASSERT_TRUE(waitUntil([&] { return done->hasFocus(); })) << "the sheet gave its first focus elsewhere";
    // The button does have the focus at this point, so what is being tested is the ring and not
    // the focus.
    EXPECT_FALSE(done->showsFocusRing()) << "a ring after a mouse click";

    // Tab from the text to the buttons: now the ring shows where the keyboard is.
    *engine->holds = false;
    ASSERT_TRUE(waitUntil([&] { return !view.model().ocr().loading(); }));
    settle(view.model());
    // The held engine reads nothing, which would leave the sheet empty. Text set by hand brings up
    // the text area and gives Tab a place to start from.
    view.model().ocr().setText(u"abc"_s);
    ASSERT_EQ(sheet->content(), OCRSheetContent::result);
    sheet->textArea()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return sheet->textArea()->hasFocus(); }));
    EXPECT_FALSE(done->showsFocusRing());
    // Stops as soon as Done has the focus. The limit of four keeps a broken tab order from looping
    // forever; the assertion after the loop then reports it.
    for (int presses = 0; presses < 4 && !done->hasFocus(); ++presses) {
        QTest::keyClick(sheet, Qt::Key_Tab);
    }
    ASSERT_TRUE(done->hasFocus());
    EXPECT_TRUE(done->showsFocusRing());
    EXPECT_FALSE(sheet->copyButton()->showsFocusRing()) << "the ring stayed behind on the button left";
}

// An engine with a result is needed here. A session that never had any text shows the empty state,
// whereas one whose text was deleted by the user must stay editable.
TEST_F(ExportActionsTest, theSheetKeepsEditingWhenAllItsTextIsDeletedAndItsCopyButtonIsTheProminentOne) {
    const auto shown = shownEditor(imageWithFile(), std::make_shared<OneLineEngine>());
    EditorView& view = *shown;
    OCRSession& session = view.model().ocr();
    view.model().perform({ToolbarAction::Kind::recognizeText});
    settle(view.model());
    ASSERT_TRUE(waitUntil([&] { return !session.loading(); }));
    settle(view.model());
    OCRResultSheet* sheet = view.textSheet();
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->content(), OCRSheetContent::result) << session.error().value_or(QString()).toStdString();
    // This is what tells the two kinds of empty text apart, and it has to hold before the text is
    // deleted below.
    ASSERT_TRUE(session.hasEditableResult());

    // Capsules as in the editor's bars; copying is the sheet's prominent action.
    EXPECT_FALSE(sheet->doneButton()->flatStyle().prominent);
    EXPECT_TRUE(sheet->copyButton()->flatStyle().prominent);
    EXPECT_EQ(sheet->doneButton()->accessibleName(), VorLocalization::text(u"完成"_s));
    EXPECT_EQ(sheet->copyButton()->accessibleName(), VorLocalization::text(u"复制全部"_s));
    ASSERT_TRUE(sheet->copyButton()->isEnabled());
    // The colours are resolved against the widget's palette, so replacing its window colour is
    // enough to test both themes on the same sheet.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QPalette colours = sheet->palette();
        colours.setColor(QPalette::Window, VorTheme::fromRGB(dark ? VorTheme::panel.dark : VorTheme::panel.light));
        sheet->setPalette(colours);
        FlatButton* copy = sheet->copyButton();
        const QImage drawn = copy->grab().toImage();
        // Samples the fill in the middle near the top edge, above the text. A grabbed image has
        // device pixels, so the 3 is scaled: at a ratio of 2 it is row 6.
        const QColor fill = drawn.pixelColor(drawn.width() / 2, int(3 * drawn.devicePixelRatio()));
        // The pixel is compared with the style's own fill first. The contrast below is then
        // measured on what was really drawn, against the text colour the style would use.
        EXPECT_EQ(fill.rgb(), copy->flatStyle().look({}).fill.resolved(copy->palette()).rgb());
        EXPECT_GE(contrastRatio(fill, copy->flatStyle().look({}).foreground.resolved(copy->palette())), 4.5);
    }

    QPlainTextEdit* area = sheet->textArea();
    EXPECT_TRUE(area->hasFocus()) << "the result is there to be edited";
    // Deletes the text as a user would, through the text area, so that the session hears about it
    // by the same path as typing.
    QTest::keyClick(area, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(area, Qt::Key_Delete);
    EXPECT_TRUE(session.text().isEmpty());
    EXPECT_EQ(sheet->content(), OCRSheetContent::result) << "the emptied text stays open for typing";
    EXPECT_TRUE(area->isVisible());
    EXPECT_FALSE(sheet->copyButton()->isEnabled()) << "nothing to copy";
    // The area still accepts keys and passes them on, so emptying the text did not cut it off from
    // the session.
    QTest::keyClicks(area, "again");
    EXPECT_EQ(session.text(), u"again"_s);
}

// Runs the real controller and windows together, since the refusal needs both: the windows know
// that a sheet is up, and the controller has to heed it before it closes a document.
TEST(EditorTextSheet, closingTheImageIsRefusedWhileTheSheetShowsOverTheMainWindow) {
    auto engine = std::make_shared<QuietEngine>();
    *engine->holds = true;
    IsolatedApp app;
    // The editor factory needs the controller, but the controller is created from windows that
    // already hold the factory. The lambda therefore captures this pointer by reference and reads
    // it when an editor is made. No editor may be made before the pointer is set by attachWindows.
    AppController* controller = nullptr;
    QtWindows::Parts parts;
    parts.main.makeEditor = [&controller, engine](QWidget* parent, const std::shared_ptr<ImageDocument>& document) {
        return new EditorView(document, *controller, true, parent, engine);
    };
    QtWindows windows(parts);
    controller = &attachWindows(app, windows);
    DocumentFixtures::HandClock clock;
    const QString path = app.home.path() + u"/plain.png"_s;
    writePNG(path, 120, 80);
    auto document = std::make_shared<ImageDocument>(QUuid::createUuid(), ImageAsset::load(QUrl::fromLocalFile(path)),
                                                    u"plain.png"_s, std::nullopt, std::nullopt, Origin::screenshot,
                                                    false, clock.function());
    controller->documents.push_back(document);
    controller->edit(document);
    // The main window's content is the editor the factory returned. The cast gives null if edit
    // put something else there.
    auto* view = qobject_cast<EditorView*>(windows.mainWindow().content());
    ASSERT_TRUE(view);
    // Called through the class name because this test does not use the fixture.
    EditorFixture::settle(view->model());
    view->model().perform({ToolbarAction::Kind::recognizeText});
    EditorFixture::settle(view->model());
    ASSERT_TRUE(view->textSheet());
    EXPECT_TRUE(windows.editorHasSheet());

    controller->close(document);
    // A refused close leaves the document in the list, and the sheet is still there for the Done
    // click that follows.
    EXPECT_EQ(controller->documents.size(), 1u) << "the sheet is up";
    view->textSheet()->doneButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !windows.editorHasSheet(); }));
    // The same call as before now succeeds, so the sheet was the one thing that stood in its way.
    controller->close(document);
    EXPECT_TRUE(controller->documents.empty());
}

}  // namespace

// The export settings of one image without their widgets, over a real
// document: the typed width and limit, their messages, the presets, the
// fields following the image, and what the form shows besides.

#include "EditorFixture.h"

#include "Editor/ExportFormModel.h"
#include "Image/ImageFailure.h"
#include "Localization/VorLocalization.h"

#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

using Size = ExportFormModel::SizeChoice;
using Preset = ExportFormModel::LimitPreset;

// form() hands a test a document and its model in one call, so undo counts and field texts start
// from a fresh image each time it is called.
class ExportFormTest : public EditorFixture {
protected:
    // The model is declared after the document because members are destroyed in reverse order: the
    // form goes first and can still commit pending typing to a live document. Tests unpack the
    // pair and may reset the model early to act out a form that closes.
    struct Form {
        std::shared_ptr<ImageDocument> document;
        std::unique_ptr<ExportFormModel> model;
    };

    // The alpha flag is set before the document is made from the asset, and the document joins the
    // app's list before the model is built. appear() has already run on return, so a test starts
    // from a shown form.
    Form form(int width, int height, bool alpha = false) {
        ImageAsset asset = DocumentFixtures::asset(width, height);
        asset.hasAlpha = alpha;
        auto document = DocumentFixtures::document(fixture.clock, asset);
        app().documents.push_back(document);
        auto model = std::make_unique<ExportFormModel>(document, app(), &preview);
        model->appear();
        return {document, std::move(model)};
    }

    // The upper bound is the width passed in, so an unturned, uncropped 1280 image gives a message
    // naming 1–1280.
    static QString widthMessage(int width) {
        return VorLocalization::text(u"请输入 1–%1$@ 的整数宽度。"_s, {QString::number(width)});
    }
    static QString limitMessage() { return VorLocalization::text(u"文件上限需为 1–100000 KB 的整数。"_s); }

    // Forms made by form() keep a pointer to this object, so it has to outlive them. A test can
    // also switch it directly, behind the form's back, to see what the form shows then.
    CanvasSettings preview;
};

// Table-driven: each case gets a fresh form, runs its act, then has both field texts, the
// committed state, the message and the number of undo steps compared. The entries go through
// setWidthText and setLimitText, which commit at once, so nothing here waits for a typing pause.
TEST_F(ExportFormTest, typedWidthsAndLimitsPresetsAndTheFieldsFollowingTheImage) {
    using Act = std::function<void(ExportFormModel&, ImageDocument&)>;
    // The text is captured by value because the returned function is stored in the table and runs
    // long after this call has ended.
    const auto type = [](QString width) { return [width](ExportFormModel& f, ImageDocument&) { f.setWidthText(width); }; };
    const auto limit = [](QString text) { return [text](ExportFormModel& f, ImageDocument&) { f.setLimitText(text); }; };
    // Joins two acts into one. Longer sequences nest it, as in then(then(a, b), c), which runs a,
    // b, c in that order.
    const auto then = [](Act first, Act second) {
        return [first, second](ExportFormModel& f, ImageDocument& d) {
            first(f, d);
            second(f, d);
        };
    };
    // Goes to the document and not through the form, so a case using it shows that the fields
    // follow a change they did not make.
    const auto undo = [](ExportFormModel&, ImageDocument& d) { d.undo(); };
    // The turn is computed from the source's own width and height, and reaches the document as one
    // change, hence one undo step.
    const auto turn = [](ExportFormModel&, ImageDocument& d) {
        EditState state = d.state();
        state.rotateClockwise(d.asset().width, d.asset().height);
        d.change(state);
    };

    struct Case {
        const char* what;
        int width;  // of the source; its height is 600
        Act act;
        // Compared with the field letter for letter: "0800" stays "0800" although the width
        // committed is 800.
        QString widthText;
        QString limitText;
        int outputWidth;
        // Empty as long as no width has been set. Going back to the full width gives 1.0 and not
        // empty, so the two are told apart.
        std::optional<double> outputScale;
        // In bytes, while the field holds KB of 1000 bytes: 500 typed is 500000 here, and 100000
        // is 100000000.
        std::optional<qint64> byteLimit;
        // With both fields wrong only the width is named; the limit's message shows once the width
        // is right.
        QString message;  // "width", "limit" or empty
        size_t steps;     // undo steps the case leaves
    };
    const std::optional<double> unscaled;
    // Some numbers traced: half of 1281 is cut to 640, a scale of 640/1281. Half of 1 stays at 1,
    // which changes nothing and leaves no step. "0640" on a 1280 image is a scale of 0.5; turned,
    // the image is 600 wide, so the width becomes 300 and the field is rewritten to "300". Undoing
    // under a rejected 17-digit limit takes back the last limit that was committed and replaces
    // the rejected text.
    const Case cases[] = {
        {"the fields start as the image", 1280, [](auto&, auto&) {}, u"1280"_s, u""_s, 1280, unscaled, {}, {}, 0},
        {"an empty width", 1280, type({}), {}, {}, 1280, unscaled, {}, u"width"_s, 0},
        {"zero", 1280, type(u"0"_s), u"0"_s, {}, 1280, unscaled, {}, u"width"_s, 0},
        {"a negative width", 1280, type(u"-5"_s), u"-5"_s, {}, 1280, unscaled, {}, u"width"_s, 0},
        {"a leading space", 1280, type(u" 800"_s), u" 800"_s, {}, 1280, unscaled, {}, u"width"_s, 0},
        {"a unit", 1280, type(u"800px"_s), u"800px"_s, {}, 1280, unscaled, {}, u"width"_s, 0},
        {"full-width digits", 1280, type(u"８００"_s), u"８００"_s, {}, 1280, unscaled, {}, u"width"_s, 0},
        {"one over the width", 1280, type(u"1281"_s), u"1281"_s, {}, 1280, unscaled, {}, u"width"_s, 0},
        {"half the width", 1280, type(u"640"_s), u"640"_s, {}, 640, 0.5, {}, {}, 1},
        {"back to the whole width", 1280, then(type(u"640"_s), type(u"1280"_s)), u"1280"_s, {}, 1280, 1.0, {}, {}, 2},
        {"a leading zero stays as typed", 1280, then(type(u"800"_s), type(u"0800"_s)), u"0800"_s, {}, 800, 0.625, {},
         {}, 1},
        {"0800 over another width stays as typed", 1280, type(u"0800"_s), u"0800"_s, {}, 800, 0.625, {}, {}, 1},
        {"Return after the rule applied", 1280,
         then(type(u"640"_s), [](ExportFormModel& f, ImageDocument&) { f.applyWidth(); }), u"640"_s, {}, 640, 0.5, {}, {},
         1},
        {"original size", 1281, then(type(u"100"_s), [](ExportFormModel& f, ImageDocument&) { f.chooseSize(Size::original); }),
         u"1281"_s, {}, 1281, 1.0, {}, {}, 2},
        {"50% of 1281", 1281, [](ExportFormModel& f, ImageDocument&) { f.chooseSize(Size::half); }, u"640"_s, {}, 640,
         640.0 / 1281, {}, {}, 1},
        {"50% of 1", 1, [](ExportFormModel& f, ImageDocument&) { f.chooseSize(Size::half); }, u"1"_s, {}, 1, unscaled,
         {}, {}, 0},
        {"a zero limit", 1280, limit(u"0"_s), u"1280"_s, u"0"_s, 1280, unscaled, {}, u"limit"_s, 0},
        {"a limit over 100000", 1280, limit(u"100001"_s), u"1280"_s, u"100001"_s, 1280, unscaled, {}, u"limit"_s, 0},
        {"the largest limit", 1280, limit(u"100000"_s), u"1280"_s, u"100000"_s, 1280, unscaled, 100000000, {}, 1},
        {"an emptied limit", 1280, then(limit(u"500"_s), limit({})), u"1280"_s, {}, 1280, unscaled, {}, {}, 2},
        {"a wrong width and a wrong limit", 1280, then(type(u"x"_s), limit(u"0"_s)), u"x"_s, u"0"_s, 1280, unscaled, {},
         u"width"_s, 0},
        {"the width fixed, the limit still wrong", 1280, then(then(type(u"x"_s), limit(u"0"_s)), type(u"1000"_s)),
         u"1000"_s, u"0"_s, 1000, 1000.0 / 1280, {}, u"limit"_s, 1},
        {"1 MB", 1280, [](ExportFormModel& f, ImageDocument&) { f.choosePreset(Preset::mb1); }, u"1280"_s, u"1000"_s,
         1280, unscaled, 1000000, {}, 1},
        {"500 KB, then none", 1280,
         [](ExportFormModel& f, ImageDocument&) {
             // Two choices are two steps, even though the second brings back the state the first
             // one started from.
             f.choosePreset(Preset::kb500);
             f.choosePreset(Preset::none);
         },
         u"1280"_s, {}, 1280, unscaled, {}, {}, 2},
        {"a turn syncs the width", 1280, then(type(u"0640"_s), turn), u"300"_s, {}, 300, 0.5, {}, {}, 2},
        {"undoing a limit rewrites the field", 1280, then(then(limit(u"500"_s), limit(u"800"_s)), undo), u"1280"_s,
         u"500"_s, 1280, unscaled, 500000, {}, 1},
        {"undoing a width rewrites the field", 1280, then(then(type(u"900"_s), type(u"700"_s)), undo), u"900"_s, {}, 900,
         900.0 / 1280, {}, {}, 1},
        {"undo under a 17-digit limit, back to none", 1280,
         then(then(limit(u"500"_s), limit(u"12345678901234567"_s)), undo), u"1280"_s, {}, 1280, unscaled, {}, {}, 0},
        {"undo under a 17-digit limit, back to a limit", 1280,
         then(then(then(limit(u"300"_s), limit(u"500"_s)), limit(u"12345678901234567"_s)), undo), u"1280"_s, u"300"_s,
         1280, unscaled, 300000, {}, 1},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so the step count at the end belongs to this case alone.
        auto [document, model] = form(c.width, 600);
        c.act(*model, *document);
        // The oriented width is read after the act, since a turn changes the range the message has
        // to name.
        const QString expected = c.message == u"width"_s   ? widthMessage(model->orientedWidth())
                                 : c.message == u"limit"_s ? limitMessage()
                                                          : QString();
        EXPECT_EQ(model->widthText(), c.widthText) << c.what;
        // Cases write no limit as either {} or an empty literal; QString treats null and empty as
        // equal, so both match.
        EXPECT_EQ(model->limitText(), c.limitText) << c.what;
        EXPECT_EQ(document->state().outputWidth, c.outputWidth) << c.what;
        // This is an exact comparison of doubles, which is why the table writes 900.0 / 1280 as a
        // division and not as a rounded decimal.
        EXPECT_EQ(document->state().outputScale, c.outputScale) << c.what;
        EXPECT_EQ(document->state().byteLimit, c.byteLimit) << c.what;
        EXPECT_EQ(model->validation(), expected) << c.what;
        // The document carries the same message as the form, and holds no value at all, not an
        // empty string, when the entries are right.
        EXPECT_EQ(document->inputError(), expected.isEmpty() ? std::nullopt : std::optional(expected)) << c.what;
        // Rejected entries add no step, and neither does retyping the committed value in another
        // spelling, such as 0800 over 800.
        EXPECT_EQ(document->undoStates().size(), c.steps) << c.what;
    }
}

// Walks one form through its display states in order: untouched, edited, with a result, computing,
// failed. Later checks lean on earlier steps, above all on the 1 MB limit chosen near the start,
// so the order matters.
TEST_F(ExportFormTest, menuTitlesResultLinePreviewShrinkAndTheJpegNote) {
    auto [document, model] = form(1280, 600);
    ExportFormModel::Display shown = model->display();
    EXPECT_EQ(shown.sizeMenuTitle, VorLocalization::text(u"原始 100%"_s));
    EXPECT_EQ(shown.presetTitle, VorLocalization::text(u"不限"_s));
    EXPECT_FALSE(shown.resultLine);
    EXPECT_TRUE(shown.previewShown);
    EXPECT_FALSE(shown.previewEnabled) << "no export yet, preview off";

    model->setWidthText(u"640"_s);
    model->choosePreset(Preset::mb1);
    shown = model->display();
    // 640 is exactly half of 1280, yet the title falls back to the general word; it does not name
    // the matching percentage.
    EXPECT_EQ(shown.sizeMenuTitle, VorLocalization::text(u"尺寸"_s));
    // The 1 MB preset is shown in KB, like the limit field it fills.
    EXPECT_EQ(shown.presetTitle, u"1000 KB"_s);

    // The bytes held, or those of the file once they were let go, counted when written or as it stands.
    const QString file = fixture.app.home.path() + u"/export.png"_s;
    // The file has to exist before the line is read, because this first result holds no bytes and
    // gives no count, leaving the size on disk (1234) as the only source.
    writeFile(file, QByteArray(1234, 'x'));
    // Built with the document's current state, so it counts as the export of what is set now. 640
    // × 300 is the 1280 × 600 image at half width.
    ExportResult written {QByteArray(), QImage(), 640, 300, document->state(), file};
    document->setResult(written);
    EXPECT_EQ(model->display().resultLine, u"640 × 300 px · "_s + ImageFailure::bytes(1234));
    // A recorded count wins over the disk: the file still has 1234 bytes, but the line now says
    // 58650.
    written.fileBytes = 58650;
    document->setResult(written);
    EXPECT_EQ(model->display().resultLine, u"640 × 300 px · "_s + ImageFailure::bytes(58650));
    // With the bytes held in memory their own length is shown, and no file is needed.
    ExportResult result {QByteArray(245300, 'x'), QImage(), 640, 300, document->state()};
    document->setResult(result);
    EXPECT_EQ(model->display().resultLine, u"640 × 300 px · "_s + ImageFailure::bytes(245300));
    EXPECT_FALSE(model->display().resultStale);
    EXPECT_TRUE(model->display().previewEnabled) << "ready";
    // The finished result stays in the document, so what hides the line and disables the preview
    // here is the running export alone.
    document->setComputing(true);
    EXPECT_FALSE(model->display().resultLine) << "hidden while an export runs";
    EXPECT_TRUE(model->display().computing);
    EXPECT_FALSE(model->display().previewEnabled);
    // Switched on from outside the form, since the form itself refuses to do so while computing.
    preview.setExportPreview(true);
    EXPECT_TRUE(model->display().previewEnabled) << "a preview that is on can always be switched off";
    // The first toggle switches off and the second does nothing: off is allowed in any case tested
    // here, on only when a result is ready.
    model->togglePreview();
    EXPECT_FALSE(preview.exportPreview());
    model->togglePreview();
    EXPECT_FALSE(preview.exportPreview()) << "not ready: it does not switch on";
    // Ends the run so that the next checks see the error by itself.
    document->setComputing(false);

    document->setExportError(u"太大了"_s);
    EXPECT_FALSE(model->display().resultLine);
    // The limit is still the 1000 KB chosen above; taking it away below turns the offer off.
    EXPECT_TRUE(model->display().canShrinkFurther) << "a limit is set";
    model->choosePreset(Preset::none);
    EXPECT_FALSE(model->display().canShrinkFurther);

    struct Note {
        bool alpha;
        ImageFormat format;
        bool shown;
    };
    // The note needs both an alpha channel and JPEG. The second and third entries each drop one of
    // the two conditions.
    for (const Note& note : {Note {true, ImageFormat::jpeg, true}, Note {true, ImageFormat::png, false},
                             Note {false, ImageFormat::jpeg, false}}) {
        auto [picture, notes] = form(200, 100, note.alpha);
        notes->chooseFormat(note.format);
        EXPECT_EQ(notes->display().jpegNote, note.shown) << note.alpha << " " << rawValue(note.format).toStdString();
    }
}

// If the scale were taken against the 400 px source, the turned image at 150 would give 0.375 and
// the cropped one at 100 would give 0.25. Against the width as shown, 150/300 and 100/200 are both
// 0.5.
TEST_F(ExportFormTest, theScaleIsTakenAgainstTheTurnedOrCroppedWidth) {
    const auto turn = [](ImageDocument& d) {
        EditState state = d.state();
        state.rotateClockwise(d.asset().width, d.asset().height);
        d.change(state);
    };
    const auto crop = [](ImageDocument& d) {
        EditState state = d.state();
        // Keeps the left half at full height, so the oriented width drops from 400 to 200.
        state.setCrop(QRectF(0, 0, 200, 300), d.asset().width, d.asset().height);
        d.change(state);
    };
    struct Case {
        const char* what;
        std::function<void(ImageDocument&)> edit;
        // Chooses between the two ways in: typing that is then finished, or a text set and
        // committed at once.
        bool typed;
        int oriented;
    };
    const Case cases[] = {
        {"turned, set", turn, false, 300},
        {"turned, typed", turn, true, 300},
        {"cropped, typed", crop, true, 200},
    };
    for (const Case& c : cases) {
        auto [document, model] = form(400, 300);
        c.edit(*document);
        // Stops here if the edit did not give the expected width, since the half computed next
        // would mean nothing.
        ASSERT_EQ(model->orientedWidth(), c.oriented) << c.what;
        const QString half = QString::number(c.oriented / 2);
        if (c.typed) {
            model->typeWidth(half);
            model->finishTyping();
        } else {
            model->setWidthText(half);
        }
        EXPECT_EQ(document->state().outputWidth, c.oriented / 2) << c.what;
        EXPECT_EQ(document->state().outputScale, 0.5) << c.what;
    }
}

// A run is the typing in one field until something ends it: Return, a move to the other field, or
// an undo. However often it is committed on the way, it leaves one undo step, counted from the
// state before its first key.
TEST_F(ExportFormTest, typingReachesTheImageOnceItRestsAndARunOfTypingIsOneUndoStep) {
    using Run = std::function<void(ExportFormModel&, ImageDocument&)>;
    // Each key, then the rest that lets the run's text reach the image.
    const auto rest = [](ExportFormModel& f) { ASSERT_TRUE(waitUntil([&] { return !f.commitPending(); })); };
    // The texts follow each other without a wait, so only the last one matters. Ending in "80x"
    // therefore leaves 1280 and no step, although "80" on the way was valid.
    const auto keys = [](QStringList texts) {
        return [texts](ExportFormModel& f, ImageDocument&) {
            for (const QString& text : texts) {
                f.typeWidth(text);
            }
        };
    };
    struct Case {
        const char* what;
        Run run;
        int outputWidth;   // once the run is finished
        size_t steps;
        int afterUndo;     // the width one undo gives back
        QString textAfterUndo = {};  // when not that width
    };
    const Case cases[] = {
        {"three keys without a rest", keys({u"8"_s, u"80"_s, u"800"_s}), 800, 1, 1280},
        {"three keys with rests between",
         [&](ExportFormModel& f, ImageDocument& d) {
             // Each rest commits a width, so the image passes through 8, 80 and 800, but the three
             // commits share one step and one undo goes straight to 1280.
             for (const QString& text : {u"8"_s, u"80"_s, u"800"_s}) {
                 f.typeWidth(text);
                 rest(f);
                 EXPECT_EQ(d.state().outputWidth, text.toInt());
             }
         },
         800, 1, 1280},
        {"typed back to where the run began",
         [&](ExportFormModel& f, ImageDocument&) {
             // This is a step of its own, before the run. The run goes from 640 to 800 and back to
             // 640, so its step disappears again: one step is left, and undoing that one gives
             // 1280.
             f.setWidthText(u"640"_s);
             f.typeWidth(u"800"_s);
             rest(f);
             f.typeWidth(u"640"_s);
         },
         640, 1, 1280},
        {"an undo and redo end the run",
         [&](ExportFormModel& f, ImageDocument& d) {
             f.typeWidth(u"800"_s);
             rest(f);
             // The pair leaves the width at 800 but closes the run, so 700 becomes a second step
             // and one undo stops at 800.
             d.undo();
             d.redo();
             f.typeWidth(u"700"_s);
         },
         700, 2, 800},
        {"a wrong key keeps the last width", keys({u"8"_s, u"80"_s, u"80x"_s}), 1280, 0, 1280, u"80x"_s},
        {"a run ended by Return, then another", 
         [&](ExportFormModel& f, ImageDocument&) {
             f.typeWidth(u"800"_s);
             // Return closes the run at 800; 600 starts another, hence two steps.
             f.applyWidth();
             f.typeWidth(u"600"_s);
         },
         600, 2, 800},
        {"typing moves to the limit",
         [&](ExportFormModel& f, ImageDocument& d) {
             f.typeWidth(u"800"_s);
             // Typing in the other field commits the waiting width before the limit's own run
             // begins. The two steps are width and limit, so one undo takes back the limit and the
             // width stays 800.
             f.typeLimit(u"5"_s);
             EXPECT_EQ(d.state().outputWidth, 800) << "the width went in first";
             f.typeLimit(u"50"_s);
         },
         800, 2, 800},
    };
    for (const Case& c : cases) {
        auto [document, model] = form(1280, 600);
        // Set before the run, so cases that rest between keys take next to no time.
        model->setTypingPause(std::chrono::milliseconds(1));
        c.run(*model, *document);
        // Commits what the last key left waiting; for cases that end without a rest this is what
        // brings the final text to the image.
        model->finishTyping();
        EXPECT_FALSE(model->commitPending()) << c.what;
        EXPECT_EQ(document->state().outputWidth, c.outputWidth) << c.what;
        EXPECT_EQ(document->undoStates().size(), c.steps) << c.what;
        // With no step to take back, as after "80x", this changes nothing and the rejected text
        // stays in the field.
        document->undo();
        EXPECT_EQ(document->state().outputWidth, c.afterUndo) << c.what;
        EXPECT_EQ(model->widthText(), c.textAfterUndo.isEmpty() ? QString::number(c.afterUndo) : c.textAfterUndo)
            << c.what;
    }

    // Typed, the limit too waits, and the line meanwhile is not the export of what is typed.
    auto [document, model] = form(1280, 600);
    // Made for the current state, so it is up to date until the typing below starts.
    document->setResult(ExportResult {QByteArray("png"), QImage(), 1280, 600, document->state()});
    for (const QString& text : {u"5"_s, u"50"_s, u"500"_s}) {
        model->typeLimit(text);
    }
    EXPECT_EQ(document->state().byteLimit, std::nullopt);
    // The document's state has not changed yet; the waiting text alone makes the line stale.
    EXPECT_TRUE(model->display().resultStale);
    // Created after setResult and the typing, so signals they may have caused are not mistaken for
    // the commit.
    QSignalSpy committed(document.get(), &ImageDocument::changed);
    ASSERT_TRUE(committed.wait(30000)) << "the rest commits without a key";
    // The spy accepts any change of the document, so the value itself is awaited too. The extra
    // capture gives the lambda a plain reference, since older compilers cannot capture a
    // structured binding.
    ASSERT_TRUE(waitUntil([&, &document = document] { return document->state().byteLimit == 500000; }));
    EXPECT_EQ(document->undoStates().size(), 1u);

    // A form that goes (another image shown) right after a key keeps what was typed.
    model->typeWidth(u"900"_s);
    // Destroying the model commits the waiting 900 as a second step, with no pause and no Return.
    model.reset();
    EXPECT_EQ(document->state().outputWidth, 900);
    EXPECT_EQ(document->undoStates().size(), 2u);
}

// The request is an image ID held by the app: only the form of that image may take it, one turn of
// the event loop after appearing, and it clears the ID when it does.
TEST_F(ExportFormTest, theWidthFieldTakesTheFocusOnTheNextTurnOnlyWhenAskedForThisImage) {
    auto document = image(400, 300);
    auto other = image(400, 300);
    app().setExportFocusID(other->id());
    {
        ExportFormModel elsewhere(document, app(), nullptr);
        QSignalSpy focus(&elsewhere, &ExportFormModel::widthFocusRequested);
        elsewhere.appear();
        bool turned = false;
        // Nothing is expected to happen, so there is no signal to wait for. This timer, queued
        // after appear(), marks that the event loop has had its turn.
        QTimer::singleShot(0, [&] { turned = true; });
        ASSERT_TRUE(waitUntil([&] { return turned; }));
        EXPECT_EQ(focus.count(), 0);
        // The request must survive a form of another image, or the right form would find nothing
        // to answer.
        EXPECT_EQ(app().exportFocusID, other->id());
    }

    ExportFormModel asked(other, app(), nullptr);
    QSignalSpy focus(&asked, &ExportFormModel::widthFocusRequested);
    asked.appear();
    EXPECT_EQ(focus.count(), 0) << "not within the turn that shows the form";
    ASSERT_TRUE(waitUntil([&] { return focus.count() == 1; }));
    // Taken once and cleared, so showing the form again does not pull the focus back.
    EXPECT_EQ(app().exportFocusID, std::nullopt);

    // A form gone within its turn takes its request with it.
    app().setExportFocusID(document->id());
    auto gone = std::make_unique<ExportFormModel>(document, app(), nullptr);
    gone->appear();
    // Destroyed before the event loop runs again. A queued request that outlived the form would
    // act on a dead object.
    gone.reset();
    bool turned = false;
    QTimer::singleShot(0, [&] { turned = true; });
    ASSERT_TRUE(waitUntil([&] { return turned; }));
    // Still set, so a later form of this image could answer it.
    EXPECT_EQ(app().exportFocusID, document->id());
}

TEST_F(ExportFormTest, leavingTheFormWithAWrongEntryLeavesTheImageReady) {
    auto [document, model] = form(400, 300);
    document->setResult(ExportResult {QByteArray("png"), QImage(), 400, 300, document->state()});
    ASSERT_TRUE(document->ready());
    // Makes the document unready through its input error only; the state and the result stay as
    // they were.
    model->setWidthText(u"abc"_s);
    EXPECT_FALSE(document->ready());
    // Closing the form drops the error along with the entry. Otherwise the image would stay
    // blocked by a text no field shows any more.
    model.reset();
    EXPECT_EQ(document->inputError(), std::nullopt);
    EXPECT_TRUE(document->ready()) << "nothing wrong was committed";
}


TEST_F(ExportFormTest, theToolbarsUndoTakesBackAWidthTypedAMomentAgo) {
    auto document = image(1280, 600);
    // Needs this-> because the new variable already hides the fixture's function of the same name.
    auto editor = this->editor(document);
    ExportFormModel& form = *editor->exportForm();
    form.setWidthText(u"1000"_s);
    // Left waiting on top of the committed 1000, so the undo below meets a step and an unfinished
    // entry.
    form.typeWidth(u"800"_s);
    ASSERT_TRUE(form.commitPending());
    // The waiting 800 is committed first and then undone, giving 1000 with 800 to redo. Were it
    // skipped, the undo would take back 1000 and land on 1280.
    editor->perform({ToolbarAction::Kind::undo});
    EXPECT_FALSE(form.commitPending()) << "the typed width became a step before the undo";
    EXPECT_EQ(document->state().outputWidth, 1000);
    ASSERT_EQ(document->redoStates().size(), 1u);
    EXPECT_EQ(document->redoStates().back().outputWidth, 800);
    editor->perform({ToolbarAction::Kind::redo});
    EXPECT_EQ(document->state().outputWidth, 800);
}

}  // namespace

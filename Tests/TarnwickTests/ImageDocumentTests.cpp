/*
 * Exercises an image document without any widget: its edit history, the countdown until it closes,
 * the hold before a first save, pinning, status text, recovery and preview sizes. Tests move time
 * with a hand clock, and elapsed seconds are settled by advanceExpiration or by setters that pause
 * or resume the countdown, so the order of clock moves and calls decides what is charged. Edits
 * pass through change, undo and redo, and a committed one raises the revision and renews the
 * oriented preview before the change hook runs. A small observer counts signals and hook runs to
 * show that calls without effect stay silent.
 */
#include "DocumentFixtures.h"
#include "TestSupport.h"

#include "Document/ImageDocument.h"
#include "Files/RecoveryRecord.h"

#include <QColor>
#include <QSize>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using DocumentFixtures::editWithWidth;
using DocumentFixtures::HandClock;

namespace {

// Counts the document's change signals and runs of its change hook.
struct Observer {
    // Both callbacks point at this observer, so the document must not change once the observer is
    // gone.
    explicit Observer(ImageDocument& document)
    {
        QObject::connect(&document, &ImageDocument::changed, &document, [this] { ++changes; });
        document.setOnChange([this] { ++hooks; });
    }

    void reset() { changes = hooks = 0; }

    int changes = 0;
    int hooks = 0;
};

// The recovery entry the document itself would be saved as, with the given countdown.
RecoveryRecord recordOf(const ImageDocument& document, const Expiration& expiration)
{
    // Uses the document's present edit and saved edit, so restoring this record leaves both as
    // they are. The first-save flag is not among the arguments; tests that need it set it on the
    // record afterwards.
    return RecoveryRecord(document.id(), document.name(), std::nullopt, std::nullopt, std::nullopt, document.state(),
                          document.savedState(), expiration, document.id().toString(QUuid::WithoutBraces) + ".image",
                          std::nullopt, std::nullopt, std::nullopt);
}

// Source space crop of the preview's red top-left quadrant, turned a quarter.
EditState croppedAndTurned(const ImageAsset& asset)
{
    EditState state = asset.initialState();
    // The crop is given in unturned source pixels and so comes before the turn. On the 64 by 48
    // preview it leaves 32 by 24, which the quarter turn makes 24 by 32.
    state.setCrop(QRectF(0, 0, asset.width / 2, asset.height / 2), asset.width, asset.height);
    state.rotateClockwise(asset.width, asset.height);
    return state;
}

}  // namespace

TEST(ImageDocument, startsWithTheAssetsEditAndAFullCountdown)
{
    // A start other than zero shows that lastTick is read from the clock when the document is
    // made. Taken as zero, it would charge 42 s at the first tick.
    HandClock clock(42);
    const ImageAsset asset = DocumentFixtures::asset();
    const auto document = DocumentFixtures::document(clock, asset, true, Origin::imported);
    EXPECT_EQ(document->state(), asset.initialState());
    EXPECT_EQ(document->savedState(), asset.initialState());
    EXPECT_EQ(document->expiration().remaining, 300);
    EXPECT_FALSE(document->expiration().pinned);
    EXPECT_EQ(document->expiration().origin(), Origin::imported);
    EXPECT_EQ(document->lastTick(), 42);
    EXPECT_TRUE(document->requiresInitialSave());
    // The edit equals the saved edit, so it is the pending first save alone that makes saving
    // necessary.
    EXPECT_TRUE(document->needsSaving());
    EXPECT_EQ(document->orientedPreview(), asset.preview);
    EXPECT_EQ(document->revision(), 0);
}

TEST(ImageDocument, undoReachesBackOnlyTheLastHundredEdits)
{
    HandClock clock;
    const auto document = DocumentFixtures::document(clock);
    const ImageAsset& asset = document->asset();
    for (int width = 100; width <= 200; ++width)  // 101 edits
        document->change(editWithWidth(asset, width));
    // The 101 edits push the initial state and the widths 100 to 199, which is one too many, so
    // the oldest entry, the initial state, falls out.
    EXPECT_EQ(document->undoStates().size(), 100u);
    EXPECT_EQ(document->revision(), 101);

    // Each undo counts as a revision too: 101 edits and 100 undos give 201. The revision tells
    // that something changed and not how deep the history is.
    while (!document->undoStates().empty())
        document->undo();
    EXPECT_EQ(document->state(), editWithWidth(asset, 100)) << "the initial state is no longer reachable";
    EXPECT_EQ(document->redoStates().size(), 100u);
    EXPECT_EQ(document->revision(), 201);
}

TEST(ImageDocument, changeAfterUndoDropsRedoButUndoAfterRedoKeepsIt)
{
    HandClock clock;
    const auto document = DocumentFixtures::document(clock);
    const EditState initial = document->state();
    const EditState a = editWithWidth(document->asset(), 101);
    const EditState b = editWithWidth(document->asset(), 102);
    const EditState c = editWithWidth(document->asset(), 103);
    document->change(a);
    document->change(b);
    document->change(c);

    // The redo stack grows at its back: two undos leave c, b, the redo takes b off, and the last
    // undo puts it back. The next state to redo is therefore the last element.
    document->undo();
    document->undo();
    document->redo();
    document->undo();
    EXPECT_EQ(document->state(), a);
    EXPECT_EQ(document->redoStates(), (std::vector<EditState> {c, b}));
    EXPECT_EQ(document->undoStates(), (std::vector<EditState> {initial}));

    document->redo();
    const EditState d = editWithWidth(document->asset(), 104);
    // The redo before this brought back b and left c waiting. The new edit pushes b onto the undo
    // stack and drops c, which no longer follows from the current state.
    document->change(d);
    EXPECT_EQ(document->state(), d);
    EXPECT_TRUE(document->redoStates().empty());
    EXPECT_EQ(document->undoStates(), (std::vector<EditState> {initial, a, b}));
}

TEST(ImageDocument, anEqualEditOrAnEmptyStackChangesNothing)
{
    HandClock clock;
    const auto document = DocumentFixtures::document(clock);
    Observer observer(*document);

    // With nothing on either stack both calls return without raising the revision.
    document->undo();
    document->redo();
    EXPECT_EQ(document->revision(), 0);
    EXPECT_EQ(document->state(), document->asset().initialState());

    const EditState a = editWithWidth(document->asset(), 101);
    document->change(a);
    document->change(editWithWidth(document->asset(), 102));
    // The undo makes a the current edit again and leaves one state to redo, so the change to a
    // below is an equal edit that has something to lose.
    document->undo();
    document->setNotice(u"已复制"_s);
    observer.reset();

    // Treated as a real edit, this would clear the redo stack and the notice and raise the
    // revision to 4.
    document->change(a);
    EXPECT_EQ(document->revision(), 3);
    EXPECT_EQ(document->redoStates().size(), 1u);
    EXPECT_EQ(document->undoStates().size(), 1u);
    EXPECT_EQ(document->notice(), u"已复制"_s);
    EXPECT_EQ(observer.hooks, 0);
    EXPECT_EQ(observer.changes, 0);
}

TEST(ImageDocument, everyCommittedEditShowsInPreviewRevisionAndNoticeBeforeTheHookRuns)
{
    HandClock clock;
    const auto document = DocumentFixtures::document(clock);
    // Copied, so the expectations below do not depend on what the document does with its asset
    // later.
    const ImageAsset asset = document->asset();
    struct Seen {
        EditState state;
        int revision;
        QSize preview;
        QRgb farCorner;
        QString notice;
    };
    std::vector<Seen> seen;
    // The document keeps this hook. A shared pointer captured in it would make the document own
    // itself and stay alive for good.
    const std::weak_ptr<ImageDocument> weak = document;
    document->setOnChange([weak, &seen] {
        if (const auto d = weak.lock()) {
            const QImage& preview = d->orientedPreview();
            // The values are copied while the hook runs, since later edits would overwrite them.
            // This is how the test sees that the preview is already renewed at that moment.
            seen.push_back({d->state(), d->revision(), preview.size(),
                            preview.pixel(preview.width() - 1, preview.height() - 1), d->notice()});
        }
    });

    const EditState edited = croppedAndTurned(asset);
    document->setNotice(u"已复制"_s);
    document->change(edited);
    // The edit before cleared the notice, so it is set again; otherwise an empty notice in the
    // next record would prove nothing. Setting it does not run the hook, as the three records
    // below confirm.
    document->setNotice(u"已复制"_s);
    document->undo();
    document->setNotice(u"已复制"_s);
    document->redo();

    ASSERT_EQ(seen.size(), 3u);
    const std::vector<std::pair<EditState, QSize>> expected {
        {edited, QSize(24, 32)}, {asset.initialState(), QSize(64, 48)}, {edited, QSize(24, 32)}};
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].state, expected[i].first);
        // Undo raises the revision as an edit does, so the three steps read 1, 2 and 3.
        EXPECT_EQ(seen[i].revision, int(i) + 1);
        EXPECT_EQ(seen[i].preview, expected[i].second);
        EXPECT_TRUE(seen[i].notice.isEmpty());
    }
    // Cropped to the red quadrant, the far corner is red; uncropped it is the grey quadrant's.
    EXPECT_EQ(seen[0].farCorner, QColor(Qt::red).rgb());
    EXPECT_EQ(seen[1].farCorner, QColor(Qt::gray).rgb());
}

TEST(ImageDocument, eachPausingFlagStopsTheCountdownWithoutLosingEarlierSeconds)
{
    using Setter = void (ImageDocument::*)(bool);
    // Setters held as member pointers let one sequence of clock moves test each flag in the same
    // way.
    const std::vector<std::pair<const char*, Setter>> flags {
        {"hover", &ImageDocument::setHover},
        {"dragging", &ImageDocument::setDragging},
        {"questionShown", &ImageDocument::setQuestionShown},
        {"editorQueued", &ImageDocument::setEditorQueued},
        {"computing", &ImageDocument::setComputing},
        {"saving", &ImageDocument::setSaving},
        {"copying", &ImageDocument::setCopying},
        {"ocrWorking", &ImageDocument::setOcrWorking},
        {"batchSelected", &ImageDocument::setBatchSelected},
        {"batchWorking", &ImageDocument::setBatchWorking},
        {"countdownDisabled", &ImageDocument::setCountdownDisabled},
    };
    for (const auto& [name, set] : flags) {
        SCOPED_TRACE(name);
        HandClock clock;
        const auto document = DocumentFixtures::document(clock);
        clock.advance(10);
        (*document.*set)(true);  // the 10 s before the pause are charged here
        clock.advance(50);
        // Ticking during the pause settles these 50 s without charge. They are not made up for
        // later.
        EXPECT_FALSE(document->advanceExpiration());
        EXPECT_EQ(document->expiration().remaining, 290);
        clock.advance(30);
        (*document.*set)(false);  // the paused 80 s are settled uncharged
        clock.advance(5);
        EXPECT_FALSE(document->advanceExpiration());
        // Of the 95 s that passed, the 10 before the pause and the 5 after it are charged: 300 -
        // 15 = 285.
        EXPECT_EQ(document->expiration().remaining, 285);
    }
}

TEST(ImageDocument, countdownRunsOutAtZeroAndNeverGoesBelow)
{
    HandClock clock;
    const auto document = DocumentFixtures::document(clock);
    // Halves are exact in binary, so the remaining time can be compared without a tolerance.
    clock.advance(299.5);
    EXPECT_FALSE(document->advanceExpiration());
    EXPECT_EQ(document->expiration().remaining, 0.5);
    clock.advance(0.5);
    EXPECT_TRUE(document->advanceExpiration());
    EXPECT_EQ(document->expiration().remaining, 0);
    clock.advance(10);
    // Running out is a lasting state: a later tick answers true again and the remaining time stays
    // at zero, even with 10 s more elapsed.
    EXPECT_TRUE(document->advanceExpiration());
    EXPECT_EQ(document->expiration().remaining, 0);
}

TEST(ImageDocument, aClockThatRunsBackwardsNeverAddsTime)
{
    HandClock clock;
    const auto document = DocumentFixtures::document(clock);
    clock.advance(10);
    document->advanceExpiration();
    // The clock now reads 90 s before the start. The negative step is charged as zero, but the
    // last tick moves back with the clock; otherwise nothing would count until the clock had
    // caught up again.
    clock.advance(-100);
    EXPECT_FALSE(document->advanceExpiration());
    EXPECT_EQ(document->expiration().remaining, 290);
    // Time counts again from the earlier reading.
    clock.advance(5);
    document->advanceExpiration();
    EXPECT_EQ(document->expiration().remaining, 285);
}

TEST(ImageDocument, anImageAwaitingItsFirstSaveIsHeldUntilSaved)
{
    HandClock clock;
    const auto document = DocumentFixtures::document(clock, DocumentFixtures::asset(), true, Origin::imported);
    // Far longer than the 300 s countdown, so a hold that merely slowed the countdown would show.
    clock.advance(100000);
    EXPECT_FALSE(document->advanceExpiration()) << "its private copy is the only one";
    EXPECT_EQ(document->expiration().remaining, 300);

    // The first save: the time until then is settled under the hold, not charged afterwards.
    clock.advance(100);
    // Clearing the flag settles the 100 s under the old rule before the new one applies. In the
    // other order they would be charged at the next tick.
    document->setRequiresInitialSave(false);
    clock.advance(5);
    EXPECT_FALSE(document->advanceExpiration());
    EXPECT_EQ(document->expiration().remaining, 295);
    // 295 s are left and exactly these pass, so the document closes at zero and not one tick
    // later.
    clock.advance(295);
    EXPECT_TRUE(document->advanceExpiration());
}

TEST(ImageDocument, restoreAppliesTheRecordsCountdownAndTheHoldTakesOverFromThere)
{
    // Every pairing of the two flags is tried, because the record must win over the way the
    // document was created.
    for (const bool createdHeld : {false, true}) {
        for (const bool recordHeld : {false, true}) {
            SCOPED_TRACE(std::string(createdHeld ? "created held" : "created free") +
                         (recordHeld ? ", record held" : ", record free"));
            HandClock clock;
            const auto document = DocumentFixtures::document(clock, DocumentFixtures::asset(), createdHeld);
            RecoveryRecord record = recordOf(*document, Expiration(Origin::imported, 2));
            record.requiresInitialSave = recordHeld;
            document->restore(record);
            // Even a held document keeps the 2 s at first: restoring does not fill up the
            // countdown by itself.
            EXPECT_EQ(document->expiration().remaining, 2) << "the record is applied as written";
            clock.advance(10);
            EXPECT_EQ(document->advanceExpiration(), !recordHeld);
            // After 10 s a free document has used up its 2 s and stops at 0. For a held one the
            // tick charges nothing and puts the countdown back to 300.
            EXPECT_EQ(document->expiration().remaining, recordHeld ? 300 : 0);
        }
    }
}

TEST(ImageDocument, pinningTwiceEndsUnpinnedWithAFullCountdownAndNoFrames)
{
    HandClock clock;
    const auto document = DocumentFixtures::document(clock);
    // The half point shows that the pinned frame is kept as given and not rounded to whole pixels.
    const QRectF frame(1400.5, 60, 280, 210);
    const QRectF screen(0, 0, 1728, 1117);
    clock.advance(40);
    document->togglePin(frame, screen);
    EXPECT_TRUE(document->expiration().pinned);
    // The 40 s that had passed are given back: pinning fills the countdown up again.
    EXPECT_EQ(document->expiration().remaining, 300);
    EXPECT_EQ(document->pinnedFrame(), frame);
    EXPECT_EQ(document->pinnedScreenFrame(), screen);

    clock.advance(1000);
    EXPECT_FALSE(document->advanceExpiration());
    EXPECT_EQ(document->expiration().remaining, 300);

    clock.advance(20);
    // The 20 s since the last tick fall into the pinned time. They are settled before the pin
    // comes off, so the countdown starts from a full 300.
    document->togglePin(frame, screen);
    EXPECT_FALSE(document->expiration().pinned);
    EXPECT_EQ(document->expiration().remaining, 300);
    // Both frames are optional and become empty, so a stale position cannot be taken for that of a
    // pinned card.
    EXPECT_FALSE(document->pinnedFrame());
    EXPECT_FALSE(document->pinnedScreenFrame());
    clock.advance(10);
    document->advanceExpiration();
    EXPECT_EQ(document->expiration().remaining, 290) << "time while pinned is not charged after unpinning";
}

TEST(ImageDocument, becomingTheEditorsImageRestartsTheCountdownEvenWhenItIsOff)
{
    HandClock clock;
    const auto document = DocumentFixtures::document(clock);
    clock.advance(30);
    document->advanceExpiration();
    // 270 s are left at this point. With the countdown switched off, the return to 300 below can
    // only come from opening the editor.
    document->setCountdownDisabled(true);
    document->setEditing(true);
    EXPECT_EQ(document->expiration().remaining, 300);

    document->setCountdownDisabled(false);
    // The countdown is on again, so it is the editing flag alone that keeps these 100 s from being
    // charged.
    clock.advance(100);
    document->advanceExpiration();
    EXPECT_EQ(document->expiration().remaining, 300) << "held while edited";

    document->setEditing(false);
    clock.advance(7);
    document->advanceExpiration();
    // Leaving the editor does not restart the countdown; it goes on from 300 and loses the 7 s.
    EXPECT_EQ(document->expiration().remaining, 293);
}

TEST(ImageDocument, statusLineTakesTheFirstMatch)
{
    // The expected texts are English literals, so the language has to be set before a status is
    // asked for.
    TestHome home;
    home.useLanguage(u"en"_s);
    using Setup = std::function<void(ImageDocument&, HandClock&)>;
    const auto restoreWith = [](double remaining) {
        // Captures the number by value, because the returned setup runs after restoreWith has
        // ended.
        return [remaining](ImageDocument& d, HandClock&) {
            d.restore(recordOf(d, Expiration(Origin::screenshot, remaining)));
        };
    };
    // Makes the edit differ from the saved one, which is what puts Unsaved into a pinned card's
    // status.
    const auto edit = [](ImageDocument& d) { d.change(editWithWidth(d.asset(), 99)); };
    const auto pin = [](ImageDocument& d) { d.togglePin(QRectF(10, 10, 200, 150), QRectF(0, 0, 1440, 900)); };
    // The rows together fix the order: saving comes first, then pinned, with an unsaved note where
    // it applies, then the wait for a first save, then the countdown switched off, and last the
    // time. The time rounds up, so 59.5 s read as 01:00, and 00:00 appears only when nothing is
    // left.
    const std::vector<std::tuple<const char*, Setup, QString>> cases {
        {"full countdown", [](ImageDocument&, HandClock&) {}, u"05:00"_s},
        {"59.5 s left rounds up", [](ImageDocument& d, HandClock& c) { c.advance(240.5); d.advanceExpiration(); },
         u"01:00"_s},
        {"0.2 s left rounds up", [](ImageDocument& d, HandClock& c) { c.advance(299.8); d.advanceExpiration(); },
         u"00:01"_s},
        {"run out", [](ImageDocument& d, HandClock& c) { c.advance(300); d.advanceExpiration(); }, u"00:00"_s},
        {"countdown off", [](ImageDocument& d, HandClock&) { d.setCountdownDisabled(true); }, u"Countdown off"_s},
        {"pinned", [&](ImageDocument& d, HandClock&) { pin(d); }, u"Pinned"_s},
        {"pinned wins over countdown off",
         [&](ImageDocument& d, HandClock&) {
             d.setCountdownDisabled(true);
             pin(d);
         },
         u"Pinned"_s},
        {"pinned with an unsaved edit",
         [&](ImageDocument& d, HandClock&) {
             edit(d);
             pin(d);
         },
         u"Pinned · Unsaved"_s},
        {"before its first save", [](ImageDocument& d, HandClock&) { d.setRequiresInitialSave(true); },
         u"Unsaved"_s},
        {"before its first save with the countdown off",
         [](ImageDocument& d, HandClock&) {
             d.setCountdownDisabled(true);
             d.setRequiresInitialSave(true);
         },
         u"Unsaved"_s},
        {"pinned before its first save",
         [&](ImageDocument& d, HandClock&) {
             d.setRequiresInitialSave(true);
             pin(d);
         },
         u"Pinned · Unsaved"_s},
        {"pinned with the edit saved",
         [&](ImageDocument& d, HandClock&) {
             edit(d);
             // Marks the current edit as saved, so the pinned card loses its unsaved note although
             // the picture has been edited.
             d.setSavedState(d.state());
             pin(d);
         },
         u"Pinned"_s},
        {"saving wins",
         [&](ImageDocument& d, HandClock&) {
             edit(d);
             pin(d);
             d.setSaving(true);
         },
         u"Saving"_s},
        {"restored below zero", restoreWith(-5), u"00:00"_s},
        // An edited recovery file may hold any number; the text stays within what an integer shows.
        {"restored absurdly large", restoreWith(1e300), u"16666666666666:40"_s},
    };
    // The last two rows show both bounds of the time text: a negative rest reads as zero, and a
    // huge one stops at 1e15 seconds, which is 16666666666666 minutes and 40 seconds.
    for (const auto& [name, setup, expected] : cases) {
        SCOPED_TRACE(name);
        HandClock clock;
        const auto document = DocumentFixtures::document(clock);
        setup(*document, clock);
        EXPECT_EQ(document->status(), expected);
    }
}

TEST(ImageDocument, restoreAppliesTheRecordToAFreshDocument)
{
    HandClock clock;
    const auto document = DocumentFixtures::document(clock);
    const ImageAsset asset = document->asset();
    // The edit, saved edit, countdown, pin and frames in this record all differ from those of a
    // fresh document, so one that was not taken over would show.
    Expiration expiration(Origin::imported, 123.5);
    expiration.pinned = true;
    const EditState saved = editWithWidth(asset, 200);
    const EditState edited = croppedAndTurned(asset);
    RecoveryRecord record(document->id(), document->name(), std::nullopt, QByteArray("bookmark"), std::nullopt, edited,
                          saved, expiration, "x.image", std::nullopt, QRectF(5.25, 6, 280, 210),
                          QRectF(0, 0, 1728, 1117));
    document->restore(record);

    EXPECT_EQ(document->state(), edited);
    EXPECT_EQ(document->savedState(), saved);
    EXPECT_EQ(document->expiration().remaining, 123.5);
    EXPECT_TRUE(document->expiration().pinned);
    EXPECT_EQ(document->expiration().origin(), Origin::imported);
    EXPECT_EQ(document->bookmark(), QByteArray("bookmark"));
    EXPECT_EQ(document->pinnedFrame(), QRectF(5.25, 6, 280, 210));
    EXPECT_EQ(document->pinnedScreenFrame(), QRectF(0, 0, 1728, 1117));
    // The preview is derived from the edit and is not part of the record, so restoring has to
    // render it anew: 24 by 32 is the cropped and turned size.
    EXPECT_EQ(document->orientedPreview().size(), QSize(24, 32));
    // Restoring is not an edit: the restored picture becomes the new starting point, with no step
    // to undo and the revision still at zero.
    EXPECT_TRUE(document->undoStates().empty());
    EXPECT_TRUE(document->redoStates().empty());
    EXPECT_EQ(document->revision(), 0);
    // No first save is pending here; the restored edit differs from the restored saved one, and
    // that is reason enough.
    EXPECT_TRUE(document->needsSaving());
}

TEST(ImageDocument, restoreTakesAMissingFirstSaveFlagAsFalse)
{
    const std::vector<std::pair<std::optional<bool>, bool>> cases {
        {std::nullopt, false}, {false, false}, {true, true}};
    for (const auto& [stored, expected] : cases) {
        SCOPED_TRACE(stored ? (*stored ? "true" : "false") : "absent");
        HandClock clock;
        // Created as needing a first save, so a flag left as it was shows.
        const auto document = DocumentFixtures::document(clock, DocumentFixtures::asset(), true);
        RecoveryRecord record = recordOf(*document, Expiration(Origin::screenshot, 300));
        record.requiresInitialSave = stored;
        document->restore(record);
        EXPECT_EQ(document->requiresInitialSave(), expected);
        // The record's edit equals its saved edit, so whether saving is needed follows from the
        // flag alone.
        EXPECT_EQ(document->needsSaving(), expected);
    }
}

TEST(ImageDocument, readyOnlyWithAFinishedExportOfTheCurrentEdit)
{
    using Setup = std::function<void(ImageDocument&)>;
    const auto exportOf = [](const EditState& state) {
        // Its 8 by 6 size differs from the 64 by 48 preview, so the size alone tells which of the
        // two images is shown.
        QImage image(8, 6, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::yellow);
        // The result carries the edit it was made from, and readiness compares that with the
        // document's current edit.
        return ExportResult {"png", image, 8, 6, state};
    };
    const std::vector<std::tuple<const char*, Setup, bool>> cases {
        {"export of the current edit", [&](ImageDocument& d) { d.setResult(exportOf(d.state())); }, true},
        {"no export yet", [](ImageDocument&) {}, false},
        {"export running",
         [&](ImageDocument& d) {
             d.setResult(exportOf(d.state()));
             d.setComputing(true);
         },
         false},
        {"invalid entry in the form",
         [&](ImageDocument& d) {
             // The export is finished and current, so the wrong entry in the form is the one thing
             // that holds readiness back.
             d.setResult(exportOf(d.state()));
             d.setInputError(u"宽度无效"_s);
         },
         false},
        {"export of an earlier edit",
         [&](ImageDocument& d) {
             d.setResult(exportOf(d.state()));
             d.change(editWithWidth(d.asset(), 100));
         },
         false},
    };
    for (const auto& [name, setup, expected] : cases) {
        SCOPED_TRACE(name);
        HandClock clock;
        const auto document = DocumentFixtures::document(clock);
        setup(*document);
        EXPECT_EQ(document->ready(), expected);
        // What a card shows: the export once there is one, else the oriented preview.
        const QImage expectedImage = document->result() ? document->result()->image : document->orientedPreview();
        EXPECT_EQ(document->image(), expectedImage);
        EXPECT_EQ(document->image().size(), document->result() ? QSize(8, 6) : QSize(64, 48));
    }
}

TEST(ImageDocument, sendsOneChangeSignalPerRealChange)
{
    using Action = std::function<void(ImageDocument&, HandClock&)>;
    const Action nothing = [](ImageDocument&, HandClock&) {};
    const auto pin = [](ImageDocument& d, HandClock&) { d.togglePin(QRectF(1, 2, 3, 4), QRectF(0, 0, 800, 600)); };
    // One object serves both the first and the repeated setResult, so the second call brings an
    // equal value. The document does not have to be ready for this.
    const ExportResult result {"bytes", QImage(2, 2, QImage::Format_ARGB32_Premultiplied), 2, 2,
                               EditState(ImageFormat::png, 2)};
    struct Case {
        const char* name;
        Action setup;
        Action act;
        int expected;
    };
    const std::vector<Case> cases {
        {"a committed edit", nothing, [](ImageDocument& d, HandClock&) { d.change(editWithWidth(d.asset(), 9)); }, 1},
        {"an equal edit", nothing, [](ImageDocument& d, HandClock&) { d.change(d.state()); }, 0},
        {"undo with nothing to undo", nothing, [](ImageDocument& d, HandClock&) { d.undo(); }, 0},
        {"a busy flag turning on", nothing, [](ImageDocument& d, HandClock&) { d.setComputing(true); }, 1},
        {"a busy flag set to what it is", nothing, [](ImageDocument& d, HandClock&) { d.setComputing(false); }, 0},
        {"hover while the clock stands", nothing, [](ImageDocument& d, HandClock&) { d.setHover(true); }, 0},
        {"hover settling elapsed time", nothing,
         [](ImageDocument& d, HandClock& c) {
             // Hover on its own changes nothing to show, but it pauses the countdown, which first
             // settles these 3 s. The changed rest is what sends the signal.
             c.advance(3);
             d.setHover(true);
         },
         1},
        {"a tick without elapsed time", nothing, [](ImageDocument& d, HandClock&) { d.advanceExpiration(); }, 0},
        {"a tick with elapsed time", nothing,
         [](ImageDocument& d, HandClock& c) {
             c.advance(1);
             d.advanceExpiration();
         },
         1},
        {"a tick while pinned", pin,
         [](ImageDocument& d, HandClock& c) {
             // The second passes on the clock, but a pinned document is not charged for it, so its
             // display has no reason to change.
             c.advance(1);
             d.advanceExpiration();
         },
         0},
        {"pinning with elapsed time", nothing,
         [&](ImageDocument& d, HandClock& c) {
             // Settling 5 s, filling up the countdown and storing the frames must come out as one
             // signal, so that listeners redraw once.
             c.advance(5);
             pin(d, c);
         },
         1},
        {"the same notice", nothing, [](ImageDocument& d, HandClock&) { d.setNotice(QString()); }, 0},
        {"the same export again", [&](ImageDocument& d, HandClock&) { d.setResult(result); },
         [&](ImageDocument& d, HandClock&) { d.setResult(result); }, 0},
        {"a new saved edit", nothing,
         [](ImageDocument& d, HandClock&) { d.setSavedState(editWithWidth(d.asset(), 9)); }, 1},
        {"the same file link", nothing, [](ImageDocument& d, HandClock&) { d.setCurrentURL(std::nullopt); }, 0},
        {"becoming the editor's image", nothing, [](ImageDocument& d, HandClock&) { d.setEditing(true); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandClock clock;
        const auto document = DocumentFixtures::document(clock);
        c.setup(*document, clock);
        // Attached after the setup, so signals from pinning or from the first export are not
        // counted.
        Observer observer(*document);
        c.act(*document, clock);
        EXPECT_EQ(observer.changes, c.expected);
    }
}

TEST(ImageDocument, awayFromTheEditorItKeepsPreviewsOfACardsSizeUntilTheFullOnesComeBack)
{
    HandClock clock;
    const auto document = DocumentFixtures::document(clock, DocumentFixtures::asset(6400, 3840));
    const QImage full = document->asset().preview;
    // The preview is smaller than the image itself: 6400 by 3840 is brought down to a longer side
    // of 1600, a quarter of the size.
    ASSERT_EQ(full.size(), QSize(1600, 960));
    EXPECT_TRUE(document->detailed());
    const QString copy = u"/transfers/A/copy.png"_s;
    QImage jpegLook = full.copy();
    // One pixel is enough to make this image unequal to the plain preview, so the checks can tell
    // the two apart.
    jpegLook.setPixel(0, 0, qRgb(1, 2, 3));
    document->setResult(ExportResult {QByteArray(), jpegLook, 6400, 3840, document->state(), copy});
    int changes = 0;
    QObject::connect(document.get(), &ImageDocument::changed, document.get(), [&] { ++changes; });

    // The longer side becomes 400 and the other follows: 960 * 400 / 1600 = 240. The asset's
    // preview, the oriented one and the export's image all shrink under one signal.
    document->rest(400);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(document->detailed());
    EXPECT_TRUE(document->resultResting());
    EXPECT_EQ(document->asset().preview.size(), QSize(400, 240));
    EXPECT_EQ(document->orientedPreview().size(), QSize(400, 240));
    EXPECT_EQ(document->image().size(), QSize(400, 240));
    // The two points lie in opposite quadrants of the small image, so their colours show that the
    // whole picture was scaled and not cut down to a corner.
    EXPECT_EQ(QColor(document->orientedPreview().pixel(20, 20)), QColor(Qt::red));
    EXPECT_EQ(QColor(document->orientedPreview().pixel(380, 220)), QColor(Qt::gray));
    // Already at rest, so nothing is scaled again and no second signal goes out.
    document->rest(400);
    EXPECT_EQ(changes, 1);

    // The export's preview is taken only while the export is still that file.
    document->detail(full, u"/transfers/B/copy.png"_s, jpegLook);
    EXPECT_TRUE(document->detailed());
    EXPECT_EQ(document->orientedPreview(), full);
    EXPECT_TRUE(document->resultResting());
    // Now the path matches the held export, so its full image comes back as well.
    document->detail(full, copy, jpegLook);
    EXPECT_FALSE(document->resultResting());
    EXPECT_EQ(document->image(), jpegLook);

    // An export that looks like the plain preview keeps sharing it at rest.
    document->setResult(ExportResult {QByteArray(), document->orientedPreview(), 6400, 3840, document->state(), copy});
    document->rest(400);
    // Equal cache keys mean that both images share the same pixels, so resting did not scale the
    // picture twice or keep two copies in memory.
    EXPECT_EQ(document->result()->image.cacheKey(), document->orientedPreview().cacheKey());
}

/*
 * Drives the controller's list of editor images and the navigation bar built from it: stepping,
 * closing, the window's close button, the paused countdown and which buttons are enabled. Tests
 * arrange a ControllerFixture, act on its controller, then read back the selection, the list and
 * what the fixture's windows and dialogs recorded. EditorNavigationModel::make() takes its values
 * from the controller when called, so the state has to be arranged first. In the widget test the
 * buttons act on the controller, and refresh() brings the result back to the bar.
 */
#include "ControllerFixture.h"

#include "Localization/VorLocalization.h"
#include "Recent/RecentImage.h"
#include "Windows/EditorNavigationBar.h"
#include "Windows/EditorNavigationModel.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using DocumentFixtures::editWithWidth;

namespace {

// Three saved images listed in the editor in the order A, B, C, one of them
// selected in the editor.
struct ThreeListed {
    // The images are listed before one is selected, so the order stays A, B, C whichever index is
    // asked for. The index must be 0 to 2, as it is used unchecked.
    explicit ThreeListed(int selectedIndex = 1) {
        images = {f.linkedImage(), f.linkedImage(), f.linkedImage()};
        app().includeInEditor(images);
        app().edit(images[std::size_t(selectedIndex)]);
    }

    AppController& app() { return f.controller(); }
    // Looks the selection up in the fixture's own images rather than in the controller's list,
    // which makes it an independent check on editorDocumentIndex(). It gives -1 when nothing, or
    // some other image, is selected.
    int selectedIndex() {
        for (std::size_t index = 0; index < images.size(); ++index) {
            if (app().selected == images[index]) {
                return int(index);
            }
        }
        return -1;
    }

    ControllerFixture f;
    std::vector<std::shared_ptr<ImageDocument>> images;
};

// What keeps the editor from stepping or closing, and whether the window's
// close button then closes the window itself.
struct Blocker {
    const char* name;
    // Needs an image selected beforehand, since the crop entry reads the identifier of
    // app.selected; ThreeListed sees to that.
    std::function<void(AppController&)> apply;
    bool windowCloses;
};

const std::vector<Blocker>& blockers() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid in every test that loops over it. Where home or the batch panel covers the image the
    // window may close; in the other three states it has to stay.
    static const std::vector<Blocker> cases {
        {"home shown", [](AppController& app) { app.homePresented = true; }, true},
        {"batch panel shown", [](AppController& app) { app.batchPresented = true; }, true},
        {"crop being edited", [](AppController& app) { app.cropEditingDocumentID = app.selected->id(); }, false},
        {"close confirmation shown", [](AppController& app) { app.closeConfirmationShown = true; }, false},
        {"file panel shown", [](AppController& app) { app.filePanelShown = true; }, false},
    };
    return cases;
}

}  // namespace

TEST(EditorNavigation, stepsWithinTheListAndStopsAtBothEnds) {
    struct Case {
        int from;
        int offset;
        int to;
    };
    // A step that would pass an end is refused whole, not shortened to the last image: from 1 by
    // +2 stays at 1 rather than reaching 2, and from 0 by -3 stays at 0. From 2 by -2 lands
    // exactly on 0 and is allowed.
    const std::vector<Case> cases {
        {0, +1, 1}, {1, +1, 2}, {2, +1, 2}, {0, -1, 0}, {1, -1, 0}, {2, -1, 1}, {2, -2, 0}, {1, +2, 1}, {0, -3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("from " + std::to_string(c.from) + " by " + std::to_string(c.offset));
        ThreeListed t(c.from);
        // Taken after the set-up, which itself calls edit(), so that only the step is measured. A
        // refused step must not show the editor again.
        const int shownBefore = t.f.windows.editorShown;
        t.app().moveEditorDocument(c.offset);
        EXPECT_EQ(t.selectedIndex(), c.to);
        EXPECT_EQ(t.app().editorDocumentIndex(), c.to);
        EXPECT_EQ(t.f.windows.editorShown, shownBefore + (c.to != c.from ? 1 : 0));
        for (std::size_t index = 0; index < t.images.size(); ++index) {
            // Checked on all three images, because a step has to lower the flag of the image it
            // leaves as well as raise it on the one it reaches.
            EXPECT_EQ(t.images[index]->editing(), int(index) == c.to) << "only the shown image is being edited";
        }
    }
}

TEST(EditorNavigation, nextThenPreviousReturnsToTheSameImage) {
    ThreeListed t(1);
    t.app().moveEditorDocument(+1);
    EXPECT_EQ(t.app().selected, t.images[2]);
    t.app().moveEditorDocument(-1);
    EXPECT_EQ(t.app().selected, t.images[1]);
    EXPECT_EQ(t.app().editorDocumentIDs,
              QList<QUuid>({t.images[0]->id(), t.images[1]->id(), t.images[2]->id()}))
        << "stepping never reorders the list";
}

TEST(EditorNavigation, blockedStateChangesNothing) {
    for (const Blocker& blocker : blockers()) {
        SCOPED_TRACE(blocker.name);
        // The middle image is selected, so there is a neighbour on both sides and a refused step
        // can only be due to the blocker.
        ThreeListed t(1);
        blocker.apply(t.app());
        EXPECT_FALSE(t.app().canNavigateEditorDocuments());
        const int shownBefore = t.f.windows.editorShown;

        // If both steps went through they would cancel out and leave the middle image selected all
        // the same. The count of editor showings below is what would give them away.
        t.app().moveEditorDocument(+1);
        t.app().moveEditorDocument(-1);
        t.app().closeCurrentEditorDocument();
        EXPECT_EQ(t.app().windowShouldClose(), blocker.windowCloses);
        // Lets anything the calls above have queued run, so that a late close or question would
        // show in the checks that follow.
        QCoreApplication::processEvents();

        EXPECT_EQ(t.app().selected, t.images[1]);
        EXPECT_EQ(t.f.windows.editorShown, shownBefore);
        for (const auto& image : t.images) {
            EXPECT_TRUE(t.f.listed(image));
        }
        EXPECT_TRUE(t.f.app.dialogs.alerts.empty());
    }
}

TEST(EditorNavigation, aSelectedImageOutsideTheListStepsNowhere) {
    ControllerFixture f;
    const auto a = f.linkedImage();
    const auto b = f.linkedImage();
    const auto outside = f.linkedImage();
    f.controller().includeInEditor({a, b});
    // Home would block stepping by itself. With it out of the way, the refusal below has to come
    // from the image's absence from the list.
    f.controller().homePresented = false;
    f.controller().selected = outside;  // as the batch panel leaves it

    // No index at all, rather than -1: adding +1 to -1 would give 0 and wrongly open the first
    // listed image.
    EXPECT_EQ(f.controller().editorDocumentIndex(), std::nullopt);
    for (const int offset : {-1, +1}) {
        f.controller().moveEditorDocument(offset);
        EXPECT_EQ(f.controller().selected, outside);
    }
    EXPECT_EQ(f.windows.editorShown, 0);

    f.controller().selected.reset();
    EXPECT_EQ(f.controller().editorDocumentIndex(), std::nullopt);
    f.controller().moveEditorDocument(+1);
    EXPECT_EQ(f.controller().selected, nullptr);
}

TEST(EditorNavigation, listKeepsFirstShownOrderAndSkipsClosedImages) {
    ControllerFixture f;
    const auto a = f.linkedImage();
    const auto b = f.linkedImage();
    const auto c = f.linkedImage();
    f.controller().includeInEditor({b, a});
    // Only c is new here, so it goes to the end and b, a becomes b, a, c, whatever order this call
    // names them in.
    f.controller().includeInEditor({a, c, b});
    EXPECT_EQ(f.controller().editorDocumentIDs, QList<QUuid>({b->id(), a->id(), c->id()}))
        << "an image already listed keeps its place";

    f.controller().edit(c);
    EXPECT_EQ(f.controller().editorDocumentIndex(), 2);
    // A listed identifier whose image left the open documents is no longer part of the editor's list.
    std::erase(f.controller().documents, a);
    const auto listed = f.controller().editorDocuments();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0], b);
    EXPECT_EQ(listed[1], c);
    // The index counts only images still open: with a gone the list is b, c, so the same image
    // moves from index 2 to 1 without being touched.
    EXPECT_EQ(f.controller().editorDocumentIndex(), 1);
    // Steps over the place a had held and lands on b.
    f.controller().moveEditorDocument(-1);
    EXPECT_EQ(f.controller().selected, b);
}

TEST(EditorNavigation, closingTheCurrentImageShowsItsNeighbour) {
    struct Case {
        const char* name;
        int selected;
        int neighbour;  // -1: the list is empty afterwards
    };
    // The image after the closed one takes over, and only the last one falls back to the image
    // before it: closing A shows B, closing B shows C, closing C shows B.
    const std::vector<Case> cases {
        {"first", 0, 1},
        {"middle", 1, 2},
        {"last", 2, 1},
    };
    for (const Case& c : cases) {
        for (const bool throughWindow : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (throughWindow ? ", window's close button" : ", close command"));
            ThreeListed t(c.selected);
            const auto closed = t.images[std::size_t(c.selected)];
            if (throughWindow) {
                // The question has an effect: windowShouldClose() closes the current image itself
                // and answers false so that the window remains for the neighbour.
                EXPECT_FALSE(t.app().windowShouldClose()) << "the window stays; the image goes";
            } else {
                t.app().closeCurrentEditorDocument();
            }
            EXPECT_FALSE(t.f.listed(closed));
            EXPECT_FALSE(t.app().editorDocumentIDs.contains(closed->id()));
            EXPECT_EQ(t.app().selected, t.images[std::size_t(c.neighbour)]);
            EXPECT_TRUE(t.app().selected->editing());
            // The images are saved, so neither route has a reason to ask.
            EXPECT_TRUE(t.f.app.dialogs.alerts.empty());
        }
    }
}

TEST(EditorNavigation, theWindowsCloseButtonClosesTheLastImageThenTheWindow) {
    ControllerFixture f;
    const auto only = f.linkedImage();
    f.controller().edit(only);
    // The same call gives two answers in turn. The first closes the image and brings up home; the
    // second finds home shown, where no image stands in the way, and lets the window go.
    EXPECT_FALSE(f.controller().windowShouldClose());
    EXPECT_FALSE(f.listed(only));
    EXPECT_TRUE(f.controller().homePresented) << "the last image gone, the window shows home";
    EXPECT_TRUE(f.controller().windowShouldClose());
}

TEST(EditorNavigation, theWindowsCloseButtonAsksAboutAnUnsavedImageAndKeepsTheWindow) {
    ThreeListed t(1);
    const auto unsaved = t.images[1];
    // Leaves the image with an unsaved edit, which is what turns the close into a question.
    unsaved->change(editWithWidth(unsaved->asset(), 50));
    // Set before the close is asked for, so that the answer is ready when the alert comes up.
    t.f.app.dialogs.answers = {2};  // cancel

    EXPECT_FALSE(t.app().windowShouldClose());
    // The answer to the window comes back before the question is settled, so the outcome has to be
    // waited for. The flag alone would not do: it may also be down before the question starts,
    // hence the recorded alert as the second condition.
    ASSERT_TRUE(waitUntil([&] { return !t.app().closeConfirmationShown && !t.f.app.dialogs.alerts.empty(); }));
    // Gives a close that wrongly followed the cancelled question the chance to happen before the
    // checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(t.f.app.dialogs.alerts.size(), 1u);
    EXPECT_TRUE(t.f.listed(unsaved));
    EXPECT_EQ(t.app().selected, unsaved);
}

TEST(EditorNavigation, theWindowClosesWhenThereIsNothingToCloseInIt) {
    struct Case {
        const char* name;
        std::function<void(ControllerFixture&)> arrange;
    };
    const std::vector<Case> cases {
        {"no main window", [](ControllerFixture& f) { f.windows.exists = false; }},
        {"no image selected", [](ControllerFixture& f) { f.controller().selected.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerFixture f;
        const auto image = f.linkedImage();
        f.controller().edit(image);
        // Runs after edit(), which selects the image again and would undo the missing selection.
        // The image has to stay listed in both cases: the window goes, its images do not.
        c.arrange(f);
        EXPECT_TRUE(f.controller().windowShouldClose());
        EXPECT_TRUE(f.listed(image));
    }
}

TEST(EditorNavigation, listedImagesPauseTheirCountdownOnlyWhileTheEditorShows) {
    struct Case {
        const char* name;
        bool home;
        bool visible;
        bool queued;
    };
    // An image is queued only if home is away and the window is visible; either one failing lets
    // the countdown run.
    const std::vector<Case> cases {
        {"editor shown", false, true, true},
        {"home shown", true, true, false},
        {"window hidden", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerFixture f;
        const auto listed = f.linkedImage();
        // Open but never listed: it has to lose time in each case, which shows that the clock and
        // tick() really moved.
        const auto other = f.linkedImage();
        f.controller().homePresented = c.home;
        f.windows.visible = c.visible;
        // The window's state is set first, so that the flag read on the next line already reflects
        // it.
        f.controller().includeInEditor({listed});
        EXPECT_EQ(listed->editorQueued(), c.queued);
        EXPECT_FALSE(other->editorQueued());

        f.clock.advance(30);
        f.controller().tick();
        // The countdown starts at 300. After advancing by 30 a queued image still has all of it,
        // any other 300 - 30 = 270.
        EXPECT_EQ(listed->expiration().remaining, c.queued ? 300 : 270);
        EXPECT_EQ(other->expiration().remaining, 270);
    }
}

TEST(EditorNavigation, clearingTheRecentImagesRewritesTheListEmpty) {
    ControllerFixture f;
    const auto image = f.linkedImage();
    f.controller().edit(image);
    const QString path = f.app.root() + QStringLiteral("/recent-images.json");
    // Without an entry in the file beforehand, an empty list after clearing would prove nothing.
    ASSERT_EQ(RecentImage::decodeList(readFile(path)).size(), 1u);
    int changes = 0;
    QObject::connect(&f.controller(), &AppController::changed, [&] { ++changes; });

    f.controller().clearRecentImages();
    EXPECT_TRUE(f.controller().recentImages.empty());
    EXPECT_TRUE(RecentImage::decodeList(readFile(path)).empty());
    // Connected after edit(), the counter sees only the clearing. One signal is enough; how many
    // are sent is left open.
    EXPECT_GE(changes, 1);
}

TEST(EditorNavigationBarModel, arrowsCounterAndCloseFollowThePositionInTheList) {
    struct Case {
        const char* name;
        int listed;    // images in the editor's list
        int selected;  // index in the list; -1: an open image outside it
        int position;
        int count;
        bool previous;
        bool next;
    };
    // An image outside the list still shows position 1 beside the list's own count, so the counter
    // never reads 0. The arrows cannot be worked out from that position alone: 1 of 2 would
    // otherwise enable the next arrow.
    const std::vector<Case> cases {
        {"one image", 1, 0, 1, 1, false, false},
        {"first of three", 3, 0, 1, 3, false, true},
        {"second of three", 3, 1, 2, 3, true, true},
        {"last of three", 3, 2, 3, 3, true, false},
        // Stepping does nothing from an image outside the list, so neither arrow may look usable.
        {"outside a list of two", 2, -1, 1, 2, false, false},
        {"outside a list of one", 1, -1, 1, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerFixture f;
        std::vector<std::shared_ptr<ImageDocument>> images;
        for (int index = 0; index < c.listed; ++index) {
            images.push_back(f.linkedImage());
        }
        f.controller().includeInEditor(images);
        if (c.selected >= 0) {
            f.controller().edit(images[std::size_t(c.selected)]);
        } else {
            // Without edit(), home has to be put away by hand; the new image is selected while the
            // list keeps its c.listed entries.
            f.controller().homePresented = false;
            f.controller().selected = f.linkedImage();
        }

        const EditorNavigationModel model = EditorNavigationModel::make(f.controller());
        EXPECT_EQ(model.middle, EditorNavigationModel::Middle::document);
        EXPECT_EQ(model.position, c.position);
        EXPECT_EQ(model.count, c.count);
        EXPECT_EQ(model.counterText, QStringLiteral("%1 / %2").arg(c.position).arg(c.count));
        // The expected text goes through the same translation call as a label would, so the check
        // holds in whatever language the tests run.
        EXPECT_EQ(model.counterAccessibleName,
                  VorLocalization::text(QStringLiteral("第 %1$@ 张，共 %2$@ 张"),
                                        {QString::number(c.position), QString::number(c.count)}));
        EXPECT_EQ(model.previousEnabled, c.previous);
        EXPECT_EQ(model.nextEnabled, c.next);
        EXPECT_TRUE(model.closeEnabled);

        // An enabled arrow moves, a disabled one would not have.
        const auto before = f.controller().selected;
        f.controller().moveEditorDocument(+1);
        // Ties the arrow to the controller: the model's idea of a next image must agree with what
        // moveEditorDocument() does from the same state.
        EXPECT_EQ(f.controller().selected != before, c.next);
    }
}

TEST(EditorNavigationBarModel, blockedNavigationDisablesArrowsAndCloseButNotOpen) {
    for (const Blocker& blocker : blockers()) {
        if (blocker.windowCloses) {
            continue;  // home and batch show no arrows at all
        }
        SCOPED_TRACE(blocker.name);
        // From the middle image both arrows would be enabled, so finding them off is the blocker's
        // doing.
        ThreeListed t(1);
        blocker.apply(t.app());
        const EditorNavigationModel model = EditorNavigationModel::make(t.app());
        EXPECT_EQ(model.middle, EditorNavigationModel::Middle::document);
        EXPECT_FALSE(model.previousEnabled);
        EXPECT_FALSE(model.nextEnabled);
        EXPECT_FALSE(model.closeEnabled);
        EXPECT_EQ(model.openTitle, VorLocalization::text(QStringLiteral("打开")));
        EXPECT_EQ(model.openHelp, VorLocalization::text(QStringLiteral("打开图片")));
    }
}

// Both states belong to the image rather than to the editor, so the user can still step away from
// it but not close it. The help and the accessible name stay the same while the button is off.
TEST(EditorNavigationBarModel, savingOrDraggingDisablesOnlyClose) {
    for (const bool saving : {true, false}) {
        SCOPED_TRACE(saving ? "saving" : "dragging");
        ThreeListed t(1);
        if (saving) {
            t.images[1]->setSaving(true);
        } else {
            t.images[1]->setDragging(true);
        }
        const EditorNavigationModel model = EditorNavigationModel::make(t.app());
        EXPECT_FALSE(model.closeEnabled);
        EXPECT_TRUE(model.previousEnabled);
        EXPECT_TRUE(model.nextEnabled);
        EXPECT_EQ(model.closeHelp, VorLocalization::text(QStringLiteral("关闭当前图片（⌘W），不删除原文件")));
        EXPECT_EQ(model.closeAccessibleName, VorLocalization::text(QStringLiteral("关闭当前图片")));
    }
}

TEST(EditorNavigationBarModel, batchPanelShowsItsLabelAndNoImageControls) {
    ThreeListed t(1);
    // An image is still selected, so this also shows that the batch label takes precedence over
    // the image controls. With the panel gone and no selection, the middle is left with nothing.
    t.app().batchPresented = true;
    const EditorNavigationModel batch = EditorNavigationModel::make(t.app());
    EXPECT_EQ(batch.middle, EditorNavigationModel::Middle::batchLabel);
    EXPECT_EQ(batch.batchLabel, VorLocalization::text(QStringLiteral("批量工作区")));

    t.app().batchPresented = false;
    t.app().selected.reset();
    EXPECT_EQ(EditorNavigationModel::make(t.app()).middle, EditorNavigationModel::Middle::nothing);
}

TEST(EditorNavigationBarWidget, buttonsShowTheModelAndDriveTheController) {
    ThreeListed t(0);
    EditorNavigationBar bar(t.app());
    ASSERT_NE(bar.nextButton(), nullptr);
    EXPECT_FALSE(bar.previousButton()->isEnabled());
    EXPECT_TRUE(bar.nextButton()->isEnabled());
    EXPECT_EQ(bar.counter()->text(), QStringLiteral("1 / 3"));
    EXPECT_EQ(bar.fileMenu()->model().help, t.images[0]->name());

    bar.nextButton()->click();
    EXPECT_EQ(t.app().selected, t.images[1]);
    // The test refreshes the bar itself instead of waiting for it to follow the controller.
    bar.refresh();
    EXPECT_EQ(bar.counter()->text(), QStringLiteral("2 / 3"));
    EXPECT_EQ(bar.fileMenu()->model().help, t.images[1]->name()) << "the file menu follows the editor's image";

    bar.closeButton()->click();
    EXPECT_FALSE(t.f.listed(t.images[1]));
    // B was closed from the middle of A, B, C, so C takes its place, by the same rule as the close
    // command.
    EXPECT_EQ(t.app().selected, t.images[2]);

    // An image outside the list: the arrows are off and a click on them does nothing.
    t.app().selected = t.f.linkedImage();
    bar.refresh();
    EXPECT_FALSE(bar.previousButton()->isEnabled());
    EXPECT_FALSE(bar.nextButton()->isEnabled());
    const auto outside = t.app().selected;
    // Qt ignores click() on a disabled button, so the selection can change here only if the button
    // was wrongly left enabled.
    bar.nextButton()->click();
    EXPECT_EQ(t.app().selected, outside);

    t.app().batchPresented = true;
    bar.refresh();
    ASSERT_NE(bar.batchLabel(), nullptr);
    EXPECT_EQ(bar.batchLabel()->text(), VorLocalization::text(QStringLiteral("批量工作区")));
    // Opening does not depend on an image in the editor, so it stays available while the batch
    // label replaces the image controls.
    EXPECT_TRUE(bar.openButton()->isEnabled());
}

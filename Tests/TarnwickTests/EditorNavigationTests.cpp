#include "ControllerFixture.h"

#include "Recent/RecentImage.h"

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
    explicit ThreeListed(int selectedIndex = 1) {
        images = {f.linkedImage(), f.linkedImage(), f.linkedImage()};
        app().includeInEditor(images);
        app().edit(images[std::size_t(selectedIndex)]);
    }

    AppController& app() { return f.controller(); }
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
    std::function<void(AppController&)> apply;
    bool windowCloses;
};

const std::vector<Blocker>& blockers() {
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
    const std::vector<Case> cases {
        {0, +1, 1}, {1, +1, 2}, {2, +1, 2}, {0, -1, 0}, {1, -1, 0}, {2, -1, 1}, {2, -2, 0}, {1, +2, 1}, {0, -3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("from " + std::to_string(c.from) + " by " + std::to_string(c.offset));
        ThreeListed t(c.from);
        const int shownBefore = t.f.windows.editorShown;
        t.app().moveEditorDocument(c.offset);
        EXPECT_EQ(t.selectedIndex(), c.to);
        EXPECT_EQ(t.app().editorDocumentIndex(), c.to);
        EXPECT_EQ(t.f.windows.editorShown, shownBefore + (c.to != c.from ? 1 : 0));
        for (std::size_t index = 0; index < t.images.size(); ++index) {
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
        ThreeListed t(1);
        blocker.apply(t.app());
        EXPECT_FALSE(t.app().canNavigateEditorDocuments());
        const int shownBefore = t.f.windows.editorShown;

        t.app().moveEditorDocument(+1);
        t.app().moveEditorDocument(-1);
        t.app().closeCurrentEditorDocument();
        EXPECT_EQ(t.app().windowShouldClose(), blocker.windowCloses);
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
    f.controller().homePresented = false;
    f.controller().selected = outside;  // as the batch panel leaves it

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
    EXPECT_EQ(f.controller().editorDocumentIndex(), 1);
    f.controller().moveEditorDocument(-1);
    EXPECT_EQ(f.controller().selected, b);
}

TEST(EditorNavigation, closingTheCurrentImageShowsItsNeighbour) {
    struct Case {
        const char* name;
        int selected;
        int neighbour;  // -1: the list is empty afterwards
    };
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
                EXPECT_FALSE(t.app().windowShouldClose()) << "the window stays; the image goes";
            } else {
                t.app().closeCurrentEditorDocument();
            }
            EXPECT_FALSE(t.f.listed(closed));
            EXPECT_FALSE(t.app().editorDocumentIDs.contains(closed->id()));
            EXPECT_EQ(t.app().selected, t.images[std::size_t(c.neighbour)]);
            EXPECT_TRUE(t.app().selected->editing());
            EXPECT_TRUE(t.f.app.dialogs.alerts.empty());
        }
    }
}

TEST(EditorNavigation, theWindowsCloseButtonClosesTheLastImageThenTheWindow) {
    ControllerFixture f;
    const auto only = f.linkedImage();
    f.controller().edit(only);
    EXPECT_FALSE(f.controller().windowShouldClose());
    EXPECT_FALSE(f.listed(only));
    EXPECT_TRUE(f.controller().homePresented) << "the last image gone, the window shows home";
    EXPECT_TRUE(f.controller().windowShouldClose());
}

TEST(EditorNavigation, theWindowsCloseButtonAsksAboutAnUnsavedImageAndKeepsTheWindow) {
    ThreeListed t(1);
    const auto unsaved = t.images[1];
    unsaved->change(editWithWidth(unsaved->asset(), 50));
    t.f.app.dialogs.answers = {2};  // cancel

    EXPECT_FALSE(t.app().windowShouldClose());
    ASSERT_TRUE(waitUntil([&] { return !t.app().closeConfirmationShown && !t.f.app.dialogs.alerts.empty(); }));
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
    const std::vector<Case> cases {
        {"editor shown", false, true, true},
        {"home shown", true, true, false},
        {"window hidden", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerFixture f;
        const auto listed = f.linkedImage();
        const auto other = f.linkedImage();
        f.controller().homePresented = c.home;
        f.windows.visible = c.visible;
        f.controller().includeInEditor({listed});
        EXPECT_EQ(listed->editorQueued(), c.queued);
        EXPECT_FALSE(other->editorQueued());

        f.clock.advance(30);
        f.controller().tick();
        EXPECT_EQ(listed->expiration().remaining, c.queued ? 300 : 270);
        EXPECT_EQ(other->expiration().remaining, 270);
    }
}

TEST(EditorNavigation, clearingTheRecentImagesRewritesTheListEmpty) {
    ControllerFixture f;
    const auto image = f.linkedImage();
    f.controller().edit(image);
    const QString path = f.app.root() + QStringLiteral("/recent-images.json");
    ASSERT_EQ(RecentImage::decodeList(readFile(path)).size(), 1u);
    int changes = 0;
    QObject::connect(&f.controller(), &AppController::changed, [&] { ++changes; });

    f.controller().clearRecentImages();
    EXPECT_TRUE(f.controller().recentImages.empty());
    EXPECT_TRUE(RecentImage::decodeList(readFile(path)).empty());
    EXPECT_GE(changes, 1);
}

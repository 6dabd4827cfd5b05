/*
 * Checks how the application controller switches between the home, editor and batch modes and when
 * it shows its window, with fakes behind its ports. The tests call into the controller, then read
 * its public flags, the image documents, the fake window's count of editor shows and a log of
 * calls on the batch session. The controller is built on first use, so ports must be configured
 * before anything asks for it. Table-driven tests build a fresh fixture per row, so no row
 * inherits state from the one before.
 */
#include "ControllerFixture.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Remembers what was asked of the batch session.
class BatchLog final : public BatchPort {
public:
    // The list is held by reference, so a test can still read the log after the controller has
    // taken ownership of this object through makeBatch.
    explicit BatchLog(QStringList& calls) : calls_(calls) {}
    bool isOpen() const override { return false; }
    bool running() const override { return false; }
    bool saving() const override { return false; }
    void opened() override { calls_.append(u"opened"_s); }
    void closed() override { calls_.append(u"closed"_s); }
    void cancel() override { calls_.append(u"cancel"_s); }
    // The document notices leave no entry, which lets tests compare the log exactly without
    // depending on how often documents are synchronised.
    void syncDocuments() override {}
    void documentChanged(const QUuid&) override {}
    void documentRemoved(const QUuid&) override {}
    void includeImportedDocuments(const QSet<QUuid>&) override {}
    void updatePauses() override { calls_.append(u"updatePauses"_s); }

private:
    QStringList& calls_;
};

// A controller with a fake main window and a batch session that keeps a log.
struct WindowsFixture {
    // The hook has to be in place before the first controller() call, because IsolatedApp reads it
    // while building the controller. Setting the clock makes that first call, so a later change to
    // configurePorts has no effect on this controller.
    WindowsFixture() {
        QDir().mkpath(app.root());
        app.configurePorts = [this](AppController::Ports& ports) {
            ports.windows = &windows;
            ports.makeBatch = [this](AppController&) { return std::make_unique<BatchLog>(batchCalls); };
        };
        controller().documentClock = clock.function();
    }

    AppController& controller() { return app.controller(); }

    // Three images listed in the editor, the second one shown there.
    void editThree() {
        for (int i = 0; i < 3; ++i) {
            images.push_back(DocumentFixtures::document(clock));
            controller().documents.push_back(images.back());
        }
        controller().includeInEditor(images);
        controller().edit(images[1]);
        // What the window does once it shows the editor.
        controller().updateEditorQueued();
    }

    IsolatedApp app;
    FakeWindows windows;
    DocumentFixtures::HandClock clock;
    QStringList batchCalls;
    std::vector<std::shared_ptr<ImageDocument>> images;
};

}  // namespace

TEST(AppControllerWindows, theBatchPanelPausesNoImageAndClosingItCancelsItsJob) {
    WindowsFixture f;
    f.editThree();
    for (const auto& image : f.images) {
        ASSERT_TRUE(image->editorQueued());
    }
    const int shown = f.windows.editorShown;

    f.controller().presentBatchPanel();
    EXPECT_FALSE(f.controller().homePresented);
    EXPECT_TRUE(f.controller().batchPresented);
    EXPECT_EQ(f.windows.editorShown, shown + 1);
    EXPECT_EQ(f.batchCalls, (QStringList {u"opened"_s}));
    for (const auto& image : f.images) {
        EXPECT_FALSE(image->editorQueued()) << "the panel's own selection pauses its images";
    }

    f.controller().closeBatchPanel();
    EXPECT_FALSE(f.controller().batchPresented);
    // The controller reports the closing through closed() alone; a separate cancel() or
    // updatePauses() call would add an entry and fail this check.
    EXPECT_EQ(f.batchCalls, (QStringList {u"opened"_s, u"closed"_s}));
    for (const auto& image : f.images) {
        EXPECT_TRUE(image->editorQueued()) << "the editor shows them again";
    }
}

TEST(AppControllerWindows, editingAnImageOrGoingHomeClosesTheBatchPanel) {
    const std::vector<std::pair<const char*, std::function<void(WindowsFixture&)>>> cases {
        {"edit", [](WindowsFixture& f) { f.controller().edit(f.images[1]); }},
        {"home", [](WindowsFixture& f) { f.controller().showHome(); }},
    };
    for (const auto& [name, leave] : cases) {
        SCOPED_TRACE(name);
        WindowsFixture f;
        f.editThree();
        f.controller().presentBatchPanel();
        ASSERT_TRUE(f.controller().batchPresented);
        // Drops the entries from presenting the panel, so what is found below was caused by
        // leaving it. The check asks for containment, since leaving may bring further calls such
        // as updatePauses.
        f.batchCalls.clear();
        leave(f);
        EXPECT_FALSE(f.controller().batchPresented);
        EXPECT_TRUE(f.batchCalls.contains(u"closed"_s)) << f.batchCalls.join(u", "_s).toStdString();
    }
}

TEST(AppControllerWindows, showingTheEditorSelectsTheFirstImageWhenNoneIs) {
    struct Case {
        const char* name;
        bool home;
        bool selectSecond;
        int expectedSelected;  // -1: none
    };
    const std::vector<Case> cases {
        {"editor, nothing selected", false, false, 0},
        {"editor, the second selected", false, true, 1},
        {"home leaves the selection alone", true, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerFixture f;
        const auto first = f.linkedImage();
        const auto second = f.linkedImage();
        f.controller().homePresented = c.home;
        if (c.selectSecond) {
            f.controller().selected = second;
        }
        f.controller().prepareEditorContent();
        // Index 0 stands for first, 1 for second and -1 for no selection. With the editor
        // presented and nothing selected the row expects 0, so first must become selected and
        // enter editing.
        const std::shared_ptr<ImageDocument> expected =
            c.expectedSelected < 0 ? nullptr : (c.expectedSelected == 0 ? first : second);
        EXPECT_EQ(f.controller().selected, expected);
        if (expected) {
            EXPECT_TRUE(expected->editing());
        }
        // Looks at an image that must not be in editing: second when first is expected, otherwise
        // first. The home row, which expects no selection, therefore checks first.
        EXPECT_FALSE((c.expectedSelected == 0 ? second : first)->editing());
    }

    ControllerFixture empty;
    empty.controller().homePresented = false;
    empty.controller().prepareEditorContent();
    EXPECT_EQ(empty.controller().selected, nullptr);
}

TEST(AppControllerWindows, closingTheWindowStopsWhatItShowsButKeepsTheModeAndSelection) {
    WindowsFixture f;
    f.editThree();
    f.controller().presentBatchPanel();
    FakeRecognition recognition(f.images[1].get());
    // Makes a recognition of the shown image look under way, so closing the window has something
    // to cancel.
    f.controller().activeOCRSession = &recognition;
    f.batchCalls.clear();

    f.controller().editorWindowWillClose();
    EXPECT_EQ(recognition.cancellations, QList<bool> {true});
    EXPECT_FALSE(f.controller().batchPresented);
    EXPECT_EQ(f.batchCalls, (QStringList {u"closed"_s}));
    EXPECT_FALSE(f.controller().homePresented);
    EXPECT_EQ(f.controller().selected, f.images[1]);
    // Selection and editing are separate states: the image remains selected for the next time the
    // window appears, but its editing has ended.
    EXPECT_FALSE(f.images[1]->editing());
    // The window is still up while it closes; no image may count as shown.
    for (const auto& image : f.images) {
        EXPECT_FALSE(image->editorQueued());
    }
}

TEST(AppControllerWindows, theHomeDropHighlightAnnouncesOnlyRealChanges) {
    ControllerFixture f;
    int changes = 0;
    QObject::connect(&f.controller(), &AppController::changed, [&] { ++changes; });
    f.controller().setHomeDropTargeted(true);
    // Repeating the value must not emit again: the count goes from 0 to 1, stays at 1 here, and
    // reaches 2 with the change back to false.
    f.controller().setHomeDropTargeted(true);
    EXPECT_TRUE(f.controller().homeDropTargeted);
    EXPECT_EQ(changes, 1);
    f.controller().setHomeDropTargeted(false);
    EXPECT_EQ(changes, 2);
}

TEST(AppControllerWindows, withoutATrayTheStartShowsTheHomeViewOnceUnlessStartedAtLogin) {
    struct Case {
        const char* name;
        // May be empty, as in the "nobody asked" row; the launch must then neither call it nor
        // show the window.
        std::function<bool()> statusItemShown;
        QStringList arguments;
        int expectedShows;
    };
    // The argument counts as a whole word and after the program name: "Tarnwick" followed by
    // "--background" gives 0 shows, while "--background" as the program name and the longer
    // "--backgrounds" both give 1. A file name in front of it makes no difference.
    const std::vector<Case> cases {
        {"no tray", [] { return false; }, {u"Tarnwick"_s}, 1},
        {"a tray", [] { return true; }, {u"Tarnwick"_s}, 0},
        {"nobody asked", nullptr, {u"Tarnwick"_s}, 0},
        {"no tray, started at login", [] { return false; }, {u"Tarnwick"_s, u"--background"_s}, 0},
        {"no tray, at login with a file", [] { return false; }, {u"Tarnwick"_s, u"/nowhere.png"_s, u"--background"_s}, 0},
        {"no tray, a program named like the argument", [] { return false; }, {u"--background"_s}, 1},
        {"no tray, another argument", [] { return false; }, {u"Tarnwick"_s, u"--backgrounds"_s}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IsolatedApp app;
        FakeWindows windows;
        app.configurePorts = [&](AppController::Ports& ports) {
            ports.windows = &windows;
            ports.statusItemShown = c.statusItemShown;
        };
        app.controller().homePresented = false;
        ASSERT_TRUE(app.controller().applicationDidFinishLaunching(c.arguments));
        EXPECT_EQ(windows.editorShown, c.expectedShows);
        EXPECT_EQ(app.controller().homePresented, c.expectedShows == 1);
    }
}

TEST(AppControllerWindows, askingForTheProgramAgainShowsTheMainWindowInTheModeItWasLeftIn) {
    struct Case {
        const char* name;
        bool leftInEditor;
        bool imagesOpen;
        bool expectHome;
    };
    const std::vector<Case> cases {
        {"home with images open", false, true, true},
        {"the editor with images open", true, true, false},
        {"the editor whose images are all gone", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowsFixture f;
        if (c.imagesOpen) {
            f.editThree();
        }
        // Sets the mode by hand, overriding what editThree left behind. In the row without images
        // the editor mode is on with no document open, and showing the window must then switch to
        // home.
        f.controller().homePresented = !c.leftInEditor;
        f.controller().editorWindowWillClose();
        // Taken after the close, so shows made while opening the images are not counted.
        const int shownBefore = f.windows.editorShown;

        f.controller().showMainWindow();
        EXPECT_EQ(f.windows.editorShown, shownBefore + 1);
        EXPECT_EQ(f.controller().homePresented, c.expectHome);
        if (!c.expectHome) {
            EXPECT_EQ(f.controller().selected, f.images[1]) << "the image the editor showed stays selected";
        }
    }
}

#include "AppTestSupport.h"

#include "Capture/ScreenshotInbox.h"
#include "Document/ImageDocument.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct QuitCase {
    const char* name;
    AppController::QuitSource source;
    std::function<void(AppController&)> arrange;
    bool terminates;
    int alerts;
};

}  // namespace

TEST(AppControllerQuit, decidesByWhatIsInProgress) {
    const std::vector<QuitCase> cases {
        {"nothing open", AppController::QuitSource::user, [](AppController&) {}, true, 0},
        {"file panel", AppController::QuitSource::user, [](AppController& c) { c.filePanelShown = true; }, false, 0},
        {"close sheet", AppController::QuitSource::user, [](AppController& c) { c.closeConfirmationShown = true; },
         false, 0},
        {"crop open", AppController::QuitSource::user,
         [](AppController& c) { c.cropEditingDocumentID = QUuid::createUuid(); }, false, 1},
        {"image saving", AppController::QuitSource::user,
         [](AppController& c) { c.documents.front()->setSaving(true); }, false, 1},
        // A signal never waits on a question or an alert.
        {"signal while crop open", AppController::QuitSource::signal,
         [](AppController& c) { c.cropEditingDocumentID = QUuid::createUuid(); }, true, 0},
        {"session end while saving", AppController::QuitSource::sessionEnd,
         [](AppController& c) { c.documents.front()->setSaving(true); }, true, 0},
    };
    for (const QuitCase& c : cases) {
        IsolatedApp app;
        const QString image = app.home.path() + u"/open.png"_s;
        writePNG(image);
        AppController& controller = app.controller();
        ASSERT_TRUE(controller.applicationDidFinishLaunching({u"Tarnwick"_s, image}));
        ASSERT_TRUE(waitUntil([&] { return controller.documents.size() == 1; }));
        c.arrange(controller);
        int terminated = 0;
        controller.onTerminate = [&] { terminated += 1; };
        controller.requestQuit(c.source);
        EXPECT_EQ(terminated, c.terminates ? 1 : 0) << c.name;
        EXPECT_EQ(controller.isQuitting, c.terminates) << c.name;
        EXPECT_EQ(static_cast<int>(app.dialogs.alerts.size()), c.alerts) << c.name;
        if (c.terminates) {
            EXPECT_FALSE(controller.webInbox().directory().has_value()) << c.name;
        }
    }
}

TEST(AppControllerQuit, aGrantedQuitIsGrantedAgainAtOnce) {
    IsolatedApp app;
    AppController& controller = app.controller();
    ASSERT_TRUE(controller.applicationDidFinishLaunching({u"Tarnwick"_s}));
    controller.requestQuit(AppController::QuitSource::user);
    controller.cropEditingDocumentID = QUuid::createUuid();
    EXPECT_EQ(controller.applicationShouldTerminate(AppController::QuitSource::user),
              AppController::TerminateReply::now);
    EXPECT_TRUE(app.dialogs.alerts.empty());
}

/*
 * Checks how the main window decides what to show, from the pure choice up to the live model.
 * MainWindowContent::choose turns the controller's state into a view, a document, a banner flag
 * and an error, and is tested with tables. MainWindowModel applies it to a real controller, and
 * its changed signal is counted to show that equal content is not announced again. The last test
 * goes through a window's drop target to the controller's highlight flag.
 */
#include "AppTestSupport.h"
#include "DocumentFixtures.h"

#include "Document/ImageDocument.h"
#include "Ports/CardsPort.h"
#include "Widgets/FileDropTarget.h"
#include "Windows/MainWindow.h"
#include "Windows/MainWindowModel.h"

#include <QDir>
#include <QMimeData>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using View = MainWindowContent::View;

// The order is home, batch panel, selected image, then home again as the fallback. A null id is
// expected wherever the view is not the editor, so the batch panel reports no document even with
// an image selected.
TEST(MainWindowModel, theFirstMatchChoosesTheContent) {
    const QUuid image = QUuid::createUuid();
    struct Case {
        const char* name;
        bool home;
        bool batch;
        std::optional<QUuid> selected;
        View view;
        QUuid document;
    };
    const std::vector<Case> cases {
        {"home", true, false, std::nullopt, View::home, {}},
        {"home wins over the batch panel and a selection", true, true, image, View::home, {}},
        {"home wins over a selection", true, false, image, View::home, {}},
        {"the batch panel wins over a selection", false, true, image, View::batch, {}},
        {"the batch panel without a selection", false, true, std::nullopt, View::batch, {}},
        {"the editor of the selected image", false, false, image, View::editor, image},
        {"nothing selected falls back to home", false, false, std::nullopt, View::home, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MainWindowContent content = MainWindowContent::choose(c.home, c.batch, c.selected, false, std::nullopt);
        EXPECT_EQ(content.view, c.view);
        EXPECT_EQ(content.document, c.document);
    }
}

// An error is shown because it is present, not because it has text: an empty string is kept apart
// from nullopt.
TEST(MainWindowModel, theBannerAndTheErrorRowShowInEveryMode) {
    struct Case {
        const char* name;
        bool cardsHidden;
        std::optional<QString> error;
    };
    const std::vector<Case> cases {
        {"nothing to say", false, std::nullopt},
        {"cards hidden", true, std::nullopt},
        {"an error", false, u"磁盘已满"_s},
        {"an empty error still shows the row", false, u""_s},
        {"both", true, u"磁盘已满"_s},
    };
    const QUuid image = QUuid::createUuid();
    for (const Case& c : cases) {
        // With an image always selected, the three pairs stand for home, the batch panel and the
        // editor. Five cases in three modes make fifteen checks.
        for (const auto& [home, batch] : {std::pair(true, false), std::pair(false, true), std::pair(false, false)}) {
            SCOPED_TRACE(testing::Message() << c.name << " home " << home << " batch " << batch);
            const MainWindowContent content = MainWindowContent::choose(home, batch, image, c.cardsHidden, c.error);
            EXPECT_EQ(content.bannerShown, c.cardsHidden);
            EXPECT_EQ(content.error, c.error);
        }
    }
}

namespace {

// A controller with idle ports and two open images, showing home.
struct ModelFixture {
    ModelFixture() {
        QDir().mkpath(app.root());
        for (int i = 0; i < 2; ++i) {
            images.push_back(DocumentFixtures::document(clock));
            // The controller and the fixture share each document, so a test can compare the very
            // same object.
            controller().documents.push_back(images.back());
        }
        // Made once the images are open, and connected after that, so the count holds only what a
        // test itself causes.
        model = std::make_unique<MainWindowModel>(controller());
        QObject::connect(model.get(), &MainWindowModel::changed, [this] { ++changes; });
    }

    AppController& controller() { return app.controller(); }

    IsolatedApp app;
    DocumentFixtures::HandClock clock;
    std::vector<std::shared_ptr<ImageDocument>> images;
    std::unique_ptr<MainWindowModel> model;
    int changes = 0;
};

}  // namespace

TEST(MainWindowModel, followsTheControllerAndAnnouncesOnlyWhatShowsDifferently) {
    ModelFixture f;
    // Two open images do not bring up the editor; that takes a selection.
    EXPECT_EQ(f.model->content().view, View::home);

    f.controller().edit(f.images[0]);
    EXPECT_EQ(f.model->content().view, View::editor);
    EXPECT_EQ(f.model->content().document, f.images[0]->id());
    // The model hands out the shared document itself, not only its id.
    EXPECT_EQ(f.model->document(), f.images[0]);
    EXPECT_EQ(f.changes, 1);

    // The same image again, or a change elsewhere, is no new content.
    emit f.controller().changed();
    f.controller().edit(f.images[0]);
    EXPECT_EQ(f.changes, 1);

    // The view stays the editor, yet another document counts as a change.
    f.controller().edit(f.images[1]);
    EXPECT_EQ(f.model->content().document, f.images[1]->id());
    EXPECT_EQ(f.changes, 2);

    f.controller().showHome();
    EXPECT_EQ(f.model->content().view, View::home);
    EXPECT_EQ(f.model->document(), nullptr);
    EXPECT_EQ(f.changes, 3);
}

TEST(MainWindowModel, theRowsButtonsClearTheErrorAndShowTheCards) {
    ModelFixture f;
    f.controller().errorMessage = u"磁盘已满"_s;
    f.controller().setCardsHidden(true);
    EXPECT_TRUE(f.model->content().bannerShown);
    EXPECT_EQ(f.model->content().error, u"磁盘已满"_s);

    // The row's button clears the controller's own message, and the content follows from there.
    f.model->dismissError();
    EXPECT_EQ(f.controller().errorMessage, std::nullopt);
    EXPECT_EQ(f.model->content().error, std::nullopt);

    f.model->showCards();
    EXPECT_FALSE(f.controller().overlays().hidden());
    EXPECT_FALSE(f.model->content().bannerShown);

    // A new message shows the row again.
    f.controller().present(u"又一次"_s);
    EXPECT_EQ(f.model->content().error, u"又一次"_s);
}

TEST(MainWindowModel, aDragOfFilesHighlightsHomeOnlyWhileHomeShows) {
    ModelFixture f;
    // No view factories are needed, as only the window's drop target is used.
    MainWindow window(f.controller(), {});
    FileDropTarget& target = window.dropTarget();
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(u"/tmp/a.png"_s)});
    // The target is driven directly, without drag events. Nothing is dropped, so the file need not
    // exist.
    target.enter(&files);
    EXPECT_TRUE(f.controller().homeDropTargeted);
    target.leave();
    EXPECT_FALSE(f.controller().homeDropTargeted);

    f.controller().edit(f.images[0]);
    // The same files as before: only the mode differs, and it alone keeps the highlight off.
    target.enter(&files);
    EXPECT_FALSE(f.controller().homeDropTargeted);
}

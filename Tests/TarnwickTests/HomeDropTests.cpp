#include "AppTestSupport.h"

#include "Document/ImageDocument.h"
#include "Home/HomeView.h"
#include "Home/HomeViewModel.h"
#include "Widgets/FileDropTarget.h"
#include "Windows/MainWindow.h"
#include "Windows/QtWindows.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The real main window offscreen with the real home view, in front of a
// controller that was not launched, on one screen.
struct HomeWindowFixture {
    HomeWindowFixture() : windows(parts()) {
        appPointer = &attachWindows(app, windows);
        controller().showHome();
        // Counts what reaches the window's drop handling.
        window().dropTarget().receive = [this](const QMimeData& data) {
            ++windowReceived;
            controller().receive(data, true);
        };
    }

    QtWindows::Parts parts() {
        QtWindows::Parts made;
        made.main.makeHome = [this](QWidget* parent) { return new HomeView(*appPointer, parent); };
        return made;
    }

    AppController& controller() { return app.controller(); }
    MainWindow& window() { return *windows.existingMainWindow(); }
    HomeView* home() { return qobject_cast<HomeView*>(window().content()); }

    QString image(const QString& name) {
        const QString path = app.home.path() + u'/' + name;
        writePNG(path);
        return path;
    }

    AppController* appPointer = nullptr;
    IsolatedApp app;
    QtWindows windows;
    int windowReceived = 0;
};

// Sent to a widget as Qt delivers drags: the first widget up the chain that
// accepts the entering drag takes its moves and its drop, and hears it leave.
bool enter(QWidget& widget, const QMimeData& data) {
    QDragEnterEvent event(QPoint(20, 20), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
    return event.isAccepted() && event.dropAction() == Qt::CopyAction;
}

bool drop(QWidget& widget, const QMimeData& data) {
    QDropEvent event(QPointF(20, 20), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
    return event.isAccepted() && event.dropAction() == Qt::CopyAction;
}

void leave(QWidget& widget) {
    QDragLeaveEvent event;
    QCoreApplication::sendEvent(&widget, &event);
}

}  // namespace

TEST(HomeDrop, offersOnlyDragsThatCarryFilesOrImages) {
    QMimeData png;
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    png.setData(u"image/png"_s, bytes);
    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(u"/tmp/anything.txt"_s)});
    QMimeData mixed;
    mixed.setUrls({QUrl(u"https://example.com/a.png"_s), QUrl::fromLocalFile(u"/tmp/a.png"_s)});
    QMimeData web;
    web.setUrls({QUrl(u"https://example.com/a.png"_s)});
    QMimeData text;
    text.setText(u"/tmp/a.png"_s);
    QMimeData imageOnly;
    imageOnly.setImageData(picture);

    const struct {
        const char* name;
        const QMimeData* data;
        bool offered;
    } cases[] = {
        {"a file of any kind", &file, true},
        {"a file among web addresses", &mixed, true},
        {"encoded image data", &png, true},
        {"an image without encoding", &imageOnly, true},
        {"only web addresses", &web, false},
        {"text naming a file", &text, false},
        {"nothing", nullptr, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileDropTarget::offers(c.data), c.offered) << c.name;
    }
}

TEST(HomeDrop, anImageDroppedOnHomeLightsItUpAndOpensOnceInTheEditorThroughTheWindow) {
    HomeWindowFixture f;
    HomeView* home = f.home();
    ASSERT_NE(home, nullptr);
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(f.image(u"Dropped.png"_s))});

    EXPECT_TRUE(enter(*home, files));
    EXPECT_TRUE(f.controller().homeDropTargeted);
    EXPECT_TRUE(home->model().face().dropHighlight);
    leave(f.window());
    EXPECT_FALSE(f.controller().homeDropTargeted);

    EXPECT_TRUE(enter(*home, files));
    EXPECT_TRUE(drop(*home, files));
    EXPECT_FALSE(f.controller().homeDropTargeted) << "dropping ends the highlight before anything opens";
    EXPECT_TRUE(f.controller().documents.empty()) << "received on the next turn, not inside the drop";
    ASSERT_TRUE(waitUntil([&] { return f.controller().selected != nullptr; }));
    EXPECT_EQ(f.controller().selected->name(), u"Dropped.png"_s);
    EXPECT_FALSE(f.controller().homePresented) << "the editor shows it";
    QCoreApplication::processEvents();
    EXPECT_EQ(f.controller().documents.size(), 1u);
    EXPECT_EQ(f.windowReceived, 1) << "one drop, one hand-over";
}

TEST(HomeDrop, dragsWithoutImagesLeaveHomeDarkAndTheControllerRefusesTheirDrop) {
    HomeWindowFixture f;
    HomeView* home = f.home();
    ASSERT_NE(home, nullptr);
    QMimeData text;
    text.setText(u"不是图片"_s);

    EXPECT_TRUE(enter(*home, text)) << "every drag is offered a copy";
    EXPECT_FALSE(f.controller().homeDropTargeted);
    EXPECT_TRUE(drop(*home, text));
    ASSERT_TRUE(waitUntil([&] { return !f.app.dialogs.alerts.empty(); }));
    EXPECT_EQ(f.windowReceived, 1);
    EXPECT_EQ(f.app.dialogs.alerts.back().informativeText, f.controller().errorMessage.value_or(QString()));
    EXPECT_TRUE(f.controller().documents.empty());
}

TEST(HomeDrop, aTargetGoneDuringADragPutsTheHighlightOut) {
    IsolatedApp app;
    QDir().mkpath(app.root());
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(app.home.path())});
    const auto lightHome = [&app](bool hovering) { app.controller().setHomeDropTargeted(hovering); };
    auto target = std::make_unique<FileDropTarget>();
    target->highlight = lightHome;
    target->enter(&files);
    EXPECT_TRUE(app.controller().homeDropTargeted);
    target.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(app.controller().homeDropTargeted);

    // Without a receiver a drop is refused and opens nothing.
    FileDropTarget other;
    other.highlight = lightHome;
    QMimeData text;
    text.setText(u"x"_s);
    other.enter(&text);
    EXPECT_FALSE(app.controller().homeDropTargeted);
    EXPECT_FALSE(other.drop(&files));
    QCoreApplication::processEvents();
    EXPECT_TRUE(app.dialogs.alerts.empty());
}

TEST(HomeDrop, withoutTheEditorADroppedImageOpensAsACardOnly) {
    IsolatedApp app;
    QDir().mkpath(app.root() + u"/originals"_s);
    QDir().mkpath(app.root() + u"/transfers"_s);
    const QString path = app.home.path() + u"/Card.png"_s;
    writePNG(path);
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(path)});
    FileDropTarget target;
    target.receive = [&app](const QMimeData& data) { app.controller().receive(data, false); };
    EXPECT_TRUE(target.drop(&files));
    ASSERT_TRUE(waitUntil([&] { return !app.controller().documents.empty(); }));
    EXPECT_EQ(app.controller().documents.front()->name(), u"Card.png"_s);
    EXPECT_EQ(app.controller().selected, nullptr);
    EXPECT_TRUE(app.controller().homePresented);
}

/*
 * Runs the real main, settings and about windows offscreen against a controller with idle ports.
 * WindowFixture joins the two, and each test acts through the controller or a widget and then
 * reads the other side. Plain labels stand in for the content views, their texts telling which
 * view was built and for which image. Covered are the frames kept for each mode, the change of
 * content, drops, the banner and error row, tooltips, and closing and reopening. The main window
 * exists only once the controller has shown it, so tests call showHome or edit before taking a
 * reference to it.
 */
#include "AppTestSupport.h"
#include "DocumentFixtures.h"

#include "Appearance/AppLocalization.h"
#include "Localization/VorLocalization.h"
#include "Document/ImageDocument.h"
#include "Ports/CardsPort.h"
#include "Receiving/SkippedCaptureNotice.h"
#include "Settings/AppSettingsView.h"
#include "Widgets/FileDropTarget.h"
#include "Windows/ErrorRow.h"
#include "Windows/HiddenCardsBanner.h"
#include "Widgets/LinkButton.h"
#include "Windows/MainWindow.h"
#include "Windows/QtWindows.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLabel>
#include <QLayout>
#include <QMimeData>
#include <QPointer>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One 1920 × 1080 screen with nothing along its edges.
const QRect screen(0, 0, 1920, 1080);

// Content views that say what they are, so a test can tell them apart.
MainWindow::Parts labelledParts(AppController*& app) {
    // The factories capture a reference to the pointer, not its value, because they are made
    // before the controller is known. The pointer must be set before one of them runs.
    MainWindow::Parts parts;
    parts.makeToolbar = [&app](QWidget* parent) {
        // The text is fixed when the label is made. A tool bar that reads differently after a
        // change of mode has therefore been built anew.
        return new QLabel(app->homePresented ? u"toolbar home"_s : u"toolbar editor"_s, parent);
    };
    parts.makeHome = [](QWidget* parent) { return new QLabel(u"home"_s, parent); };
    parts.makeBatch = [](QWidget* parent) { return new QLabel(u"batch"_s, parent); };
    parts.makeEditor = [](QWidget* parent, const std::shared_ptr<ImageDocument>& document) {
        // The id in the text tells the editors of two images apart.
        return new QLabel(u"editor "_s + document->id().toString(), parent);
    };
    return parts;
}

// Empty both for a window without content and for content that is not one of the labels.
QString shown(const MainWindow& window) {
    const auto* label = qobject_cast<QLabel*>(window.content());
    return label ? label->text() : QString();
}

QString toolbarText(const MainWindow& window) {
    // The label is looked up inside the tool bar, which may itself be missing.
    const auto* label = window.toolbar() ? window.toolbar()->findChild<QLabel*>() : nullptr;
    return label ? label->text() : QString();
}

// The real windows offscreen, in front of a controller with idle cards and
// batch, on one screen, with two open images.
std::function<QWidget*(QWidget*)> settingsView(AppController*& app) {
    // Captures the pointer by reference for the same reason as the labelled parts: the controller
    // comes later.
    return [&app](QWidget* parent) { return new AppSettingsView(*app, parent); };
}

struct WindowFixture {
    // Without parts the main window gets no view factories at all. Real settings are needed only
    // where a test looks at the settings view's own widgets.
    explicit WindowFixture(bool withParts = true, bool realSettings = false)
        : windows(QtWindows::Parts {withParts ? labelledParts(appPointer) : MainWindow::Parts {},
                                    realSettings ? settingsView(appPointer) : nullptr, {}}) {
        // From here on the captured pointer is valid. It is filled in before the controller shows
        // anything, so no factory sees it null.
        appPointer = &attachWindows(app, windows, screen);
        // Documents the controller makes itself run on the same hand-driven clock as the two made
        // here.
        controller().documentClock = clock.function();
        for (int i = 0; i < 2; ++i) {
            images.push_back(DocumentFixtures::document(clock));
            controller().documents.push_back(images.back());
        }
    }

    AppController& controller() { return app.controller(); }
    // Only for use after the controller has opened the main window, as the pointer is not checked.
    MainWindow& window() { return *windows.existingMainWindow(); }

    // Stands before the windows because their initializer hands out references to it.
    AppController* appPointer = nullptr;
    IsolatedApp app;
    // After the app: the windows and their views go first.
    QtWindows windows;
    DocumentFixtures::HandClock clock;
    std::vector<std::shared_ptr<ImageDocument>> images;
};

void sendDragEnter(QWidget& window, const QMimeData& data) {
    QDragEnterEvent event(QPoint(50, 50), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Delivered at once rather than queued, so the effect can be checked on the next line and the
    // event may live on the stack.
    QCoreApplication::sendEvent(&window, &event);
}

void sendDragLeave(QWidget& window) {
    QDragLeaveEvent event;
    QCoreApplication::sendEvent(&window, &event);
}

// True only when the window accepted the drop as a copy. Move is offered too, so the chosen action
// has to be checked as well.
bool sendDrop(QWidget& window, const QMimeData& data) {
    QDropEvent event(QPointF(50, 50), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &event);
    return event.isAccepted() && event.dropAction() == Qt::CopyAction;
}

// The central area's size once the window has laid itself out; a new tool
// bar shows by a queued call.
QSize contentSize(MainWindow& window) {
    // Events come first: laying out before the queued call has shown the tool bar would measure a
    // central area that is too high.
    QCoreApplication::processEvents();
    window.layout()->activate();
    return window.centralWidget()->size();
}

}  // namespace

TEST(MainWindow, takesTheSizeAndMinimumOfEachModeAndGivesEachModeBackItsFrame) {
    WindowFixture f;
    // The main window is made on first use, not along with the port.
    EXPECT_FALSE(f.windows.editorExists());

    f.controller().showHome();
    ASSERT_TRUE(f.windows.editorExists());
    MainWindow& window = f.window();
    EXPECT_TRUE(f.windows.editorVisible());
    EXPECT_EQ(window.windowTitle(), u"Vorlane"_s);
    // The content has the mode's size below the menu bar and the tool bar.
    const int bars = window.barsHeight();
    // With bars of no height the sums below would not tell the content's size from the window's.
    EXPECT_GT(bars, 0);
    EXPECT_EQ(contentSize(window), QSize(600, 380));
    EXPECT_EQ(window.size(), QSize(600, 380 + bars));
    EXPECT_EQ(window.minimumSize(), QSize(560, 340 + bars));
    // 30 in from the left; half the spare height (1080 − 380 − bars) above the
    // bottom, as the window's decoration is not known before it first shows.
    // With bars of an odd height the odd pixel goes above the window.
    const int spare = 1080 - 380 - bars;
    // With bars of 61, for example, 639 are spare: the window starts at 320, is 441 high and
    // leaves 319 below it.
    const QPoint homeCorner(30, spare - spare / 2);
    EXPECT_EQ(window.frameGeometry().topLeft(), homeCorner);
    EXPECT_EQ(toolbarText(window), u"toolbar home"_s);

    f.controller().edit(f.images[0]);
    EXPECT_EQ(window.frameGeometry().topLeft(), homeCorner) << "the top-left corner stays";
    EXPECT_EQ(contentSize(window), QSize(1020, 710));
    EXPECT_EQ(window.minimumSize(), QSize(800, 500 + bars));
    EXPECT_EQ(toolbarText(window), u"toolbar editor"_s);

    // The user moves and resizes the editor; home and the editor each come back as they were left.
    window.setGeometry(100, 80, 900, 600);
    // Leaving the editor stores the frame just set; home then returns to its own corner and size.
    f.controller().showHome();
    EXPECT_EQ(window.frameGeometry().topLeft(), homeCorner);
    EXPECT_EQ(contentSize(window), QSize(600, 380));
    EXPECT_EQ(window.minimumSize(), QSize(560, 340 + bars));
    window.setGeometry(200, 200, 700, 400);
    // Another image than before, yet the same frame: it is remembered for the mode, not for the
    // image.
    f.controller().edit(f.images[1]);
    EXPECT_EQ(window.geometry(), QRect(100, 80, 900, 600));

    // The batch panel shares the editor's layout: nothing moves.
    f.controller().presentBatchPanel();
    EXPECT_EQ(window.geometry(), QRect(100, 80, 900, 600));
    f.controller().showHome();
    EXPECT_EQ(window.geometry(), QRect(200, 200, 700, 400));
    EXPECT_EQ(&window, f.windows.existingMainWindow()) << "one window for the whole run";
}

TEST(MainWindow, aRememberedFrameComesBackInsideASmallerScreen) {
    WindowFixture f;
    f.controller().edit(f.images[0]);
    MainWindow& window = f.window();
    window.setGeometry(900, 300, 1000, 700);
    // The frame with its decoration is what gets clamped, so the expected width is taken from it
    // rather than from the 1000 set above.
    const QRect left = window.frameGeometry();
    f.controller().showHome();
    // The screen changes while home shows, so the editor's stored frame is clamped only on the way
    // back. Its right edge at 1900 or more lies past 1280, and its height of at least 700 exceeds
    // the 690 available from 30 down.
    f.windows.visibleFrames = [] { return QList<QRect> {QRect(0, 30, 1280, 690)}; };
    f.controller().edit(f.images[0]);
    // Narrow enough already, only moved in; too tall, so cut to the visible height.
    EXPECT_EQ(window.frameGeometry(), QRect(1280 - left.width(), 30, left.width(), 690));
}

TEST(MainWindow, showsTheContentOfTheModeAndANewEditorForEachImage) {
    WindowFixture f;
    f.controller().showHome();
    MainWindow& window = f.window();
    EXPECT_EQ(shown(window), u"home"_s);

    f.controller().edit(f.images[0]);
    EXPECT_EQ(shown(window), u"editor "_s + f.images[0]->id().toString());
    // A QPointer turns null when its widget is destroyed, so it serves both to compare the editor
    // and to see it go.
    QPointer<QWidget> editor = window.content();
    emit f.controller().changed();
    f.controller().edit(f.images[0]);
    EXPECT_EQ(window.content(), editor.data()) << "the same image keeps its editor";

    f.controller().edit(f.images[1]);
    EXPECT_EQ(shown(window), u"editor "_s + f.images[1]->id().toString());
    // A widget given up with deleteLater dies only when this event is delivered. The null receiver
    // delivers it for every object waiting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(editor.isNull()) << "the previous image's editor is gone";

    f.controller().presentBatchPanel();
    EXPECT_EQ(shown(window), u"batch"_s);
    EXPECT_TRUE(f.images[1]->editing()) << "the batch panel marks the selected image as being edited";

    // Nothing selected outside home and the batch panel: home again.
    f.controller().closeBatchPanel();
    // Clearing the selection directly announces nothing, hence the signal by hand.
    f.controller().selected.reset();
    emit f.controller().changed();
    EXPECT_EQ(shown(window), u"home"_s);
    // Home's view shows here with the editor's minimum: the fallback changes the content, while
    // the window's sizes follow the controller's mode.
    EXPECT_EQ(window.minimumSize(), QSize(800, 500 + window.barsHeight()));
}

TEST(MainWindow, aMissingViewLeavesItsPlaceEmpty) {
    WindowFixture f(false);
    f.controller().showHome();
    EXPECT_EQ(f.window().content(), nullptr);
    EXPECT_EQ(f.window().toolbar(), nullptr);
    f.controller().edit(f.images[0]);
    EXPECT_EQ(f.window().content(), nullptr);
    // The whole window, not only its central area, has the editor's content size here.
    EXPECT_EQ(f.window().geometry().size(), QSize(1020, 710));
}

TEST(MainWindow, droppedFilesOpenInTheEditorAndOnlyHomeHighlights) {
    WindowFixture f;
    f.controller().showHome();
    MainWindow& window = f.window();
    const QString path = f.app.home.path() + u"/Dropped.png"_s;
    // A real image, as the drop goes all the way to an open document.
    writePNG(path);
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(path)});

    sendDragEnter(window, files);
    EXPECT_TRUE(f.controller().homeDropTargeted);
    sendDragLeave(window);
    EXPECT_FALSE(f.controller().homeDropTargeted);

    sendDragEnter(window, files);
    EXPECT_TRUE(sendDrop(window, files));
    // Qt sends no leave event after a drop, so the drop itself has to end the highlight.
    EXPECT_FALSE(f.controller().homeDropTargeted);
    // The file opens after the drop has returned. The selection is tested before its name is read,
    // as there may be none yet.
    ASSERT_TRUE(waitUntil([&] {
        return f.controller().selected && f.controller().selected->name() == u"Dropped.png"_s;
    }));
    EXPECT_FALSE(f.controller().homePresented);
    EXPECT_EQ(shown(window), u"editor "_s + f.controller().selected->id().toString());

    // Over the editor nothing highlights, and what is not an image is refused by the controller.
    sendDragEnter(window, files);
    EXPECT_FALSE(f.controller().homeDropTargeted);
    QMimeData text;
    text.setText(u"不是图片"_s);
    // The window accepts the drop whatever it holds; the refusal comes afterwards, as an alert
    // with the controller's error text.
    EXPECT_TRUE(sendDrop(window, text));
    ASSERT_TRUE(waitUntil([&] { return !f.app.dialogs.alerts.empty(); }));
    EXPECT_EQ(f.app.dialogs.alerts.back().informativeText, f.controller().errorMessage.value_or(QString()));
}

TEST(MainWindow, withoutAReceiverADropIsRefused) {
    WindowFixture f;
    f.controller().showHome();
    MainWindow& window = f.window();
    // The drop target stays in place and only its receiver is taken away, so the window has nobody
    // to hand the files to.
    window.dropTarget().receive = nullptr;
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(f.app.home.path())});
    sendDragEnter(window, files);
    EXPECT_FALSE(sendDrop(window, files));
    EXPECT_FALSE(f.controller().homeDropTargeted);
}

TEST(MainWindow, theBannerAndTheErrorRowComeAndGoWithTheControllersState) {
    WindowFixture f;
    f.controller().showHome();
    MainWindow& window = f.window();
    // Asks whether the row would show along with its window, so the answer does not depend on the
    // window being on screen.
    EXPECT_FALSE(window.banner()->isVisibleTo(&window));
    EXPECT_FALSE(window.errorRow()->isVisibleTo(&window));

    f.controller().setCardsHidden(true);
    f.controller().errorMessage = u"磁盘已满"_s;
    // The message is a plain field; this signal brings it to the window.
    emit f.controller().changed();
    EXPECT_TRUE(window.banner()->isVisibleTo(&window));
    EXPECT_TRUE(window.errorRow()->isVisibleTo(&window));
    EXPECT_EQ(window.errorRow()->message(), u"磁盘已满"_s);

    window.errorRow()->dismissButton()->click();
    // The button clears the message in the controller. Hiding only the row would let the next
    // change bring it back.
    EXPECT_EQ(f.controller().errorMessage, std::nullopt);
    EXPECT_FALSE(window.errorRow()->isVisibleTo(&window));

    window.banner()->showCardsButton()->click();
    EXPECT_FALSE(f.controller().overlays().hidden());
    EXPECT_FALSE(window.banner()->isVisibleTo(&window));
}

// The editor takes home's place, and with it home's list of what could not
// be received: the error row under any view says it.
TEST(MainWindow, whatTheUserMustHearShowsInTheErrorRowWhateverTheWindowShows) {
    WindowFixture f;
    f.controller().showHome();
    MainWindow& window = f.window();
    f.controller().edit(f.images[0]);
    ASSERT_EQ(shown(window), u"editor "_s + f.images[0]->id().toString());
    ASSERT_FALSE(window.errorRow()->isVisibleTo(&window));

    // Reported by the receiving part, not set on the controller, so this covers the way from there
    // to the row.
    f.controller().receiving().noteSkippedCapture(u"huge.png"_s, u"too large"_s);
    EXPECT_EQ(shown(window), u"editor "_s + f.images[0]->id().toString()) << "the editor stays";
    EXPECT_TRUE(window.errorRow()->isVisibleTo(&window));
    EXPECT_EQ(window.errorRow()->message(), SkippedCaptureNotice::errorText(u"huge.png"_s, u"too large"_s));
    // The comparison above would still hold if the notice itself left something out, so the name
    // and the reason are each looked for.
    EXPECT_TRUE(window.errorRow()->message().contains(u"huge.png"_s));
    EXPECT_TRUE(window.errorRow()->message().contains(u"too large"_s));

    // Whatever else the controller must tell, from any of its parts, the same way.
    window.errorRow()->dismissButton()->click();
    f.controller().presentBatchPanel();
    ASSERT_EQ(shown(window), u"batch"_s);
    // The signal alone must be enough to fill the row, here over the batch panel.
    emit f.controller().userMustHear(u"the ledger cannot be kept"_s);
    EXPECT_TRUE(window.errorRow()->isVisibleTo(&window));
    EXPECT_EQ(window.errorRow()->message(), u"the ledger cannot be kept"_s);

    // A watch begun afterwards ends a receiving error, not what was told: it
    // stays until the user dismisses it.
    ASSERT_TRUE(QDir().mkpath(f.controller().root() + u"/incoming"_s));
    f.controller().receiving().startReceivingSource();
    // Without a watch that really began, the checks below would pass without testing anything.
    ASSERT_TRUE(f.controller().inbox().directory()) << "the watch began";
    EXPECT_EQ(f.controller().errorMessage, std::optional(u"the ledger cannot be kept"_s));
    EXPECT_TRUE(window.errorRow()->isVisibleTo(&window));
    window.errorRow()->dismissButton()->click();
    EXPECT_FALSE(window.errorRow()->isVisibleTo(&window));
}

namespace {

// The tooltip on screen; none when none shows.
QLabel* shownToolTip() {
    // Qt shows a tooltip in a top-level label of this name. Visibility is checked too, as a label
    // that is hidden may still exist.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == u"qtooltip_label"_s && top->isVisible()) {
            return qobject_cast<QLabel*>(top);
        }
    }
    return nullptr;
}

}  // namespace

TEST(MainWindow, theBannersExplanationWrapsInsideTheWindowAndIsHeardAsPlainText) {
    WindowFixture f;
    f.controller().showHome();
    f.controller().setCardsHidden(true);
    MainWindow& window = f.window();
    // The banner must really be on screen here: its visibility and its global position are used
    // below.
    window.show();
    HiddenCardsBanner* banner = window.banner();
    ASSERT_TRUE(banner->isVisible());
    const QString explanation = AppController::hiddenCardsExplanation();
    EXPECT_EQ(banner->accessibleDescription(), explanation);

    // Hovered at either end of the banner, in a wide and a narrow window.
    for (const auto& [width, fromRight] : {std::pair {1020, false}, {620, false}, {1020, true}, {620, true}}) {
        SCOPED_TRACE(testing::Message() << width << (fromRight ? " at the right end" : " at the left end"));
        window.resize(width, window.height());
        // Lets the new width reach the banner, whose right end is used for the next point.
        QCoreApplication::processEvents();
        const QPoint at(fromRight ? banner->width() - 20 : 20, 10);
        QHelpEvent hover(QEvent::ToolTip, at, banner->mapToGlobal(at));
        // Sent straight to the banner, so neither the pointer's place nor the hover delay matters.
        QCoreApplication::sendEvent(banner, &hover);
        QLabel* tip = shownToolTip();
        ASSERT_TRUE(tip) << "no tooltip at a window " << width << " wide";
        QTextDocument shown;
        // The tooltip's text is read as rich text and turned back to plain, so markup added for
        // wrapping does not count as a difference.
        shown.setHtml(tip->text());
        EXPECT_EQ(shown.toPlainText().trimmed(), explanation);
        const QRect inside(window.mapToGlobal(QPoint(0, 0)), window.size());
        EXPECT_GE(tip->geometry().left(), inside.left()) << "the tooltip starts left of the window";
        EXPECT_LE(tip->geometry().right(), inside.right()) << "the tooltip runs past the window";
        // Two line heights is the least a wrapped text can take.
        EXPECT_GE(tip->height(), 2 * QFontMetrics(tip->font()).lineSpacing()) << "one long line";
        // Gone before the next hover, which would otherwise only keep it where it is.
        QToolTip::hideText();
        ASSERT_TRUE(waitUntil([] { return shownToolTip() == nullptr; }));
    }
}

TEST(MainWindow, theSettingsExplanationsWrapInsideTheSettingsWindow) {
    WindowFixture f(true, true);
    f.controller().showSettings();
    QWidget* settings = f.windows.settingsWindow();
    ASSERT_NE(settings, nullptr);
    // All of it on the offscreen screen, which Qt keeps a tooltip on.
    settings->move(0, 0);
    QWidget* help = nullptr;
    for (QWidget* child : settings->findChildren<QWidget*>()) {
        // Found by its explanation, since the widget offers the test no other handle. A changed
        // text has to be changed here as well.
        if (child->toolTip() ==
                VorLocalization::text(u"只收起未固定的泡泡，不删除磁盘原文件；未保存的编辑会丢弃。悬停、编辑、保存和拖出时暂停，结束后重新计时。固定的泡泡会一直保留。"_s)) {
            help = child;
        }
    }
    ASSERT_NE(help, nullptr) << "the idle countdown's explanation";
    const QPoint at(help->width() / 2, help->height() / 2);
    QHelpEvent hover(QEvent::ToolTip, at, help->mapToGlobal(at));
    QApplication::sendEvent(help, &hover);
    QLabel* tip = shownToolTip();
    ASSERT_TRUE(tip);
    const QRect inside(settings->mapToGlobal(QPoint(0, 0)), settings->size());
    EXPECT_GE(tip->geometry().left(), inside.left()) << "the tooltip starts left of the window";
    EXPECT_LE(tip->geometry().right(), inside.right()) << "the tooltip runs past the window";
    EXPECT_GE(tip->height(), 2 * QFontMetrics(tip->font()).lineSpacing()) << "one long line";
    QToolTip::hideText();
    ASSERT_TRUE(waitUntil([] { return shownToolTip() == nullptr; }));

    // A short tooltip keeps its own width.
    QWidget* shortTip = nullptr;
    for (QWidget* child : settings->findChildren<QWidget*>()) {
        // Narrower than 200 in the tooltip font, and visible so that it can be hovered. The last
        // match is taken.
        if (child->isVisible() && !child->toolTip().isEmpty() &&
            QFontMetrics(QToolTip::font()).horizontalAdvance(child->toolTip()) < 200) {
            shortTip = child;
        }
    }
    // Whether such a tooltip exists depends on the language and the font, so its absence is no
    // failure.
    if (shortTip) {
        QHelpEvent brief(QEvent::ToolTip, QPoint(2, 2), shortTip->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(shortTip, &brief);
        ASSERT_TRUE(shownToolTip());
        // The text is passed on exactly as it is, without the wrapping used for long ones.
        EXPECT_EQ(shownToolTip()->text(), shortTip->toolTip());
        QToolTip::hideText();
        ASSERT_TRUE(waitUntil([] { return shownToolTip() == nullptr; }));
    }
}

TEST(MainWindow, settingsAndAboutAreMadeOnceAndBroughtBack) {
    WindowFixture f;
    f.controller().showSettings();
    QWidget* settings = f.windows.settingsWindow();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(settings->windowTitle(), AppLocalization::text(u"settingsTitle"_s));
    // Keyed titles come from the string table, never the bare key.
    EXPECT_EQ(AppLocalization::chineseText(u"settingsTitle"_s), u"设置"_s);
    EXPECT_EQ(AppLocalization::chineseText(u"about"_s), u"关于 Vorlane"_s);
    EXPECT_EQ(settings->size(), QSize(680, 560));
    EXPECT_EQ(settings->minimumSize(), QSize(660, 520));
    settings->close();
    f.controller().openStorageDirectory();  // no folder yet: the capture settings
    // The same pointer after closing: the window was hidden, not destroyed, and is shown again.
    EXPECT_EQ(f.windows.settingsWindow(), settings);
    EXPECT_TRUE(settings->isVisible());

    f.controller().about();
    QWidget* about = f.windows.aboutWindow();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->windowTitle(), AppLocalization::text(u"about"_s));
    EXPECT_EQ(about->size(), QSize(380, 280));
    // A largest size equal to the actual one keeps the window from growing.
    EXPECT_EQ(about->maximumSize(), QSize(380, 280)) << "not resizable";
    about->close();
    f.controller().about();
    EXPECT_EQ(f.windows.aboutWindow(), about);
    EXPECT_TRUE(about->isVisible());
    EXPECT_FALSE(f.windows.editorExists()) << "neither opens the main window";
}

TEST(MainWindow, escapeClosesSettingsAndAbout) {
    WindowFixture f;
    for (const bool settings : {true, false}) {
        SCOPED_TRACE(settings ? "settings" : "about");
        settings ? f.controller().showSettings() : f.controller().about();
        QWidget* window = settings ? f.windows.settingsWindow() : f.windows.aboutWindow();
        ASSERT_NE(window, nullptr);
        // The focus widget is looked up next, and it belongs to this window only once the window
        // is active.
        ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window; }));
        // Wherever the focus is inside it.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return !window->isVisible(); })) << "Escape left it open";
    }
}

TEST(MainWindow, closingOnlyHidesItAndReopensItWhereItWas) {
    WindowFixture f;
    f.controller().edit(f.images[0]);
    MainWindow& window = f.window();
    // Over an image the close button closes the image; with the last one gone, home shows.
    window.close();
    // The image is closed after close() has returned, so home is waited for.
    ASSERT_TRUE(waitUntil([&] { return f.controller().homePresented; }));
    // Only the image being edited is closed. The other of the two stays open, although home shows
    // now.
    EXPECT_EQ(f.controller().documents.size(), 1u);
    EXPECT_TRUE(window.isVisible());

    window.setGeometry(300, 200, 640, 400);
    // With home showing there is no image to close, so this time the window itself is hidden.
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(f.windows.editorVisible());
    // Hidden but kept: the same object comes back below with the geometry it had.
    EXPECT_TRUE(f.windows.editorExists());

    f.controller().showHome();
    EXPECT_EQ(f.windows.existingMainWindow(), &window);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.geometry(), QRect(300, 200, 640, 400));
}

TEST(MainWindow, aWindowModalDialogOnItIsASheet) {
    WindowFixture f;
    f.controller().showHome();
    EXPECT_FALSE(f.windows.editorHasSheet());
    // The window is its parent, and the dialog is declared after the fixture, so it goes before
    // the window does.
    QDialog sheet(&f.window());
    // Set before showing, as Qt does not apply a new modality to a window already visible.
    sheet.setWindowModality(Qt::WindowModal);
    sheet.show();
    EXPECT_TRUE(f.windows.editorHasSheet());
    sheet.hide();
    // The dialog is still the window's child here; only a visible one counts as a sheet.
    EXPECT_FALSE(f.windows.editorHasSheet());
}

/*
 * Makes each window on first request, keeps it and brings it to the front again later.
 * showEditor() carries the main path: it makes the window, sizes and places it once, lets
 * relayout() give it the frame of the current mode, then has the controller prepare the content
 * before the window shows. The settings and About windows share makeSmallWindow(). attach() must
 * come before any use of the main window.
 */
#include "Windows/QtWindows.h"

#include "App/AppController.h"
#include "App/EditorPlacement.h"
#include "Appearance/AppLocalization.h"
#include "Platform/ScreenFrames.h"
#include "Widgets/FileDropTarget.h"
#include "Widgets/WindowToolTip.h"
#include "Windows/ThemedBackground.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The window's decoration around its content; nothing until the window
// manager has framed it.
QMargins decoration(const QWidget& window) {
    // QRect counts its right and bottom edges inclusively in both rectangles, so the differences
    // are exact. A frame top of 100 and a content top of 130 give a top margin of 30.
    const QRect frame = window.frameGeometry();
    const QRect content = window.geometry();
    return {content.left() - frame.left(), content.top() - frame.top(), frame.right() - content.right(),
            frame.bottom() - content.bottom()};
}

}  // namespace

QtWindows::QtWindows(Parts parts, QObject* parent)
    : QObject(parent), visibleFrames(visibleScreenFrames), parts_(std::move(parts)) {
    // Every tooltip of these windows stays inside its window.
    new WindowToolTip(this);
    // Their views may reach the controller as they go, so they go while it is still there.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        connect(application, &QCoreApplication::aboutToQuit, this, &QtWindows::discardWindows);
    }
}

QtWindows::~QtWindows() {
    discardWindows();
}

// Runs at aboutToQuit and again from the destructor, where the second pass finds nothing left. The
// placement and the layout memory go with the main window, so one made afterwards would be placed
// and laid out as new.
void QtWindows::discardWindows() {
    main_.reset();
    placed_ = false;
    layout_ = {};
    settings_.reset();
    about_.reset();
}

void QtWindows::attach(AppController& app) {
    app_ = &app;
    connect(&app, &AppController::settingsRequested, this, &QtWindows::showSettings);
    connect(&app, &AppController::aboutRequested, this, &QtWindows::showAbout);
}

void QtWindows::createMenus() {
    if (onCreateMenus) {
        onCreateMenus();
    }
}

void QtWindows::createStatusItem() {
    if (onCreateStatusItem) {
        onCreateStatusItem();
    }
}

MainWindow& QtWindows::mainWindow() {
    Q_ASSERT(app_);
    if (!main_) {
        // The factories are copied, not moved out, so the window can be made again after
        // discardWindows().
        main_ = std::make_unique<MainWindow>(*app_, parts_.main);
        main_->setObjectName(u"mainWindow"_s);
        QPointer<AppController> app = app_;
        // The window keeps these callbacks, so they hold a guarded pointer and do nothing harmful
        // once the controller is gone.
        main_->dropTarget().receive = [app](const QMimeData& data) {
            if (app) {
                app->receive(data, true);
            }
        };
        // While it shows an image, the close button closes that image instead.
        main_->shouldClose = [app] { return !app || app->windowShouldClose(); };
        connect(main_.get(), &MainWindow::closing, app_.data(), &AppController::editorWindowWillClose);
    }
    return *main_;
}

void QtWindows::showEditor() {
    if (!app_) {
        return;
    }
    MainWindow& window = mainWindow();
    if (!placed_) {
        placed_ = true;
        // The content has the mode's size; the menu bar and the tool bar come on top.
        window.rebuildToolbar();
        // The toolbar has to exist before barsHeight() can count it. With bars of 60, home's 600 ×
        // 380 becomes 600 × 440.
        window.resize(MainWindowGeometry::contentSize(app_->homePresented) + QSize(0, window.barsHeight()));
        const QList<QRect> frames = visibleFrames();
        if (!frames.isEmpty()) {
            window.move(MainWindowGeometry::initialTopLeft(window.frameGeometry().size(), frames.first()));
        }
    }
    // Follows the first placement because a mode without a remembered frame keeps the current
    // top-left corner.
    relayout();
    app_->prepareEditorContent();
    bringToFront(window);
    app_->updateEditorQueued();
}

void QtWindows::relayout() {
    // Neither pointer is checked: showEditor() has tested the controller and made the window
    // before it calls this.
    MainWindow& window = *main_;
    const bool home = app_->homePresented;
    if (layout_.presentedHome == home) {
        // The user's frame stays as it is.
        return;
    }
    // Each mode has its own tool bar, whose height the content sizes leave out.
    window.rebuildToolbar();
    const int bars = window.barsHeight();
    // Read before any resizing, since this is the frame remembered for the mode being left.
    const QRect frame = window.frameGeometry();
    const QMargins margins = decoration(window);
    // The bars count as extra top margin. With a title bar of 30, no side borders and bars of 60,
    // the editor's 710 becomes a frame 800 high.
    const auto target = MainWindowGeometry::relayout(layout_, home, frame, margins + QMargins(0, bars, 0, 0),
                                                     MainWindowGeometry::screenOf(frame, visibleFrames()));
    if (!target) {
        return;
    }
    // Set before the resize: coming from the editor, the old minimum of 800 × 500 plus bars would
    // hold back home's smaller size.
    window.setMinimumSize(MainWindowGeometry::minimumContentSize(home) + QSize(0, bars));
    // resize() takes the size without decoration but with the bars, so only the decoration comes
    // off: 800 - 30 = 770 in that example. move() then takes the corner of the whole frame.
    window.resize(target->size().shrunkBy(margins));
    window.move(target->topLeft());
}

bool QtWindows::editorExists() const {
    return main_ && placed_;
}

bool QtWindows::editorVisible() const {
    // Qt still reports a minimised window as visible, so that state is asked for separately.
    return editorExists() && main_->isVisible() && !main_->isMinimized();
}

bool QtWindows::editorHasSheet() const {
    if (!editorExists()) {
        return false;
    }
    const auto windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [this](const QWidget* window) {
        // The parent may be any widget deep inside the main window; window() climbs to its top
        // level. Dialogs modal to the whole application do not count.
        return window != main_.get() && window->isVisible() && window->windowModality() == Qt::WindowModal &&
               window->parentWidget() && window->parentWidget()->window() == main_.get();
    });
}

QRect QtWindows::editorFrame() const {
    return editorExists() ? main_->frameGeometry() : QRect();
}

void QtWindows::moveEditor(const QPoint& topLeft) {
    if (editorExists()) {
        main_->move(topLeft);
    }
}

void QtWindows::showSettings() {
    if (!settings_) {
        settings_ = makeSmallWindow(u"settingsWindow"_s, AppLocalization::text(u"settingsTitle"_s), QSize(680, 560),
                                    QSize(660, 520), parts_.makeSettings);
    }
    bringToFront(*settings_);
}

void QtWindows::showAbout() {
    if (!about_) {
        about_ = makeSmallWindow(u"aboutWindow"_s, AppLocalization::text(u"about"_s), QSize(380, 280), std::nullopt,
                                 parts_.makeAbout);
    }
    bringToFront(*about_);
}

std::unique_ptr<QWidget> QtWindows::makeSmallWindow(const QString& objectName, const QString& title,
                                                    const QSize& size, const std::optional<QSize>& minimum,
                                                    const std::function<QWidget*(QWidget*)>& makeContent) {
    auto window = std::make_unique<ThemedBackground>(VorTheme::panel);
    window->setObjectName(objectName);
    // CustomizeWindowHint drops the default decorations, so only the title and the close button
    // are asked for, without minimise or maximise.
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window->setWindowTitle(title);
    if (minimum) {
        window->setMinimumSize(*minimum);
        window->resize(size);
    } else {
        // Without a minimum the window keeps its one size.
        window->setFixedSize(size);
    }
    // Escape closes it, as it closes the desktop's own dialogs; a control that
    // takes Escape itself (an open menu, a popover) still gets it first.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window.get());
    escape->setContext(Qt::WindowShortcut);
    // Closing only hides the window; it must not delete itself, because a unique_ptr owns it.
    QObject::connect(escape, &QShortcut::activated, window.get(), &QWidget::close);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    if (makeContent) {
        if (QWidget* content = makeContent(window.get())) {
            layout->addWidget(content);
        }
    }
    if (!minimum) {
        // Longer texts (another language) make the window taller, never cut off.
        const int needed = layout->hasHeightForWidth() ? layout->totalHeightForWidth(size.width())
                                                       : layout->totalSizeHint().height();
        // Measured after the content is in, and only ever upwards: a window 280 high whose content
        // needs 310 becomes 310, while a need of 250 leaves it at 280.
        if (needed > window->height()) {
            window->setFixedSize(size.width(), needed);
        }
    }
    const QList<QRect> frames = visibleFrames();
    if (!frames.isEmpty()) {
        // Comes last because centring needs the final size.
        window->move(EditorPlacement::centre(window->size(), frames.first()));
    }
    return window;
}

void QtWindows::bringToFront(QWidget& window) {
    if (window.isMinimized()) {
        // Clears the minimised bit alone, so a maximised window comes back maximised.
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    }
    window.show();
    // show() changes nothing for a window already visible behind others, so it is raised and
    // activated as well.
    window.raise();
    window.activateWindow();
}

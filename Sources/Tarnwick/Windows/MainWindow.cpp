/*
 * Builds a fixed column of banner, content host and error row once, then only refills the host.
 * Each changed() of the model runs present(), which sets the visibility of the banner and the
 * error row and lets rebuildContent() swap the view when the view or its image differs. The
 * toolbar stands outside this path: its owner calls rebuildToolbar() and can then ask barsHeight()
 * for the space above the content.
 */
#include "Windows/MainWindow.h"

#include "App/AppController.h"
#include "Localization/VorLocalization.h"
#include "Widgets/FileDropTarget.h"
#include "Windows/ErrorRow.h"
#include "Windows/HiddenCardsBanner.h"
#include "Windows/ThemedBackground.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

MainWindow::MainWindow(AppController& app, Parts parts, QWidget* parent)
    : QMainWindow(parent), parts_(std::move(parts)), model_(app) {
    setWindowTitle(VorLocalization::text(u"Vorlane"_s));
    dropTarget_ = new FileDropTarget(this);
    // Home lights up while files or images hover over it.
    dropTarget_->highlight = [app = QPointer<AppController>(&app)](bool hovering) {
        // Going out of hover passes false in any mode, so a highlight never outlasts a change away
        // from home.
        if (app) {
            app->setHomeDropTargeted(hovering && app->homePresented);
        }
    };

    auto* root = new ThemedBackground(VorTheme::panel, this);
    root->setObjectName(u"mainWindowRoot"_s);
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    banner_ = new HiddenCardsBanner(root);
    column->addWidget(banner_);
    contentHost_ = new QWidget(root);
    contentLayout_ = new QVBoxLayout(contentHost_);
    contentLayout_->setContentsMargins(0, 0, 0, 0);
    contentLayout_->setSpacing(0);
    // The stretch of 1 gives the host all spare height; the banner and the error row keep their
    // own.
    column->addWidget(contentHost_, 1);
    errorRow_ = new ErrorRow(root);
    column->addWidget(errorRow_);
    setCentralWidget(root);

    connect(banner_, &HiddenCardsBanner::showCardsClicked, &model_, &MainWindowModel::showCards);
    connect(errorRow_, &ErrorRow::dismissed, &model_, &MainWindowModel::dismissError);
    connect(&model_, &MainWindowModel::changed, this, &MainWindow::present);
    // The model read its content in its constructor, before this connection existed, so the first
    // presentation is made by hand.
    present();
}

MainWindow::~MainWindow() = default;

void MainWindow::present() {
    const MainWindowContent& content = model_.content();
    banner_->setVisible(content.bannerShown);
    errorRow_->setVisible(content.error.has_value());
    if (content.error) {
        errorRow_->setMessage(*content.error);
    }
    rebuildContent();
}

void MainWindow::rebuildContent() {
    const MainWindowContent& content = model_.content();
    // Outside the editor the id is null, so only the view counts there. Going from image A to B
    // changes (editor, A) to (editor, B) and makes a new editor, while a mere banner or error
    // change keeps the view with its state.
    const std::pair wanted(content.view, content.document);
    if (built_ == wanted) {
        return;
    }
    // Recorded before the factory runs, so a factory that gives nothing is not asked again until
    // the view or the image changes.
    built_ = wanted;
    // The old view may be the one whose button led here; it goes once its event is done.
    if (content_) {
        // Deletion waits for the event loop, so the old view leaves the screen and the layout now;
        // otherwise it would share the host with the new one.
        content_->hide();
        contentLayout_->removeWidget(content_);
        content_->deleteLater();
        content_ = nullptr;
    }
    QWidget* made = nullptr;
    switch (content.view) {
    case MainWindowContent::View::home:
        made = parts_.makeHome ? parts_.makeHome(contentHost_) : nullptr;
        break;
    case MainWindowContent::View::batch:
        made = parts_.makeBatch ? parts_.makeBatch(contentHost_) : nullptr;
        break;
    case MainWindowContent::View::editor:
        if (const auto document = model_.document(); document && parts_.makeEditor) {
            made = parts_.makeEditor(contentHost_, document);
        }
        break;
    }
    if (made) {
        contentLayout_->addWidget(made);
        // A child added to a parent already on screen does not appear at once by itself.
        made->show();
        content_ = made;
    }
}

void MainWindow::rebuildToolbar() {
    // removeToolBar() only takes the bar out of the window's layout; deleting it is a step of its
    // own.
    if (toolbar_) {
        removeToolBar(toolbar_);
        toolbar_->deleteLater();
        toolbar_ = nullptr;
    }
    if (!parts_.makeToolbar) {
        return;
    }
    auto* bar = new QToolBar(this);
    bar->setObjectName(u"mainToolbar"_s);
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->toggleViewAction()->setVisible(false);
    // The button that shows the items a narrow window leaves out.
    if (auto* more = bar->findChild<QToolButton*>(u"qt_toolbar_ext_button"_s)) {
        // The button is found by a name internal to Qt, so its absence is tolerated.
        more->setAccessibleName(VorLocalization::text(u"显示其余工具栏项目"_s));
        more->setToolTip(more->accessibleName());
    }
    if (QWidget* items = parts_.makeToolbar(bar)) {
        bar->addWidget(items);
    }
    addToolBar(Qt::TopToolBarArea, bar);
    toolbar_ = bar;
}

int MainWindow::barsHeight() const {
    int height = 0;
    // menuWidget() is asked because menuBar() would create an empty menu bar where there is none.
    // Size hints serve here since the window may not have been laid out yet.
    if (QWidget* menu = menuWidget()) {
        const auto* bar = qobject_cast<const QMenuBar*>(menu);
        if (!bar || !bar->isNativeMenuBar()) {
            height += menu->sizeHint().height();
        }
    }
    if (toolbar_) {
        height += toolbar_->sizeHint().height();
    }
    return height;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (shouldClose && !shouldClose()) {
        event->ignore();
        return;
    }
    // Emitted while the window is still visible; accepting the event then hides it.
    emit closing();
    event->accept();
}

/*
 * Answers each event with the same refresh, which computes the whole model again and leaves it to
 * MenuView to touch only the entries that differ. A move of the focus first swaps the connections
 * to the focused text. The controller is held by a guarded pointer, because it may go before the
 * bar does.
 */
#include "Menus/MainMenu.h"

#include "App/AppController.h"
#include "Menus/ControllerWatch.h"
#include "Menus/MainMenuModel.h"
#include "Menus/MenuView.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>

MainMenu& MainMenu::install(QMenuBar& bar, AppController& app) {
    auto* menu = new MainMenu(bar, app);
    menu->refresh();
    return *menu;
}

MainMenu::MainMenu(QMenuBar& bar, AppController& app)
    : QObject(&bar), bar_(bar), app_(&app), watch_(new ControllerWatch(app, this)) {
    connect(watch_, &ControllerWatch::changed, this, &MainMenu::refresh);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        followFocus(now);
        refresh();
    });
}

void MainMenu::refresh() {
    if (!app_) {
        return;
    }
    // MenuView runs this callback from a queued call after the menu has closed, so it holds its
    // own guarded pointer and checks it again.
    MenuView::show(bar_, MainMenuModel::make(*app_, app_->firstResponder()),
                   [app = app_](MenuCommand command, const QUuid& subject) {
                       if (app) {
                           app->performMenuCommand(command, subject);
                       }
                   });
    // A menu opened with the mouse shows what holds at that moment.
    for (QAction* action : bar_.actions()) {
        if (auto* menu = action->menu<QMenu*>()) {
            // Refresh meets the same QMenu objects time after time. The unique connection makes a
            // repeat do nothing, so one opening gives one refresh; Qt cannot apply it to a lambda.
            connect(menu, &QMenu::aboutToShow, this, &MainMenu::refresh, Qt::UniqueConnection);
        }
    }
}

void MainMenu::followFocus(QWidget* focused) {
    // Without this, a text that lost the focus would go on refreshing the bar, and returning to it
    // would connect it twice.
    for (const QMetaObject::Connection& connection : std::as_const(focusConnections_)) {
        disconnect(connection);
    }
    focusConnections_.clear();
    // The text that takes the typing: a spin box or combo box types into its line edit.
    QWidget* text = focused;
    if (auto* spinBox = qobject_cast<QAbstractSpinBox*>(focused)) {
        text = spinBox->findChild<QLineEdit*>();
    } else if (auto* comboBox = qobject_cast<QComboBox*>(focused)) {
        // Null for a combo box that is not editable: the casts below then fail and nothing is
        // connected.
        text = comboBox->lineEdit();
    }
    // Undo and redo of typing follow the text's own history.
    if (auto* field = qobject_cast<QLineEdit*>(text)) {
        // QLineEdit has no signal for undo becoming available, so each change of its text counts.
        focusConnections_.append(connect(field, &QLineEdit::textChanged, this, &MainMenu::refresh));
        return;
    }
    QTextDocument* document = nullptr;
    if (auto* view = qobject_cast<QTextEdit*>(text)) {
        document = view->document();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(text)) {
        document = plain->document();
    }
    if (document) {
        focusConnections_.append(connect(document, &QTextDocument::undoAvailable, this, &MainMenu::refresh));
        focusConnections_.append(connect(document, &QTextDocument::redoAvailable, this, &MainMenu::refresh));
    }
}

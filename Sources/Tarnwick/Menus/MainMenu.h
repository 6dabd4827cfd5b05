#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

class AppController;
class ControllerWatch;
class QMenuBar;
class QWidget;

// The main window's menu bar, showing the main menu model and kept current:
// after every change of the controller or of an open image, when the
// keyboard focus moves, when the focused text's own undo history changes,
// and as a menu opens. Choosing an item goes to the controller.
class MainMenu final : public QObject {
    Q_OBJECT

public:
    // Fills the bar; what it returns belongs to the bar and goes with it.
    static MainMenu& install(QMenuBar& bar, AppController& app);

    // Shows the model as things stand now.
    void refresh();

private:
    MainMenu(QMenuBar& bar, AppController& app);
    void followFocus(QWidget* focused);

    QMenuBar& bar_;
    QPointer<AppController> app_;
    ControllerWatch* watch_;
    QList<QMetaObject::Connection> focusConnections_;
};

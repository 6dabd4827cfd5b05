#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QElapsedTimer>
#include <QSystemTrayIcon>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "Menus/MenuItem.h"

class AppController;
class ControllerWatch;
class QMenu;

// The application's permanent presence in the panel's tray: a click opens
// the home view, the context menu is the status menu model, rebuilt whenever
// what it shows changes (the tray may read it without asking first); while
// closed, a long list is rebuilt only a small share of the time. While every
// card is hidden it takes its second drawing and tooltip.
class StatusItem final : public QObject {
    Q_OBJECT

public:
    // Made and shown in the tray; where no tray exists it waits unseen.
    static std::unique_ptr<StatusItem> create(AppController& app);

    explicit StatusItem(AppController& app, QObject* parent = nullptr);
    ~StatusItem() override;

    // The look of the item: the hidden-cards drawing and tooltip, or the usual ones.
    void setCardsHidden(bool hidden);
    bool cardsHidden() const { return cardsHidden_; }
    static QString toolTip(bool cardsHidden);
    static QIcon icon(bool cardsHidden);

    // Brings the menu and the look in step with the controller now.
    void refresh();
    // A click on the item (or its activation from the keyboard) opens the
    // home view; a click with Ctrl held opens the status menu instead, as a
    // right click does.
    void activate(QSystemTrayIcon::ActivationReason reason);
    void activate(QSystemTrayIcon::ActivationReason reason, Qt::KeyboardModifiers modifiers);
    // Pops the status menu up, as things stand now, below the item (at the
    // pointer where the tray tells no place).
    void popUpMenu();

    QSystemTrayIcon& trayIcon() { return *tray_; }
    QMenu& menu() { return *menu_; }

    // Entries a refresh makes at most, and the time it may spend making
    // them: a burst's thousands of images come in over several turns rather
    // than in one, and a turn leaves the main thread free to answer soon.
    static constexpr int newEntriesPerRefresh = 300;
    static constexpr std::chrono::milliseconds makingPerRefresh{15};

private:
    void refreshSoon();
    void refreshMenu();

    QPointer<AppController> app_;
    // The tray does not own its menu; the menu outlives it here.
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    ControllerWatch* watch_;
    bool cardsHidden_ = false;
    bool lookSet_ = false;
    QElapsedTimer sinceStart_;
    qint64 nextClosedRefresh_ = 0;  // ms after sinceStart_
    QTimer closedRefresh_;
    // The model a closed menu still takes entries in from, and whether the
    // controller changed since it was made.
    std::optional<std::vector<MenuItem>> catchUpModel_;
    bool changedDuringCatchUp_ = false;
};

#pragma once

#include "Widgets/BusyIndicator.h"
#include "Widgets/OncePerTurn.h"
#include "Windows/EditorNavigationBar.h"
#include "Windows/MainToolbarButton.h"
#include "Windows/MainToolbarModel.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

class AppController;

// The main window's toolbar items: the leading item (the wordmark on home,
// the navigation between open images elsewhere), a flexible space, and the
// window actions. Its items are made for the mode of its creation; the
// window makes a new toolbar when the mode changes, and until then the
// items follow the controller's state.
class MainToolbar final : public QWidget {
    Q_OBJECT

public:
    explicit MainToolbar(AppController& app, QWidget* parent = nullptr);

    const MainToolbarModel& model() const { return model_; }
    QWidget* leadingItem() const { return leading_; }
    QWidget* trailingItem() const { return trailing_; }
    EditorNavigationBar* navigation() const { return navigation_; }
    QWidget* wordmark() const { return wordmark_; }
    QWidget* importSlot() const { return importSlot_; }
    BusyIndicator* importIndicator() const { return importIndicator_; }
    MainToolbarButton* cardsButton() const { return cardsButton_; }
    MainToolbarButton* settingsButton() const { return settingsButton_; }

    // Reads the controller again now instead of on the next turn.
    void refresh();

private:
    void build();
    void scheduleRefresh();
    void followSelectedDocument();

    AppController& app_;
    MainToolbarModel model_;
    QWidget* leading_ = nullptr;
    QWidget* trailing_ = nullptr;
    QPointer<EditorNavigationBar> navigation_;
    QPointer<QWidget> wordmark_;
    QPointer<QWidget> importSlot_;
    QPointer<BusyIndicator> importIndicator_;
    QPointer<MainToolbarButton> cardsButton_;
    QPointer<MainToolbarButton> settingsButton_;
    QMetaObject::Connection documentConnection_;
    QPointer<QObject> followed_;
    // One operation of the controller may announce several changes.
    OncePerTurn refreshSoon_ {this, [this] { refresh(); }};
};

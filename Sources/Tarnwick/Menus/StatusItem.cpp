#include "Menus/StatusItem.h"

#include "App/AppController.h"
#include "Localization/VorLocalization.h"
#include "Menus/ControllerWatch.h"
#include "Menus/MenuView.h"
#include "Menus/StatusMenuModel.h"
#include "Platform/AppPaths.h"
#include "Ports/CardsPort.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QSvgRenderer>

using namespace Qt::StringLiterals;

std::unique_ptr<StatusItem> StatusItem::create(AppController& app) {
    auto item = std::make_unique<StatusItem>(app);
    item->trayIcon().show();
    return item;
}

StatusItem::StatusItem(AppController& app, QObject* parent)
    : QObject(parent),
      app_(&app),
      menu_(std::make_unique<QMenu>()),
      tray_(std::make_unique<QSystemTrayIcon>()),
      watch_(new ControllerWatch(app, this)) {
    tray_->setContextMenu(menu_.get());
    connect(tray_.get(), &QSystemTrayIcon::activated, this,
            qOverload<QSystemTrayIcon::ActivationReason>(&StatusItem::activate));
    sinceStart_.start();
    closedRefresh_.setSingleShot(true);
    connect(&closedRefresh_, &QTimer::timeout, this, [this] {
        if (app_) {
            refreshMenu();
        }
    });
    connect(watch_, &ControllerWatch::changed, this, &StatusItem::refreshSoon);
    // Built afresh as it opens, where the tray asks first.
    connect(menu_.get(), &QMenu::aboutToShow, this, &StatusItem::refresh);
    refresh();
}

StatusItem::~StatusItem() {
    // The tray lets go of its menu before the menu goes.
    tray_.reset();
}

void StatusItem::setCardsHidden(bool hidden) {
    if (lookSet_ && hidden == cardsHidden_) {
        return;
    }
    cardsHidden_ = hidden;
    lookSet_ = true;
    tray_->setIcon(icon(hidden));
    tray_->setToolTip(toolTip(hidden));
}

QString StatusItem::toolTip(bool cardsHidden) {
    return cardsHidden ? VorLocalization::text(u"Vorlane：泡泡已隐藏，点击打开首页可重新显示"_s)
                       : VorLocalization::text(u"Vorlane — 点击打开首页"_s);
}

QIcon StatusItem::icon(bool cardsHidden) {
    const QString path =
        AppPaths::resourcesDirectory() + (cardsHidden ? u"/Icons/statusitem-hidden.svg"_s : u"/Icons/statusitem.svg"_s);
    QSvgRenderer drawing(path);
    if (!QFile::exists(path) || !drawing.isValid()) {
        // Two overlapping windows, as near as the style comes to stacked cards.
        return QApplication::style()->standardIcon(QStyle::SP_TitleBarNormalButton);
    }
    QIcon made;
    // Trays ask for different sizes; each is drawn sharp rather than scaled.
    for (const int side : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        drawing.render(&painter, QRectF(0, 0, side, side));
        painter.end();
        made.addPixmap(pixmap);
    }
    return made;
}

void StatusItem::refresh() {
    if (!app_) {
        return;
    }
    setCardsHidden(app_->overlays().hidden());
    // As things stand now, not as a long menu's model made turns ago.
    catchUpModel_.reset();
    refreshMenu();
}

void StatusItem::refreshMenu() {
    closedRefresh_.stop();
    const qint64 began = sinceStart_.nsecsElapsed();
    // A closed menu taking in thousands of entries over several turns goes
    // on from the model it began with, which is made only once; it is made
    // afresh once they are all in.
    const bool fromStart = menu_->isVisible() || !catchUpModel_;
    if (fromStart) {
        catchUpModel_ = StatusMenuModel::make(*app_);
        changedDuringCatchUp_ = false;
    }
    const bool complete = MenuView::show(
        *menu_, *catchUpModel_,
        [app = app_](MenuCommand command, const QUuid& subject) {
            if (app) {
                app->performMenuCommand(command, subject);
            }
        },
        newEntriesPerRefresh, makingPerRefresh);
    const qint64 ended = sinceStart_.nsecsElapsed();
    const bool stale = complete && !fromStart && changedDuringCatchUp_;
    if (complete) {
        catchUpModel_.reset();
    }
    if (!complete || stale) {
        // The rest, or the whole menu afresh, on the next turn, whether the menu is open or not.
        nextClosedRefresh_ = 0;
        closedRefresh_.start(0);
        return;
    }
    // Thousands of restored images count down every second: a closed menu
    // listing them all may take at most a twentieth of the main thread.
    constexpr qint64 noticeable = 2'000'000;
    const qint64 cost = ended - began;
    nextClosedRefresh_ = cost > noticeable ? (ended + 19 * cost) / 1'000'000 : 0;
}

void StatusItem::refreshSoon() {
    if (!app_) {
        return;
    }
    setCardsHidden(app_->overlays().hidden());
    if (!menu_->isVisible() && app_->burstUnderWay()) {
        // Every image of a burst would be listed again and again while nobody
        // looks: the closed menu is brought in step once the burst is worked
        // off (the last import tells), or as it opens.
        return;
    }
    if (!menu_->isVisible() && catchUpModel_) {
        // The rest of a long menu comes on the next turns anyway, and the
        // menu is made afresh once it is in.
        changedDuringCatchUp_ = true;
        return;
    }
    const qint64 wait = nextClosedRefresh_ - sinceStart_.elapsed();
    if (menu_->isVisible() || wait <= 0) {
        refreshMenu();
    } else if (!closedRefresh_.isActive()) {
        closedRefresh_.start(int(wait));
    }
}

void StatusItem::activate(QSystemTrayIcon::ActivationReason reason) {
    activate(reason, QGuiApplication::queryKeyboardModifiers());
}

void StatusItem::activate(QSystemTrayIcon::ActivationReason reason, Qt::KeyboardModifiers modifiers) {
    // The context menu opens by itself; a double click is a click already handled.
    if (reason != QSystemTrayIcon::Trigger || !app_) {
        return;
    }
    if (modifiers & Qt::ControlModifier) {
        popUpMenu();
        return;
    }
    app_->showHome();
}

void StatusItem::popUpMenu() {
    refresh();
    const QRect item = tray_->geometry();
    menu_->popup(item.isValid() ? item.bottomLeft() + QPoint(0, 1) : QCursor::pos());
}

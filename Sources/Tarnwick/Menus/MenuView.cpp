#include "Menus/MenuView.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace MenuView {

namespace {

bool sameShape(const QList<QAction*>& actions, const std::vector<MenuItem>& items) {
    if (actions.size() != qsizetype(items.size())) {
        return false;
    }
    for (size_t i = 0; i < items.size(); ++i) {
        const QAction* action = actions[qsizetype(i)];
        const MenuItem& item = items[i];
        const auto* submenu = action->menu<QMenu*>();
        if (action->isSeparator() != (item.kind == MenuItem::Kind::separator)
            || bool(submenu) != (item.kind == MenuItem::Kind::submenu)
            || action->property("menuCommand").toInt() != int(item.command)
            || action->property("menuSubject").toUuid() != item.subject) {
            return false;
        }
        if (submenu && !sameShape(submenu->actions(), item.items)) {
            return false;
        }
    }
    return true;
}

void update(const QList<QAction*>& actions, const std::vector<MenuItem>& items) {
    for (size_t i = 0; i < items.size(); ++i) {
        QAction* action = actions[qsizetype(i)];
        const MenuItem& item = items[i];
        if (item.kind == MenuItem::Kind::separator) {
            continue;
        }
        const QString text = displayText(item.text);
        if (action->text() != text) {
            action->setText(text);
        }
        if (action->shortcut() != item.shortcut) {
            action->setShortcut(item.shortcut);
        }
        if (action->isEnabled() != item.enabled) {
            action->setEnabled(item.enabled);
        }
        if (auto* submenu = action->menu<QMenu*>()) {
            update(submenu->actions(), item.items);
        }
    }
}

void clear(QWidget& menu) {
    for (QAction* action : menu.actions()) {
        menu.removeAction(action);
        // Deleted later: the entry may be the one whose choice is being handled.
        if (auto* submenu = action->menu<QMenu*>(); submenu && submenu->parent() == &menu) {
            submenu->deleteLater();
        } else if (action->parent() == &menu) {
            action->deleteLater();
        }
    }
}

void fill(QWidget& menu, const std::vector<MenuItem>& items, const Trigger& trigger) {
    for (const MenuItem& item : items) {
        QAction* action = nullptr;
        if (item.kind == MenuItem::Kind::submenu) {
            auto* submenu = new QMenu(&menu);
            fill(*submenu, item.items, trigger);
            action = submenu->menuAction();
        } else {
            action = new QAction(&menu);
            action->setSeparator(item.kind == MenuItem::Kind::separator);
        }
        action->setProperty("menuCommand", int(item.command));
        action->setProperty("menuSubject", item.subject);
        if (item.kind == MenuItem::Kind::command) {
            // The choice runs after the menu has closed, as a menu's action would,
            // so that what it does (a dialog, a new menu) never runs inside the menu.
            QObject::connect(action, &QAction::triggered, action,
                             [action, trigger, command = item.command, subject = item.subject] {
                                 QMetaObject::invokeMethod(
                                     action, [trigger, command, subject] { trigger(command, subject); },
                                     Qt::QueuedConnection);
                             });
        }
        menu.addAction(action);
    }
    update(menu.actions(), items);
}

}  // namespace

void show(QWidget& menu, const std::vector<MenuItem>& items, const Trigger& trigger) {
    if (sameShape(menu.actions(), items)) {
        update(menu.actions(), items);
        return;
    }
    clear(menu);
    fill(menu, items, trigger);
}

QString displayText(const QString& text) {
    QString shown = text;
    // A tab would start a key's column and a line break a second line.
    shown.replace(u'\t', u' ').replace(u'\n', u' ');
    return shown.replace(u'&', u"&&"_s);
}

}  // namespace MenuView

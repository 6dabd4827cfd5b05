#include "Menus/MenuView.h"

#include <QAction>
#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <deque>

using namespace Qt::StringLiterals;

namespace MenuView {

namespace {

// What an entry stands for: its kind, command and subject. A submenu's own
// entries are matched on their own.
struct EntryKey {
    bool separator = false;
    bool submenu = false;
    int command = 0;
    QUuid subject;
    bool operator==(const EntryKey&) const = default;
};

size_t qHash(const EntryKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.separator, key.submenu, key.command, key.subject);
}

EntryKey keyOf(const QAction* action) {
    return {action->isSeparator(), action->menu<QMenu*>() != nullptr, action->property("menuCommand").toInt(),
            action->property("menuSubject").toUuid()};
}

EntryKey keyOf(const MenuItem& item) {
    return {item.kind == MenuItem::Kind::separator, item.kind == MenuItem::Kind::submenu, int(item.command),
            item.subject};
}

void update(QAction* action, const MenuItem& item) {
    if (item.kind == MenuItem::Kind::separator) {
        return;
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
}

void remove(QWidget& menu, QAction* action) {
    menu.removeAction(action);
    // Deleted later: the entry may be the one whose choice is being handled.
    if (auto* submenu = action->menu<QMenu*>(); submenu && submenu->parent() == &menu) {
        submenu->deleteLater();
    } else if (action->parent() == &menu) {
        action->deleteLater();
    }
}

void reconcile(QWidget& menu, const std::vector<MenuItem>& items, const Trigger& trigger);

QAction* make(QWidget& menu, const MenuItem& item, const Trigger& trigger) {
    QAction* action = nullptr;
    if (item.kind == MenuItem::Kind::submenu) {
        auto* submenu = new QMenu(&menu);
        reconcile(*submenu, item.items, trigger);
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
    update(action, item);
    return action;
}

// Keeps every entry that still stands for an item, in the items' order, and
// makes only the others: an image that comes or goes costs one entry, not
// one per open image.
void reconcile(QWidget& menu, const std::vector<MenuItem>& items, const Trigger& trigger) {
    QHash<EntryKey, std::deque<QAction*>> unused;
    for (QAction* action : menu.actions()) {
        unused[keyOf(action)].push_back(action);
    }
    std::vector<QAction*> wanted;
    wanted.reserve(items.size());
    QSet<QAction*> kept;
    for (const MenuItem& item : items) {
        auto found = unused.find(keyOf(item));
        if (found != unused.end() && !found->empty()) {
            QAction* action = found->front();
            found->pop_front();
            update(action, item);
            if (auto* submenu = action->menu<QMenu*>()) {
                reconcile(*submenu, item.items, trigger);
            }
            kept.insert(action);
            wanted.push_back(action);
        } else {
            wanted.push_back(make(menu, item, trigger));
        }
    }
    for (const auto& actions : std::as_const(unused)) {
        for (QAction* action : actions) {
            remove(menu, action);
        }
    }
    // Into the items' order, moving only what is out of place.
    const QList<QAction*> current = menu.actions();
    QSet<QAction*> placed;
    qsizetype next = 0;
    for (QAction* action : wanted) {
        while (next < current.size() && placed.contains(current[next])) {
            ++next;
        }
        if (next < current.size() && current[next] == action) {
            placed.insert(action);
            ++next;
            continue;
        }
        if (kept.contains(action)) {
            menu.removeAction(action);
        }
        menu.insertAction(next < current.size() ? current[next] : nullptr, action);
        placed.insert(action);
    }
}

}  // namespace

void show(QWidget& menu, const std::vector<MenuItem>& items, const Trigger& trigger) {
    reconcile(menu, items, trigger);
}

QString displayText(const QString& text) {
    QString shown = text;
    // A tab would start a key's column and a line break a second line.
    shown.replace(u'\t', u' ').replace(u'\n', u' ');
    return shown.replace(u'&', u"&&"_s);
}

}  // namespace MenuView

#include "Menus/MenuView.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <algorithm>
#include <deque>
#include <limits>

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

// An entry made here other than a submenu's: what it stands for and the text
// it was shown from are kept beside it, since a menu of thousands of images
// is compared entry by entry whenever one of them changes.
class Entry final : public QAction {
public:
    Entry(QObject* parent, const EntryKey& key) : QAction(parent), key(key) {}

    const EntryKey key;
    QString shownFrom;
};

EntryKey keyOf(const QAction* action) {
    if (const auto* entry = dynamic_cast<const Entry*>(action)) {
        return entry->key;
    }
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
    if (auto* entry = dynamic_cast<Entry*>(action)) {
        if (entry->shownFrom != item.text) {
            entry->shownFrom = item.text;
            entry->setText(displayText(item.text));
        }
    } else if (const QString text = displayText(item.text); action->text() != text) {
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

// How many entries may still be made, and until when: the first always is, so
// that each turn gets on.
struct Budget {
    int entries = std::numeric_limits<int>::max();
    QDeadlineTimer until = QDeadlineTimer::Forever;
    bool made = false;
    bool left() const { return entries > 0 && (!made || !until.hasExpired()); }
};

// False when an item was left out for want of `budget`.
bool reconcile(QWidget& menu, const std::vector<MenuItem>& items, const Trigger& trigger, Budget& budget);

QAction* make(QWidget& menu, const MenuItem& item, const Trigger& trigger, Budget& budget, bool& complete) {
    QAction* action = nullptr;
    --budget.entries;
    budget.made = true;
    if (item.kind == MenuItem::Kind::submenu) {
        auto* submenu = new QMenu(&menu);
        complete = reconcile(*submenu, item.items, trigger, budget) && complete;
        action = submenu->menuAction();
    } else {
        action = new Entry(&menu, keyOf(item));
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
// one per open image. The entries at either end that already stand for the
// items there, mostly all of them, are only compared.
bool reconcile(QWidget& menu, const std::vector<MenuItem>& items, const Trigger& trigger, Budget& budget) {
    bool complete = true;
    const QList<QAction*> current = menu.actions();
    const qsizetype count = qsizetype(items.size());
    const qsizetype shorter = std::min(current.size(), count);
    qsizetype head = 0;
    while (head < shorter && keyOf(current[head]) == keyOf(items[std::size_t(head)])) {
        ++head;
    }
    qsizetype tail = 0;
    while (tail < shorter - head &&
           keyOf(current[current.size() - 1 - tail]) == keyOf(items[std::size_t(count - 1 - tail)])) {
        ++tail;
    }
    const auto keep = [&](QAction* action, const MenuItem& item) {
        update(action, item);
        if (auto* submenu = action->menu<QMenu*>()) {
            complete = reconcile(*submenu, item.items, trigger, budget) && complete;
        }
    };
    for (qsizetype i = 0; i < head; ++i) {
        keep(current[i], items[std::size_t(i)]);
    }
    for (qsizetype i = 0; i < tail; ++i) {
        keep(current[current.size() - 1 - i], items[std::size_t(count - 1 - i)]);
    }
    if (head + tail == current.size() && head + tail == count) {
        return complete;
    }

    // Between them: matched by what they stand for.
    QHash<EntryKey, std::deque<QAction*>> unused;
    for (qsizetype i = head; i < current.size() - tail; ++i) {
        unused[keyOf(current[i])].push_back(current[i]);
    }
    std::vector<QAction*> wanted;
    wanted.reserve(std::size_t(count - head - tail));
    QSet<QAction*> kept;
    for (qsizetype i = head; i < count - tail; ++i) {
        const MenuItem& item = items[std::size_t(i)];
        auto found = unused.find(keyOf(item));
        if (found != unused.end() && !found->empty()) {
            QAction* action = found->front();
            found->pop_front();
            keep(action, item);
            kept.insert(action);
            wanted.push_back(action);
        } else if (budget.left()) {
            wanted.push_back(make(menu, item, trigger, budget, complete));
        } else {
            complete = false;
        }
    }
    for (const auto& actions : std::as_const(unused)) {
        for (QAction* action : actions) {
            remove(menu, action);
        }
    }
    // Into the items' order, moving only what is out of place.
    const QList<QAction*> now = menu.actions();
    const qsizetype end = now.size() - tail;
    QAction* const after = tail > 0 ? now[end] : nullptr;
    QSet<QAction*> placed;
    qsizetype next = head;
    for (QAction* action : wanted) {
        while (next < end && placed.contains(now[next])) {
            ++next;
        }
        if (next < end && now[next] == action) {
            placed.insert(action);
            ++next;
            continue;
        }
        if (kept.contains(action)) {
            menu.removeAction(action);
        }
        menu.insertAction(next < end ? now[next] : after, action);
        placed.insert(action);
    }
    return complete;
}

}  // namespace

void show(QWidget& menu, const std::vector<MenuItem>& items, const Trigger& trigger) {
    Budget budget;
    reconcile(menu, items, trigger, budget);
}

bool show(QWidget& menu, const std::vector<MenuItem>& items, const Trigger& trigger, int newEntries,
          std::chrono::milliseconds making) {
    Budget budget{newEntries, QDeadlineTimer(making)};
    return reconcile(menu, items, trigger, budget);
}

QString displayText(const QString& text) {
    QString shown = text;
    // A tab would start a key's column and a line break a second line.
    shown.replace(u'\t', u' ').replace(u'\n', u' ');
    return shown.replace(u'&', u"&&"_s);
}

}  // namespace MenuView

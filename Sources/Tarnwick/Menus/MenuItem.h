#pragma once

#include "Commands/MenuCommand.h"

#include <QKeySequence>
#include <QString>
#include <QUuid>

#include <vector>

// One entry of a menu as the models compute it: what the widgets show and
// what choosing it does. Plain data, so tests compare menus as tables.
struct MenuItem {
    enum class Kind {
        command,    // chosen to run `command`
        separator,
        submenu,    // opens `items`
        line,       // a status text that cannot be chosen
    };

    Kind kind = Kind::command;
    QString text;
    MenuCommand command = MenuCommand::none;
    QKeySequence shortcut;
    bool enabled = true;
    // The image or recording the command acts on, for the entries that name one.
    QUuid subject;
    std::vector<MenuItem> items;

    bool operator==(const MenuItem&) const = default;

    static MenuItem action(QString text, MenuCommand command, QKeySequence shortcut = {}) {
        MenuItem item;
        item.text = std::move(text);
        item.command = command;
        item.shortcut = std::move(shortcut);
        return item;
    }
    static MenuItem separator() {
        MenuItem item;
        item.kind = Kind::separator;
        return item;
    }
    static MenuItem submenu(QString text, std::vector<MenuItem> items) {
        MenuItem item;
        item.kind = Kind::submenu;
        item.text = std::move(text);
        item.items = std::move(items);
        return item;
    }
    static MenuItem line(QString text) {
        MenuItem item;
        item.kind = Kind::line;
        item.text = std::move(text);
        item.enabled = false;
        return item;
    }
};

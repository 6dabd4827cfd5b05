#pragma once

#include "Menus/MenuItem.h"

#include <functional>
#include <vector>

class QWidget;

// Shows a menu model in a QMenu or a QMenuBar and keeps it in step. Only
// this draws menus; what the items say and do comes from the models.
namespace MenuView {

// Runs when an item is chosen, once the menu has closed.
using Trigger = std::function<void(MenuCommand command, const QUuid& subject)>;

// Makes `menu` show the items. When its entries already have the items'
// kinds, commands and subjects, only texts, keys and enabling change, so an
// open menu stays open; otherwise its entries are made anew.
void show(QWidget& menu, const std::vector<MenuItem>& items, const Trigger& trigger);

// A text as a menu shows it on one line: "&" is part of a name here, not a
// mnemonic, and tabs and line breaks become spaces.
QString displayText(const QString& text);

}  // namespace MenuView

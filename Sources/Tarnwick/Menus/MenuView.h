#pragma once

#include "Menus/MenuItem.h"

#include <chrono>
#include <functional>
#include <vector>

class QWidget;

// Shows a menu model in a QMenu or a QMenuBar and keeps it in step. Only
// this draws menus; what the items say and do comes from the models.
namespace MenuView {

// Runs when an item is chosen, once the menu has closed.
using Trigger = std::function<void(MenuCommand command, const QUuid& subject)>;

// Makes `menu` show the items. Entries that already have the items' kinds,
// commands and subjects are kept and only their texts, keys and enabling
// change, so an open menu stays open; only the others are made anew.
void show(QWidget& menu, const std::vector<MenuItem>& items, const Trigger& trigger);
// The same, making at most `newEntries` entries (submenus' own included),
// and no more once `making` has passed since the call, bar the first: the
// items not made yet are left out for now. True when every item is shown;
// a menu of thousands that changed at once is then brought in step a part at a time.
bool show(QWidget& menu, const std::vector<MenuItem>& items, const Trigger& trigger, int newEntries,
          std::chrono::milliseconds making = std::chrono::milliseconds::max());

// A text as a menu shows it on one line: "&" is part of a name here, not a
// mnemonic, and tabs and line breaks become spaces.
QString displayText(const QString& text);

}  // namespace MenuView

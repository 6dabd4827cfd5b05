#pragma once

#include "Menus/MenuItem.h"

#include <vector>

class AppController;
class QObject;

// The menu bar of the main window as things stand now: the application menu,
// File, Edit and Help, each a submenu item, with every item's key and whether
// it can be chosen with `firstResponder` holding the keyboard focus.
// Command is Ctrl and Option is Alt.
namespace MainMenuModel {

std::vector<MenuItem> make(const AppController& app, const QObject* firstResponder);

}  // namespace MainMenuModel

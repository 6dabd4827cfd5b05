#pragma once

#include "Menus/MenuItem.h"

#include <vector>

class AppController;

// The menu of the status item as things stand now: opening, batch, the
// screenshot program, showing or hiding the cards, the open images and
// recordings, the two receiving status lines, settings, help, the last error
// and quit. No item has a key.
namespace StatusMenuModel {

std::vector<MenuItem> make(AppController& app);

}  // namespace StatusMenuModel

#include "App/AppController.h"

bool AppController::persist() {
    // The recovery list is written once documents can be restored from it.
    return true;
}

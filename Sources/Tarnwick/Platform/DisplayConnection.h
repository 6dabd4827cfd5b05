#pragma once

// How the application talks to the display. Qt reads these choices once, when
// it connects, so they are made before the application object exists; a
// choice the user made in the environment stands.
namespace DisplayConnection {

void chooseBeforeConnecting();

}  // namespace DisplayConnection

#pragma once

#include <QString>

// Where the programs find their folders. Every program computes these the
// same way, so the application and its helpers agree on one data folder.
namespace AppPaths {

// TARNWICK_DATA_DIR, else $XDG_DATA_HOME/Tarnwick (default ~/.local/share/Tarnwick).
QString dataDirectory();

// True when TARNWICK_DATA_DIR is set: the run is isolated from the user's own data.
bool isIsolated();

// $XDG_CONFIG_HOME (default ~/.config).
QString configHome();

// $XDG_CONFIG_HOME/Tarnwick/preferences: one JSON file per preference domain.
QString preferencesDirectory();

// The application folder (Vorlane/): two levels above the running executable,
// both for bin/Tarnwick and for Helpers/<helper>.
QString bundleDirectory();

// The folder of the running executable; empty when it cannot be found.
QString executableDirectory();

// Vorlane/Resources.
QString resourcesDirectory();

// The user's home folder ($HOME).
QString homeDirectory();

}  // namespace AppPaths

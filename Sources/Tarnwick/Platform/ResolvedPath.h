#pragma once

#include <QString>

// The path with its symbolic links resolved when something is there, else
// made absolute and cleaned. Folders that are compared with each other (the
// tool's folder, a bookmark's, the watched one) all go through this, so a
// link and its target, or a path with "..", compare equal. Empty stays empty.
QString resolvedPath(const QString& path);

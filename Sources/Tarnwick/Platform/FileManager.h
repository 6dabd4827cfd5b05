#pragma once

#include <QString>

// The desktop's file manager, asked over D-Bus (org.freedesktop.FileManager1)
// and, where no file manager answers there, through the desktop's default
// handler of the folder.
namespace FileManager {

// Opens the folder in a file manager window. False when nothing could be asked to.
bool openFolder(const QString& path);

// Shows the item selected in its folder; without a file manager on the bus,
// opens the containing folder. False when nothing could be asked to.
bool reveal(const QString& path);

}  // namespace FileManager

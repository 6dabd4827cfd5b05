#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The desktop's own screenshot program, whose options hold where captures
// are saved: the first installed of GNOME Screenshot (interactive), Spectacle,
// Flameshot (its configuration) and the Xfce screenshooter.
namespace ScreenshotTool {

// The program's path and its arguments; nothing when none is installed.
// `findExecutable` looks a program name up on the PATH, empty when absent.
std::optional<QStringList> command(const std::function<QString(const QString& name)>& findExecutable);

// The same programs as their makers name them, for a person to read.
QStringList toolNames();

// Starts the installed program detached; false when none is installed or
// it could not be started.
bool open();

}  // namespace ScreenshotTool

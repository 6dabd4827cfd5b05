#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The desktop's own screenshot program, whose options hold where captures
// are saved: the first installed of GNOME Screenshot (interactive), Spectacle
// and the Xfce screenshooter.
namespace ScreenshotTool {

// The program's path and its arguments; nothing when none is installed.
// `findExecutable` looks a program name up on the PATH, empty when absent.
std::optional<QStringList> command(const std::function<QString(const QString& name)>& findExecutable);

// Starts the installed program detached; whether it started is not checked.
void open();

}  // namespace ScreenshotTool

#pragma once

#include <QUrl>

#include <functional>

class QObject;

// Opens an address in the desktop's browser through xdg-open, and finds out
// whether that failed. xdg-open tries browser after browser in the
// foreground and exits with an error when none would open, which a detached
// start never hears of.
namespace BrowserLauncher {

// How long a still running xdg-open counts as a browser that opened.
inline constexpr int graceSeconds = 5;

// Starts the opener; `failed` runs on `context`'s thread when it could not be
// started or ended with an error within the grace time. A browser xdg-open
// leaves running outlives this program.
void open(const QUrl& url, QObject* context, const std::function<void()>& failed);

}  // namespace BrowserLauncher

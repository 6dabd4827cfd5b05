#pragma once

#include <QDBusConnection>
#include <QString>
#include <QUrl>

#include <functional>

// The desktop's file manager, asked over D-Bus (org.freedesktop.FileManager1)
// without waiting for its answer; where no file manager answers there, the
// desktop's default handler opens the folder instead.
namespace FileManager {

// Opens a URL with the desktop's default handler.
using Opener = std::function<bool(const QUrl& url)>;

// Opens the folder in a file manager window.
void openFolder(const QString& path, const QDBusConnection& bus = QDBusConnection::sessionBus(),
                const Opener& fallback = {});

// Shows the item selected in its folder; the fallback opens the containing folder.
void reveal(const QString& path, const QDBusConnection& bus = QDBusConnection::sessionBus(),
            const Opener& fallback = {});

}  // namespace FileManager

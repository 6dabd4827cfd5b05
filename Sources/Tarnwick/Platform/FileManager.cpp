/*
 * Asks the desktop's file manager over D-Bus to show a folder or an item, and opens a folder URL
 * by other means when that fails. Both public functions go through ask, differing in the method
 * called and in the fallback URL.
 */
#include "Platform/FileManager.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

// A file manager that has not answered by then is treated as absent.
constexpr int callTimeoutMilliseconds = 5000;

void ask(const QString& method, const QString& path, const QUrl& fallbackURL, const QDBusConnection& bus,
         const FileManager::Opener& fallback) {
    // An empty Opener means the desktop's default handler. The choice is copied into the lambda
    // below, since the caller's reference may be gone when the answer comes.
    const FileManager::Opener open = fallback ? fallback : FileManager::Opener(&QDesktopServices::openUrl);
    if (!bus.isConnected()) {
        open(fallbackURL);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.FileManager1"_s,
                                                       u"/org/freedesktop/FileManager1"_s,
                                                       u"org.freedesktop.FileManager1"_s, method);
    call << QStringList {QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    // Not awaited: a file manager that is slow to start must not hold the application.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, callTimeoutMilliseconds));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [open, fallbackURL](QDBusPendingCallWatcher* done) {
        // A timeout arrives as an error too, so a silent file manager leads to the fallback after
        // five seconds.
        if (done->isError()) {
            open(fallbackURL);
        }
        done->deleteLater();
    });
}

}  // namespace

namespace FileManager {

void openFolder(const QString& path, const QDBusConnection& bus, const Opener& fallback) {
    ask(u"ShowFolders"_s, path, QUrl::fromLocalFile(path), bus, fallback);
}

void reveal(const QString& path, const QDBusConnection& bus, const Opener& fallback) {
    // The fallback gets the containing folder, because opening the item's own URL would launch the
    // file instead of showing it.
    ask(u"ShowItems"_s, path, QUrl::fromLocalFile(QFileInfo(path).absolutePath()), bus, fallback);
}

}  // namespace FileManager

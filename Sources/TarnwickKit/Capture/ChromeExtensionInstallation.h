#pragma once

#include <QString>
#include <QStringList>

// Keeps the browser side of page captures installed: copies the extension's
// files from the application folder into the data folder and writes the host
// manifest pointing at the bundled TarnwickRelay into every Chromium-family
// browser the user has. Runs at every launch, so it rewrites only files whose
// bytes changed.
namespace ChromeExtensionInstallation {

// The native-messaging host name the extension connects to.
inline constexpr const char* hostName = "local.dovrik.vorlane.webcapture";

// The per-user configuration folders of the Chromium-family browsers, under
// $XDG_CONFIG_HOME (default ~/.config): Chromium, Google Chrome, Brave,
// Microsoft Edge and Vivaldi. Each reads host manifests from its
// NativeMessagingHosts subfolder.
QStringList browserDirectories();

// Installs from bundle (the Vorlane/ folder) into dataDirectory/ChromeExtension
// and returns the extension copy's folder. Of browserDirectories, every one
// that a browser made (it holds anything besides NativeMessagingHosts) gets
// NativeMessagingHosts/local.dovrik.vorlane.webcapture.json; from the others
// that manifest is removed when it names this program's host (an earlier
// version wrote Google Chrome's whether or not Chrome was there), with the
// folders that leaves empty. A manifest naming another program's host is
// never removed.
//
// Every check runs before anything is written: unreadable files throw
// FileError, malformed JSON throws JsonDecodingError, and an extension
// manifest without a relative popup and service worker, a missing or
// non-executable host program, or a template not named for the host throw
// FileError fileReadCorruptFile. A failure while writing leaves what was
// written, goes on with the other browsers and throws the first failure at
// the end; the next launch completes it.
QString prepare(const QString& bundle, const QString& dataDirectory, const QStringList& browserDirectories);

}  // namespace ChromeExtensionInstallation

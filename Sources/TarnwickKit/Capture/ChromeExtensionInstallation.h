#pragma once

#include <QString>

// Keeps the browser side of page captures installed: copies the extension's
// files from the application folder into the data folder and writes the
// browser's host manifest pointing at the bundled TarnwickRelay. Runs at every
// launch, so it rewrites only files whose bytes changed.
namespace ChromeExtensionInstallation {

// The native-messaging host name the extension connects to.
inline constexpr const char* hostName = "local.dovrik.vorlane.webcapture";

// The browser's per-user folder of host manifests:
// $XDG_CONFIG_HOME/google-chrome/NativeMessagingHosts (default ~/.config/...).
QString browserHostDirectory();

// Installs from bundle (the Vorlane/ folder) into dataDirectory/ChromeExtension
// and hostDirectory/local.dovrik.vorlane.webcapture.json, and returns the
// extension copy's folder. Every check runs before anything is written:
// unreadable files throw FileError, malformed JSON throws JsonDecodingError,
// and an extension manifest without a relative popup and service worker, a
// missing or non-executable host program, or a template not named for the
// host throw FileError fileReadCorruptFile. A failure while writing leaves
// what was written; the next launch completes it.
QString prepare(const QString& bundle, const QString& dataDirectory, const QString& hostDirectory);

}  // namespace ChromeExtensionInstallation

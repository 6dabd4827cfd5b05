#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Where the Linux desktops' own screenshot tools and screen recorders save,
// as the user folders and the tools' own configuration files say. Every
// call reads the files afresh, so a changed setting counts at the next refresh.
namespace DesktopCaptureFolders {

// The user's pictures and videos folders: XDG_PICTURES_DIR / XDG_VIDEOS_DIR
// when the session exports an absolute one, else the user-dirs file's.
QString picturesFolder();
QString videosFolder();

// A folder as a configuration file names it.
struct ConfiguredFolder {
    QString path;  // clean and absolute; U+FFFD where its bytes are not UTF-8
    bool validUTF8 = true;
};

// The folder a desktop screenshot tool's configuration names: GNOME
// Screenshot's auto-save-directory (through gsettings, where its schema is
// installed), KDE's spectaclerc [ImageSave] imageSaveLocation, then
// Flameshot's flameshot.ini [General] savePath, in that order. None when no
// configuration names one. Whether the folder can be used is the caller's
// question.
std::optional<ConfiguredFolder> configuredScreenshotFolder();

// Where the desktops' recorders save, best first: the folder KDE's
// spectaclerc [VideoSave] videoSaveLocation names, the videos folder's
// Screencasts (GNOME Shell's and KDE's default), the videos folder itself.
QStringList recordingFolders();

// The first of recordingFolders() that exists; when none does, the first of
// them, so that a failure can say which folder it waited for.
QString recordingFolder();

// The value of `key` in `[section]` of an INI or KConfig file (a KConfig
// "[$e]" marker on the key is allowed); none when the file, the section or
// the key is missing.
std::optional<QString> iniValue(const QString& path, const QString& section, const QString& key);
// The same as the file's bytes, which need not be UTF-8.
std::optional<QByteArray> iniBytes(const QString& path, const QString& section, const QString& key);

// A configured location as a clean absolute path: a file URL, a path with a
// leading "~" or "$HOME", or an absolute path; none for anything else.
std::optional<QString> localFolder(const QString& value);
// The same for a value read as bytes; a file URL's escapes count as its bytes.
std::optional<ConfiguredFolder> configuredFolder(const QByteArray& value);

}  // namespace DesktopCaptureFolders

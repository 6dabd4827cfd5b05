/*
 * Finds where screenshots and recordings are saved by asking the environment, the desktop settings
 * and the tools' INI files. For screenshots the sources are tried in a fixed order, and the first
 * value that becomes an absolute path wins. That value travels as bytes through configuredFolder,
 * which judges the encoding before localFolder turns the text into a path; the recording setting
 * is decoded straight away. A folder's existence matters only when one recording folder is picked
 * from the list. The last gsettings answer is the only state kept between calls.
 */
#include "Receiving/DesktopCaptureFolders.h"

#include <QDir>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace DesktopCaptureFolders {

namespace {

QString userFolder(const char* variable, QStandardPaths::StandardLocation location) {
    // Sessions that export the user folders name them directly; otherwise the
    // user-dirs file (or the English default) does.
    const QString exported = qEnvironmentVariable(variable);
    // An unset variable reads as an empty string, which is not absolute, so unset and relative
    // values both fall through to the standard location.
    if (QDir::isAbsolutePath(exported)) {
        return QDir::cleanPath(exported);
    }
    return QStandardPaths::writableLocation(location);
}

QString configFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

// GNOME Screenshot keeps its folder in the settings database, which only its
// own tool reads reliably. The answer is kept until the database file (or
// the tool, or the schema) changes, so a refresh every second costs a few
// file attribute reads, not a process.
std::optional<QString> gnomeScreenshotSetting() {
    const QString tool = QStandardPaths::findExecutable(u"gsettings"_s);
    QString schema;
    QStringList dataFolders = qEnvironmentVariable("XDG_DATA_DIRS").split(u':', Qt::SkipEmptyParts);
    if (dataFolders.isEmpty()) {
        dataFolders = {u"/usr/local/share"_s, u"/usr/share"_s};
    }
    // The user's own data folder is searched before the system ones, and the loop stops at the
    // first schema file it finds.
    dataFolders.prepend(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    for (const QString& folder : dataFolders) {
        const QString candidate = folder + u"/glib-2.0/schemas/org.gnome.gnome-screenshot.gschema.xml"_s;
        if (QFileInfo::exists(candidate)) {
            schema = candidate;
            break;
        }
    }
    // Without the tool or the schema no process is started, and the cached answer stays as it was.
    if (tool.isEmpty() || schema.isEmpty()) {
        return std::nullopt;
    }
    const QString database = configFolder() + u"/dconf/user"_s;
    // The key joins the paths with both modification times, so a change in any one of them makes
    // it differ from the cached key. It always contains newlines and so cannot equal the empty
    // cachedKey of the first call.
    const QString key = tool + u'\n' + schema + u'\n' + database + u'\n'
        + QString::number(QFileInfo(database).lastModified().toMSecsSinceEpoch()) + u'\n'
        + QString::number(QFileInfo(tool).lastModified().toMSecsSinceEpoch());
    static QString cachedKey;
    static std::optional<QString> cachedValue;
    if (key == cachedKey) {
        return cachedValue;
    }
    QProcess process;
    process.start(tool, {u"get"_s, u"org.gnome.gnome-screenshot"_s, u"auto-save-directory"_s});
    std::optional<QString> value;
    // This blocks the caller for up to two seconds. A program that could not be started also ends
    // in the else branch.
    if (process.waitForFinished(2000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) {
        QString text = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
        if (text.size() >= 2 && (text.startsWith(u'\'') || text.startsWith(u'"')) && text.back() == text.front()) {
            text = text.mid(1, text.size() - 2);
        }
        if (!text.isEmpty()) {
            value = text;
        }
    } else {
        // After a timeout the process still runs; the second wait lets it end before the QProcess
        // is destroyed.
        process.kill();
        process.waitForFinished(1000);
    }
    // A none is kept too, so a failed ask is not repeated on every refresh while the key stays the
    // same.
    cachedKey = key;
    cachedValue = value;
    return value;
}

}  // namespace

QString picturesFolder() {
    return userFolder("XDG_PICTURES_DIR", QStandardPaths::PicturesLocation);
}

QString videosFolder() {
    return userFolder("XDG_VIDEOS_DIR", QStandardPaths::MoviesLocation);
}

std::optional<QByteArray> iniBytes(const QString& path, const QString& section, const QString& key) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return std::nullopt;
    }
    const QByteArray sectionLine = '[' + section.toUtf8() + ']';
    const QByteArray wanted = key.toUtf8();
    bool inSection = false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith('[')) {
            // Each header switches the flag on or off, so keys of the same name in other sections
            // are passed over.
            inSection = line == sectionLine;
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        // Position 0 would mean an empty name and -1 no equals sign; neither line can hold the
        // key.
        if (!inSection || equals <= 0) {
            continue;
        }
        QByteArray name = line.left(equals).trimmed();
        // A line such as savePath[$e]=$HOME/Shots yields the name savePath once the four marker
        // characters are gone. The variable itself is expanded later, in localFolder.
        if (name.endsWith("[$e]")) {
            name.chop(4);
        }
        if (name != wanted) {
            continue;
        }
        QByteArray value = line.mid(equals + 1).trimmed();
        // Qt's settings quote a value with special characters.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) {
            value = value.mid(1, value.size() - 2);
        }
        value.replace("\\\\", "\\");
        return value;
    }
    return std::nullopt;
}

std::optional<QString> iniValue(const QString& path, const QString& section, const QString& key) {
    const std::optional<QByteArray> bytes = iniBytes(path, section, key);
    return bytes ? std::optional(QString::fromUtf8(*bytes)) : std::nullopt;
}

std::optional<QString> localFolder(const QString& value) {
    QString path = value.trimmed();
    if (path.startsWith(u"file:"_s)) {
        path = QUrl(path).toLocalFile();
    } else if (path == u"~"_s || path.startsWith(u"~/"_s)) {
        // Dropping one character turns ~/Shots into /Shots, which keeps the slash that joins it to
        // the home path; $HOME needs five dropped. Forms such as ~bob/Shots match neither branch
        // and fail the absolute test below.
        path = QDir::homePath() + path.mid(1);
    } else if (path == u"$HOME"_s || path.startsWith(u"$HOME/"_s)) {
        path = QDir::homePath() + path.mid(5);
    }
    if (!QDir::isAbsolutePath(path)) {
        return std::nullopt;
    }
    return QDir::cleanPath(path);
}

std::optional<ConfiguredFolder> configuredFolder(const QByteArray& value) {
    const QByteArray trimmed = value.trimmed();
    // Validity is judged on the bytes, because decoding replaces bad ones with U+FFFD and the
    // difference would be lost.
    bool valid = trimmed.isValidUtf8();
    if (trimmed.startsWith("file:")) {
        // "file://" and a path, or "file:" and a path; the escapes are bytes of the name.
        const QByteArray escaped = trimmed.mid(trimmed.startsWith("file://") ? 7 : 5);
        valid = valid && QByteArray::fromPercentEncoding(escaped).isValidUtf8();
    }
    const std::optional<QString> path = localFolder(QString::fromUtf8(trimmed));
    if (!path) {
        return std::nullopt;
    }
    // A badly encoded path is still returned, with its flag false, so the caller can report it
    // instead of seeing no setting.
    return ConfiguredFolder {*path, valid};
}

std::optional<ConfiguredFolder> configuredScreenshotFolder() {
    if (const auto value = gnomeScreenshotSetting()) {
        // A setting that gives no absolute path does not end the search; the next tool's file is
        // asked.
        if (auto folder = configuredFolder(value->toUtf8())) {
            return folder;
        }
    }
    const auto configured = [](const QString& file, const QString& section, const QString& key) {
        const auto value = iniBytes(configFolder() + file, section, key);
        return value ? configuredFolder(*value) : std::nullopt;
    };
    if (auto folder = configured(u"/spectaclerc"_s, u"ImageSave"_s, u"imageSaveLocation"_s)) {
        return folder;
    }
    return configured(u"/flameshot/flameshot.ini"_s, u"General"_s, u"savePath"_s);
}

QStringList recordingFolders() {
    QStringList folders;
    if (const auto value = iniValue(configFolder() + u"/spectaclerc"_s, u"VideoSave"_s, u"videoSaveLocation"_s)) {
        if (const auto folder = localFolder(*value)) {
            folders.append(*folder);
        }
    }
    const QString videos = videosFolder();
    if (!videos.isEmpty()) {
        folders.append(videos + u"/Screencasts"_s);
        folders.append(videos);
    }
    return folders;
}

QString recordingFolder() {
    const QStringList folders = recordingFolders();
    for (const QString& folder : folders) {
        if (QFileInfo(folder).isDir()) {
            return folder;
        }
    }
    // For an empty list value(0) gives an empty string, where indexing would be out of bounds.
    return folders.value(0);
}

}  // namespace DesktopCaptureFolders

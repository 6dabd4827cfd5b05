#include "Capture/ChromeExtensionInstallation.h"

#include "Codec/JsonCodec.h"
#include "Platform/AppPaths.h"
#include "Platform/FileError.h"
#include "Platform/PosixFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

namespace {

struct ExtensionFile {
    QString relativePath;
    QByteArray bytes;
};

// Leaves a copy whose bytes already match untouched; an unreadable copy is
// treated as missing and replaced.
void installBytes(const QString& path, const QByteArray& bytes)
{
    const auto [current, error] = PosixFile::tryRead(path);
    Q_UNUSED(error);
    if (current && *current == bytes) {
        return;
    }
    PosixFile::writeReplacing(path, bytes, 0666);
}

[[noreturn]] void corrupt(const QString& path)
{
    throw FileError(FileError::Code::fileReadCorruptFile, path);
}

// A path named by the extension manifest must stay inside the extension
// folder: the copy is written at the same relative place.
bool isContainedRelativePath(const QString& path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/'))) {
        return false;
    }
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty()) {
        return false;
    }
    for (const QString& part : parts) {
        if (part == QLatin1String("..")) {
            return false;
        }
    }
    return !path.contains(QChar(0));
}

QString manifestString(const QJsonObject& manifest, const QString& section, const QString& key,
                       const QString& manifestPath)
{
    const QJsonValue container = manifest.value(section);
    if (!container.isObject()) {
        corrupt(manifestPath);
    }
    const QJsonValue value = container.toObject().value(key);
    if (!value.isString() || !isContainedRelativePath(value.toString())) {
        corrupt(manifestPath);
    }
    return value.toString();
}

bool isExecutableFile(const QString& path)
{
    struct stat status {};
    return ::stat(PosixFile::encoded(path).constData(), &status) == 0 && S_ISREG(status.st_mode)
        && ::access(PosixFile::encoded(path).constData(), X_OK) == 0;
}

// Pretty-printed with sorted keys; every forward slash escaped as "\/".
// Slashes only ever occur inside strings in JSON text, so escaping them all
// is safe.
QByteArray serializeHostManifest(const QJsonObject& object)
{
    QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Indented);
    text.replace("/", "\\/");
    return text;
}

const QString hostFolderName = QStringLiteral("NativeMessagingHosts");
// A host manifest is a few hundred bytes; anything far larger is not ours.
constexpr qsizetype largestHostManifest = 64 * 1024;

// A browser fills its folder with its profile at its first start; a folder
// holding only host manifests was made by the programs that install them.
bool madeByABrowser(const QString& browserDirectory)
{
    const QStringList entries = QDir(browserDirectory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                                 | QDir::NoDotAndDotDot);
    return std::any_of(entries.begin(), entries.end(), [](const QString& name) { return name != hostFolderName; });
}

bool samePath(const QString& first, const QString& second)
{
    if (QDir::cleanPath(first) == QDir::cleanPath(second)) {
        return true;
    }
    const QString canonical = QFileInfo(first).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(second).canonicalFilePath();
}

// A manifest for this host whose program is this application's relay; a
// link, or anything that does not read as such, is someone else's.
bool namesThisProgram(const QString& manifestPath, const QString& hostProgram)
{
    const auto bytes = PosixFile::tryReadSmallRegularFile(manifestPath, largestHostManifest).first;
    if (!bytes) {
        return false;
    }
    const QJsonObject manifest = QJsonDocument::fromJson(*bytes).object();
    const QJsonValue path = manifest.value(QStringLiteral("path"));
    return manifest.value(QStringLiteral("name")) == QJsonValue(QLatin1String(ChromeExtensionInstallation::hostName))
        && path.isString() && samePath(path.toString(), hostProgram);
}

void removeLeftover(const QString& browserDirectory, const QString& manifestPath)
{
    if (::unlink(PosixFile::encoded(manifestPath).constData()) != 0 && errno != ENOENT) {
        throw FileError::writing(errno, manifestPath);
    }
    // Only folders left empty go; whatever else is there stays.
    ::rmdir(PosixFile::encoded(browserDirectory + QLatin1Char('/') + hostFolderName).constData());
    ::rmdir(PosixFile::encoded(browserDirectory).constData());
}

}  // namespace

namespace ChromeExtensionInstallation {

QStringList browserDirectories()
{
    const QString config = AppPaths::configHome();
    return {
        config + QStringLiteral("/chromium"),
        config + QStringLiteral("/google-chrome"),
        config + QStringLiteral("/BraveSoftware/Brave-Browser"),
        config + QStringLiteral("/microsoft-edge"),
        config + QStringLiteral("/vivaldi"),
    };
}

QString prepare(const QString& bundle, const QString& dataDirectory, const QStringList& browserDirectories)
{
    const QString source = bundle + QStringLiteral("/Resources/ChromeExtension");
    const QString manifestPath = source + QStringLiteral("/manifest.json");
    const QString templatePath = source + QStringLiteral("/NativeMessagingHost.json");
    // The browser only starts a host named by an absolute path.
    const QString hostProgram = QDir::cleanPath(QFileInfo(bundle + QStringLiteral("/Helpers/TarnwickRelay")).absoluteFilePath());
    const QString copy = dataDirectory + QStringLiteral("/ChromeExtension");
    const QString manifestName = QLatin1String(hostName) + QStringLiteral(".json");

    const QJsonValue manifestValue = JsonCodec::parse(PosixFile::read(manifestPath));
    if (!manifestValue.isObject()) {
        corrupt(manifestPath);
    }
    const QJsonObject manifest = manifestValue.toObject();
    const QString popup =
        manifestString(manifest, QStringLiteral("action"), QStringLiteral("default_popup"), manifestPath);
    const QString serviceWorker =
        manifestString(manifest, QStringLiteral("background"), QStringLiteral("service_worker"), manifestPath);

    if (!isExecutableFile(hostProgram)) {
        corrupt(hostProgram);
    }

    const QStringList list = {
        QStringLiteral("manifest.json"),
        popup,
        serviceWorker,
        QStringLiteral("popup.js"),
        QStringLiteral("popup.css"),
        QStringLiteral("icons/icon16.png"),
        QStringLiteral("icons/icon32.png"),
        QStringLiteral("icons/icon64.png"),
        QStringLiteral("icons/icon128.png"),
    };
    std::vector<ExtensionFile> files;
    for (const QString& relativePath : list) {
        files.push_back({relativePath, PosixFile::read(source + QLatin1Char('/') + relativePath)});
    }

    const QJsonValue templateValue = JsonCodec::parse(PosixFile::read(templatePath));
    QJsonObject hostManifest = templateValue.isObject() ? templateValue.toObject() : QJsonObject();
    if (hostManifest.value(QStringLiteral("name")) != QJsonValue(QLatin1String(hostName))) {
        corrupt(templatePath);
    }
    hostManifest.insert(QStringLiteral("path"), hostProgram);
    const QByteArray hostManifestBytes = serializeHostManifest(hostManifest);

    // Every check has passed: only now is anything written.
    for (const ExtensionFile& file : files) {
        const QString target = QDir::cleanPath(copy + QLatin1Char('/') + file.relativePath);
        PosixFile::makeFolders(QFileInfo(target).absolutePath(), 0777);
        installBytes(target, file.bytes);
    }
    // One browser that cannot be written does not keep the host from the others.
    std::optional<FileError> firstFailure;
    for (const QString& browser : browserDirectories) {
        const QString hostDirectory = browser + QLatin1Char('/') + hostFolderName;
        const QString hostManifestPath = hostDirectory + QLatin1Char('/') + manifestName;
        try {
            if (madeByABrowser(browser)) {
                PosixFile::makeFolders(hostDirectory, 0777);
                installBytes(hostManifestPath, hostManifestBytes);
            } else if (namesThisProgram(hostManifestPath, hostProgram)) {
                removeLeftover(browser, hostManifestPath);
            }
        } catch (const FileError& failure) {
            if (!firstFailure) {
                firstFailure = failure;
            }
        }
    }
    if (firstFailure) {
        throw *firstFailure;
    }
    return copy;
}

}  // namespace ChromeExtensionInstallation

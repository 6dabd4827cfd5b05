#include "Capture/ChromeExtensionInstallation.h"

#include "Codec/JsonCodec.h"
#include "Platform/AppPaths.h"
#include "Platform/FileError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

namespace {

struct ExtensionFile {
    QString relativePath;
    QByteArray bytes;
};

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

// The whole file, or the errno of the failed call.
std::pair<std::optional<QByteArray>, int> readBytes(const QString& path)
{
    const int descriptor = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return {std::nullopt, errno};
    }
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            ::close(descriptor);
            return {std::nullopt, error};
        }
        if (count == 0) {
            break;
        }
        bytes.append(buffer, count);
    }
    ::close(descriptor);
    return {bytes, 0};
}

QByteArray readOrThrow(const QString& path)
{
    auto [bytes, error] = readBytes(path);
    if (!bytes) {
        throw FileError::reading(error, path);
    }
    return *bytes;
}

// Creates the folder and its missing parents with default permissions.
void makeFolders(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    const bool absolute = clean.startsWith(QLatin1Char('/'));
    QString built;
    for (const QString& part : clean.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        built = (built.isEmpty() ? (absolute ? QStringLiteral("/") : QString()) : built + QLatin1Char('/')) + part;
        if (::mkdir(encoded(built).constData(), 0777) == 0) {
            continue;
        }
        const int error = errno;
        struct stat status {};
        if (error == EEXIST && ::stat(encoded(built).constData(), &status) == 0 && S_ISDIR(status.st_mode)) {
            continue;
        }
        throw FileError::writing(error == EEXIST ? ENOTDIR : error, built);
    }
}

// Writes to a temporary file beside the target and renames it over the
// target, so the browser never reads half a file.
void writeAtomically(const QString& path, const QByteArray& bytes)
{
    const QString temporary = QFileInfo(path).absolutePath() + QStringLiteral("/.")
        + QFileInfo(path).fileName() + QLatin1Char('.')
        + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".tmp");
    const int descriptor = ::open(encoded(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        throw FileError::writing(errno, path);
    }
    auto fail = [&](int error) {
        ::close(descriptor);
        ::unlink(encoded(temporary).constData());
        throw FileError::writing(error, path);
    };
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(descriptor, bytes.constData() + written, size_t(bytes.size() - written));
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(errno);
        }
        written += count;
    }
    if (::fsync(descriptor) != 0) {
        fail(errno);
    }
    if (::close(descriptor) != 0) {
        const int error = errno;
        ::unlink(encoded(temporary).constData());
        throw FileError::writing(error, path);
    }
    if (::rename(encoded(temporary).constData(), encoded(path).constData()) != 0) {
        const int error = errno;
        ::unlink(encoded(temporary).constData());
        throw FileError::writing(error, path);
    }
}

// Leaves a copy whose bytes already match untouched; an unreadable copy is
// treated as missing and replaced.
void installBytes(const QString& path, const QByteArray& bytes)
{
    const auto [current, error] = readBytes(path);
    Q_UNUSED(error);
    if (current && *current == bytes) {
        return;
    }
    writeAtomically(path, bytes);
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
    return ::stat(encoded(path).constData(), &status) == 0 && S_ISREG(status.st_mode)
        && ::access(encoded(path).constData(), X_OK) == 0;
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

}  // namespace

namespace ChromeExtensionInstallation {

QString browserHostDirectory()
{
    return AppPaths::configHome() + QStringLiteral("/google-chrome/NativeMessagingHosts");
}

QString prepare(const QString& bundle, const QString& dataDirectory, const QString& hostDirectory)
{
    const QString source = bundle + QStringLiteral("/Resources/ChromeExtension");
    const QString manifestPath = source + QStringLiteral("/manifest.json");
    const QString templatePath = source + QStringLiteral("/NativeMessagingHost.json");
    // The browser only starts a host named by an absolute path.
    const QString hostProgram = QDir::cleanPath(QFileInfo(bundle + QStringLiteral("/Helpers/TarnwickRelay")).absoluteFilePath());
    const QString copy = dataDirectory + QStringLiteral("/ChromeExtension");
    const QString hostManifestPath = hostDirectory + QLatin1Char('/') + QLatin1String(hostName)
        + QStringLiteral(".json");

    const QJsonValue manifestValue = JsonCodec::parse(readOrThrow(manifestPath));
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
        files.push_back({relativePath, readOrThrow(source + QLatin1Char('/') + relativePath)});
    }

    const QJsonValue templateValue = JsonCodec::parse(readOrThrow(templatePath));
    QJsonObject hostManifest = templateValue.isObject() ? templateValue.toObject() : QJsonObject();
    if (hostManifest.value(QStringLiteral("name")) != QJsonValue(QLatin1String(hostName))) {
        corrupt(templatePath);
    }
    hostManifest.insert(QStringLiteral("path"), hostProgram);
    const QByteArray hostManifestBytes = serializeHostManifest(hostManifest);

    // Every check has passed: only now is anything written.
    for (const ExtensionFile& file : files) {
        const QString target = QDir::cleanPath(copy + QLatin1Char('/') + file.relativePath);
        makeFolders(QFileInfo(target).absolutePath());
        installBytes(target, file.bytes);
    }
    makeFolders(hostDirectory);
    installBytes(hostManifestPath, hostManifestBytes);
    return copy;
}

}  // namespace ChromeExtensionInstallation

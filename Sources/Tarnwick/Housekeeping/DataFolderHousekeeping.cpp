#include "Housekeeping/DataFolderHousekeeping.h"

#include "Capture/WebBridgePartialCleaner.h"
#include "Platform/FileIdentity.h"
#include "Platform/PosixFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Entry {
    QString name;
    QString path;
};

// Every entry of the folder, hidden ones included: a temporary file left by a
// crash ages out like any other. A folder that cannot be listed is empty.
QList<Entry> entries(const QString& folder)
{
    QList<Entry> result;
    const QDir directory(folder);
    const QStringList names =
        directory.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& name : names) {
        result.append({name, directory.filePath(name)});
    }
    return result;
}

double secondsSince1970(const QDateTime& date)
{
    return double(date.toMSecsSinceEpoch()) / 1000.0;
}

// True when the entry is older than `age` seconds; false when its status cannot be read.
bool isOlderThan(const QString& path, double age, const std::function<QDateTime()>& now)
{
    const std::optional<FileStatus> status = FileIdentity::tryStatus(path);
    if (!status) {
        return false;
    }
    const double modified = double(status->modified.seconds) + double(status->modified.nanoseconds) / 1e9;
    return modified < secondsSince1970(now()) - age;
}

// The temporary of one of our atomic writes.
bool isTemporaryName(const QString& name)
{
    static const QRegularExpression temporary(QStringLiteral("\\A\\.tarnwick-[0-9a-f]{16}\\.tmp\\z"));
    return temporary.match(name).hasMatch();
}

// The names this program gives the entries of its data folder's subfolders:
// a private copy ("<identifier>.image"), an export's or a drop's folder
// ("<identifier>"), a batch job's folder ("batch-<identifier>"), a finished
// page capture ("web-capture-<identifier>.png") and the temporary of an
// atomic write. Anything else was put there by someone else (a screenshot
// tool told to save there, say) and is never the clean-up's to remove.
bool isOwnName(const QString& folder, const QString& name)
{
    static const QString identifier = QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}");
    static const QRegularExpression original(QStringLiteral("\\A%1\\.image\\z").arg(identifier));
    static const QRegularExpression transfer(QStringLiteral("\\A(batch-)?%1\\z").arg(identifier));
    static const QRegularExpression drop(QStringLiteral("\\A%1\\z").arg(identifier));
    static const QRegularExpression pageCapture(QStringLiteral("\\Aweb-capture-%1\\.png\\z").arg(identifier));
    if (isTemporaryName(name)) {
        return true;
    }
    if (folder == QLatin1String("originals")) {
        return original.match(name).hasMatch();
    }
    if (folder == QLatin1String("transfers")) {
        return transfer.match(name).hasMatch();
    }
    if (folder == QLatin1String("incoming")) {
        return drop.match(name).hasMatch();
    }
    if (folder == QLatin1String("web-incoming")) {
        return pageCapture.match(name).hasMatch();
    }
    return false;
}

// `spared` holds each spared path and every folder above it, so the test
// costs the same however many paths are spared.
bool isSparedPath(const QString& path, const QSet<QString>& spared)
{
    return spared.contains(path);
}

void remove(const QString& path)
{
    const std::optional<FileStatus> status = FileIdentity::tryStatus(path);
    if (!status) {
        return;
    }
    // Only a real folder is emptied; a link to a folder must not take its target's files along.
    if (status->isDirectory) {
        QDir(path).removeRecursively();
    } else {
        QFile::remove(path);
    }
}

}  // namespace

namespace DataFolderHousekeeping {

void clean(const QString& root, const Spares& spares, const std::function<QDateTime()>& now)
{
    // An empty root would be the working folder.
    if (root.isEmpty()) {
        return;
    }
    const QDir data(root);
    WebBridgePartialCleaner::clean(data.absolutePath(), now(), partialOrphanAge, partialLegacyAge);

    QSet<QString> sparedPaths;
    for (const QString& path : spares.paths) {
        for (QString holder = QDir::cleanPath(path); holder.size() > 1 && !sparedPaths.contains(holder);
             holder = QFileInfo(holder).path()) {
            sparedPaths.insert(holder);
        }
    }

    for (const Entry& entry : entries(data.absoluteFilePath(QStringLiteral("originals")))) {
        if (!isOwnName(QStringLiteral("originals"), entry.name) || spares.originalNames.contains(entry.name)
            || isSparedPath(entry.path, sparedPaths)) {
            continue;
        }
        if (isOlderThan(entry.path, originalAge, now)) {
            remove(entry.path);
        }
    }

    for (const char* folder : {"transfers", "incoming", "web-incoming"}) {
        for (const Entry& entry : entries(data.absoluteFilePath(QString::fromLatin1(folder)))) {
            if (isOwnName(QString::fromLatin1(folder), entry.name) && !isSparedPath(entry.path, sparedPaths)
                && isOlderThan(entry.path, exchangeAge, now)) {
                remove(entry.path);
            }
        }
    }
}

QStringList removeDuplicateCopies(const QString& root, const Spares& spares)
{
    QStringList removed;
    if (root.isEmpty()) {
        return removed;
    }
    struct Copy {
        QString name;
        QString path;
        double modified = 0;
        bool spared = false;
    };
    QSet<QString> sparedPaths;
    for (const QString& path : spares.paths) {
        sparedPaths.insert(QDir::cleanPath(path));
    }
    QHash<quint64, QList<Copy>> bySize;
    const QString originals = QDir(root).absoluteFilePath(QStringLiteral("originals"));
    for (const Entry& entry : entries(originals)) {
        if (!isOwnName(QStringLiteral("originals"), entry.name)) {
            continue;
        }
        const std::optional<FileStatus> status = FileIdentity::tryStatus(entry.path);
        if (!status || !status->isRegularFile) {
            continue;
        }
        const bool spared =
            spares.originalNames.contains(entry.name) || sparedPaths.contains(QDir::cleanPath(entry.path));
        bySize[status->size].append(
            {entry.name, entry.path, double(status->modified.seconds) + double(status->modified.nanoseconds) / 1e9, spared});
    }
    for (const QList<Copy>& sameSize : std::as_const(bySize)) {
        if (sameSize.size() < 2) {
            continue;
        }
        QHash<QByteArray, QList<Copy>> byContents;
        for (const Copy& copy : sameSize) {
            QFile file(copy.path);
            QCryptographicHash digest(QCryptographicHash::Sha256);
            if (file.open(QIODevice::ReadOnly) && digest.addData(&file)) {
                byContents[digest.result()].append(copy);
            }
        }
        for (QList<Copy> same : std::as_const(byContents)) {
            if (same.size() < 2) {
                continue;
            }
            const bool anySpared = std::any_of(same.begin(), same.end(), [](const Copy& copy) { return copy.spared; });
            std::sort(same.begin(), same.end(), [](const Copy& left, const Copy& right) {
                return left.modified != right.modified ? left.modified < right.modified : left.name < right.name;
            });
            for (qsizetype index = anySpared ? 0 : 1; index < same.size(); ++index) {
                if (!same[index].spared && QFile::remove(same[index].path)) {
                    removed.append(same[index].name);
                }
            }
        }
    }
    return removed;
}

QStringList removeUndeliveredCopies(const QString& root, const QStringList& copies, const Spares& spares)
{
    QStringList gone;
    if (root.isEmpty()) {
        return gone;
    }
    const QString originals = QDir::cleanPath(QDir(root).absoluteFilePath(QStringLiteral("originals")));
    QSet<QString> sparedPaths;
    for (const QString& path : spares.paths) {
        sparedPaths.insert(QDir::cleanPath(path));
    }
    for (const QString& copy : copies) {
        const QString path = QDir::cleanPath(copy);
        const QFileInfo info(path);
        // Only a private copy of this data folder, by the name this program gives one.
        if (info.path() != originals || !isOwnName(QStringLiteral("originals"), info.fileName())
            || spares.originalNames.contains(info.fileName()) || sparedPaths.contains(path)) {
            continue;
        }
        struct stat status {};
        const bool absent = ::lstat(PosixFile::encoded(path).constData(), &status) != 0 && errno == ENOENT;
        if (absent || (S_ISREG(status.st_mode) && ::unlink(PosixFile::encoded(path).constData()) == 0)) {
            gone.append(copy);
        }
    }
    return gone;
}

void markHandedOut(const QString& transferCopy)
{
    QFile marker(QFileInfo(transferCopy).path() + QLatin1Char('/') + QLatin1String(handedOutMarker));
    if (marker.open(QIODevice::WriteOnly | QIODevice::Append)) {
        marker.close();
    }
}

QList<EarlierTransfer> transfersNeverHandedOut(const QString& root)
{
    QList<EarlierTransfer> found;
    if (root.isEmpty()) {
        return found;
    }
    static const QRegularExpression exportFolder(
        QStringLiteral("\\A[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\z"));
    for (const Entry& entry : entries(QDir(root).absoluteFilePath(QStringLiteral("transfers")))) {
        const std::optional<FileStatus> status = FileIdentity::tryStatus(entry.path);
        if (!status || !status->isDirectory || !exportFolder.match(entry.name).hasMatch()) {
            continue;
        }
        if (FileIdentity::tryStatus(entry.path + QLatin1Char('/') + QLatin1String(handedOutMarker))) {
            continue;
        }
        EarlierTransfer transfer {entry.path, std::nullopt};
        // Written by this program, but read as anything could stand there.
        const auto bytes = PosixFile::tryReadSmallRegularFile(
            entry.path + QLatin1Char('/') + QLatin1String(TransferSource::fileName), 64 * 1024);
        if (bytes.first) {
            transfer.source = TransferSource::decode(*bytes.first);
        }
        found.append(transfer);
    }
    return found;
}

void removeLeftoverTemporaries(const QString& root)
{
    if (root.isEmpty()) {
        return;
    }
    // The lists are written in the data folder, the private copies in
    // "originals": one listing each, however many copies there are.
    const QDir data(root);
    for (const QString& folder : {data.absolutePath(), data.absoluteFilePath(QStringLiteral("originals"))}) {
        for (const Entry& entry : entries(folder)) {
            if (!isTemporaryName(entry.name)) {
                continue;
            }
            const std::optional<FileStatus> status = FileIdentity::tryStatus(entry.path);
            if (status && status->isRegularFile) {
                QFile::remove(entry.path);
            }
        }
    }
}

}  // namespace DataFolderHousekeeping

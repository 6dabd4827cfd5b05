#include "Capture/WebBridgePartialCleaner.h"

#include "Platform/FileIdentity.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr double livenessWindow = 30.0;
constexpr qsizetype connectionIDLength = 36;

const QString partialSuffix = QStringLiteral(".png.part");

struct Entry {
    QString name;
    QString path;
    std::optional<double> modified;  // seconds since 1970, absent when unreadable
};

std::optional<double> modificationTime(const QString& path)
{
    // Not following links: a link is judged and removed as itself, never through its target.
    const std::optional<FileStatus> status = FileIdentity::tryStatus(path);
    if (!status) {
        return std::nullopt;
    }
    return double(status->modified.seconds) + double(status->modified.nanoseconds) / 1e9;
}

// The folder's files in the order the file system lists them; a folder that
// cannot be listed yields nothing. Sub-folders are never candidates: removing
// one would take everything inside it.
std::vector<Entry> listFiles(const QString& folder)
{
    std::vector<Entry> entries;
    QDir directory(folder);
    const QStringList names = directory.entryList(
        QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& name : names) {
        const QString path = directory.filePath(name);
        entries.push_back({name, path, modificationTime(path)});
    }
    return entries;
}

double secondsSince1970(const QDateTime& date)
{
    return double(date.toMSecsSinceEpoch()) / 1000.0;
}

// The name without its last extension when that extension is exactly "json";
// a name that only starts with a dot has no extension.
std::optional<QString> connectionName(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || QStringView(fileName).mid(dot + 1) != QLatin1String("json")) {
        return std::nullopt;
    }
    return fileName.left(dot);
}

}  // namespace

namespace WebBridgePartialCleaner {

QString ownedFilename(const QString& connectionID, const QString& requestID)
{
    return connectionID + QLatin1Char('_') + requestID + partialSuffix;
}

QStringList clean(const QString& root, const QDateTime& now, double orphanAge, double legacyAge)
{
    const double nowSeconds = secondsSince1970(now);
    const QString bridge = QDir(root).filePath(QStringLiteral("web-bridge"));

    QSet<QString> live;
    for (const Entry& entry : listFiles(QDir(bridge).filePath(QStringLiteral("connections")))) {
        const std::optional<QString> connection = connectionName(entry.name);
        // A time in the future counts as fresh.
        if (connection && entry.modified && nowSeconds - *entry.modified < livenessWindow) {
            live.insert(*connection);
        }
    }

    QStringList removed;
    for (const Entry& entry : listFiles(QDir(bridge).filePath(QStringLiteral("partial")))) {
        if (!entry.name.endsWith(partialSuffix) || !entry.modified) {
            continue;
        }
        std::optional<QString> owner;
        if (entry.name.size() > connectionIDLength && entry.name.at(connectionIDLength) == QLatin1Char('_')) {
            owner = entry.name.left(connectionIDLength);
        }
        const double age = nowSeconds - *entry.modified;
        if (age < (owner ? orphanAge : legacyAge)) {
            continue;
        }
        if (owner && live.contains(*owner)) {
            continue;
        }
        if (QFile::remove(entry.path)) {
            removed.append(entry.path);
        }
    }
    return removed;
}

}  // namespace WebBridgePartialCleaner

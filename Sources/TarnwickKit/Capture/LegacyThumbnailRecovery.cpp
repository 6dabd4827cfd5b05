/*
 * Deletes two leftovers, the agent file and then TarnwickMend in the given folder, through one
 * recursive helper that throws at the first failure.
 */
#include "Capture/LegacyThumbnailRecovery.h"

#include "Platform/AppPaths.h"
#include "Platform/FileError.h"
#include "Platform/FileIdentity.h"
#include "Platform/PosixFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Removes a file, a link or a whole folder; a link is removed as itself,
// never followed.
void removeItem(const QString& path)
{
    // With lstat a link is judged as itself, so even a dangling one is found and unlinked.
    struct stat status {};
    if (::lstat(PosixFile::encoded(path).constData(), &status) != 0) {
        // Something already gone counts as removed.
        if (errno == ENOENT) {
            return;
        }
        throw FileError::writing(errno, path);
    }
    if (S_ISDIR(status.st_mode)) {
        // Hidden and System entries (which include broken links) must be listed too, or rmdir
        // below would fail on a folder that is not empty.
        const QStringList names = QDir(path).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
        for (const QString& name : names) {
            removeItem(path + QLatin1Char('/') + name);
        }
        if (::rmdir(PosixFile::encoded(path).constData()) != 0) {
            throw FileError::writing(errno, path);
        }
        return;
    }
    if (::unlink(PosixFile::encoded(path).constData()) != 0) {
        throw FileError::writing(errno, path);
    }
}

}  // namespace

LegacyThumbnailRecovery LegacyThumbnailRecovery::currentUser()
{
    return {AppPaths::homeDirectory()
            + QStringLiteral("/Library/LaunchAgents/local.dovrik.tarnwick.thumbnail-recovery.plist")};
}

void LegacyThumbnailRecovery::remove(const QString& directory) const
{
    // An absent item is skipped, so a repeated call does nothing.
    if (FileIdentity::tryStatus(agent)) {
        removeItem(agent);
    }
    const QString mend = directory + QStringLiteral("/TarnwickMend");
    if (FileIdentity::tryStatus(mend)) {
        removeItem(mend);
    }
}

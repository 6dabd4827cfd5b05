/*
 * Turns the login item on and off by writing, reading and deleting one desktop entry in the
 * autostart folder. No state is cached: each operation reads or writes the file anew, so changes
 * made outside the program show at once. Whether an existing entry belongs to this program is
 * settled by namesThisProgram, which guards both removal and rewriting.
 */
#include "Platform/AutostartLoginItem.h"

#include "Platform/AppPaths.h"
#include "Platform/AutostartEntry.h"
#include "Platform/FileError.h"
#include "Platform/FileManager.h"
#include "Platform/PosixFile.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cerrno>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// An entry is a few hundred bytes; anything far larger is not ours.
constexpr qsizetype largestEntry = 64 * 1024;

}  // namespace

AutostartLoginItem::AutostartLoginItem()
    : AutostartLoginItem(AppPaths::configHome() + u"/autostart"_s, QCoreApplication::applicationFilePath()) {}

AutostartLoginItem::AutostartLoginItem(QString folder, QString program)
    : folder_(std::move(folder)), program_(std::move(program)) {}

QString AutostartLoginItem::entryPath() const {
    return folder_ + u'/' + QString::fromLatin1(AutostartEntry::fileName);
}

bool AutostartLoginItem::namesThisProgram(const QString& program) const {
    if (program == program_) {
        return true;
    }
    // The same file reached by another path (a link, "..") is still this program.
    const QString named = QFileInfo(program).canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist. Without the check, two missing
    // files would compare equal and a stale entry would pass for this program's.
    return !named.isEmpty() && named == QFileInfo(program_).canonicalFilePath();
}

LoginItem::Status AutostartLoginItem::status() const {
    const auto [bytes, error] = PosixFile::tryReadSmallRegularFile(entryPath(), largestEntry);
    // Any reading failure, not just a missing file, counts as off, since status has no way to
    // report an error.
    if (!bytes) {
        return Status::notRegistered;
    }
    const AutostartEntry::Contents entry = AutostartEntry::parse(*bytes);
    if (entry.hidden || entry.autostartDisabled || !entry.program || !namesThisProgram(*entry.program)) {
        return Status::notRegistered;
    }
    return Status::enabled;
}

void AutostartLoginItem::registerItem() {
    // The folder comes first, as the entry is written into it. Whatever entry stands under this
    // name is replaced, including one that is hidden or names another program.
    PosixFile::makeFolders(folder_, 0700);
    PosixFile::writeReplacing(entryPath(), AutostartEntry::make(program_), 0644);
}

void AutostartLoginItem::unregisterItem() {
    const QString path = entryPath();
    const auto [bytes, error] = PosixFile::tryReadSmallRegularFile(path, largestEntry);
    if (!bytes) {
        // No entry means there is nothing to undo. Other errors are thrown, because the entry may
        // still be there and start the program.
        if (error == ENOENT) {
            return;
        }
        throw FileError::reading(error, path);
    }
    const AutostartEntry::Contents entry = AutostartEntry::parse(*bytes);
    // Only the program is compared, so an entry that is hidden or switched off is removed too.
    if (!entry.program || !namesThisProgram(*entry.program)) {
        // Another program's entry under our name is not ours to remove.
        return;
    }
    // ENOENT here means the entry went away after it was read, which is the wanted result.
    if (::unlink(PosixFile::encoded(path).constData()) != 0 && errno != ENOENT) {
        throw FileError::writing(errno, path);
    }
}

void AutostartLoginItem::keepInStep() {
    if (status() != Status::enabled) {
        return;
    }
    // A second read after the one in status(); the entry may have vanished in between, and then
    // there is nothing to rewrite.
    const auto bytes = PosixFile::tryReadSmallRegularFile(entryPath(), largestEntry).first;
    if (!bytes) {
        return;
    }
    const AutostartEntry::Contents entry = AutostartEntry::parse(*bytes);
    // The program keeps the name the entry gives it (a link that outlives updates, say).
    const QByteArray wanted = AutostartEntry::make(entry.program.value_or(program_));
    // Only the arguments are compared. An entry with a bare program has an empty list against the
    // one holding --background, so it is rewritten; the next call finds equal lists and writes
    // nothing.
    if (entry.arguments != AutostartEntry::parse(wanted).arguments) {
        PosixFile::writeReplacing(entryPath(), wanted, 0644);
    }
}

void AutostartLoginItem::openSystemSettings() {
    FileManager::openFolder(folder_);
}

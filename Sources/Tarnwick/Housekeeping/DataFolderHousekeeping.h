#pragma once

#include "Housekeeping/TransferSource.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

// The once-per-run clean-up of the data folder: what has aged out of the
// private copies and the exchange folders goes, everything else stays.
namespace DataFolderHousekeeping {

// Partial page captures: a file of a dead host goes after an hour, a file
// without an owner after a day.
inline constexpr double partialOrphanAge = 3600;
inline constexpr double partialLegacyAge = 86400;
// A private copy in "originals" that nothing uses goes after a day.
inline constexpr double originalAge = 86400;
// Entries of "transfers", "incoming" and "web-incoming" go after a week.
inline constexpr double exchangeAge = 604800;

struct Spares {
    // Names in "originals": the private copies of open images and the
    // snapshots of recovery records that failed to reopen.
    QSet<QString> originalNames;
    // Absolute paths inside "originals", "transfers", "incoming" or
    // "web-incoming" that work still in progress reads or writes (the copies
    // and sources of imports in flight). The entry holding such a path stays,
    // whatever its age.
    QSet<QString> paths;
};

// Removes the stale partial page captures, the private copies in "originals"
// older than a day and the entries of "transfers", "incoming" and
// "web-incoming" older than a week, sparing `spares`. Only entries whose
// names this program makes are ever removed from those four folders. `now` is read again for
// each entry. Never fails: unreadable folders count as empty, an entry whose
// date cannot be read stays, failed removals are skipped. A symbolic link is
// removed as itself, never through what it points to. The caller decides
// whether to clean at all (not while the recovery list is unreadable).
void clean(const QString& root, const Spares& spares,
           const std::function<QDateTime()>& now = &QDateTime::currentDateTimeUtc);

// Private copies of one capture made twice by earlier runs (a run ended
// after a copy was made but before its image was listed, and the next run
// imported the capture again). Among the private copies in "originals" that
// `spares` does not name, each one with the same contents as another copy
// goes: one of them stays (the oldest), none when a spared copy holds those
// contents. Only copies of equal size are read. Returns the names removed.
// Never fails; an unreadable copy stays.
QStringList removeDuplicateCopies(const QString& root, const Spares& spares);

// Private copies an earlier run made of captures it had not delivered when it
// ended (killed): their captures are received again, each with a copy of its
// own. Of `copies` (paths), those that are private copies of `root` and that
// `spares` does not name go. Returns those no longer there, removed now or
// gone before; a copy that could not be removed stays out of it.
QStringList removeUndeliveredCopies(const QString& root, const QStringList& copies, const Spares& spares);

// A transfer copy someone was given (a drag began, or it went to the
// clipboard) is marked by an empty file of this name beside it.
inline constexpr char handedOutMarker[] = ".handed-out";
void markHandedOut(const QString& transferCopy);

// A transfer copy of an earlier run that nobody was ever given: a folder of
// "transfers" named by an identifier, without the marker, and what its copy
// was made from when that is known.
struct EarlierTransfer {
    QString folder;
    std::optional<TransferSource> source;
};
QList<EarlierTransfer> transfersNeverHandedOut(const QString& root);

// Removes the temporary files our own atomic writes left when the process
// ended between writing and renaming (".tarnwick-", 16 hex digits, ".tmp"):
// in the data folder itself and among the private copies in "originals".
// Only one application runs per data folder, so at its start none of them is
// still being written.
void removeLeftoverTemporaries(const QString& root);

}  // namespace DataFolderHousekeeping

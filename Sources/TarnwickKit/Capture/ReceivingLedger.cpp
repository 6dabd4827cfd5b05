/*
 * Holds in memory what is known of each folder's files, listings, unfinished writes and private
 * copies, and mirrors it into a SQLite file. Each change becomes rows that pass through write(),
 * which applies them to memory first, adds them to owed_ and lets flush() commit them in order.
 * Queries are answered from memory; the database is read only by load() at the start. When the
 * file is lost or cannot be written, writeWhole() builds a new one from memory, which is allowed
 * only once loaded_ says memory stands for the whole. A timer retries failed writes, looks whether
 * the file is still there and has the log cut back on a queue of its own.
 */
#include "Capture/ReceivingLedger.h"

#include "Capture/DeliveryMark.h"
#include "Capture/ScreenshotInboxSupport.h"
#include "Platform/FileIdentity.h"
#include "Platform/WorkQueue.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QUuid>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// SQLite's primary result codes, as the driver hands them over.
namespace sqlite {
enum Code { busy = 5, locked = 6, nomem = 7, readonly = 8, ioerr = 10, full = 13, toobig = 18, constraint = 19,
            mismatch = 20, range = 25 };
}  // namespace sqlite

int codeOf(const QSqlError& error)
{
    // SQLite's extended codes carry the primary code in their low byte: 2067, a broken UNIQUE
    // constraint, gives 2067 & 0xff = 19, which is constraint. A text that is no number gives 0,
    // which counts neither as busy nor as a refusal.
    return error.nativeErrorCode().toInt() & 0xff;
}

bool isBusy(const QSqlError& error)
{
    // These two pass by themselves, so commit() reports them as busy and the same rows are tried
    // again, where other errors lead to a new file.
    const int code = codeOf(error);
    return code == sqlite::busy || code == sqlite::locked;
}

// The row itself is wrong, not the file: the others can still be written.
bool isRefusal(const QSqlError& error)
{
    const int code = codeOf(error);
    return code == sqlite::constraint || code == sqlite::mismatch || code == sqlite::toobig || code == sqlite::range;
}

void logFailure(const char* what, const QString& detail)
{
    std::fprintf(stderr, "Receiving ledger: %s: %s\n", what, detail.toUtf8().constData());
}

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

// Each row is kept small: a folder by a number of its own, an identity and a
// fingerprint of the usual form as a few bytes. A text of another form is
// kept as it is.
void putNumber(QByteArray& bytes, quint64 number)
{
    // Seven bits go into each byte, lowest first, with the high bit set while more follow. 300
    // gives 0xAC (44 with the high bit) and then 0x02. The loop tests at its end so that 0 still
    // writes one byte; the largest number takes ten.
    do {
        const auto low = char(number & 0x7f);
        number >>= 7;
        bytes.append(number ? char(low | 0x80) : low);
    } while (number);
}

// Reverses putNumber and leaves `at` behind the number read, ready for the next one: 0xAC 0x02
// gives 44 + (2 << 7) = 300. There is no result when the bytes end inside a number or ten bytes
// pass without a last one; `at` has moved on even then.
std::optional<quint64> takeNumber(const QByteArray& bytes, qsizetype& at)
{
    quint64 number = 0;
    for (int shift = 0; at < bytes.size() && shift < 64; shift += 7) {
        const auto byte = quint8(bytes[at++]);
        number |= quint64(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return number;
    }
    return std::nullopt;
}

// "device:inode:seconds.nanoseconds" or "device:inode:-"; as FileStatus writes it.
QString identityText(quint64 device, quint64 inode, const std::optional<std::pair<qint64, quint64>>& birth)
{
    // Nanoseconds are padded to nine digits, so device 1, inode 2, born at 5 s and 40 ns reads
    // "1:2:5.000000040". Identity::of accepts a text only in exactly this form.
    const QString born = birth ? QStringLiteral("%1.%2").arg(birth->first).arg(birth->second, 9, 10, QLatin1Char('0'))
                               : QStringLiteral("-");
    return QStringLiteral("%1:%2:%3").arg(device).arg(inode).arg(born);
}

QVariant storedIdentity(const QString& identity)
{
    // Only a text that comes back the same is kept as bytes.
    const auto parsed = ReceivingLedger::Identity::of(identity);
    // The identity column has no declared type, so SQLite keeps text as text and bytes as bytes.
    // The stored value is part of the row's key: rows are deleted through this same function, and
    // a changed encoding would no longer find those written before.
    if (!parsed)
        return identity;
    QByteArray bytes;
    putNumber(bytes, parsed->device);
    putNumber(bytes, parsed->inode);
    // The sign moves into the lowest bit: -1 becomes 1 and 1 becomes 2, each a single byte, where
    // a plain -1 would need ten. With no birth time nothing is appended, and identityParts tells
    // the two cases apart by whether bytes remain.
    if (parsed->born) {
        // Zigzag: a time before 1970 stays short too.
        putNumber(bytes, (quint64(parsed->bornSeconds) << 1) ^ quint64(parsed->bornSeconds >> 63));
        putNumber(bytes, parsed->bornNanoseconds);
    }
    return bytes;
}

// The parts storedIdentity wrote as bytes; none when they do not decode.
struct IdentityParts {
    quint64 device = 0;
    quint64 inode = 0;
    // Seconds and nanoseconds as decoded; the nanoseconds have not been checked against the 32
    // bits that Identity has for them.
    std::optional<std::pair<qint64, quint64>> birth;
};
std::optional<IdentityParts> identityParts(const QByteArray& bytes)
{
    // The numbers have no tags, so they must be read in the order storedIdentity put them.
    qsizetype at = 0;
    const auto device = takeNumber(bytes, at);
    const auto inode = takeNumber(bytes, at);
    if (!device || !inode)
        return std::nullopt;
    IdentityParts parts{*device, *inode, std::nullopt};
    if (at < bytes.size()) {
        const auto seconds = takeNumber(bytes, at);
        const auto nanoseconds = takeNumber(bytes, at);
        if (!seconds || !nanoseconds)
            return std::nullopt;
        // Undoes the zigzag: 1 becomes 0 ^ -1 = -1, and 2 becomes 1 ^ 0 = 1.
        parts.birth = std::pair(qint64(*seconds >> 1) ^ -qint64(*seconds & 1), *nanoseconds);
    }
    // Bytes left over mean another form or damage; taking the front part alone could name a
    // different file.
    if (at != bytes.size())
        return std::nullopt;
    return parts;
}

// The bytes storedIdentity wrote, as read without a detour through text.
std::optional<ReceivingLedger::Identity> compactIdentityOf(const QVariant& stored)
{
    // The driver hands a blob over as QByteArray and text as QString, so the type tells which of
    // the two forms was stored.
    if (stored.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    const auto parts = identityParts(stored.toByteArray());
    // Nanoseconds too large for the field are not cut short here; load() then takes such a row by
    // way of its text.
    if (!parts || (parts->birth && parts->birth->second > std::numeric_limits<quint32>::max()))
        return std::nullopt;
    ReceivingLedger::Identity identity{parts->device, parts->inode, 0, 0, false};
    if (parts->birth) {
        identity.bornSeconds = parts->birth->first;
        identity.bornNanoseconds = quint32(parts->birth->second);
        identity.born = true;
    }
    return identity;
}

std::optional<QString> identityOf(const QVariant& stored)
{
    // Text was stored because it had no compact form and comes back unchanged. Only bytes can fail
    // to decode.
    if (stored.typeId() != QMetaType::QByteArray)
        return stored.toString();
    const auto parts = identityParts(stored.toByteArray());
    if (!parts)
        return std::nullopt;
    return identityText(parts->device, parts->inode, parts->birth);
}

QString usualFingerprint(quint64 size, double seconds)
{
    return QString::number(size) + u':' + ScreenshotInboxSupport::secondsText(seconds);
}

// Of the usual form only.
std::optional<std::pair<quint64, double>> fingerprintParts(const QString& fingerprint)
{
    // With no colon, or one at the very start, neither half is parsed and both flags stay false,
    // so the text is turned down below.
    const qsizetype colon = fingerprint.indexOf(u':');
    bool sizeOk = false;
    bool secondsOk = false;
    const quint64 size = colon > 0 ? fingerprint.first(colon).toULongLong(&sizeOk) : 0;
    const double seconds = colon > 0 ? fingerprint.sliced(colon + 1).toDouble(&secondsOk) : 0;
    // Writing the parts out again must give the same text. "007:..." would parse as size 7 but be
    // written with "7:", so it stays text; otherwise a stored fingerprint could come back
    // different from the one handed in.
    if (!sizeOk || !secondsOk || usualFingerprint(size, seconds) != fingerprint)
        return std::nullopt;
    return std::pair(size, seconds);
}

// "size:seconds", as the inbox writes it.
QVariant storedFingerprint(const QString& fingerprint)
{
    // No fingerprint is stored as NULL, and fingerprintOf turns NULL back into an empty text.
    if (fingerprint.isEmpty())
        return QVariant();
    const auto parts = fingerprintParts(fingerprint);
    if (!parts)
        return fingerprint;
    QByteArray bytes;
    putNumber(bytes, parts->first);
    // The double goes in as its own eight bytes, in this machine's byte order, so no digit is lost
    // by rounding. A size of 300 and its time take 2 + 8 = 10 bytes.
    bytes.append(reinterpret_cast<const char*>(&parts->second), sizeof parts->second);
    return bytes;
}

// The size and time storedFingerprint wrote as bytes.
std::optional<std::pair<quint64, double>> compactFingerprintOf(const QVariant& stored)
{
    if (stored.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    const QByteArray bytes = stored.toByteArray();
    qsizetype at = 0;
    const auto size = takeNumber(bytes, at);
    double seconds = 0;
    // Exactly one double must follow the size; a shorter or longer rest is not something
    // storedFingerprint wrote.
    if (!size || bytes.size() - at != qsizetype(sizeof seconds))
        return std::nullopt;
    // The size before it varies in length, so the double may lie at an unaligned address: it is
    // copied out, not read through a pointer.
    std::memcpy(&seconds, bytes.constData() + at, sizeof seconds);
    return std::pair(*size, seconds);
}

std::optional<QString> fingerprintOf(const QVariant& stored)
{
    if (stored.isNull())
        return QString();
    if (stored.typeId() != QMetaType::QByteArray)
        return stored.toString();
    const auto parts = compactFingerprintOf(stored);
    if (!parts)
        return std::nullopt;
    return usualFingerprint(parts->first, parts->second);
}

bool prepare(QSqlDatabase& database, bool wal, QSqlError& error)
{
    QSqlQuery query(database);
    // Write-ahead logging without a sync per commit: a commit survives a
    // kill of the process, which is what a burst cut short needs, at the
    // cost of a few microseconds. The log is cut back aside once the ledger
    // goes idle (see checkpoint), never by a commit: cutting back a log
    // that 100,000 files filled waits for the volume's journal (70 ms).
    const char* setup[] = {
        "PRAGMA journal_mode=WAL",
        "PRAGMA synchronous=NORMAL",
        // Copying the log into the file syncs it: done aside (see checkpoint),
        // never in a commit of the main thread.
        "PRAGMA wal_autocheckpoint=0",
        "CREATE TABLE IF NOT EXISTS watched_folders (id INTEGER PRIMARY KEY, path TEXT UNIQUE NOT NULL, listed REAL, "
        "ended REAL)",
        "CREATE TABLE IF NOT EXISTS held_files (folder INTEGER NOT NULL, identity NOT NULL, fingerprint, "
        "dealt INTEGER NOT NULL, PRIMARY KEY (folder, identity)) WITHOUT ROWID",
        "CREATE TABLE IF NOT EXISTS unfinished_writes (folder INTEGER NOT NULL, name TEXT NOT NULL, "
        "PRIMARY KEY (folder, name)) WITHOUT ROWID",
        // A receiver's private copy by its path, until its file is delivered.
        "CREATE TABLE IF NOT EXISTS undelivered_copies (copy TEXT PRIMARY KEY NOT NULL, folder INTEGER NOT NULL, "
        "identity NOT NULL) WITHOUT ROWID",
        // Since when a watch whose start never took in a whole listing receives.
        "CREATE TABLE IF NOT EXISTS unlisted_watches (folder INTEGER PRIMARY KEY, since REAL NOT NULL, ended REAL)",
    };
    for (const char* statement : setup) {
        const bool pragma = std::string_view(statement).starts_with("PRAGMA");
        if ((!wal && pragma) || query.exec(QString::fromLatin1(statement)))
            continue;
        // The error may be filled in although the result is true, when a table could not be made
        // in a read-only file. Callers go by the result first.
        error = query.lastError();
        // A file that cannot be written (read-only) may lack the tables of a
        // later version, an earlier form's file all of them: it is read as it
        // is, and written anew whole once it can be.
        if (pragma || codeOf(error) != sqlite::readonly)
            return false;
    }
    return true;
}

// These statements are shared by commit() and writeWhole(), so a row has the same form whichever
// way it reaches the file. Both bind by position: the order of the question marks is part of the
// contract.
const QString holdStatement =
    QStringLiteral("INSERT OR REPLACE INTO held_files (folder, identity, fingerprint, dealt) VALUES (?, ?, ?, ?)");
// An UPDATE of a number that has no row changes nothing and reports no error, so folderNumber()
// has to have made the row first.
const QString listedStatement = QStringLiteral("UPDATE watched_folders SET listed = ?, ended = ? WHERE id = ?");
const QString writeStatement = QStringLiteral("INSERT OR REPLACE INTO unfinished_writes (folder, name) VALUES (?, ?)");
// When a watch is already noted the earlier start stays, while the end is replaced: a stored since
// of 100 and a new 140 leave 100, and a NULL end reopens the watch.
const QString beganStatement = QStringLiteral(
    "INSERT INTO unlisted_watches (folder, since, ended) VALUES (?, ?, ?) ON CONFLICT (folder) DO UPDATE SET "
    "since = min(since, excluded.since), ended = excluded.ended");
const QString copyStatement =
    QStringLiteral("INSERT OR REPLACE INTO undelivered_copies (copy, folder, identity) VALUES (?, ?, ?)");

// The number a folder's rows go by, made when it has none yet.
std::optional<qint64> folderNumber(QSqlDatabase& database, const QString& folder, QHash<QString, qint64>& numbers,
                                   QSqlError& error)
{
    // The caller chooses the map. commit() passes a copy, so that numbers made in a transaction
    // that is rolled back are dropped with it, and writeWhole() passes an empty one for its new
    // file.
    if (const auto known = numbers.constFind(folder); known != numbers.constEnd())
        return *known;
    QSqlQuery make(database);
    QSqlQuery find(database);
    // The insert does nothing when the path already has a row, and the select then finds the
    // number either way. addBindValue returns nothing, so the comma runs it and hands on the
    // result of exec.
    const bool found = make.prepare(QStringLiteral("INSERT OR IGNORE INTO watched_folders (path) VALUES (?)"))
        && (make.addBindValue(folder), make.exec())
        && find.prepare(QStringLiteral("SELECT id FROM watched_folders WHERE path = ?"))
        && (find.addBindValue(folder), find.exec()) && find.next();
    if (!found) {
        error = make.lastError().isValid() ? make.lastError() : find.lastError();
        return std::nullopt;
    }
    return numbers[folder] = find.value(0).toLongLong();
}

}  // namespace

ReceivingLedger::Identity ReceivingLedger::Identity::of(const FileStatus& status)
{
    Identity identity{status.device, status.inode, 0, 0, false};
    // When the status has no creation time, `born` stays false, which keeps an unknown time apart
    // from a real 0 at the start of 1970.
    if (status.created) {
        identity.bornSeconds = status.created->seconds;
        identity.bornNanoseconds = status.created->nanoseconds;
        identity.born = true;
    }
    return identity;
}

std::optional<ReceivingLedger::Identity> ReceivingLedger::Identity::of(const QString& text)
{
    // Without two colons, or with nothing before the first, the text is not of this form.
    const qsizetype first = text.indexOf(u':');
    const qsizetype second = first > 0 ? text.indexOf(u':', first + 1) : -1;
    if (second < 0)
        return std::nullopt;
    Identity identity;
    bool deviceOk = false;
    bool inodeOk = false;
    identity.device = text.first(first).toULongLong(&deviceOk);
    identity.inode = text.sliced(first + 1, second - first - 1).toULongLong(&inodeOk);
    const QStringView born = QStringView(text).sliced(second + 1);
    // A lone "-" stands for an unknown birth time and leaves `born` false.
    bool bornOk = born == u"-";
    if (!bornOk) {
        const qsizetype dot = born.indexOf(u'.');
        bool secondsOk = false;
        bool nanosecondsOk = false;
        identity.bornSeconds = dot > 0 ? born.first(dot).toLongLong(&secondsOk) : 0;
        identity.bornNanoseconds = dot > 0 ? born.sliced(dot + 1).toUInt(&nanosecondsOk) : 0;
        identity.born = true;
        bornOk = secondsOk && nanosecondsOk;
    }
    // The comparison makes text and parts correspond one to one. "1:2:5.40" parses as 40 ns but
    // would be written "1:2:5.000000040", so it is turned down and kept as text. Without this, two
    // different texts could share one entry.
    if (!deviceOk || !inodeOk || !bornOk || identity.text() != text)
        return std::nullopt;
    return identity;
}

QString ReceivingLedger::Identity::text() const
{
    return identityText(device, inode,
                        born ? std::optional(std::pair<qint64, quint64>(bornSeconds, bornNanoseconds)) : std::nullopt);
}

std::optional<ReceivingLedger::Held> ReceivingLedger::Held::of(const File& file)
{
    // An empty fingerprint has a compact form, marked by the flag; zeros alone would look like an
    // empty file modified at time 0. A fingerprint of another form has none, and its file is held
    // as text.
    if (file.fingerprint.isEmpty())
        return Held{0, 0, false, file.dealtWith};
    const auto parts = fingerprintParts(file.fingerprint);
    if (!parts)
        return std::nullopt;
    return Held{parts->first, parts->second, true, file.dealtWith};
}

ReceivingLedger::File ReceivingLedger::Held::file() const
{
    return File{fingerprinted ? usualFingerprint(size, modified) : QString(), dealtWith};
}

std::optional<ReceivingLedger::File> ReceivingLedger::Files::value(const QString& identity) const
{
    // An identity of the usual form can still be in others_, when its fingerprint had no compact
    // form. So a miss in compact_ does not end the search.
    if (const auto parsed = Identity::of(identity)) {
        if (const auto held = compact_.constFind(*parsed); held != compact_.constEnd())
            return held->file();
    }
    const auto other = others_.constFind(identity);
    return other == others_.constEnd() ? std::nullopt : std::optional<File>(*other);
}

std::optional<ReceivingLedger::Held> ReceivingLedger::Files::find(const Identity& identity) const
{
    if (const auto held = compact_.constFind(identity); held != compact_.constEnd())
        return *held;
    // others_ is keyed by text, and making the text costs more than the lookup. It is mostly
    // avoided by asking first whether there is anything to find.
    if (others_.isEmpty())
        return std::nullopt;
    const auto other = others_.constFind(identity.text());
    if (other == others_.constEnd())
        return std::nullopt;
    // A fingerprint of another form tells no size: it matches no file's.
    return Held::of(*other).value_or(Held{std::numeric_limits<quint64>::max(), 0, true, other->dealtWith});
}

void ReceivingLedger::Files::insert(const QString& identity, const File& file)
{
    const auto parsed = Identity::of(identity);
    const auto held = Held::of(file);
    // A file is in one of the two maps, never in both. It goes into compact_ only if identity and
    // fingerprint both have a compact form, and the overload called here clears the other map.
    if (parsed && held) {
        insert(*parsed, *held);
        return;
    }
    // A compact entry left from before would hide the new one, because lookups try compact_ first.
    if (parsed)
        compact_.remove(*parsed);
    others_.insert(identity, file);
}

void ReceivingLedger::Files::insert(const Identity& identity, const Held& held)
{
    compact_.insert(identity, held);
    if (!others_.isEmpty())
        others_.remove(identity.text());
}

void ReceivingLedger::Files::remove(const QString& identity)
{
    // The caller cannot know which map holds the file, so both are cleared. An identity that is
    // not held is no error.
    if (const auto parsed = Identity::of(identity))
        compact_.remove(*parsed);
    others_.remove(identity);
}

void ReceivingLedger::Files::remove(const Identity& identity)
{
    compact_.remove(identity);
    if (!others_.isEmpty())
        others_.remove(identity.text());
}

QHash<QString, ReceivingLedger::File> ReceivingLedger::Files::all() const
{
    // Builds each compact entry's text and makes a map of its own, so the cost grows with the
    // folder; forEach visits the same entries without that map.
    QHash<QString, File> all = others_;
    for (auto held = compact_.cbegin(); held != compact_.cend(); ++held)
        all.insert(held.key().text(), held->file());
    return all;
}

bool ReceivingLedger::Files::forEach(const std::function<bool(const QString&, const File&)>& take) const
{
    // Ends at the first `take` that returns false and passes that on, which lets writeWhole() stop
    // at its first failed row. The order is that of the hashes, not of arrival.
    for (auto held = compact_.cbegin(); held != compact_.cend(); ++held) {
        if (!take(held.key().text(), held->file()))
            return false;
    }
    for (auto other = others_.cbegin(); other != others_.cend(); ++other) {
        if (!take(other.key(), *other))
            return false;
    }
    return true;
}

ReceivingLedger::ReceivingLedger(const QString& path)
    : path_(path)
{
    // Without a path no file, queue or clock is set up, and the ledger holds its contents in
    // memory for this run alone.
    if (path_.isEmpty())
        return;
    checkpoints_ = std::make_unique<WorkQueue>(QStringLiteral("local.tarnwick.ledger-checkpoint"));
    // Retries need an event loop on this thread; without one they wait for
    // the next write or flush.
    if (QCoreApplication::instance()) {
        clock_ = std::make_unique<QTimer>();
        clock_->setSingleShot(true);
        // The clock is also the context of the connection, so the handler cannot run once the
        // clock is destroyed.
        QObject::connect(clock_.get(), &QTimer::timeout, clock_.get(), [this] {
            // Owed rows come first. With none, the file is checked, and then a log that has grown
            // is cut back.
            if (owesWrites()) {
                flush();
            } else {
                verify();
                if (uncheckpointed_ > 0 || logLong_)
                    checkpoint(true);
            }
            schedule();
        });
    }
    struct stat status {};
    // Has to be asked before open(), because opening creates the file and it would then be found
    // every time. With lstat a dangling link counts as found, so it is not taken for a fresh
    // start.
    const bool found = ::lstat(encoded(path_).constData(), &status) == 0;
    // The start may wait a little for a lock to read what is held; no
    // write waits for one.
    if (open(2000) && load()) {
        // From here on memory may stand for the whole ledger, and flush() may replace the file
        // with it. After a busy, full or unreachable file the flag stays false: that file's rows
        // are unknown, and writing memory over them would lose them.
        loaded_ = true;
    } else if (!found) {
        // Nothing to lose: what this run holds is the whole ledger.
        loaded_ = true;
    } else if (failure_ != sqlite::busy && failure_ != sqlite::locked && failure_ != sqlite::nomem
               && failure_ != sqlite::ioerr && failure_ != sqlite::full) {
        // Unreadable, not merely out of reach: kept beside for a person to
        // look at, and this start knows only what it finds.
        close();
        files_.clear();
        folders_.clear();
        unlisted_.clear();
        writes_.clear();
        copies_.clear();
        folderNumbers_.clear();
        migrating_ = false;
        putAside();
        loaded_ = true;
        // Trouble with the new file is another outage and gets a log line of its own.
        logged_ = false;
        if (open())
            load();
    }
    // A file that could not be made is written whole once it can be, and one
    // of the earlier form in the new form.
    if ((!open_ || migrating_) && loaded_)
        whole_ = true;
    // Where a whole write is due it has only been noted so far; the next flush carries it out.
    schedule();
}

ReceivingLedger::~ReceivingLedger()
{
    if (persistent()) {
        if (clock_)
            clock_->stop();
        // The end of the run may wait a little for another's lock: what is
        // owed now is lost otherwise.
        if (open_) {
            // load() set the timeout to 0 so that no commit waits on the main thread. Here a wait
            // of up to two seconds is worth more than the rows still owed.
            QSqlQuery(QSqlDatabase::database(connection_, false)).exec(QStringLiteral("PRAGMA busy_timeout=2000"));
        }
        verify();
        flush();
    }
    // The last connection closed copies the log over itself.
    checkpoints_.reset();
    close();
}

bool ReceivingLedger::open(int patience)
{
    // Qt keeps connections by name for the whole process, so a second ledger or a reopening needs
    // a name of its own.
    connection_ = QStringLiteral("ledger-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QSqlError error;
    {
        // The block ends the life of this handle before close() removes the connection; Qt warns
        // about a connection removed while a handle still uses it.
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
        database.setDatabaseName(path_);
        database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=") + QString::number(patience));
        struct stat status {};
        if (!database.isValid() || !database.open()) {
            error = database.lastError();
        } else if (!prepare(database, true, error)) {
        } else if (::stat(encoded(path_).constData(), &status) != 0) {
            error = QSqlError(QStringLiteral("cannot find the file"), {}, QSqlError::ConnectionError);
        } else {
            // Remembered for sameFile(). After the file is deleted or replaced, SQLite would go on
            // writing without an error into the old one, which no later start would find.
            device_ = status.st_dev;
            inode_ = status.st_ino;
            open_ = true;
            failure_ = 0;
            return true;
        }
    }
    // The constructor decides by this code whether the file is damaged and set aside, or merely
    // out of reach and left alone.
    failure_ = codeOf(error);
    logOnce("cannot open", error);
    close();
    return false;
}

void ReceivingLedger::close()
{
    open_ = false;
    // An empty name means there is no connection, so calling this twice does no harm.
    if (connection_.isEmpty())
        return;
    {
        // The `false` hands back the connection as it is; by default Qt would try to open one that
        // is closed.
        QSqlDatabase database = QSqlDatabase::database(connection_, false);
        database.close();
    }
    // Runs after the handle above has gone, and empties connection_ in the same step.
    QSqlDatabase::removeDatabase(std::exchange(connection_, QString()));
}

bool ReceivingLedger::load()
{
    QSqlDatabase database = QSqlDatabase::database(connection_, false);
    QSqlQuery query(database);
    query.setForwardOnly(true);
    bool read = true;
    // After the first failure the remaining statements are skipped, so `query` still carries the
    // error that is reported at the end. next() returns false both at the end of the rows and on
    // an error, hence the second look at lastError.
    const auto readAll = [&](const QString& statement, const auto& take) {
        read = read && query.exec(statement);
        while (read && query.next())
            take();
        read = read && !query.lastError().isValid();
    };
    QSet<QString> tables;
    readAll(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"),
            [&] { tables.insert(query.value(0).toString()); });
    // The form before folders had numbers is read first and written anew
    // whole in the new one; what was written since in the new one wins.
    // Its versions added a table at a time: each is read where it is.
    migrating_ = tables.contains(QStringLiteral("files"));
    // The earlier form named folders by path and kept identities and fingerprints as text. The
    // file writeWhole() builds has no "files" table, so this branch is not taken again once that
    // file is in place.
    if (migrating_) {
        readAll(QStringLiteral("SELECT folder, identity, fingerprint, dealt FROM files"), [&] {
            files_[query.value(0).toString()].insert(query.value(1).toString(),
                                                     File{query.value(2).toString(), query.value(3).toInt() != 0});
        });
        if (tables.contains(QStringLiteral("folders"))) {
            readAll(QStringLiteral("SELECT folder, listed, ended FROM folders"), [&] {
                folders_.insert(query.value(0).toString(),
                                Folder{query.value(1).toDouble(),
                                       query.isNull(2) ? std::nullopt
                                                       : std::optional<double>(query.value(2).toDouble())});
            });
        }
        if (tables.contains(QStringLiteral("writes"))) {
            readAll(QStringLiteral("SELECT folder, name FROM writes"),
                    [&] { writes_[query.value(0).toString()].insert(query.value(1).toString()); });
        }
        if (tables.contains(QStringLiteral("copies"))) {
            readAll(QStringLiteral("SELECT copy, folder, identity FROM copies"), [&] {
                copies_.insert(query.value(0).toString(), {query.value(1).toString(), query.value(2).toString()});
            });
        }
    }
    // Missing only from a file of the earlier form that could not be written.
    const auto readNew = [&](const QString& table, const QString& statement, const auto& take) {
        if (tables.contains(table))
            readAll(statement, take);
    };
    // The other tables know a folder by its number alone, so this map has to be filled before they
    // are read.
    QHash<qint64, QString> paths;
    readNew(QStringLiteral("watched_folders"), QStringLiteral("SELECT id, path, listed, ended FROM watched_folders"), [&] {
        const QString path = query.value(1).toString();
        paths.insert(query.value(0).toLongLong(), path);
        folderNumbers_.insert(path, query.value(0).toLongLong());
        // A row with no listing time only gives the folder a number. It is left out of folders_,
        // so folder() does not report it as listed.
        if (!query.isNull(2)) {
            folders_.insert(path, Folder{query.value(2).toDouble(),
                                         query.isNull(3) ? std::nullopt : std::optional<double>(query.value(3).toDouble())});
        }
    });
    readNew(QStringLiteral("held_files"), QStringLiteral("SELECT folder, identity, fingerprint, dealt FROM held_files"),
            [&] {
                const auto path = paths.constFind(query.value(0).toLongLong());
                // A number without a folder row leads to no path, and the file is passed over.
                if (path == paths.constEnd())
                    return;
                const bool dealtWith = query.value(3).toInt() != 0;
                const QVariant storedPrint = query.value(2);
                // The usual row, read straight into the few bytes it is held in.
                const auto compact = compactIdentityOf(query.value(1));
                const auto print = compactFingerprintOf(storedPrint);
                // Both values must be in their short form, or the fingerprint absent. If either is
                // text, the row takes the longer way below, where insert() decides which map it
                // belongs in.
                if (compact && (print || storedPrint.isNull())) {
                    files_[*path].insert(*compact, Held{print ? print->first : 0, print ? print->second : 0,
                                                        bool(print), dealtWith});
                    return;
                }
                const auto identity = identityOf(query.value(1));
                const auto fingerprint = fingerprintOf(storedPrint);
                // A row that does not decode is damage of its own: the others stand.
                if (identity && fingerprint)
                    files_[*path].insert(*identity, File{*fingerprint, dealtWith});
            });
    readNew(QStringLiteral("unlisted_watches"), QStringLiteral("SELECT folder, since, ended FROM unlisted_watches"), [&] {
        if (const auto path = paths.constFind(query.value(0).toLongLong()); path != paths.constEnd())
            unlisted_.insert(*path, UnlistedWatch{query.value(1).toDouble(),
                                                  query.isNull(2) ? std::nullopt
                                                                  : std::optional<double>(query.value(2).toDouble())});
    });
    readNew(QStringLiteral("unfinished_writes"), QStringLiteral("SELECT folder, name FROM unfinished_writes"), [&] {
        if (const auto path = paths.constFind(query.value(0).toLongLong()); path != paths.constEnd())
            writes_[*path].insert(query.value(1).toString());
    });
    readNew(QStringLiteral("undelivered_copies"), QStringLiteral("SELECT copy, folder, identity FROM undelivered_copies"),
            [&] {
                const auto identity = identityOf(query.value(2));
                const auto path = paths.constFind(query.value(1).toLongLong());
                if (identity && path != paths.constEnd())
                    copies_.insert(query.value(0).toString(), {*path, *identity});
            });
    // From here on no statement waits for another's lock.
    QSqlQuery(database).exec(QStringLiteral("PRAGMA busy_timeout=0"));
    if (!read) {
        // The code tells the constructor whether to set the file aside or to leave it and keep
        // this run from replacing it.
        failure_ = codeOf(query.lastError());
        logOnce("cannot read", query.lastError());
        // Half a listing would pass for the whole: this start knows nothing.
        files_.clear();
        folders_.clear();
        writes_.clear();
        copies_.clear();
        folderNumbers_.clear();
        migrating_ = false;
        return false;
    }
    return true;
}

void ReceivingLedger::putAside()
{
    // "ledger.sqlite" turns into "ledger.damaged-" with the time and ".sqlite"; the 7 is the
    // length of that ending.
    QString base = path_;
    if (base.endsWith(QStringLiteral(".sqlite")))
        base.chop(7);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = base + QStringLiteral(".damaged-") + stamp + QStringLiteral(".sqlite");
    // rename would silently replace a file of the same name, so a second one within the same
    // second gets "-2", the next "-3".
    for (int number = 2; QFile::exists(aside); ++number)
        aside = base + QStringLiteral(".damaged-") + stamp + u'-' + QString::number(number) + QStringLiteral(".sqlite");
    if (::rename(encoded(path_).constData(), encoded(aside).constData()) != 0) {
        logFailure("cannot set aside", path_);
        return;
    }
    // Its log and index go with it: beside a new file they would be taken for its own.
    for (const char* suffix : {"-wal", "-shm"}) {
        const QString from = path_ + QLatin1String(suffix);
        // A log or index that cannot be moved is deleted. Either may simply not exist, and then
        // both calls fail without harm.
        if (::rename(encoded(from).constData(), encoded(aside + QLatin1String(suffix)).constData()) != 0)
            ::unlink(encoded(from).constData());
    }
    setAside_ = aside;
    logFailure("could not be read; set aside as", aside);
}

bool ReceivingLedger::writeWhole()
{
    // The old connection goes first: it belongs to the file about to be replaced, and open() at
    // the end makes one for the new file. If anything fails in between, the ledger is left closed.
    close();
    // The new file lies beside the old, so the rename stays within one folder and swaps them in a
    // single step.
    const QString fresh = path_ + QStringLiteral(".new");
    // Remains of an attempt that was cut short must go: SQLite would open the half-written file as
    // it is, or play its journal into the new one.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        ::unlink(encoded(fresh + QLatin1String(suffix)).constData());
    const QString name = QStringLiteral("ledger-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool written = false;
    // The new file numbers its folders afresh.
    QHash<QString, qint64> numbers;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(fresh);
        QSqlError error;
        // Everything goes into one transaction, which spares a sync for each row and makes the new
        // file complete or not used at all.
        if (database.isValid() && database.open() && prepare(database, false, error) && database.transaction()) {
            QSqlQuery query(database);
            written = query.prepare(holdStatement);
            for (auto folder = files_.cbegin(); written && folder != files_.cend(); ++folder) {
                const auto number = folderNumber(database, folder.key(), numbers, error);
                written = number.has_value();
                if (written) {
                    // Values are bound in the order holdStatement names them. A refused row is
                    // passed over, as one bad row would otherwise keep the whole ledger from being
                    // written; any other error ends the walk.
                    written = folder->forEach([&](const QString& identity, const File& file) {
                        query.addBindValue(*number);
                        query.addBindValue(storedIdentity(identity));
                        query.addBindValue(storedFingerprint(file.fingerprint));
                        query.addBindValue(file.dealtWith ? 1 : 0);
                        return query.exec() || isRefusal(query.lastError());
                    });
                }
            }
            written = written && query.prepare(listedStatement);
            for (auto folder = folders_.cbegin(); written && folder != folders_.cend(); ++folder) {
                // Makes the folder's row when no file of that folder did so before; the UPDATE
                // bound below needs it.
                const auto number = folderNumber(database, folder.key(), numbers, error);
                written = number.has_value();
                if (!written)
                    break;
                query.addBindValue(folder->listed);
                query.addBindValue(folder->ended ? QVariant(*folder->ended) : QVariant());
                query.addBindValue(*number);
                written = query.exec() || isRefusal(query.lastError());
            }
            written = written && query.prepare(beganStatement);
            for (auto folder = unlisted_.cbegin(); written && folder != unlisted_.cend(); ++folder) {
                const auto number = folderNumber(database, folder.key(), numbers, error);
                written = number.has_value();
                if (!written)
                    break;
                query.addBindValue(*number);
                query.addBindValue(folder->since);
                // Here the end is a known state to be kept, whereas commit() binds NULL at this
                // place because a watch has just begun.
                query.addBindValue(folder->ended ? QVariant(*folder->ended) : QVariant());
                written = query.exec() || isRefusal(query.lastError());
            }
            written = written && query.prepare(writeStatement);
            for (auto folder = writes_.cbegin(); written && folder != writes_.cend(); ++folder) {
                const auto number = folderNumber(database, folder.key(), numbers, error);
                written = number.has_value();
                for (auto file = folder->cbegin(); written && file != folder->cend(); ++file) {
                    query.addBindValue(*number);
                    query.addBindValue(*file);
                    written = query.exec() || isRefusal(query.lastError());
                }
            }
            written = written && query.prepare(copyStatement);
            for (auto copy = copies_.cbegin(); written && copy != copies_.cend(); ++copy) {
                const auto number = folderNumber(database, copy->first, numbers, error);
                written = number.has_value();
                if (!written)
                    break;
                query.addBindValue(copy.key());
                query.addBindValue(*number);
                query.addBindValue(storedIdentity(copy->second));
                written = query.exec() || isRefusal(query.lastError());
            }
            // Errors from folderNumber() and prepare() are already in `error`; otherwise the last
            // statement has the cause.
            if (!written && !error.isValid())
                error = query.lastError();
            written = written && database.commit();
        }
        if (!written)
            logOnce("cannot write anew", error.isValid() ? error : database.lastError());
        database.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (written) {
        // A log left by the file replaced would be read into the new one.
        for (const char* suffix : {"-wal", "-shm"})
            ::unlink(encoded(path_ + QLatin1String(suffix)).constData());
        // The new file's connection is closed by now, so what is renamed is complete. Whoever
        // opens the path finds either the old file or the new one, never a part.
        written = ::rename(encoded(fresh).constData(), encoded(path_).constData()) == 0;
        if (!written)
            logFailure("cannot replace", path_);
    }
    if (!written) {
        ::unlink(encoded(fresh).constData());
        return false;
    }
    // Numbers from the replaced file mean nothing in this one, so the map is exchanged only after
    // the rename has succeeded.
    folderNumbers_ = std::move(numbers);
    const bool migrated = std::exchange(migrating_, false);
    // The new file is in place, but without a connection the write does not count as done: flush()
    // keeps whole_ set and goes through it again.
    if (!open())
        return false;
    if (!migrated)
        logFailure("written anew", path_);
    return true;
}

QHash<QString, ReceivingLedger::File> ReceivingLedger::files(const QString& folder) const
{
    // A folder that is not known gives an empty map, the same as one that holds no files.
    return files_.value(folder).all();
}

ReceivingLedger::Files ReceivingLedger::held(const QString& folder) const
{
    return files_.value(folder);
}

std::optional<ReceivingLedger::Folder> ReceivingLedger::folder(const QString& folder) const
{
    const auto found = folders_.constFind(folder);
    return found == folders_.constEnd() ? std::nullopt : std::optional<Folder>(*found);
}

QSet<QString> ReceivingLedger::unfinishedWrites(const QString& folder) const
{
    return writes_.value(folder);
}

void ReceivingLedger::forgetUnwatchedFolders()
{
    // Rows are gathered first and written after the loops, because write() changes the very maps
    // being walked.
    std::vector<Row> rows;
    // A watch that began and never listed took the folder in too.
    const auto watched = [this](const QString& folder) {
        return folders_.contains(folder) || unlisted_.contains(folder);
    };
    for (auto folder = files_.cbegin(); folder != files_.cend(); ++folder) {
        if (!watched(folder.key()))
            rows.push_back(Row{Row::Kind::forgetFolder, folder.key()});
    }
    for (auto folder = writes_.cbegin(); folder != writes_.cend(); ++folder) {
        // A folder that also has files got its row in the loop above, and that row clears its
        // unfinished writes as well.
        if (!watched(folder.key()) && !files_.contains(folder.key()))
            rows.push_back(Row{Row::Kind::forgetFolder, folder.key()});
    }
    if (!rows.empty())
        write(std::move(rows));
}

void ReceivingLedger::copying(const QString& folder, const QString& identity, const QString& copy)
{
    write({Row{Row::Kind::copying, folder, identity, {}, 0, copy}});
}

QStringList ReceivingLedger::undeliveredCopies() const
{
    return copies_.keys();
}

void ReceivingLedger::copiesRemoved(const QStringList& copies)
{
    std::vector<Row> rows;
    for (const QString& copy : copies) {
        // Copies that are not on record are left out, so a call that changes nothing causes no
        // commit.
        if (copies_.contains(copy))
            rows.push_back(Row{Row::Kind::copied, {}, {}, {}, 0, copy});
    }
    if (!rows.empty())
        write(std::move(rows));
}

void ReceivingLedger::hold(const QString& folder, const QString& identity, const File& file)
{
    write({Row{Row::Kind::file, folder, identity, file, 0}});
}

void ReceivingLedger::hold(const QString& folder, const std::vector<std::pair<QString, File>>& files)
{
    // The whole list becomes one commit, and a kill leaves all of it or none in the file. An empty
    // list returns early because write() would still flush.
    if (files.empty())
        return;
    std::vector<Row> rows;
    rows.reserve(files.size());
    for (const auto& [identity, file] : files)
        rows.push_back(Row{Row::Kind::file, folder, identity, file, 0});
    write(std::move(rows));
}

void ReceivingLedger::forget(const QString& folder, const QStringList& identities)
{
    if (identities.isEmpty())
        return;
    std::vector<Row> rows;
    rows.reserve(std::size_t(identities.size()));
    for (const QString& identity : identities)
        rows.push_back(Row{Row::Kind::forget, folder, identity, {}, 0});
    write(std::move(rows));
}

void ReceivingLedger::listed(const QString& folder, double at)
{
    // Stands for a finished listing: it clears the folder's end and its unlisted watch, both in
    // memory and in the file.
    write({Row{Row::Kind::listed, folder, {}, {}, at}});
}

void ReceivingLedger::ended(const QString& folder, double at)
{
    write({Row{Row::Kind::ended, folder, {}, {}, at}});
}

void ReceivingLedger::watchBegan(const QString& folder, double since)
{
    write({Row{Row::Kind::began, folder, {}, {}, since}});
}

std::optional<ReceivingLedger::UnlistedWatch> ReceivingLedger::unlistedWatch(const QString& folder) const
{
    const auto found = unlisted_.constFind(folder);
    return found == unlisted_.constEnd() ? std::nullopt : std::optional<UnlistedWatch>(*found);
}

void ReceivingLedger::beginWrite(const QString& folder, const QString& name)
{
    // The file name travels in the row's identity field; apply() and commit() read it from there
    // for the two kinds of write rows.
    write({Row{Row::Kind::writing, folder, name, {}, 0}});
}

void ReceivingLedger::endWrite(const QString& folder, const QString& name)
{
    write({Row{Row::Kind::written, folder, name, {}, 0}});
}

void ReceivingLedger::carryOver(const DeliveryMark& mark)
{
    // A folder already listed here has a newer record than the mark, so the mark is ignored. That
    // also makes a repeated call harmless.
    if (folder(mark.folder))
        return;
    std::vector<Row> rows;
    rows.reserve(std::size_t(mark.delivered.size()) + 2);
    // Without a fingerprint: the identity alone says it was delivered.
    for (const QString& identity : mark.delivered)
        rows.push_back(Row{Row::Kind::file, mark.folder, identity, File{QString(), true}, 0});
    // The listing must come before the end, because a listed row clears the end. A mark with two
    // files, since 100 and until 160, gives four rows: two files, listed at 100, ended at 160.
    rows.push_back(Row{Row::Kind::listed, mark.folder, {}, {}, mark.since});
    if (mark.until)
        rows.push_back(Row{Row::Kind::ended, mark.folder, {}, {}, *mark.until});
    write(std::move(rows));
}

void ReceivingLedger::apply(const Row& row)
{
    // Each case has its counterpart in commit(). A change to one without the other would make
    // memory and file drift apart, and the difference would show only at the next start.
    switch (row.kind) {
    case Row::Kind::file:
        files_[row.folder].insert(row.identity, row.file);
        break;
    case Row::Kind::forget:
        // Looked up with find, since [] would create an empty entry for a folder that is not
        // known.
        if (const auto held = files_.find(row.folder); held != files_.end())
            held->remove(row.identity);
        break;
    case Row::Kind::listed:
        folders_.insert(row.folder, Folder{row.at, std::nullopt});
        unlisted_.remove(row.folder);
        break;
    case Row::Kind::began:
        // The earliest start is kept: for a watch begun at 100 and again at 140 it stays 100,
        // because what arrived in between was never taken in by a listing. The end is cleared, as
        // the watch is running again.
        if (const auto watch = unlisted_.find(row.folder); watch != unlisted_.end())
            *watch = UnlistedWatch{std::min(watch->since, row.at), std::nullopt};
        else
            unlisted_.insert(row.folder, UnlistedWatch{row.at, std::nullopt});
        break;
    case Row::Kind::ended:
        // Either record may exist, or both, and each gets the end. A folder with neither gets no
        // new entry.
        if (const auto held = folders_.find(row.folder); held != folders_.end())
            held->ended = row.at;
        if (const auto watch = unlisted_.find(row.folder); watch != unlisted_.end())
            watch->ended = row.at;
        break;
    case Row::Kind::writing:
        writes_[row.folder].insert(row.identity);
        break;
    case Row::Kind::written:
        if (const auto held = writes_.find(row.folder); held != writes_.end())
            held->remove(row.identity);
        break;
    case Row::Kind::forgetFolder:
        // Copies are kept, since their files still have to be delivered or removed.
        files_.remove(row.folder);
        writes_.remove(row.folder);
        unlisted_.remove(row.folder);
        break;
    case Row::Kind::copying:
        copies_.insert(row.copy, {row.folder, row.identity});
        break;
    case Row::Kind::copied:
        copies_.remove(row.copy);
        break;
    }
}

void ReceivingLedger::write(std::vector<Row> rows)
{
    if (!copies_.isEmpty()) {
        // A file held as dealt with was delivered: its copies are its card's
        // now, ended in the same commit.
        QHash<std::pair<QString, QString>, QString> copyOf;
        for (auto copy = copies_.cbegin(); copy != copies_.cend(); ++copy)
            copyOf.insert(*copy, copy.key());
        // The count is taken before rows are added, so the added ones are not examined. Rows are
        // reached by index because push_back may move them in memory.
        const std::size_t count = rows.size();
        for (std::size_t index = 0; index < count; ++index) {
            if (rows[index].kind != Row::Kind::file || !rows[index].file.dealtWith)
                continue;
            const auto copy = copyOf.constFind({rows[index].folder, rows[index].identity});
            if (copy != copyOf.constEnd())
                rows.push_back(Row{Row::Kind::copied, {}, {}, {}, 0, *copy});
        }
    }
    // Memory changes before the file does, so queries are right even while nothing can be written,
    // and writeWhole() already covers rows that are still owed.
    for (const Row& row : rows)
        apply(row);
    if (!persistent())
        return;
    // New rows go behind the older ones: for the same file the last row decides.
    if (owed_.empty())
        owed_ = std::move(rows);
    else
        owed_.insert(owed_.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    // While the file fails, the clock tries again, not every arrival.
    if (!failingSince_)
        flush();
}

bool ReceivingLedger::flush()
{
    if (!persistent())
        return true;
    // Asked before the commit, which would otherwise succeed in a file that no longer has this
    // name.
    if (!whole_ && open_ && !sameFile()) {
        logFailure("was deleted or replaced", path_);
        // Memory may replace the file only if it is known to be complete.
        whole_ = loaded_;
    }
    if (!whole_ && !owed_.empty()) {
        // An earlier failure may have left the ledger closed; the rows wait until it opens again.
        if (!open_ && !open()) {
            failed();
            return false;
        }
        switch (commit(owed_)) {
        case Outcome::written:
            // Counts rows, not commits, as a measure of how much has gone into the log since the
            // last copy.
            uncheckpointed_ += owed_.size();
            owed_.clear();
            if (uncheckpointed_ >= checkpointAfter)
                checkpoint();
            break;
        // The rows stay in owed_, and since the transaction was rolled back, trying all of them
        // again does nothing twice.
        case Outcome::busy:
            failed();
            return false;
        case Outcome::broken:
            // Read-only, full, damaged: a file of its own replaces it.
            whole_ = loaded_;
            if (!whole_) {
                failed();
                return false;
            }
            break;
        }
    }
    // Not an else: a commit that failed just above may have set whole_, and the new file is then
    // written in the same call.
    if (whole_) {
        if (!writeWhole()) {
            failed();
            return false;
        }
        whole_ = false;
        // Their effect was already in memory when the new file was written.
        owed_.clear();
    }
    // The outage is over: later writes go straight to the file again, waits start from nothing and
    // the next failure is logged. told_ is left alone, so the notice is not given a second time.
    failingSince_.reset();
    retryAfter_ = 0ms;
    logged_ = false;
    schedule();
    return true;
}

void ReceivingLedger::checkpoint(bool cutBack)
{
    // Reset even when nothing is submitted: a copy still waiting in the queue will take in these
    // commits too.
    uncheckpointed_ = 0;
    if (!checkpoints_ || checkpoints_->waiting() > 0)
        return;
    // A passive copy leaves the log file at its length, so it is noted that a later, idle turn
    // still has to cut it. This is set when the work is handed over, not when it succeeds.
    logLong_ = !cutBack;
    // A connection of its own on the queue's thread; a passive copy takes
    // no writer's lock, so a commit of the main thread never waits for it.
    // Cutting the log back takes that lock: a commit meanwhile finds the
    // file busy and is retried from the clock, with the little an idle
    // ledger owes.
    checkpoints_->submit([path = path_, cutBack] {
        // Qt allows a connection to be used only on the thread that made it. The work captures the
        // path by value and touches nothing of the ledger, so it needs no lock.
        const QString name = QStringLiteral("ledger-checkpoint-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        {
            QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            database.setDatabaseName(path);
            if (cutBack)
                database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=1000"));
            if (database.open()) {
                // The outcome is not looked at: a log that was not copied stays valid and SQLite
                // goes on reading it.
                QSqlQuery(database).exec(cutBack ? QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")
                                                 : QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
            }
            database.close();
        }
        QSqlDatabase::removeDatabase(name);
    });
}

void ReceivingLedger::verify()
{
    // Only starts the flush; flush() finds the same difference itself and marks the file for
    // writing anew.
    if (persistent() && open_ && !whole_ && !sameFile())
        flush();
}

bool ReceivingLedger::sameFile() const
{
    struct stat status {};
    // An inode number is unique only within its device, so both are compared. A file that cannot
    // be found counts as a different one.
    return ::stat(encoded(path_).constData(), &status) == 0 && status.st_dev == device_ && status.st_ino == inode_;
}

void ReceivingLedger::failed()
{
    // Starting from 0, whole writes that fail in a row wait 1, 2, 4, 8 and 16 s and then 30 s each
    // time, so the third reaches the 4 s that calls tell(). A lock is retried every 250 ms and
    // never gets there; for it, the time since the first failure decides.
    const auto now = std::chrono::steady_clock::now();
    if (!failingSince_)
        failingSince_ = now;
    // A lock goes soon; a file that cannot be made waits longer each time.
    retryAfter_ = whole_ ? std::clamp(retryAfter_ * 2, std::chrono::milliseconds(1s), std::chrono::milliseconds(30s))
                         : std::chrono::milliseconds(250ms);
    // A moment's trouble (a save filling the disk) mends itself unseen; a
    // third whole write in a row that fails is no moment's.
    if (now - *failingSince_ >= patience || retryAfter_ >= std::chrono::milliseconds(4s))
        tell();
    schedule();
}

void ReceivingLedger::tell()
{
    // The flag is set before the clock is looked at, so the notice is spent even where no event
    // loop could deliver it.
    if (std::exchange(told_, true) || !clock_)
        return;
    // Not from within the caller's write.
    QMetaObject::invokeMethod(
        clock_.get(), [this] {
            // Checked when the call is delivered, not when it is queued, so a handler set or
            // cleared in between is respected.
            if (onCannotKeep)
                onCannotKeep();
        },
        Qt::QueuedConnection);
}

void ReceivingLedger::schedule()
{
    // Starting a running timer begins its wait again. Writes that follow closely therefore keep
    // moving the cut of the log to the pause after the last of them.
    if (!clock_)
        return;
    // Idle, the file is looked at now and then: one deleted while nothing
    // arrives is written anew before a kill can lose it. The log of a pause's
    // writes is cut back at once, not within a rest the program should sleep.
    if (owesWrites())
        clock_->start(retryAfter_);
    else if (uncheckpointed_ > 0 || logLong_)
        clock_->start(pauseBeforeCheckpoint);
    else
        clock_->start(std::chrono::milliseconds(30s));
}

void ReceivingLedger::logOnce(const char* what, const QSqlError& error)
{
    // Once for an outage, not at every capture while the disk stays full.
    if (!std::exchange(logged_, true))
        logFailure(what, error.text());
}

ReceivingLedger::Outcome ReceivingLedger::commit(const std::vector<Row>& rows)
{
    QSqlDatabase database = QSqlDatabase::database(connection_, false);
    // The rows are committed together or not at all, which is why flush() can keep or clear owed_
    // as a whole.
    if (!database.transaction()) {
        logOnce("cannot begin", database.lastError());
        return isBusy(database.lastError()) ? Outcome::busy : Outcome::broken;
    }
    // One query for each statement, prepared once and bound again for each row that needs it;
    // parsing the text for every file would slow a large burst.
    QSqlQuery hold(database);
    QSqlQuery forget(database);
    QSqlQuery listed(database);
    QSqlQuery unlisted(database);
    QSqlQuery began(database);
    QSqlQuery ended(database);
    QSqlQuery unlistedEnded(database);
    QSqlQuery writeBegun(database);
    QSqlQuery writeEnded(database);
    QSqlQuery folderFiles(database);
    QSqlQuery folderWrites(database);
    QSqlQuery folderRow(database);
    QSqlQuery copying(database);
    QSqlQuery copied(database);
    const std::pair<QSqlQuery*, QString> statements[] = {
        {&hold, holdStatement},
        {&forget, QStringLiteral("DELETE FROM held_files WHERE folder = ? AND identity = ?")},
        {&listed, listedStatement},
        {&unlisted, QStringLiteral("DELETE FROM unlisted_watches WHERE folder = ?")},
        {&began, beganStatement},
        {&ended, QStringLiteral("UPDATE watched_folders SET ended = ? WHERE id = ? AND listed IS NOT NULL")},
        {&unlistedEnded, QStringLiteral("UPDATE unlisted_watches SET ended = ? WHERE folder = ?")},
        {&writeBegun, writeStatement},
        {&writeEnded, QStringLiteral("DELETE FROM unfinished_writes WHERE folder = ? AND name = ?")},
        {&folderFiles, QStringLiteral("DELETE FROM held_files WHERE folder = ?")},
        {&folderWrites, QStringLiteral("DELETE FROM unfinished_writes WHERE folder = ?")},
        // A folder no watch took in keeps its number while a copy names it.
        {&folderRow, QStringLiteral("DELETE FROM watched_folders WHERE id = ? AND listed IS NULL AND NOT EXISTS "
                                    "(SELECT 1 FROM undelivered_copies WHERE folder = ?)")},
        {&copying, copyStatement},
        {&copied, QStringLiteral("DELETE FROM undelivered_copies WHERE copy = ?")},
    };
    // Holds the first error that concerns the file and not just one row. Once set, the loop ends
    // and everything is rolled back.
    std::optional<QSqlError> failure;
    for (const auto& [query, statement] : statements) {
        // A table that a read-only file of the earlier form lacks shows up here, before a row is
        // touched, and leads to a new file.
        if (!query->prepare(statement)) {
            failure = query->lastError();
            break;
        }
    }
    // Told once, and the rows after it go all the same.
    const auto refused = [this](const QSqlError& error) {
        // Nothing resets this flag, so one refusal is logged for the life of the ledger.
        if (!std::exchange(refusalLogged_, true))
            logFailure("refused a row", error.text());
    };
    // True when the statement was carried out or refused alone.
    const auto execute = [&failure, &refused](QSqlQuery& query) {
        if (query.exec())
            return true;
        if (!isRefusal(query.lastError())) {
            failure = query.lastError();
            return false;
        }
        refused(query.lastError());
        return true;
    };
    // Numbers made in this commit count once it is.
    QHash<QString, qint64> numbers = folderNumbers_;
    // Order matters: a file held and then forgotten has to end up forgotten, as it did in memory.
    for (auto row = rows.cbegin(); !failure && row != rows.cend(); ++row) {
        // Such a row names no folder. Handled further down, it would have folderNumber() make a
        // number for an empty path.
        if (row->kind == Row::Kind::copied) {
            copied.bindValue(0, row->copy);
            execute(copied);
            continue;
        }
        if (row->kind == Row::Kind::forgetFolder) {
            // A folder the file never numbered has no rows in it.
            const auto number = numbers.constFind(row->folder);
            if (number == numbers.constEnd())
                continue;
            folderFiles.bindValue(0, *number);
            folderWrites.bindValue(0, *number);
            folderRow.bindValue(0, *number);
            folderRow.bindValue(1, *number);
            unlisted.bindValue(0, *number);
            // The folder row goes last and only under its conditions. If it was deleted, its
            // number must leave the map too: later rows would otherwise carry a number without a
            // path, and load() would pass them over. If it stayed, the number is still good.
            if (execute(folderFiles) && execute(folderWrites) && execute(unlisted) && execute(folderRow)
                && folderRow.numRowsAffected() > 0)
                numbers.remove(row->folder);
            continue;
        }
        QSqlError error;
        // A new number is made inside this transaction, so it reaches the file together with the
        // first row that uses it.
        const auto folder = folderNumber(database, row->folder, numbers, error);
        if (!folder) {
            if (!isRefusal(error)) {
                failure = error;
                break;
            }
            refused(error);
            continue;
        }
        QSqlQuery* query = nullptr;
        switch (row->kind) {
        case Row::Kind::file:
            query = &hold;
            query->bindValue(0, *folder);
            query->bindValue(1, storedIdentity(row->identity));
            query->bindValue(2, storedFingerprint(row->file.fingerprint));
            query->bindValue(3, row->file.dealtWith ? 1 : 0);
            break;
        case Row::Kind::forget:
            query = &forget;
            query->bindValue(0, *folder);
            // Encoded as it was when stored; the bare text would not match a key kept as bytes.
            query->bindValue(1, storedIdentity(row->identity));
            break;
        case Row::Kind::writing:
        case Row::Kind::written:
            query = row->kind == Row::Kind::writing ? &writeBegun : &writeEnded;
            query->bindValue(0, *folder);
            query->bindValue(1, row->identity);
            break;
        case Row::Kind::listed:
            // What came since an earlier unlisted watch is held by now.
            unlisted.bindValue(0, *folder);
            // False means that `failure` is set, so this `continue` leads out of the loop. A
            // refusal returns true and goes on.
            if (!execute(unlisted))
                continue;
            query = &listed;
            query->bindValue(0, row->at);
            // A NULL end, as in apply(): the watch is running again after its listing.
            query->bindValue(1, QVariant());
            query->bindValue(2, *folder);
            break;
        case Row::Kind::began:
            query = &began;
            query->bindValue(0, *folder);
            query->bindValue(1, row->at);
            query->bindValue(2, QVariant());
            break;
        case Row::Kind::ended:
            // Both tables are updated, each only if it has a record of the folder. A folder row
            // without a listing is left alone by the second statement, just as apply() adds no end
            // to a folder it does not hold.
            unlistedEnded.bindValue(0, row->at);
            unlistedEnded.bindValue(1, *folder);
            if (!execute(unlistedEnded))
                continue;
            query = &ended;
            query->bindValue(0, row->at);
            query->bindValue(1, *folder);
            break;
        case Row::Kind::copying:
            query = &copying;
            query->bindValue(0, row->copy);
            query->bindValue(1, *folder);
            query->bindValue(2, storedIdentity(row->identity));
            break;
        // Dealt with before the switch; named here so that it covers each kind of row.
        case Row::Kind::copied:
        case Row::Kind::forgetFolder:
            continue;
        }
        execute(*query);
    }
    if (!failure && !database.commit())
        failure = database.lastError();
    if (!failure) {
        // Taken over only now, since after a rollback the numbers made above would belong to no
        // row.
        folderNumbers_ = std::move(numbers);
        return Outcome::written;
    }
    logOnce("cannot write", *failure);
    database.rollback();
    // Judged by the saved error, which the rollback cannot change. Busy keeps the rows for another
    // try, and broken makes flush() replace the file if memory is complete.
    return isBusy(*failure) ? Outcome::busy : Outcome::broken;
}

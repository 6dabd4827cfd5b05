#include "Capture/ReceivingLedger.h"

#include "Capture/DeliveryMark.h"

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
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// SQLite's primary result codes, as the driver hands them over.
namespace sqlite {
enum Code { busy = 5, locked = 6, nomem = 7, ioerr = 10, full = 13, toobig = 18, constraint = 19, mismatch = 20,
            range = 25 };
}  // namespace sqlite

int codeOf(const QSqlError& error)
{
    return error.nativeErrorCode().toInt() & 0xff;
}

bool isBusy(const QSqlError& error)
{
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

// A table that came after the first version: a ledger that cannot be written
// opens without it, and is written anew whole with it once it can be.
const char copiesTable[] = "CREATE TABLE IF NOT EXISTS copies (copy TEXT PRIMARY KEY NOT NULL, folder TEXT NOT NULL, "
                           "identity TEXT NOT NULL) WITHOUT ROWID";

bool prepare(QSqlDatabase& database, bool wal, QSqlError& error)
{
    QSqlQuery query(database);
    // Write-ahead logging without a sync per commit: a commit survives a
    // kill of the process, which is what a burst cut short needs, at the
    // cost of a few microseconds.
    const char* setup[] = {
        "PRAGMA journal_mode=WAL",
        "PRAGMA synchronous=NORMAL",
        "CREATE TABLE IF NOT EXISTS files (folder TEXT NOT NULL, identity TEXT NOT NULL, fingerprint TEXT NOT NULL, "
        "dealt INTEGER NOT NULL, PRIMARY KEY (folder, identity)) WITHOUT ROWID",
        "CREATE TABLE IF NOT EXISTS folders (folder TEXT PRIMARY KEY NOT NULL, listed REAL NOT NULL, ended REAL)",
        "CREATE TABLE IF NOT EXISTS writes (folder TEXT NOT NULL, name TEXT NOT NULL, PRIMARY KEY (folder, name)) "
        "WITHOUT ROWID",
    };
    for (const char* statement : setup) {
        if (!wal && std::string_view(statement).starts_with("PRAGMA"))
            continue;
        if (!query.exec(QString::fromLatin1(statement))) {
            error = query.lastError();
            return false;
        }
    }
    (void)query.exec(QString::fromLatin1(copiesTable));
    return true;
}

const QString holdStatement =
    QStringLiteral("INSERT OR REPLACE INTO files (folder, identity, fingerprint, dealt) VALUES (?, ?, COALESCE(?, ''), ?)");
const QString listedStatement =
    QStringLiteral("INSERT OR REPLACE INTO folders (folder, listed, ended) VALUES (?, ?, ?)");
const QString writeStatement = QStringLiteral("INSERT OR REPLACE INTO writes (folder, name) VALUES (?, ?)");
const QString copyStatement = QStringLiteral("INSERT OR REPLACE INTO copies (copy, folder, identity) VALUES (?, ?, ?)");

}  // namespace

ReceivingLedger::ReceivingLedger(const QString& path)
    : path_(path)
{
    if (path_.isEmpty())
        return;
    // Retries need an event loop on this thread; without one they wait for
    // the next write or flush.
    if (QCoreApplication::instance()) {
        clock_ = std::make_unique<QTimer>();
        clock_->setSingleShot(true);
        QObject::connect(clock_.get(), &QTimer::timeout, clock_.get(), [this] {
            if (owesWrites())
                flush();
            else
                verify();
            schedule();
        });
    }
    struct stat status {};
    const bool found = ::lstat(encoded(path_).constData(), &status) == 0;
    // The start may wait a little for a lock to read what is held; no
    // write waits for one.
    if (open(2000) && load()) {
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
        writes_.clear();
        copies_.clear();
        putAside();
        loaded_ = true;
        logged_ = false;
        if (open())
            load();
    }
    // A file that could not be made is written whole once it can be.
    if (!open_ && loaded_)
        whole_ = true;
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
            QSqlQuery(QSqlDatabase::database(connection_, false)).exec(QStringLiteral("PRAGMA busy_timeout=2000"));
        }
        verify();
        flush();
    }
    close();
}

bool ReceivingLedger::open(int patience)
{
    connection_ = QStringLiteral("ledger-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QSqlError error;
    {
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
            device_ = status.st_dev;
            inode_ = status.st_ino;
            open_ = true;
            failure_ = 0;
            return true;
        }
    }
    failure_ = codeOf(error);
    logOnce("cannot open", error);
    close();
    return false;
}

void ReceivingLedger::close()
{
    open_ = false;
    if (connection_.isEmpty())
        return;
    {
        QSqlDatabase database = QSqlDatabase::database(connection_, false);
        database.close();
    }
    QSqlDatabase::removeDatabase(std::exchange(connection_, QString()));
}

bool ReceivingLedger::load()
{
    QSqlDatabase database = QSqlDatabase::database(connection_, false);
    QSqlQuery query(database);
    query.setForwardOnly(true);
    bool read = query.exec(QStringLiteral("SELECT folder, identity, fingerprint, dealt FROM files"));
    while (read && query.next()) {
        files_[query.value(0).toString()].insert(query.value(1).toString(),
                                                 File{query.value(2).toString(), query.value(3).toInt() != 0});
    }
    read = read && !query.lastError().isValid() && query.exec(QStringLiteral("SELECT folder, listed, ended FROM folders"));
    while (read && query.next()) {
        folders_.insert(query.value(0).toString(),
                        Folder{query.value(1).toDouble(),
                               query.isNull(2) ? std::nullopt : std::optional<double>(query.value(2).toDouble())});
    }
    read = read && !query.lastError().isValid() && query.exec(QStringLiteral("SELECT folder, name FROM writes"));
    while (read && query.next())
        writes_[query.value(0).toString()].insert(query.value(1).toString());
    read = read && !query.lastError().isValid();
    // An earlier version's file, read-only here, has none.
    if (read && database.tables().contains(QStringLiteral("copies"))) {
        read = query.exec(QStringLiteral("SELECT copy, folder, identity FROM copies"));
        while (read && query.next())
            copies_.insert(query.value(0).toString(), {query.value(1).toString(), query.value(2).toString()});
        read = read && !query.lastError().isValid();
    }
    // From here on no statement waits for another's lock.
    QSqlQuery(database).exec(QStringLiteral("PRAGMA busy_timeout=0"));
    if (!read) {
        failure_ = codeOf(query.lastError());
        logOnce("cannot read", query.lastError());
        // Half a listing would pass for the whole: this start knows nothing.
        files_.clear();
        folders_.clear();
        writes_.clear();
        copies_.clear();
        return false;
    }
    return true;
}

void ReceivingLedger::putAside()
{
    QString base = path_;
    if (base.endsWith(QStringLiteral(".sqlite")))
        base.chop(7);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = base + QStringLiteral(".damaged-") + stamp + QStringLiteral(".sqlite");
    for (int number = 2; QFile::exists(aside); ++number)
        aside = base + QStringLiteral(".damaged-") + stamp + u'-' + QString::number(number) + QStringLiteral(".sqlite");
    if (::rename(encoded(path_).constData(), encoded(aside).constData()) != 0) {
        logFailure("cannot set aside", path_);
        return;
    }
    // Its log and index go with it: beside a new file they would be taken for its own.
    for (const char* suffix : {"-wal", "-shm"}) {
        const QString from = path_ + QLatin1String(suffix);
        if (::rename(encoded(from).constData(), encoded(aside + QLatin1String(suffix)).constData()) != 0)
            ::unlink(encoded(from).constData());
    }
    setAside_ = aside;
    logFailure("could not be read; set aside as", aside);
}

bool ReceivingLedger::writeWhole()
{
    close();
    const QString fresh = path_ + QStringLiteral(".new");
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        ::unlink(encoded(fresh + QLatin1String(suffix)).constData());
    const QString name = QStringLiteral("ledger-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool written = false;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(fresh);
        QSqlError error;
        if (database.isValid() && database.open() && prepare(database, false, error) && database.transaction()) {
            QSqlQuery query(database);
            written = query.prepare(holdStatement);
            for (auto folder = files_.cbegin(); written && folder != files_.cend(); ++folder) {
                for (auto file = folder->cbegin(); written && file != folder->cend(); ++file) {
                    query.addBindValue(folder.key());
                    query.addBindValue(file.key());
                    query.addBindValue(file->fingerprint);
                    query.addBindValue(file->dealtWith ? 1 : 0);
                    written = query.exec() || isRefusal(query.lastError());
                }
            }
            written = written && query.prepare(listedStatement);
            for (auto folder = folders_.cbegin(); written && folder != folders_.cend(); ++folder) {
                query.addBindValue(folder.key());
                query.addBindValue(folder->listed);
                query.addBindValue(folder->ended ? QVariant(*folder->ended) : QVariant());
                written = query.exec() || isRefusal(query.lastError());
            }
            written = written && query.prepare(writeStatement);
            for (auto folder = writes_.cbegin(); written && folder != writes_.cend(); ++folder) {
                for (const QString& file : *folder) {
                    query.addBindValue(folder.key());
                    query.addBindValue(file);
                    if (!(written = query.exec() || isRefusal(query.lastError())))
                        break;
                }
            }
            written = written && query.exec(QString::fromLatin1(copiesTable)) && query.prepare(copyStatement);
            for (auto copy = copies_.cbegin(); written && copy != copies_.cend(); ++copy) {
                query.addBindValue(copy.key());
                query.addBindValue(copy->first);
                query.addBindValue(copy->second);
                written = query.exec() || isRefusal(query.lastError());
            }
            if (!written)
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
        written = ::rename(encoded(fresh).constData(), encoded(path_).constData()) == 0;
        if (!written)
            logFailure("cannot replace", path_);
    }
    if (!written) {
        ::unlink(encoded(fresh).constData());
        return false;
    }
    if (!open())
        return false;
    logFailure("written anew", path_);
    return true;
}

QHash<QString, ReceivingLedger::File> ReceivingLedger::files(const QString& folder) const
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
    std::vector<Row> rows;
    for (auto folder = files_.cbegin(); folder != files_.cend(); ++folder) {
        if (!folders_.contains(folder.key()))
            rows.push_back(Row{Row::Kind::forgetFolder, folder.key()});
    }
    for (auto folder = writes_.cbegin(); folder != writes_.cend(); ++folder) {
        if (!folders_.contains(folder.key()) && !files_.contains(folder.key()))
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
    write({Row{Row::Kind::listed, folder, {}, {}, at}});
}

void ReceivingLedger::ended(const QString& folder, double at)
{
    write({Row{Row::Kind::ended, folder, {}, {}, at}});
}

void ReceivingLedger::beginWrite(const QString& folder, const QString& name)
{
    write({Row{Row::Kind::writing, folder, name, {}, 0}});
}

void ReceivingLedger::endWrite(const QString& folder, const QString& name)
{
    write({Row{Row::Kind::written, folder, name, {}, 0}});
}

void ReceivingLedger::carryOver(const DeliveryMark& mark)
{
    if (folder(mark.folder))
        return;
    std::vector<Row> rows;
    rows.reserve(std::size_t(mark.delivered.size()) + 2);
    // Without a fingerprint: the identity alone says it was delivered.
    for (const QString& identity : mark.delivered)
        rows.push_back(Row{Row::Kind::file, mark.folder, identity, File{QString(), true}, 0});
    rows.push_back(Row{Row::Kind::listed, mark.folder, {}, {}, mark.since});
    if (mark.until)
        rows.push_back(Row{Row::Kind::ended, mark.folder, {}, {}, *mark.until});
    write(std::move(rows));
}

void ReceivingLedger::apply(const Row& row)
{
    switch (row.kind) {
    case Row::Kind::file:
        files_[row.folder].insert(row.identity, row.file);
        break;
    case Row::Kind::forget:
        if (const auto held = files_.find(row.folder); held != files_.end())
            held->remove(row.identity);
        break;
    case Row::Kind::listed:
        folders_.insert(row.folder, Folder{row.at, std::nullopt});
        break;
    case Row::Kind::ended:
        if (const auto held = folders_.find(row.folder); held != folders_.end())
            held->ended = row.at;
        break;
    case Row::Kind::writing:
        writes_[row.folder].insert(row.identity);
        break;
    case Row::Kind::written:
        if (const auto held = writes_.find(row.folder); held != writes_.end())
            held->remove(row.identity);
        break;
    case Row::Kind::forgetFolder:
        files_.remove(row.folder);
        writes_.remove(row.folder);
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
        const std::size_t count = rows.size();
        for (std::size_t index = 0; index < count; ++index) {
            if (rows[index].kind != Row::Kind::file || !rows[index].file.dealtWith)
                continue;
            const auto copy = copyOf.constFind({rows[index].folder, rows[index].identity});
            if (copy != copyOf.constEnd())
                rows.push_back(Row{Row::Kind::copied, {}, {}, {}, 0, *copy});
        }
    }
    for (const Row& row : rows)
        apply(row);
    if (!persistent())
        return;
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
    if (!whole_ && open_ && !sameFile()) {
        logFailure("was deleted or replaced", path_);
        whole_ = loaded_;
    }
    if (!whole_ && !owed_.empty()) {
        if (!open_ && !open()) {
            failed();
            return false;
        }
        switch (commit(owed_)) {
        case Outcome::written:
            owed_.clear();
            break;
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
    if (whole_) {
        if (!writeWhole()) {
            failed();
            return false;
        }
        whole_ = false;
        owed_.clear();
    }
    failingSince_.reset();
    retryAfter_ = 0ms;
    logged_ = false;
    schedule();
    return true;
}

void ReceivingLedger::verify()
{
    if (persistent() && open_ && !whole_ && !sameFile())
        flush();
}

bool ReceivingLedger::sameFile() const
{
    struct stat status {};
    return ::stat(encoded(path_).constData(), &status) == 0 && status.st_dev == device_ && status.st_ino == inode_;
}

void ReceivingLedger::failed()
{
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
    if (std::exchange(told_, true) || !clock_)
        return;
    // Not from within the caller's write.
    QMetaObject::invokeMethod(
        clock_.get(), [this] {
            if (onCannotKeep)
                onCannotKeep();
        },
        Qt::QueuedConnection);
}

void ReceivingLedger::schedule()
{
    if (!clock_)
        return;
    // Idle, the file is looked at now and then: one deleted while nothing
    // arrives is written anew before a kill can lose it.
    clock_->start(owesWrites() ? retryAfter_ : std::chrono::milliseconds(30s));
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
    if (!database.transaction()) {
        logOnce("cannot begin", database.lastError());
        return isBusy(database.lastError()) ? Outcome::busy : Outcome::broken;
    }
    QSqlQuery hold(database);
    QSqlQuery forget(database);
    QSqlQuery listed(database);
    QSqlQuery ended(database);
    QSqlQuery writeBegun(database);
    QSqlQuery writeEnded(database);
    QSqlQuery folderFiles(database);
    QSqlQuery folderWrites(database);
    QSqlQuery copying(database);
    QSqlQuery copied(database);
    const bool prepared = hold.prepare(holdStatement)
        && forget.prepare(QStringLiteral("DELETE FROM files WHERE folder = ? AND identity = ?"))
        && listed.prepare(listedStatement)
        && ended.prepare(QStringLiteral("UPDATE folders SET ended = ? WHERE folder = ?"))
        && writeBegun.prepare(writeStatement)
        && writeEnded.prepare(QStringLiteral("DELETE FROM writes WHERE folder = ? AND name = ?"));
    std::optional<QSqlError> failure;
    if (!prepared)
        failure = hold.lastError().isValid() ? hold.lastError() : database.lastError();
    // Prepared when first needed: an earlier version's file may lack their table.
    QSet<const QSqlQuery*> preparedLate;
    const auto ready = [&failure, &preparedLate](QSqlQuery& query, const QString& statement) {
        if (preparedLate.contains(&query))
            return true;
        if (query.prepare(statement)) {
            preparedLate.insert(&query);
            return true;
        }
        failure = query.lastError();
        return false;
    };
    for (auto row = rows.cbegin(); !failure && row != rows.cend(); ++row) {
        QSqlQuery* query = nullptr;
        switch (row->kind) {
        case Row::Kind::forgetFolder:
            if (!ready(folderFiles, QStringLiteral("DELETE FROM files WHERE folder = ?"))
                || !ready(folderWrites, QStringLiteral("DELETE FROM writes WHERE folder = ?")))
                continue;
            folderFiles.bindValue(0, row->folder);
            if (!folderFiles.exec()) {
                failure = folderFiles.lastError();
                continue;
            }
            query = &folderWrites;
            query->bindValue(0, row->folder);
            break;
        case Row::Kind::copying:
            if (!ready(copying, copyStatement))
                continue;
            query = &copying;
            query->bindValue(0, row->copy);
            query->bindValue(1, row->folder);
            query->bindValue(2, row->identity);
            break;
        case Row::Kind::copied:
            if (!ready(copied, QStringLiteral("DELETE FROM copies WHERE copy = ?")))
                continue;
            query = &copied;
            query->bindValue(0, row->copy);
            break;
        case Row::Kind::file:
            query = &hold;
            query->bindValue(0, row->folder);
            query->bindValue(1, row->identity);
            query->bindValue(2, row->file.fingerprint);
            query->bindValue(3, row->file.dealtWith ? 1 : 0);
            break;
        case Row::Kind::forget:
        case Row::Kind::writing:
        case Row::Kind::written:
            query = row->kind == Row::Kind::forget ? &forget : row->kind == Row::Kind::writing ? &writeBegun : &writeEnded;
            query->bindValue(0, row->folder);
            query->bindValue(1, row->identity);
            break;
        case Row::Kind::listed:
            query = &listed;
            query->bindValue(0, row->folder);
            query->bindValue(1, row->at);
            query->bindValue(2, QVariant());
            break;
        case Row::Kind::ended:
            query = &ended;
            query->bindValue(0, row->at);
            query->bindValue(1, row->folder);
            break;
        }
        if (query->exec())
            continue;
        if (isRefusal(query->lastError())) {
            // Told once, and the rows after it go all the same.
            if (!std::exchange(refusalLogged_, true))
                logFailure("refused a row", query->lastError().text());
            continue;
        }
        failure = query->lastError();
    }
    if (!failure && !database.commit())
        failure = database.lastError();
    if (!failure)
        return Outcome::written;
    logOnce("cannot write", *failure);
    database.rollback();
    return isBusy(*failure) ? Outcome::busy : Outcome::broken;
}

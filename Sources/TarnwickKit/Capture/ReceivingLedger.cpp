#include "Capture/ReceivingLedger.h"

#include "Capture/DeliveryMark.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <cstdio>
#include <utility>

namespace {

void logFailure(const char* what, const QSqlError& error)
{
    std::fprintf(stderr, "Receiving ledger: %s: %s\n", what, error.text().toUtf8().constData());
}

}  // namespace

ReceivingLedger::ReceivingLedger(const QString& path)
{
    if (path.isEmpty())
        return;
    connection_ = QStringLiteral("ledger-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    database.setDatabaseName(path);
    if (!database.isValid() || !database.open()) {
        logFailure("cannot open", database.lastError());
        return;
    }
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
        if (!query.exec(QString::fromLatin1(statement))) {
            logFailure("cannot prepare", query.lastError());
            database.close();
            return;
        }
    }
    open_ = true;
}

ReceivingLedger::~ReceivingLedger()
{
    if (connection_.isEmpty())
        return;
    {
        QSqlDatabase database = QSqlDatabase::database(connection_, false);
        database.close();
    }
    QSqlDatabase::removeDatabase(connection_);
}

QHash<QString, ReceivingLedger::File> ReceivingLedger::files(const QString& folder) const
{
    if (!open_)
        return files_.value(folder);
    QHash<QString, File> held;
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT identity, fingerprint, dealt FROM files WHERE folder = ?"));
    query.addBindValue(folder);
    if (!query.exec())
        logFailure("cannot read", query.lastError());
    while (query.next())
        held.insert(query.value(0).toString(), File{query.value(1).toString(), query.value(2).toInt() != 0});
    // What could not be written yet is held all the same.
    for (const Row& row : owed_) {
        if (row.folder != folder)
            continue;
        if (row.kind == Row::Kind::file)
            held.insert(row.identity, row.file);
        else if (row.kind == Row::Kind::forget)
            held.remove(row.identity);
    }
    return held;
}

std::optional<ReceivingLedger::Folder> ReceivingLedger::folder(const QString& folder) const
{
    if (!open_) {
        const auto found = folders_.constFind(folder);
        return found == folders_.constEnd() ? std::nullopt : std::optional<Folder>(*found);
    }
    std::optional<Folder> record;
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.prepare(QStringLiteral("SELECT listed, ended FROM folders WHERE folder = ?"));
    query.addBindValue(folder);
    if (query.exec() && query.next()) {
        record = Folder{query.value(0).toDouble(),
                        query.isNull(1) ? std::nullopt : std::optional<double>(query.value(1).toDouble())};
    }
    for (const Row& row : owed_) {
        if (row.folder != folder)
            continue;
        if (row.kind == Row::Kind::listed)
            record = Folder{row.at, std::nullopt};
        else if (row.kind == Row::Kind::ended && record)
            record->ended = row.at;
    }
    return record;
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

QSet<QString> ReceivingLedger::unfinishedWrites(const QString& folder) const
{
    if (!open_)
        return writes_.value(folder);
    QSet<QString> names;
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.prepare(QStringLiteral("SELECT name FROM writes WHERE folder = ?"));
    query.addBindValue(folder);
    if (!query.exec())
        logFailure("cannot read", query.lastError());
    while (query.next())
        names.insert(query.value(0).toString());
    for (const Row& row : owed_) {
        if (row.folder != folder)
            continue;
        if (row.kind == Row::Kind::writing)
            names.insert(row.identity);
        else if (row.kind == Row::Kind::written)
            names.remove(row.identity);
    }
    return names;
}

void ReceivingLedger::carryOver(const DeliveryMark& mark)
{
    if (folder(mark.folder))
        return;
    std::vector<Row> rows;
    for (const QString& identity : mark.delivered)
        rows.push_back(Row{Row::Kind::file, mark.folder, identity, File{QString(), true}, 0});
    rows.push_back(Row{Row::Kind::listed, mark.folder, {}, {}, mark.since});
    if (mark.until)
        rows.push_back(Row{Row::Kind::ended, mark.folder, {}, {}, *mark.until});
    write(std::move(rows));
}

void ReceivingLedger::write(std::vector<Row> rows)
{
    if (!open_) {
        for (const Row& row : rows) {
            switch (row.kind) {
            case Row::Kind::file:
                files_[row.folder].insert(row.identity, row.file);
                break;
            case Row::Kind::forget:
                files_[row.folder].remove(row.identity);
                break;
            case Row::Kind::listed:
                folders_.insert(row.folder, Folder{row.at, std::nullopt});
                break;
            case Row::Kind::ended:
                if (folders_.contains(row.folder))
                    folders_[row.folder].ended = row.at;
                break;
            case Row::Kind::writing:
                writes_[row.folder].insert(row.identity);
                break;
            case Row::Kind::written:
                writes_[row.folder].remove(row.identity);
                break;
            }
        }
        return;
    }
    if (owed_.empty()) {
        owed_ = std::move(rows);
    } else {
        owed_.insert(owed_.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    }
    flush();
}

bool ReceivingLedger::flush()
{
    if (owed_.empty())
        return true;
    if (!commit(owed_))
        return false;
    owed_.clear();
    failing_ = false;
    return true;
}

void ReceivingLedger::fail(const char* what, const QSqlError& error)
{
    // Once for an outage, not at every capture while the disk stays full.
    if (!std::exchange(failing_, true))
        logFailure(what, error);
}

bool ReceivingLedger::commit(const std::vector<Row>& rows)
{
    QSqlDatabase database = QSqlDatabase::database(connection_, false);
    if (!database.transaction()) {
        fail("cannot begin", database.lastError());
        return false;
    }
    QSqlQuery hold(database);
    QSqlQuery forget(database);
    QSqlQuery listed(database);
    QSqlQuery ended(database);
    QSqlQuery writeBegun(database);
    QSqlQuery writeEnded(database);
    bool prepared = false;
    bool written = true;
    for (const Row& row : rows) {
        if (!prepared) {
            prepared = hold.prepare(QStringLiteral(
                           "INSERT OR REPLACE INTO files (folder, identity, fingerprint, dealt) VALUES (?, ?, ?, ?)"))
                && forget.prepare(QStringLiteral("DELETE FROM files WHERE folder = ? AND identity = ?"))
                && listed.prepare(QStringLiteral("INSERT OR REPLACE INTO folders (folder, listed, ended) VALUES (?, ?, NULL)"))
                && ended.prepare(QStringLiteral("UPDATE folders SET ended = ? WHERE folder = ?"))
                && writeBegun.prepare(QStringLiteral("INSERT OR REPLACE INTO writes (folder, name) VALUES (?, ?)"))
                && writeEnded.prepare(QStringLiteral("DELETE FROM writes WHERE folder = ? AND name = ?"));
            if (!prepared) {
                written = false;
                break;
            }
        }
        QSqlQuery* query = nullptr;
        switch (row.kind) {
        case Row::Kind::file:
            query = &hold;
            query->bindValue(0, row.folder);
            query->bindValue(1, row.identity);
            query->bindValue(2, row.file.fingerprint);
            query->bindValue(3, row.file.dealtWith ? 1 : 0);
            break;
        case Row::Kind::forget:
        case Row::Kind::writing:
        case Row::Kind::written:
            query = row.kind == Row::Kind::forget ? &forget : row.kind == Row::Kind::writing ? &writeBegun : &writeEnded;
            query->bindValue(0, row.folder);
            query->bindValue(1, row.identity);
            break;
        case Row::Kind::listed:
            query = &listed;
            query->bindValue(0, row.folder);
            query->bindValue(1, row.at);
            break;
        case Row::Kind::ended:
            query = &ended;
            query->bindValue(0, row.at);
            query->bindValue(1, row.folder);
            break;
        }
        if (!query->exec()) {
            fail("cannot write", query->lastError());
            written = false;
            break;
        }
    }
    if (!written) {
        database.rollback();
        return false;
    }
    if (!database.commit()) {
        fail("cannot commit", database.lastError());
        database.rollback();
        return false;
    }
    return true;
}

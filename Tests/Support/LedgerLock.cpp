// Another program that holds an SQLite database's write lock, as a backup
// tool or a second copy of a program might:
//
//     LedgerLock DATABASE
//
// takes the lock, writes "held" on a line, and keeps it until its standard
// input ends; exits with 1 when the lock cannot be taken.

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>

#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        return 1;
    }
    bool held = false;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("lock"));
        database.setDatabaseName(arguments[1]);
        database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        QSqlQuery query(database);
        held = database.open() && query.exec(QStringLiteral("BEGIN EXCLUSIVE"));
        if (!held) {
            std::fprintf(stderr, "cannot lock: %s\n", query.lastError().text().toUtf8().constData());
        } else {
            std::printf("held\n");
            std::fflush(stdout);
            char buffer[256];
            while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
            }
            query.exec(QStringLiteral("ROLLBACK"));
        }
        database.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("lock"));
    return held ? 0 : 1;
}

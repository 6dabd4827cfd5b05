#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct DeliveryMark;
class QSqlError;

// What each watched folder held, kept in the data folder so that what is new
// is decided by what was seen, not by file times: a file dealt with (found
// there at a watch's start, delivered, written by the application, given up)
// is never received again whatever happens to its times, name or links, and
// one seen but not delivered yet is received at the next watch. Written a row
// at a time to SQLite, whose commits survive a kill of the process.
//
// Lives on the thread that made it. A write that fails (a full disk) stays
// owed and goes with the next one; nothing is thrown at the caller.
class ReceivingLedger final {
public:
    // Opens or creates the database at `path`. One that cannot be opened, or
    // an empty path, leaves the ledger in memory only for this run.
    explicit ReceivingLedger(const QString& path);
    ~ReceivingLedger();
    ReceivingLedger(const ReceivingLedger&) = delete;
    ReceivingLedger& operator=(const ReceivingLedger&) = delete;

    struct File {
        QString fingerprint;
        bool dealtWith = false;
        bool operator==(const File&) const = default;
    };
    // When a watch of a folder last took in a whole listing, and when it
    // ended; no end means the run that watched it never said (killed).
    struct Folder {
        double listed = 0;
        std::optional<double> ended;
        bool operator==(const Folder&) const = default;
    };

    // Every file held for `folder`, by resource identifier.
    QHash<QString, File> files(const QString& folder) const;
    std::optional<Folder> folder(const QString& folder) const;

    void hold(const QString& folder, const QString& identity, const File& file);
    // Several at once, in one commit.
    void hold(const QString& folder, const std::vector<std::pair<QString, File>>& files);
    void forget(const QString& folder, const QStringList& identities);
    void listed(const QString& folder, double at);
    void ended(const QString& folder, double at);
    // A file the application is about to write into `folder` under `name`,
    // held before it lands: a run killed before the write was held by its
    // identity still knows the file as its own. Ended once it is so held.
    void beginWrite(const QString& folder, const QString& name);
    void endWrite(const QString& folder, const QString& name);
    // The names of writes begun and never ended in `folder`.
    QSet<QString> unfinishedWrites(const QString& folder) const;

    // A mark of the kind an earlier version kept, taken in once: its folder's
    // deliveries are held as dealt with and its times as the folder's watch.
    // Nothing happens when the ledger already holds that folder.
    void carryOver(const DeliveryMark& mark);

    // Writes still owed after a failure.
    bool owesWrites() const { return !owed_.empty(); }
    // Tries them again now; true when nothing is owed any more.
    bool flush();
    bool persistent() const { return open_; }

private:
    struct Row {
        enum class Kind { file, forget, listed, ended, writing, written } kind;
        QString folder;
        QString identity;  // a write's file name
        File file;
        double at = 0;
    };
    void write(std::vector<Row> rows);
    bool commit(const std::vector<Row>& rows);
    void fail(const char* what, const QSqlError& error);

    QString connection_;
    bool open_ = false;
    bool failing_ = false;
    std::vector<Row> owed_;
    // The truth when the database could not be read or written.
    QHash<QString, QHash<QString, File>> files_;
    QHash<QString, Folder> folders_;
    QHash<QString, QSet<QString>> writes_;
};

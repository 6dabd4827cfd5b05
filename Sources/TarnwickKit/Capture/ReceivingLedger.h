#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct DeliveryMark;
struct FileStatus;
class QSqlError;
class QTimer;
class WorkQueue;

// What each watched folder held, kept in the data folder so that what is new
// is decided by what was seen, not by file times: a file dealt with (found
// there at a watch's start, delivered, written by the application, given up)
// is never received again whatever happens to its times, name or links, and
// one seen but not delivered yet is received at the next watch. Written a row
// at a time to SQLite, whose commits survive a kill of the process.
//
// The file is a copy of what the run holds, never the only one: everything is
// read once at the start and answered from memory from then on. A file that
// cannot be read at the start is set aside and a new one made. A write never
// waits for a lock another process holds; what could not be written stays
// owed and is tried again from a clock of the ledger's own. A file that
// cannot be written any more, or that was deleted or replaced under the run,
// is written anew whole from what the run holds as soon as it can be. A row
// the database refuses is left out; the others are written.
//
// Lives on the thread that made it; its retries need that thread's events.
class ReceivingLedger final {
public:
    // Opens or creates the database at `path`. An empty path keeps the
    // ledger in memory only.
    explicit ReceivingLedger(const QString& path);
    // Writes what is still owed, waiting a little for a lock to go.
    ~ReceivingLedger();
    ReceivingLedger(const ReceivingLedger&) = delete;
    ReceivingLedger& operator=(const ReceivingLedger&) = delete;

    struct File {
        QString fingerprint;
        bool dealtWith = false;
        bool operator==(const File&) const = default;
    };
    // A file's identity of the form FileStatus::resourceIdentifier writes,
    // in a few bytes instead of as text: a folder of 100,000 old screenshots
    // is held as 100,000 of them, twice (the ledger's and the inbox's).
    struct Identity {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 bornSeconds = 0;
        quint32 bornNanoseconds = 0;
        bool born = false;
        bool operator==(const Identity&) const = default;
        static Identity of(const FileStatus& status);
        // Only a text that comes back the same from text().
        static std::optional<Identity> of(const QString& text);
        QString text() const;
        friend size_t qHash(const Identity& identity, size_t seed = 0) noexcept
        {
            return qHashMulti(seed, identity.device, identity.inode, identity.bornSeconds, identity.bornNanoseconds,
                              identity.born);
        }
    };
    // A File whose fingerprint has the usual form ("size:seconds", see
    // ScreenshotInbox::fingerprint), or none, in as few bytes.
    struct Held {
        quint64 size = 0;
        double modified = 0;
        bool fingerprinted = false;
        bool dealtWith = false;
        bool operator==(const Held&) const = default;
        // Nothing when the fingerprint has another form.
        static std::optional<Held> of(const File& file);
        File file() const;
    };
    // What is held of one folder's files. Those of the usual forms take a
    // few bytes each; one of another form is kept as it came.
    class Files {
    public:
        std::optional<File> value(const QString& identity) const;
        // Only files of the usual forms are found so.
        std::optional<Held> find(const Identity& identity) const;
        bool contains(const Identity& identity) const { return find(identity).has_value(); }
        void insert(const QString& identity, const File& file);
        void insert(const Identity& identity, const Held& held);
        void remove(const QString& identity);
        void remove(const Identity& identity);
        qsizetype size() const { return compact_.size() + others_.size(); }
        bool isEmpty() const { return size() == 0; }
        QHash<QString, File> all() const;
        // Calls `take(identity, file)` for each, while it returns true.
        bool forEach(const std::function<bool(const QString&, const File&)>& take) const;
        const QHash<Identity, Held>& compact() const { return compact_; }
        // Those of another form, by their text.
        const QHash<QString, File>& others() const { return others_; }

    private:
        QHash<Identity, Held> compact_;
        QHash<QString, File> others_;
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
    // The same, as held: a copy that costs nothing until either side changes.
    Files held(const QString& folder) const;
    std::optional<Folder> folder(const QString& folder) const;

    void hold(const QString& folder, const QString& identity, const File& file);
    // Several at once, in one commit.
    void hold(const QString& folder, const std::vector<std::pair<QString, File>>& files);
    void forget(const QString& folder, const QStringList& identities);
    void listed(const QString& folder, double at);
    void ended(const QString& folder, double at);
    // A watch of `folder` that receives what came since `since` began; until
    // a start of it takes in a whole listing (`listed`), the earliest such
    // time stands and `ended` bounds it, so that a run killed while it
    // listed loses nothing that came since it began, however many starts it
    // takes.
    void watchBegan(const QString& folder, double since);
    struct UnlistedWatch {
        double since = 0;
        std::optional<double> ended;
        bool operator==(const UnlistedWatch&) const = default;
    };
    std::optional<UnlistedWatch> unlistedWatch(const QString& folder) const;
    // A file the application is about to write into `folder` under `name`,
    // held before it lands: a run killed before the write was held by its
    // identity still knows the file as its own. Ended once it is so held.
    void beginWrite(const QString& folder, const QString& name);
    void endWrite(const QString& folder, const QString& name);
    // The names of writes begun and never ended in `folder`.
    QSet<QString> unfinishedWrites(const QString& folder) const;
    // Forgets what is held of every folder no watch ever took in: only the
    // application's own writes put it there, and a first watch of such a
    // folder takes what it holds from before the run for old by its times.
    void forgetUnwatchedFolders();

    // The receiver's private copy `copy` of a file of `folder`, named before
    // it is made: a run killed before the file is held as dealt with leaves
    // the copy to the next start to remove, rather than keeping it beside the
    // one its next import makes. Holding the file as dealt with ends it.
    void copying(const QString& folder, const QString& identity, const QString& copy);
    // The copies made of files that were not held as dealt with after them.
    QStringList undeliveredCopies() const;
    // Those copies are gone.
    void copiesRemoved(const QStringList& copies);

    // A mark of the kind an earlier version kept, taken in once: its folder's
    // deliveries are held as dealt with and its times as the folder's watch.
    // Nothing happens when the ledger already holds that folder.
    void carryOver(const DeliveryMark& mark);

    // Writes still owed after a failure.
    bool owesWrites() const { return !owed_.empty() || whole_; }
    // Tries them again now; true when nothing is owed any more.
    bool flush();
    // Whether the ledger is kept on disk at all.
    bool persistent() const { return !path_.isEmpty(); }
    // Looks whether the file at the path is still the one written; one
    // deleted or replaced meanwhile is written anew whole.
    void verify();
    // Where a file that could not be read at the start was set aside.
    const QString& setAside() const { return setAside_; }
    // Told once, the first time the ledger cannot be kept on disk for long:
    // a kill from then on may lose what it holds.
    std::function<void()> onCannotKeep;

    // How long a write may go on failing before it counts as not kept.
    static constexpr std::chrono::seconds patience{30};

private:
    struct Row {
        enum class Kind { file, forget, listed, ended, began, writing, written, forgetFolder, copying, copied };
        Row(Kind kind, QString folder, QString identity, File file, double at, QString copy = {})
            : kind(kind), folder(std::move(folder)), identity(std::move(identity)), file(std::move(file)), at(at),
              copy(std::move(copy))
        {
        }
        Row(Kind kind, QString folder) : kind(kind), folder(std::move(folder)) {}
        Kind kind;
        QString folder;
        QString identity;  // a write's file name
        File file;
        double at = 0;
        // A private copy's path.
        QString copy;
    };
    enum class Outcome { written, busy, broken };

    // `patience`: how long a statement may wait for another's lock, in ms.
    bool open(int patience = 0);
    void close();
    bool load();
    void putAside();
    bool writeWhole();
    void apply(const Row& row);
    void write(std::vector<Row> rows);
    Outcome commit(const std::vector<Row>& rows);
    bool sameFile() const;
    // Copies the log into the file on a thread of its own; with `cutBack`
    // empties the log too.
    void checkpoint(bool cutBack = false);
    void failed();
    void tell();
    void schedule();
    void logOnce(const char* what, const QSqlError& error);

    QString path_;
    QString connection_;
    QString setAside_;
    bool open_ = false;
    // What the file held is held in memory too: writing it whole loses nothing.
    bool loaded_ = false;
    int failure_ = 0;
    // The file must be written anew from what is held.
    bool whole_ = false;
    bool logged_ = false;
    bool refusalLogged_ = false;
    bool told_ = false;
    // The file the connection has open, to tell one deleted or replaced.
    dev_t device_ = 0;
    ino_t inode_ = 0;
    std::optional<std::chrono::steady_clock::time_point> failingSince_;
    std::chrono::milliseconds retryAfter_{0};
    std::vector<Row> owed_;
    std::unique_ptr<QTimer> clock_;
    // What the run holds: the truth the file is written from.
    QHash<QString, Files> files_;
    QHash<QString, Folder> folders_;
    QHash<QString, UnlistedWatch> unlisted_;
    QHash<QString, QSet<QString>> writes_;
    // By copy: the folder and identity of the file copied.
    QHash<QString, std::pair<QString, QString>> copies_;
    // Rows committed since the log was last copied into the file; after
    // this many it is copied, and once writing has paused a little.
    std::size_t uncheckpointed_ = 0;
    static constexpr std::size_t checkpointAfter = 2000;
    static constexpr std::chrono::milliseconds pauseBeforeCheckpoint{2000};
    // The log was copied over but not cut back since.
    bool logLong_ = false;
    std::unique_ptr<WorkQueue> checkpoints_;
    // The number each folder's rows go by in the file open.
    QHash<QString, qint64> folderNumbers_;
    // The file is of the earlier form, read and to be written anew.
    bool migrating_ = false;
};

// The receiving ledger's file against what happens to it: an older mark taken
// in, a row refused, another process's lock, damage found at the start, a
// file made read-only, deleted or replaced under the run.
#include "Capture/DeliveryMark.h"
#include "Capture/ReceivingLedger.h"
#include "Platform/FileIdentity.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "LedgerLocker.h"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <random>

using namespace Qt::StringLiterals;

namespace {

using File = ReceivingLedger::File;
using Folder = ReceivingLedger::Folder;

// A key for the ledger's rows: the tests pass this path as text and never create the folder.
const QString watched = u"/home/someone/Pictures/Screenshots"_s;

// Root writes to any file: for the thread that runs the test it may not.
class WithoutOverride {
public:
    // Lowers only the effective set and leaves the permitted one alone, since the kernel lets a
    // thread raise again just what it is still permitted. That is what makes the destructor's
    // restoring possible.
    WithoutOverride()
    {
        // If the rights cannot be read, dropped_ stays false and the destructor changes nothing.
        if (::syscall(SYS_capget, &header_, saved_) != 0)
            return;
        std::memcpy(lowered_, saved_, sizeof saved_);
        // Both capabilities have numbers below 32, so their bits lie in the first element: numbers
        // 1 and 2 give the mask 6, and clearing it leaves the other rights as they were.
        lowered_[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        dropped_ = ::syscall(SYS_capset, &header_, lowered_) == 0;
    }
    ~WithoutOverride()
    {
        // Restores only after a successful lowering; otherwise saved_ may still be all zeros, and
        // setting that would take every capability from the thread.
        if (dropped_)
            ::syscall(SYS_capset, &header_, saved_);
    }
    // A copy would restore the rights when it ended, while the first object still counted on their
    // absence.
    WithoutOverride(const WithoutOverride&) = delete;
    WithoutOverride& operator=(const WithoutOverride&) = delete;

private:
    // The pid of 0 means the calling thread, so a ledger must do its file work on this thread to
    // meet the lowered rights.
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 of the interface passes 64 capability bits as two 32-bit elements, so the kernel
    // fills and reads an array of two; a single struct would be overrun.
    __user_cap_data_struct saved_[2]{};
    __user_cap_data_struct lowered_[2]{};
    bool dropped_ = false;
};

// GoogleTest builds a new fixture for each test, so each has its own folder and ledger file. Most
// tests write with one ledger, let it go out of scope, and then compare what a second one reads
// from the same path.
class ReceivingLedgerTest : public ::testing::Test {
protected:
    QString path() const { return dir.path() + u"/receiving-ledger.sqlite"_s; }

    // What a run held before the trouble begins, on disk.
    void fillEarlierRun(int count = 3)
    {
        // Local to this function, so it is closed before the caller damages, locks or reopens the
        // file.
        ReceivingLedger ledger(path());
        std::vector<std::pair<QString, File>> rows;
        // Even numbers are dealt with, odd ones not. The default count of 3 gives 1:0 with fp0
        // dealt with, 1:1 with fp1 not, and 1:2 with fp2 dealt with; later expectations are
        // spelled out from these rows.
        for (int number = 0; number < count; ++number)
            rows.emplace_back(u"1:%1"_s.arg(number), File{u"fp%1"_s.arg(number), number % 2 == 0});
        ledger.hold(watched, rows);
        // The order matters: a listing clears the end noted before it, so listing after ended
        // would leave Folder{100, nullopt} in place of Folder{100, 200}.
        ledger.listed(watched, 100);
        ledger.ended(watched, 200);
        ledger.beginWrite(watched, u"own.png"_s);
        // A fatal assertion leaves only this function, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_FALSE(ledger.owesWrites());
    }

    // What the run holds now, as the next run will read it.
    struct Held {
        // Covers one folder, the one heldBy asks for; rows of other folders and the named copies
        // need checks of their own. An empty folder member means the ledger has no listing for it,
        // which differs from a listing at 0.
        QHash<QString, File> files;
        std::optional<Folder> folder;
        QSet<QString> writes;
        bool operator==(const Held&) const = default;
    };
    static Held heldBy(const ReceivingLedger& ledger)
    {
        return {ledger.files(watched), ledger.folder(watched), ledger.unfinishedWrites(watched)};
    }
    Held heldOnDisk() const
    {
        // Opens the file a second time, at times while the ledger under test is still open, so it
        // shows what has reached the database and not what the first ledger has only in memory.
        const ReceivingLedger next(path());
        EXPECT_TRUE(next.setAside().isEmpty()) << "the file a run left is read whole";
        return heldBy(next);
    }

    // The tables of the form before folders had numbers, as its versions made them.
    static inline const QString earlierFiles =
        u"CREATE TABLE files (folder TEXT NOT NULL, identity TEXT NOT NULL, fingerprint TEXT NOT NULL, "
        "dealt INTEGER NOT NULL, PRIMARY KEY (folder, identity)) WITHOUT ROWID"_s;
    // The ended column may be NULL, for a watch with a listing and no end; it is read back as an
    // empty optional.
    static inline const QString earlierFolders =
        u"CREATE TABLE folders (folder TEXT PRIMARY KEY NOT NULL, listed REAL NOT NULL, ended REAL)"_s;
    static inline const QString earlierWrites =
        u"CREATE TABLE writes (folder TEXT NOT NULL, name TEXT NOT NULL, PRIMARY KEY (folder, name)) WITHOUT ROWID"_s;
    static inline const QString earlierCopies = u"CREATE TABLE copies (copy TEXT PRIMARY KEY NOT NULL, "
                                                "folder TEXT NOT NULL, identity TEXT NOT NULL) WITHOUT ROWID"_s;

    // Runs `statements` on the file, as another program would.
    void runOnDisk(const QStringList& statements) const
    {
        {
            // The inner block ends the query and the database handle before removeDatabase is
            // called; Qt requires that no handle to a connection is still in use when it is
            // removed.
            QSqlDatabase database = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"outside"_s);
            database.setDatabaseName(path());
            ASSERT_TRUE(database.open());
            QSqlQuery query(database);
            // The write-ahead mode is stored in the database file itself, so it is still in force
            // when the ledger opens the file later.
            ASSERT_TRUE(query.exec(u"PRAGMA journal_mode=WAL"_s));
            for (const QString& statement : statements)
                ASSERT_TRUE(query.exec(statement)) << query.lastError().text().toStdString();
        }
        QSqlDatabase::removeDatabase(u"outside"_s);
    }
    // The first column of what `statement` finds in the file.
    QSet<QString> tableOnDisk(const QString& statement) const
    {
        // A set, because the checks ask only whether a value is there; row order and repeats are
        // lost.
        QSet<QString> found;
        {
            QSqlDatabase database = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"outside"_s);
            database.setDatabaseName(path());
            EXPECT_TRUE(database.open());
            QSqlQuery query(database);
            EXPECT_TRUE(query.exec(statement)) << query.lastError().text().toStdString();
            while (query.next())
                found.insert(query.value(0).toString());
        }
        QSqlDatabase::removeDatabase(u"outside"_s);
        return found;
    }

    // Outlives the ledgers local to a test body, so they are closed before the folder and the
    // files in it are removed.
    QTemporaryDir dir;
};

TEST_F(ReceivingLedgerTest, anOlderMarkIsCarriedOverWholeOnceThroughTheDatabase)
{
    // The form an earlier version wrote: deliveries without fingerprints.
    QStringList delivered;
    // Gives the identities 66306:1000 to 66306:1019, quoted so that they can be joined straight
    // into the JSON array.
    for (int number = 0; number < 20; ++number)
        delivered.append(u"\"66306:%1\""_s.arg(1000 + number));
    const QByteArray bytes = (u"{\"folder\":\"%1\",\"since\":786276000,\"until\":786279600,"
                              "\"delivered\":[%2]}"_s.arg(watched, delivered.join(u',')))
                                 .toUtf8();
    const DeliveryMark mark = DeliveryMark::decode(bytes);
    // Checked first, so that a mark which fails to decode is not mistaken for a ledger that lost
    // rows.
    ASSERT_EQ(mark.delivered.size(), 20);
    {
        ReceivingLedger ledger(path());
        ledger.carryOver(mark);
        EXPECT_FALSE(ledger.owesWrites());
        // Later rows go on being written.
        ledger.hold(watched, u"66306:5000"_s, File{u"fp"_s, false});
        EXPECT_FALSE(ledger.owesWrites());
    }
    const Held held = heldOnDisk();
    // The 20 deliveries of the mark and the one row held after it.
    ASSERT_EQ(held.files.size(), 21);
    for (const QString& identity : mark.delivered)
        EXPECT_TRUE(held.files.value(identity).dealtWith) << identity.toStdString();
    // The mark's since has become the time of the listing and its until the end of the watch.
    EXPECT_EQ(held.folder, (Folder{mark.since, mark.until}));

    // Taken in once: a mark found again changes nothing the ledger holds.
    DeliveryMark again = mark;
    // This mark differs in both parts, the files and the start, so either one being taken in would
    // show in the comparison with what was held before.
    again.delivered = {u"66306:9999"_s};
    again.since = mark.since + 50;
    {
        ReceivingLedger ledger(path());
        ledger.carryOver(again);
    }
    EXPECT_EQ(heldOnDisk(), held);
}

TEST_F(ReceivingLedgerTest, whatARunWritesIsWhatTheNextReads)
{
    Held written;
    {
        ReceivingLedger ledger(path());
        ledger.hold(watched, {{u"1:1"_s, File{u"a"_s, false}}, {u"1:2"_s, File{u"b"_s, true}}, {u"1:3"_s, File{u"c"_s, true}}});
        // Forgetting takes the row out altogether, while holding 1:1 again below replaces its
        // fingerprint and its state; the next run must see both effects.
        ledger.forget(watched, {u"1:2"_s});
        ledger.hold(watched, u"1:1"_s, File{u"a2"_s, true});
        ledger.listed(watched, 10);
        ledger.ended(watched, 20);
        // The second listing replaces the first and clears the end: 10, then ended at 20, then 30
        // leaves Folder{30, nullopt}.
        ledger.listed(watched, 30);
        ledger.beginWrite(watched, u"one.png"_s);
        ledger.beginWrite(watched, u"two.png"_s);
        ledger.endWrite(watched, u"one.png"_s);
        EXPECT_FALSE(ledger.owesWrites());
        written = heldBy(ledger);
    }
    const Held expected{{{u"1:1"_s, File{u"a2"_s, true}}, {u"1:3"_s, File{u"c"_s, true}}}, Folder{30, std::nullopt},
                        {u"two.png"_s}};
    // Compared in memory and then on disk, so a failure tells whether the ledger held the wrong
    // thing or wrote it wrongly.
    EXPECT_EQ(written, expected);
    EXPECT_EQ(heldOnDisk(), expected);
}

// A watch whose start never took in a whole listing: the earliest such
// start stands across runs and through a file written anew whole, its end
// bounds it, what it held is not forgotten as a folder no watch took in, and
// a whole listing ends it.
TEST_F(ReceivingLedgerTest, anUnlistedWatchLastsUntilAStartListsTheFolderWhole)
{
    using Unlisted = ReceivingLedger::UnlistedWatch;
    {
        ReceivingLedger ledger(path());
        // Begins without a call to listed, which is what leaves the watch unlisted; the file held
        // next belongs to a folder that has no whole listing.
        ledger.watchBegan(watched, 100);
        ledger.hold(watched, u"1:1"_s, File{u"a"_s, false});
    }
    {
        ReceivingLedger ledger(path());
        ledger.forgetUnwatchedFolders();
        EXPECT_EQ(ledger.files(watched).size(), 1) << "held by a watch that began";
        EXPECT_EQ(ledger.unlistedWatch(watched), (Unlisted{100, std::nullopt}));
        // A later start without a listing does not move the beginning: 100 stands, and 200 is
        // passed over, since the time not covered by a listing reaches back to the first such
        // start.
        ledger.watchBegan(watched, 200);
        EXPECT_EQ(ledger.unlistedWatch(watched), (Unlisted{100, std::nullopt}));
        ledger.ended(watched, 250);
        // SQLite in write-ahead mode keeps two files beside the main one. All three go, so nothing
        // is left on disk to recover from, and verify has to write the rows out of memory.
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(path() + QLatin1String(suffix));
        ledger.verify();
        EXPECT_FALSE(ledger.owesWrites());
        // The end at 250 is added to the beginning at 100, and both survive the rewriting just
        // done.
        EXPECT_EQ(ledger.unlistedWatch(watched), (Unlisted{100, 250}));
    }
    {
        ReceivingLedger ledger(path());
        EXPECT_EQ(ledger.unlistedWatch(watched), (Unlisted{100, 250}));
        EXPECT_EQ(ledger.files(watched).size(), 1);
        // Beginning alone would leave the watch unlisted; it is the call to listed that ends it,
        // here at the same time of 300.
        ledger.watchBegan(watched, 300);
        ledger.listed(watched, 300);
        EXPECT_FALSE(ledger.unlistedWatch(watched));
    }
    // Each temporary ledger is opened and closed within its own statement, so both checks read the
    // file afresh.
    EXPECT_FALSE(ReceivingLedger(path()).unlistedWatch(watched));
    EXPECT_EQ(ReceivingLedger(path()).folder(watched), (Folder{300, std::nullopt}));
}

// A private copy is named until its file is delivered; one seen again or
// forgotten stays named, across runs and through a file written anew whole.
TEST_F(ReceivingLedgerTest, aCopyIsNamedUntilItsFileIsHeldAsDealtWith)
{
    const QString first = u"/data/originals/A.image"_s;
    const QString second = u"/data/originals/B.image"_s;
    const QString third = u"/data/originals/C.image"_s;
    // The order in which the ledger gives the copies is not part of what is checked, so they are
    // sorted before comparing.
    const auto sorted = [](QStringList copies) {
        copies.sort();
        return copies;
    };
    {
        ReceivingLedger ledger(path());
        // Three copies for three outcomes: the file of A is then held as dealt with, that of B is
        // held but not dealt with, and that of C is forgotten. Only A loses its name, which leaves
        // B and C.
        ledger.copying(watched, u"1:1"_s, first);
        ledger.copying(watched, u"1:2"_s, second);
        ledger.copying(watched, u"1:3"_s, third);
        ledger.hold(watched, {{u"1:1"_s, File{u"a"_s, true}}, {u"1:2"_s, File{u"b"_s, false}}});
        ledger.forget(watched, {u"1:3"_s});
        // The same identity in another folder is another file.
        ledger.hold(u"/elsewhere"_s, u"1:2"_s, File{u"b"_s, true});
        EXPECT_EQ(sorted(ledger.undeliveredCopies()), (QStringList{second, third}));
        // Deleted under the run: written anew whole, copies and all.
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(path() + QLatin1String(suffix));
        ledger.verify();
        EXPECT_FALSE(ledger.owesWrites());
    }
    {
        ReceivingLedger ledger(path());
        EXPECT_EQ(sorted(ledger.undeliveredCopies()), (QStringList{second, third}));
        // The second path was never named, and asking to remove it must do no harm to the rest. C
        // goes here, so B alone is left.
        ledger.copiesRemoved({third, u"/data/originals/never.image"_s});
        // The same row as in the first run, now dealt with: that change is what releases B and
        // empties the list.
        ledger.hold(watched, u"1:2"_s, File{u"b"_s, true});
        EXPECT_TRUE(ledger.undeliveredCopies().isEmpty());
    }
    EXPECT_TRUE(ReceivingLedger(path()).undeliveredCopies().isEmpty());
}

// The files a run wrote into folders no watch took in go at the start, with
// the folders' own rows unless a copy names them; those of a watched folder
// stay, and a forgotten folder written to again is held again.
TEST_F(ReceivingLedgerTest, foldersNoWatchTookInAreForgotten)
{
    // The three folders differ in what ties them to the ledger: the watched one has a listing,
    // this one has only rows, and savingInto has an unfinished write and a named copy but no
    // listing.
    const QString saved = u"/home/someone/Documents"_s;
    const QString savingInto = u"/home/someone/Desktop"_s;
    const QString copy = u"/data/originals/K.image"_s;
    {
        ReceivingLedger ledger(path());
        ledger.hold(watched, u"1:1"_s, File{u"a"_s, true});
        ledger.listed(watched, 10);
        ledger.beginWrite(watched, u"own.png"_s);
        ledger.hold(saved, u"1:2"_s, File{u"b"_s, true});
        ledger.beginWrite(saved, u"edited.png"_s);
        ledger.beginWrite(savingInto, u"killed.png"_s);
        ledger.copying(savingInto, u"1:9"_s, copy);
    }
    {
        ReceivingLedger ledger(path());
        ledger.forgetUnwatchedFolders();
        EXPECT_FALSE(ledger.owesWrites());
        EXPECT_TRUE(ledger.files(saved).isEmpty());
        EXPECT_TRUE(ledger.unfinishedWrites(saved).isEmpty());
        EXPECT_TRUE(ledger.unfinishedWrites(savingInto).isEmpty());
        // The row of savingInto stays because the copy K refers to it, although its unfinished
        // write is gone; the row of saved goes with its contents.
        EXPECT_EQ(tableOnDisk(u"SELECT path FROM watched_folders"_s), (QSet<QString>{watched, savingInto}));
        // Written after the folder's row was removed, in the same run: the ledger must make a new
        // row and not go on using the one it knew before.
        ledger.beginWrite(saved, u"again.png"_s);
        EXPECT_FALSE(ledger.owesWrites());
    }
    const Held held = heldOnDisk();
    EXPECT_EQ(held, (Held{{{u"1:1"_s, File{u"a"_s, true}}}, Folder{10, std::nullopt}, {u"own.png"_s}}));
    const ReceivingLedger next(path());
    // The earlier file 1:2 must not return with the folder, so only the new write is found under
    // it.
    EXPECT_TRUE(next.files(saved).isEmpty());
    EXPECT_EQ(next.unfinishedWrites(saved), QSet<QString>{u"again.png"_s});
    EXPECT_TRUE(next.unfinishedWrites(savingInto).isEmpty());
    EXPECT_EQ(next.undeliveredCopies(), QStringList{copy});
}

// A file of each earlier form (before writes were held, before copies were
// named, with copies) opens whole, writable or read-only, and is written in
// the new form, naming copies, once it can be written.
TEST_F(ReceivingLedgerTest, aFileOfAnEarlierFormOpensWhole)
{
    // Says which tables the file has beyond files and folders; the flags also decide what the
    // expectations contain.
    struct Form {
        const char* name;
        bool writes;
        bool copies;
    };
    const QString earlierCopy = u"/data/originals/Z.image"_s;
    const QString laterCopy = u"/data/originals/A.image"_s;
    for (const Form& form : {Form{"files and folders", false, false}, Form{"with writes", true, false},
                             Form{"with writes and copies", true, true}}) {
        for (const bool readOnly : {false, true}) {
            SCOPED_TRACE(std::string(form.name) + (readOnly ? ", read-only" : ", writable"));
            // Each of the six combinations starts in an empty folder, as CREATE TABLE would fail
            // on a file left by the one before. Removing takes the temporary folder too, so it is
            // made again.
            QDir(dir.path()).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(dir.path()));
            QStringList statements = {earlierFiles, earlierFolders,
                                      u"INSERT INTO files VALUES ('%1', '1:0', 'fp0', 1)"_s.arg(watched),
                                      u"INSERT INTO files VALUES ('%1', '1:1', 'fp1', 0)"_s.arg(watched),
                                      u"INSERT INTO files VALUES ('%1', '1:2', 'fp2', 1)"_s.arg(watched),
                                      u"INSERT INTO folders VALUES ('%1', 100, 200)"_s.arg(watched)};
            if (form.writes)
                statements << earlierWrites << u"INSERT INTO writes VALUES ('%1', 'own.png')"_s.arg(watched);
            if (form.copies) {
                statements << earlierCopies
                           << u"INSERT INTO copies VALUES ('%1', '%2', '1:1')"_s.arg(earlierCopy, watched);
            }
            ASSERT_NO_FATAL_FAILURE(runOnDisk(statements));
            // The same rows as the statements insert, written out by hand so that the comparison
            // does not depend on the ledger's own reading.
            const Held earlier{{{u"1:0"_s, File{u"fp0"_s, true}}, {u"1:1"_s, File{u"fp1"_s, false}},
                                {u"1:2"_s, File{u"fp2"_s, true}}},
                               Folder{100, 200},
                               form.writes ? QSet<QString>{u"own.png"_s} : QSet<QString>{}};
            // The earlier copy belongs to 1:1, whose dealt column is 0, so it counts as
            // undelivered as soon as the file is opened.
            const QStringList namedBefore = form.copies ? QStringList{earlierCopy} : QStringList{};
            if (readOnly) {
                ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0444), 0);
            }
            {
                // Declared before the ledger and so destroyed after it: the ledger opens, writes
                // and closes without the right to pass over file modes. The folder stays writable,
                // so a new file can still be put in place of the read-only one.
                const WithoutOverride asAUser;
                ReceivingLedger ledger(path());
                EXPECT_TRUE(ledger.setAside().isEmpty());
                EXPECT_EQ(heldBy(ledger), earlier);
                EXPECT_EQ(ledger.undeliveredCopies(), namedBefore);
                // 1:2 is already dealt with, yet naming a copy for it now makes that copy
                // undelivered. Only a later hold as dealt with would release it.
                ledger.copying(watched, u"1:2"_s, laterCopy);
                EXPECT_FALSE(ledger.owesWrites());
            }
            EXPECT_EQ(heldOnDisk(), earlier);
            QStringList copies = ReceivingLedger(path()).undeliveredCopies();
            copies.sort();
            // A.image sorts before Z.image, so putting the later copy first gives the sorted
            // order.
            EXPECT_EQ(copies, QStringList{laterCopy} + namedBefore);
            // The table of the earlier form must be gone once the new one is written, for the
            // read-only file too.
            EXPECT_FALSE(tableOnDisk(u"SELECT name FROM sqlite_master"_s).contains(u"files"_s));
        }
    }
}

TEST_F(ReceivingLedgerTest, identitiesAndFingerprintsOfEveryFormComeBackAsWritten)
{
    // The usual forms are kept as a few bytes; any other text as it is.
    const QStringList identities = {
        u"2049:1234567:1765800000.123456789"_s, u"2049:1234567:-"_s, u"66306:1000"_s, u"0:0:0.000000000"_s,
        u"18446744073709551615:18446744073709551615:9223372036854775807.999999999"_s, u"7:8:-5.000000001"_s,
        u"7:8:5.5"_s, u"7:08:5.000000001"_s, u"7:8:5.000000001:9"_s, u"x"_s, u"1:"_s, u":1:-"_s,
    };
    // Several of these are equal as numbers but not as text, such as 5:786600000.1 and
    // 5:786600000.10, or have a leading zero as 03:1.0 has. Stored as plain numbers they would
    // come back in another spelling, so they test when the short form may be used.
    const QStringList fingerprints = {
        u"3:786600000.123456"_s, u"0:0.0"_s, u"12:-1.5"_s, u"5:786600000.1"_s, u"5:786600000.10"_s, u"9:1e+21"_s,
        u"fp"_s, u"03:1.0"_s, QString(), u"18446744073709551615:786600000.000001"_s,
    };
    std::vector<std::pair<QString, File>> rows;
    // The 12 identities run through the 10 fingerprints, so numbers 10 and 11 take the first two
    // again.
    for (qsizetype number = 0; number < identities.size(); ++number)
        rows.emplace_back(identities[number], File{fingerprints[number % fingerprints.size()], number % 2 == 0});
    // Holds each fingerprint once more under a plain identity, 3:0:- to 3:9:-, so that a failure
    // can be laid to the fingerprint alone. None of these keys occurs above, so no row replaces
    // another.
    for (qsizetype number = 0; number < fingerprints.size(); ++number)
        rows.emplace_back(u"3:%1:-"_s.arg(number), File{fingerprints[number], true});
    Held written;
    {
        ReceivingLedger ledger(path());
        ledger.hold(watched, rows);
        // The first identity is one of the usual forms, so this also checks that a row kept as
        // bytes is found again for deletion. Of 22 rows 21 remain.
        ledger.forget(watched, {identities[0]});
        EXPECT_FALSE(ledger.owesWrites());
        written = heldBy(ledger);
    }
    QHash<QString, File> expected(rows.begin(), rows.end());
    expected.remove(identities[0]);
    EXPECT_EQ(written.files, expected);
    EXPECT_EQ(heldOnDisk(), written);
}

TEST_F(ReceivingLedgerTest, anIdentityHeldInBytesIsTheOneTheFileStatusWrites)
{
    const QString file = dir.path() + u"/shot.png"_s;
    QFile created(file);
    ASSERT_TRUE(created.open(QIODevice::WriteOnly));
    created.write("png");
    created.close();
    FileStatus status = FileIdentity::status(file);
    // A status without a creation time, whose identity text must still match the one made straight
    // from the status.
    FileStatus unborn = status;
    unborn.created.reset();
    FileStatus before1970 = status;
    // A time before 1970, with a negative whole part beside the largest fraction of nine digits,
    // where sign or padding could go wrong.
    before1970.created = FileTime{-86400, 999999999};
    for (const FileStatus& each : {status, unborn, before1970}) {
        // An identity can be made from a file's status or from its text. Both must be equal, or a
        // file held under one would not be found by the other.
        const auto identity = ReceivingLedger::Identity::of(each);
        EXPECT_EQ(identity.text(), each.resourceIdentifier());
        EXPECT_EQ(ReceivingLedger::Identity::of(each.resourceIdentifier()), identity);
        ReceivingLedger::Files held;
        held.insert(each.resourceIdentifier(), File{u"3:786600000.5"_s, true});
        // Inserted by text and found by the identity made from the status. This Held is the
        // ledger's own and not the fixture's: 3:786600000.5 comes apart into the numbers 3 and
        // 786600000.5.
        EXPECT_EQ(held.find(identity), (ReceivingLedger::Held{3, 786600000.5, true, true}));
    }
}

TEST_F(ReceivingLedgerTest, aLedgerOfTheEarlierFormIsReadWholeAndWrittenInTheNewForm)
{
    // The second folder holds the identity 2049:11 too, with another fingerprint and state, so
    // rows that lost their folder on the way would overwrite each other.
    const QString other = u"/media/card/DCIM"_s;
    ASSERT_NO_FATAL_FAILURE(runOnDisk({
        earlierFiles, earlierFolders, earlierWrites,
        u"INSERT INTO files VALUES ('%1', '2049:11:1765800000.000000001', '3:786600000.5', 1)"_s.arg(watched),
        u"INSERT INTO files VALUES ('%1', '2049:12:-', '', 1)"_s.arg(watched),
        u"INSERT INTO files VALUES ('%1', '2049:13:-', '9:786600001.25', 0)"_s.arg(watched),
        u"INSERT INTO files VALUES ('%1', '2049:11:1765800000.000000001', '4:1.0', 0)"_s.arg(other),
        u"INSERT INTO folders VALUES ('%1', 100.5, 200.25)"_s.arg(watched),
        u"INSERT INTO folders VALUES ('%1', 300, NULL)"_s.arg(other),
        u"INSERT INTO writes VALUES ('%1', 'own.png')"_s.arg(watched),
    }));
    // The empty fingerprint inserted for 2049:12 is expected as QString(), since Qt compares a
    // null and an empty string as equal.
    const Held expected{{{u"2049:11:1765800000.000000001"_s, File{u"3:786600000.5"_s, true}},
                         {u"2049:12:-"_s, File{QString(), true}},
                         {u"2049:13:-"_s, File{u"9:786600001.25"_s, false}}},
                        Folder{100.5, 200.25},
                        {u"own.png"_s}};
    {
        ReceivingLedger ledger(path());
        EXPECT_TRUE(ledger.setAside().isEmpty());
        EXPECT_EQ(heldBy(ledger), expected);
        EXPECT_EQ(ledger.files(other), (QHash<QString, File>{{u"2049:11:1765800000.000000001"_s, File{u"4:1.0"_s, false}}}));
        EXPECT_EQ(ledger.folder(other), (Folder{300, std::nullopt}));
    }
    // The earlier tables are gone: nothing of them is read again over what came since.
    EXPECT_FALSE(tableOnDisk(u"SELECT name FROM sqlite_master"_s).contains(u"files"_s));
    // Opened a second time, when only the new tables are left to read from.
    EXPECT_EQ(heldOnDisk(), expected);
    {
        ReceivingLedger ledger(path());
        // Takes rows away after the change of form: if the earlier tables were read once more,
        // 2049:12 and own.png would be back in the last comparison.
        ledger.forget(watched, {u"2049:12:-"_s});
        ledger.endWrite(watched, u"own.png"_s);
    }
    Held later = expected;
    later.files.remove(u"2049:12:-"_s);
    later.writes.clear();
    EXPECT_EQ(heldOnDisk(), later);
}

TEST_F(ReceivingLedgerTest, aRowTheDatabaseRefusesHoldsBackNoOther)
{
    {
        ReceivingLedger ledger(path());
        // A null identity is refused by the table; the rows around it are not.
        ledger.hold(watched, {{u"1:1"_s, File{u"a"_s, true}}, {QString(), File{u"x"_s, true}}, {u"1:2"_s, File{u"b"_s, false}}});
        // A refused row must not stay owed: it would be refused at each attempt, and the ledger
        // would go on owing writes.
        EXPECT_FALSE(ledger.owesWrites());
        // A separate write after the refusal shows that the failed row left no transaction open or
        // broken behind it.
        ledger.listed(watched, 5);
        EXPECT_FALSE(ledger.owesWrites());
    }
    const Held held = heldOnDisk();
    EXPECT_EQ(held.files.value(u"1:1"_s), (File{u"a"_s, true}));
    EXPECT_EQ(held.files.value(u"1:2"_s), (File{u"b"_s, false}));
    EXPECT_EQ(held.folder, (Folder{5, std::nullopt}));
}

TEST_F(ReceivingLedgerTest, rowsOwedWhileAnotherProcessHoldsTheLockAreReadAndThenWritten)
{
    ASSERT_NO_FATAL_FAILURE(fillEarlierRun());
    // Opened before the lock is taken, so the rows of the earlier run are already read when the
    // writes begin to fail.
    ReceivingLedger ledger(path());
    auto locker = std::make_unique<LedgerLocker>(path());
    ASSERT_TRUE(locker->held());
    // Each kind of change is made under the lock: a new row, a row held again unchanged, a row
    // forgotten, a listing, and a write ended and another begun. All have to wait in memory and
    // reach the file later in an order that gives the same result.
    ledger.hold(watched, u"1:10"_s, File{u"new"_s, false});
    ledger.hold(watched, u"1:0"_s, File{u"fp0"_s, true});
    ledger.forget(watched, {u"1:1"_s});
    ledger.listed(watched, 300);
    ledger.endWrite(watched, u"own.png"_s);
    ledger.beginWrite(watched, u"later.png"_s);
    EXPECT_TRUE(ledger.owesWrites());
    EXPECT_FALSE(ledger.flush()) << "the lock is still held";
    // From the earlier run 1:1 is gone and 1:0 and 1:2 remain. The listing at 300 has cleared the
    // end at 200, and later.png stands in place of own.png.
    const Held expected{{{u"1:0"_s, File{u"fp0"_s, true}}, {u"1:2"_s, File{u"fp2"_s, true}}, {u"1:10"_s, File{u"new"_s, false}}},
                        Folder{300, std::nullopt},
                        {u"later.png"_s}};
    EXPECT_EQ(heldBy(ledger), expected) << "what is owed is held all the same";

    // With the lock gone nothing is written by itself here; the flush that follows has to bring
    // over all that is owed.
    ASSERT_TRUE(locker->release());
    EXPECT_TRUE(ledger.flush());
    EXPECT_FALSE(ledger.owesWrites());
    EXPECT_EQ(heldOnDisk(), expected);
}

TEST_F(ReceivingLedgerTest, aFileThatCannotBeReadAtTheStartIsSetAsideAndANewOneMade)
{
    struct Damage {
        const char* name;
        std::function<void(const QString&)> apply;
    };
    const auto randomBytes = [](qsizetype size) {
        // The generator is made anew with a fixed seed in each call, so every run meets the same
        // bytes and a failure can be repeated.
        std::mt19937 random(66);
        QByteArray bytes(size, Qt::Uninitialized);
        for (char& byte : bytes)
            byte = char(random());
        return bytes;
    };
    const Damage damages[] = {
        {"random bytes", [&](const QString& file) { writeFile(file, randomBytes(64 * 1024)); }},
        {"cut to half",
         [](const QString& file) { ASSERT_EQ(::truncate(QFile::encodeName(file).constData(), QFileInfo(file).size() / 2), 0); }},
        {"a folder in its place",
         [](const QString& file) {
             // The folder is given one inside it, so it is not empty and could not be removed by a
             // plain rmdir; it has to be moved aside whole.
             ASSERT_TRUE(QFile::remove(file));
             ASSERT_TRUE(QDir().mkpath(file + u"/inside"_s));
         }},
        {"garbage after the header",
         [&](const QString& file) { writeFile(file, readFile(file).left(100) + randomBytes(QFileInfo(file).size() - 100)); }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        QDir(dir.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir.path()));
        // Far more rows than the default three, so that the cut and the garbage have more content
        // to fall on.
        ASSERT_NO_FATAL_FAILURE(fillEarlierRun(600));
        ASSERT_NO_FATAL_FAILURE(damage.apply(path()));
        const QFileInfo damaged(path());
        // Read before the ledger opens: afterwards a new file stands at this path, and the damaged
        // one has another name. A folder has no bytes to compare, so it gives an empty array.
        const QByteArray damagedBytes = damaged.isFile() ? readFile(path()) : QByteArray();
        QString aside;
        {
            ReceivingLedger ledger(path());
            aside = ledger.setAside();
            ASSERT_FALSE(aside.isEmpty());
            // Kept beside, named so that a person finds it.
            EXPECT_EQ(QFileInfo(aside).path(), dir.path());
            EXPECT_TRUE(QFileInfo(aside).fileName().startsWith(u"receiving-ledger.damaged-"_s)) << aside.toStdString();
            EXPECT_EQ(QFileInfo(aside).isDir(), damaged.isDir());
            if (damaged.isFile()) {
                // Setting aside must move the file without altering it, so that whatever can be
                // recovered from it is still there.
                EXPECT_EQ(readFile(aside), damagedBytes);
            }
            // This start knows nothing of earlier runs, as a first start.
            EXPECT_EQ(heldBy(ledger), Held{});
            ledger.hold(watched, u"2:1"_s, File{u"after"_s, false});
            ledger.listed(watched, 400);
            EXPECT_FALSE(ledger.owesWrites());
        }
        // The next start reads only the new file; heldOnDisk also expects that nothing is set
        // aside again.
        EXPECT_EQ(heldOnDisk(), (Held{{{u"2:1"_s, File{u"after"_s, false}}}, Folder{400, std::nullopt}, {}}));
    }
}

TEST_F(ReceivingLedgerTest, aFileDeletedOrReplacedUnderTheRunIsWrittenAnewWhole)
{
    // The flag replaced puts a foreign ledger where the file was, and whileIdle leaves it to
    // verify, with no write, to find the loss.
    struct Case {
        const char* name;
        bool replaced;
        bool whileIdle;
    };
    for (const Case& scenario : {Case{"deleted, then a row", false, false}, Case{"deleted while idle", false, true},
                                 Case{"replaced, then a row", true, false}}) {
        SCOPED_TRACE(scenario.name);
        QDir(dir.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir.path()));
        ASSERT_NO_FATAL_FAILURE(fillEarlierRun());
        ReceivingLedger ledger(path());
        ledger.hold(watched, u"1:7"_s, File{u"seen"_s, false});
        // Taken from memory before the files go, as this is the content that has to be restored.
        const Held before = heldBy(ledger);
        // The ledger still has the file open. On Linux a removed file lives on for whoever holds
        // it, so writes would go on succeeding into a file no later run can find; the ledger has
        // to look at the path itself.
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(path() + QLatin1String(suffix));
        if (scenario.replaced) {
            // Another ledger moved into its place, as a restore of a backup would.
            QTemporaryDir other;
            {
                // Closed at the end of its block, before its file is moved.
                ReceivingLedger stranger(other.path() + u"/ledger.sqlite"_s);
                stranger.hold(watched, u"9:9"_s, File{u"other"_s, true});
            }
            // QFile::rename does not overwrite, so it depends on the removal above having cleared
            // the path.
            ASSERT_TRUE(QFile::rename(other.path() + u"/ledger.sqlite"_s, path()));
        }
        // The row 9:9 of the other ledger is not added: what this run holds wins over a file that
        // was put in its place.
        Held expected = before;
        if (scenario.whileIdle) {
            ledger.verify();
        } else {
            // An ordinary write must notice the loss without verify being called, and bring back
            // the earlier rows along with its own.
            ledger.hold(watched, u"1:8"_s, File{u"later"_s, false});
            expected.files.insert(u"1:8"_s, File{u"later"_s, false});
        }
        EXPECT_FALSE(ledger.owesWrites());
        ASSERT_TRUE(QFileInfo::exists(path()));
        EXPECT_EQ(heldOnDisk(), expected);
        // Writing goes on into the new file.
        ledger.hold(watched, u"1:9"_s, File{u"last"_s, true});
        // The second write shows that the ledger now has the new file open, since its row is read
        // from the path as well.
        expected.files.insert(u"1:9"_s, File{u"last"_s, true});
        EXPECT_EQ(heldOnDisk(), expected);
    }
}

TEST_F(ReceivingLedgerTest, aFileMadeReadOnlyIsWrittenAnewWhole)
{
    ASSERT_NO_FATAL_FAILURE(fillEarlierRun());
    // Only the file loses its write permission. The folder keeps its own, which is what lets a new
    // file take its place.
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0444), 0);
    Held expected;
    {
        const WithoutOverride asAUser;
        ReceivingLedger ledger(path());
        ledger.hold(watched, u"1:8"_s, File{u"later"_s, false});
        EXPECT_FALSE(ledger.owesWrites());
        expected = heldBy(ledger);
        // Three rows from the earlier run and the one just held.
        EXPECT_EQ(expected.files.size(), 4);
    }
    EXPECT_EQ(heldOnDisk(), expected);
}

TEST_F(ReceivingLedgerTest, aLedgerThatCannotBeKeptIsToldOnceAndWrittenWhenItCanBe)
{
    // A folder of its own inside the temporary one, so that its mode can be changed without
    // touching the fixture's folder.
    const QString folder = dir.path() + u"/data"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + u"/receiving-ledger.sqlite"_s;
    // Without write permission on the folder no file can be created in it, so the ledger has
    // nowhere to put its database.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    // Stands outside the block because the callback refers to it for as long as the ledger lives,
    // and it is read once more at the end.
    int told = 0;
    {
        const WithoutOverride asAUser;
        ReceivingLedger ledger(file);
        // Set after construction, by which time opening may already have failed; the ledger must
        // still report it to this callback.
        ledger.onCannotKeep = [&told] { ++told; };
        EXPECT_TRUE(ledger.persistent());
        ledger.hold(watched, u"1:1"_s, File{u"a"_s, false});
        ledger.listed(watched, 7);
        EXPECT_TRUE(ledger.owesWrites());
        // The report need not come within the failing call, so the test waits for it before it
        // makes further writes fail.
        EXPECT_TRUE(waitUntil([&told] { return told > 0; }));
        ledger.hold(watched, u"1:2"_s, File{u"b"_s, true});
        EXPECT_FALSE(ledger.flush());
        // Gives a second report the chance to arrive before the count is checked; without this a
        // late one would go unseen.
        ASSERT_TRUE(deliverPosted(2));
        EXPECT_EQ(told, 1);
        EXPECT_EQ(ledger.files(watched).size(), 2);

        // The folder is writable again while the same ledger is still open, so the flush must be
        // able to create the file it could not create at the start.
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
        EXPECT_TRUE(ledger.flush());
    }
    const ReceivingLedger next(file);
    // Both rows were held while nothing could be written, one before the report and one after it,
    // and neither may be lost.
    EXPECT_EQ(next.files(watched), (QHash<QString, File>{{u"1:1"_s, File{u"a"_s, false}}, {u"1:2"_s, File{u"b"_s, true}}}));
    EXPECT_EQ(next.folder(watched), (Folder{7, std::nullopt}));
    EXPECT_EQ(told, 1);
}

}  // namespace

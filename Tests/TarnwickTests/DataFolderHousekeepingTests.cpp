/*
 * Runs DataFolderHousekeeping on real temporary folders and checks which names are left on disk.
 * The tests of clean() build their folders through DataFolder: a table of Entry rows is first
 * created and dated, then cleaned, then compared with what each row expects. Ages count back from
 * the fixed `now`, and clean() gets that same `now` as its clock, so the two must stay in step.
 * The remaining tests cover leftover temporaries, transfers never handed out, duplicate copies and
 * undelivered copies with Case tables of their own, and pass no clock.
 */
#include "Housekeeping/DataFolderHousekeeping.h"

#include "Platform/FileIdentity.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr double hour = 3600;
constexpr double day = 86400;

// A fixed "now" so that every age is exact.
const QDateTime now = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);

// Starts the names of two partial captures in the first test. There unowned.png.part stays at 2
// hours while a file with this prefix and the same age goes, so the prefix is what brings in the
// shorter limit. The connections file of the same name stays even at 30 days.
const QString deadHost = u"0B9D2C41-7E55-4F0A-8C3E-5A1D9E2F6B10"_s;

// Sets both the access and the modification time to `age` seconds before `now`. A failed assertion
// in a void helper returns from the helper only: the calling test runs on, though it is already
// marked as failed.
void setAge(const QString& path, double age)
{
    const double when = double(now.toSecsSinceEpoch()) - age;
    // Rounding down leaves a remainder from 0 up to 1, so the nanoseconds stay in the range
    // utimensat() accepts. An age of 0.5 gives 1799999999.5, split into 1799999999 seconds and
    // 500000000 nanoseconds.
    const double whole = std::floor(when);
    struct timespec times[2];
    times[0] = {time_t(whole), long((when - whole) * 1e9)};
    times[1] = times[0];
    // AT_SYMLINK_NOFOLLOW dates a link itself. Without it, link() would change the date of the
    // target instead, and would fail for a target that does not exist.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0)
        << path.toStdString();
}

// Present as itself, a dangling link included.
bool exists(const QString& path)
{
    return FileIdentity::tryStatus(path).has_value();
}

enum class Kind { file, folder };

// One row serves twice: create() reads the path, kind and age, and expectSurvivors() reads the
// path and `survives`. Keeping both in one table means an entry cannot be made without saying what
// should become of it.
struct Entry {
    QString path;  // relative to the data folder
    Kind kind;
    double age;  // seconds before now; negative is in the future
    bool survives;
};

// A data folder filled with entries of chosen ages. Ages are set after every
// entry exists, since creating a child touches its folder's date.
class DataFolder {
public:
    QString root() const { return home_.dataHome() + u"/Tarnwick"_s; }
    // Joins the parts without cleaning them, so a relative path with "/./" in it reaches the
    // housekeeping exactly as the test wrote it.
    QString path(const QString& relative) const { return root() + u'/' + relative; }

    void create(const std::vector<Entry>& entries) const
    {
        for (const Entry& entry : entries) {
            if (entry.kind == Kind::folder) {
                ASSERT_TRUE(QDir().mkpath(path(entry.path)));
            } else {
                writeFile(path(entry.path), "x");
            }
        }
        // Setting a child's times leaves its folder's date alone, so the order of rows does not
        // matter in this second pass.
        for (const Entry& entry : entries) {
            setAge(path(entry.path), entry.age);
        }
    }

    void link(const QString& relative, const QString& target, double age) const
    {
        // symlink() does not create parent folders. If this fails, the assertion on the next line
        // reports it.
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path(relative)).constData()), 0);
        setAge(path(relative), age);
    }

    void clean(const DataFolderHousekeeping::Spares& spares = {}) const
    {
        // The clock always answers `now`, so an entry dated 25 hours back is exactly 25 hours old
        // to clean(), whatever the real time is.
        DataFolderHousekeeping::clean(root(), spares, [] { return now; });
    }

    void expectSurvivors(const std::vector<Entry>& entries) const
    {
        for (const Entry& entry : entries) {
            // Compares in both directions, so a file wrongly kept fails just like one wrongly
            // removed. EXPECT lets the loop go on and name each wrong entry in one run.
            EXPECT_EQ(exists(path(entry.path)), entry.survives)
                << entry.path.toStdString() << (entry.survives ? " was removed" : " was kept");
        }
    }

private:
    // Held by value, so the home lives as long as the object whose paths lead into it. The methods
    // can be const because they change files on disk and not this member.
    TestHome home_;
};

}  // namespace

TEST(DataFolderHousekeeping, removesWhatHasAgedOutAndNothingElse)
{
    // The names this program gives: identifiers, upper case.
    const auto id = [](int n) { return u"%1-7E55-4F0A-8C3E-5A1D9E2F6B10"_s.arg(n, 8, 10, QChar(u'0')); };
    // The ages sit on both sides of each limit: 23 and 25 hours around a day, 6 and 8 days around
    // a week, 30 minutes and 2 hours around an hour. A row dated in the future, at -3 days, counts
    // as young. Children dated 0 go with their 8-day-old folder, and a 30-day-old child stays with
    // its 6-day-old one. Changing a limit in the housekeeping means moving the rows around it.
    const std::vector<Entry> entries = {
        // Private copies: a day, unless an open image or a pending record needs them.
        {u"originals/"_s + id(1) + u".image"_s, Kind::file, 2 * day, false},
        {u"originals/"_s + id(2) + u".image"_s, Kind::file, 25 * hour, false},
        {u"originals/"_s + id(3) + u".image"_s, Kind::file, 23 * hour, true},
        {u"originals/"_s + id(4) + u".image"_s, Kind::file, -3 * day, true},
        {u"originals/"_s + id(5) + u".image"_s, Kind::file, 30 * day, true},
        {u"originals/"_s + id(6) + u".image"_s, Kind::file, 30 * day, true},
        {u"originals/.tarnwick-0123456789abcdef.tmp"_s, Kind::file, 2 * day, false},
        // Exchange folders: a week, judged by the entry's own date, folders taken whole.
        {u"transfers/"_s + id(7), Kind::folder, 6 * day, true},
        {u"transfers/"_s + id(7) + u"/shot-处理后.png"_s, Kind::file, 30 * day, true},
        {u"transfers/"_s + id(8), Kind::folder, 8 * day, false},
        {u"transfers/"_s + id(8) + u"/shot-处理后.png"_s, Kind::file, 0, false},
        {u"transfers/batch-"_s + id(9), Kind::folder, 8 * day, false},
        {u"transfers/batch-"_s + id(9) + u"/nested"_s, Kind::folder, 0, false},
        {u"transfers/batch-"_s + id(9) + u"/nested/a.jpg"_s, Kind::file, 0, false},
        {u"incoming/"_s + id(10), Kind::folder, 8 * day, false},
        {u"incoming/"_s + id(11), Kind::folder, 2 * day, true},
        {u"web-incoming/web-capture-"_s + id(12) + u".png"_s, Kind::file, 8 * day, false},
        {u"web-incoming/web-capture-"_s + id(13) + u".png"_s, Kind::file, 6 * day, true},
        // Names this program never gives are someone else's files (a screenshot
        // tool told to save here, say), however old.
        {u"originals/Screenshot_20261201_100000.png"_s, Kind::file, 8 * day, true},
        {u"originals/"_s + id(14) + u".image.png"_s, Kind::file, 8 * day, true},
        {u"originals/.copy-left-by-someone"_s, Kind::file, 8 * day, true},
        {u"transfers/stray.png"_s, Kind::file, 8 * day, true},
        {u"transfers/batch-of-mine"_s, Kind::folder, 8 * day, true},
        {u"incoming/Screenshot from 2026-12-01 10-00-00.png"_s, Kind::file, 8 * day, true},
        {u"incoming/drop-old"_s, Kind::folder, 8 * day, true},
        {u"web-incoming/web-capture-1.png"_s, Kind::file, 8 * day, true},
        // Partial page captures: an hour for a dead host's file, a day for one without an owner.
        {u"web-bridge/partial/"_s + deadHost + u"_r1.png.part"_s, Kind::file, 2 * hour, false},
        {u"web-bridge/partial/"_s + deadHost + u"_r2.png.part"_s, Kind::file, 30 * 60, true},
        {u"web-bridge/partial/unowned.png.part"_s, Kind::file, 2 * hour, true},
        {u"web-bridge/partial/unowned-old.png.part"_s, Kind::file, 2 * day, false},
        // Everything else in the data folder is someone else's, however old.
        {u"web-bridge/connections/"_s + deadHost + u".json"_s, Kind::file, 30 * day, true},
        {u"web-bridge/notes.txt"_s, Kind::file, 30 * day, true},
        {u"recovery.json"_s, Kind::file, 30 * day, true},
        {u"video-recovery.json"_s, Kind::file, 30 * day, true},
        {u"recent-images.json"_s, Kind::file, 30 * day, true},
        {u".instance.lock"_s, Kind::file, 30 * day, true},
        {u"ChromeExtension"_s, Kind::folder, 30 * day, true},
        {u"ChromeExtension/manifest.json"_s, Kind::file, 30 * day, true},
        {u"system-thumbnail-lease/restore.json"_s, Kind::file, 30 * day, true},
    };
    DataFolder data;
    data.create(entries);

    // `originalNames` takes bare file names, not paths. Numbers 5 and 6 are 30 days old against a
    // limit of one day, so this list alone keeps them.
    data.clean({.originalNames = {id(5) + u".image"_s, id(6) + u".image"_s}, .paths = {}});

    data.expectSurvivors(entries);
}

TEST(DataFolderHousekeeping, sparesWhatImportsInFlightStillUse)
{
    DataFolder data;
    // Each row is past its folder's limit. In incoming and originals a spared entry has a
    // neighbour of the same kind and age that goes, which shows that the folder was really cleaned
    // and that the list of paths made the difference.
    const std::vector<Entry> entries = {
        {u"web-incoming/web-capture-0B9D2C41-7E55-4F0A-8C3E-5A1D9E2F6B11.png"_s, Kind::file, 8 * day, true},
        {u"incoming/1C8E3D52-8F66-4A1B-9D4F-6B2E0F3A7C21"_s, Kind::folder, 8 * day, true},
        {u"incoming/1C8E3D52-8F66-4A1B-9D4F-6B2E0F3A7C21/shot.png"_s, Kind::file, 8 * day, true},
        {u"incoming/1C8E3D52-8F66-4A1B-9D4F-6B2E0F3A7C22"_s, Kind::folder, 8 * day, false},
        {u"originals/2C6F0000-8F66-4A1B-9D4F-6B2E0F3A7C21.image"_s, Kind::file, 3 * day, true},
        {u"originals/3D700000-8F66-4A1B-9D4F-6B2E0F3A7C21.image"_s, Kind::file, 3 * day, false},
    };
    data.create(entries);

    // `paths` takes full paths, and the three differ on purpose. The first contains "/./", so it
    // matches only if paths are compared after cleaning. The second names a file inside an
    // incoming folder and must keep the whole folder. The third shows that a private copy can be
    // spared by path as well as by name.
    data.clean({.originalNames = {},
                .paths = {data.path(u"web-incoming/./web-capture-0B9D2C41-7E55-4F0A-8C3E-5A1D9E2F6B11.png"_s),
                          data.path(u"incoming/1C8E3D52-8F66-4A1B-9D4F-6B2E0F3A7C21/shot.png"_s),
                          data.path(u"originals/2C6F0000-8F66-4A1B-9D4F-6B2E0F3A7C21.image"_s)}});

    data.expectSurvivors(entries);
}

TEST(DataFolderHousekeeping, removesALinkButNeverWhatItPointsTo)
{
    QTemporaryDir outside;
    writeFile(outside.path() + u"/folder/keep.png"_s, "x");
    writeFile(outside.path() + u"/keep.image"_s, "x");
    // The targets are dated far past the limits, so they cannot survive just by being young. The
    // folder is dated only after keep.png is written, since that write renews its date.
    setAge(outside.path() + u"/folder"_s, 30 * day);
    setAge(outside.path() + u"/keep.image"_s, 30 * day);

    DataFolder data;
    data.link(u"transfers/0B9D2C41-7E55-4F0A-8C3E-5A1D9E2F6B10"_s, outside.path() + u"/folder"_s, 8 * day);
    data.link(u"originals/0B9D2C41-7E55-4F0A-8C3E-5A1D9E2F6B10.image"_s, outside.path() + u"/keep.image"_s, 2 * day);
    // Nothing creates gone.png, so this link dangles from the start. It is removed only if the
    // link itself is examined: a check that followed it would find nothing there.
    data.link(u"web-incoming/web-capture-0B9D2C41-7E55-4F0A-8C3E-5A1D9E2F6B10.png"_s, outside.path() + u"/gone.png"_s, 8 * day);

    data.clean();

    EXPECT_FALSE(exists(data.path(u"transfers/0B9D2C41-7E55-4F0A-8C3E-5A1D9E2F6B10"_s)));
    EXPECT_FALSE(exists(data.path(u"originals/0B9D2C41-7E55-4F0A-8C3E-5A1D9E2F6B10.image"_s)));
    EXPECT_FALSE(exists(data.path(u"web-incoming/web-capture-0B9D2C41-7E55-4F0A-8C3E-5A1D9E2F6B10.png"_s)));
    // Looks inside the linked folder, because a removal that walked through the link would delete
    // the contents first.
    EXPECT_TRUE(exists(outside.path() + u"/folder/keep.png"_s));
    EXPECT_TRUE(exists(outside.path() + u"/keep.image"_s));
}

TEST(DataFolderHousekeeping, goesOnSilentlyPastWhatItCannotReadOrRemove)
{
    DataFolder data;
    // "originals" is a file and "transfers" is missing: both count as empty.
    const std::vector<Entry> entries = {
        {u"originals"_s, Kind::file, 30 * day, true},
        {u"incoming/0B9D2C41-7E55-4F0A-8C3E-5A1D9E2F6B10"_s, Kind::folder, 8 * day, false},
        {u"web-incoming/web-capture-0B9D2C41-7E55-4F0A-8C3E-5A1D9E2F6B19.png"_s, Kind::file, 8 * day, false},
    };
    data.create(entries);
    // A name that cannot be decoded cannot be examined by its path: it stays.
    const QByteArray undecodable = QFile::encodeName(data.path(u"incoming/"_s)) + "\xff\xfe.png";
    // The name is kept as bytes and opened by system call, because ff and fe never occur in valid
    // UTF-8 and a QString could not be turned back into the same name. The incoming folder already
    // exists through create().
    const int fd = ::open(undecodable.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // The test's home removes only what it can name in Unicode.
    const auto removeUndecodable = qScopeGuard([&] { ::unlink(undecodable.constData()); });
    // A month is well past the week allowed in incoming, so a recent date cannot be why the file
    // stays. setAge() takes a QString and cannot reach this name, hence the direct call below.
    const time_t monthAgo = time_t(now.toSecsSinceEpoch() - 30 * day);
    struct timespec old[2] = {{monthAgo, 0}, {monthAgo, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, undecodable.constData(), old, 0), 0);

    data.clean();

    data.expectSurvivors(entries);
    struct stat status {};
    // exists() also takes a QString, so the raw bytes are looked up directly.
    EXPECT_EQ(::lstat(undecodable.constData(), &status), 0);

    // A data folder that does not exist is nothing to clean.
    DataFolderHousekeeping::clean(data.path(u"missing"_s), {}, [] { return now; });
}

TEST(DataFolderHousekeeping, anEmptyRootIsNotTheWorkingFolder)
{
    DataFolder data;
    const std::vector<Entry> entries = {
        {u"transfers/0B9D2C41-7E55-4F0A-8C3E-5A1D9E2F6B10"_s, Kind::folder, 8 * day, true},
        {u"originals/0B9D2C41-7E55-4F0A-8C3E-5A1D9E2F6B10.image"_s, Kind::file, 2 * day, true},
    };
    data.create(entries);
    const QString working = QDir::currentPath();
    // From here a relative "transfers" or "originals" means the folders just filled. Both entries
    // are past their limits, so an empty root read as the working folder would cost them.
    ASSERT_TRUE(QDir::setCurrent(data.root()));

    DataFolderHousekeeping::clean(QString(), {}, [] { return now; });

    // The working folder belongs to the whole process, so it is put back before anything is
    // checked. No ASSERT may come between the change and this line, since it would return early
    // and leave later tests in a temporary folder.
    QDir::setCurrent(working);
    data.expectSurvivors(entries);
}

TEST(DataFolderHousekeeping, removesOnlyTheTemporariesOurAtomicWritesLeftWhereTheyWrite)
{
    QTemporaryDir root;
    struct Case {
        const char* name;
        QString path;
        Kind kind;
        bool removed;
    };
    // The names removed have 16 hexadecimal digits between ".tarnwick-" and ".tmp"; "notours" and
    // the four digits "0123" do not fit. Place and kind count too: only files directly in the root
    // or directly in originals go, not those in transfers or originals/sub, and not folders.
    const std::vector<Case> cases {
        {"a temporary of the recovery list", root.filePath(u".tarnwick-0123456789abcdef.tmp"_s), Kind::file, true},
        {"another one", root.filePath(u".tarnwick-fedcba9876543210.tmp"_s), Kind::file, true},
        {"a folder of that name", root.filePath(u".tarnwick-00000000000000aa.tmp"_s), Kind::folder, false},
        {"a name of another shape", root.filePath(u".tarnwick-notours.tmp"_s), Kind::file, false},
        {"the recovery list", root.filePath(u"recovery.json"_s), Kind::file, false},
        {"one inside a subfolder", root.filePath(u"transfers/.tarnwick-0123456789abcdef.tmp"_s), Kind::file, false},
        {"a private copy cut short", root.filePath(u"originals/.tarnwick-0123456789abcdef.tmp"_s), Kind::file, true},
        {"a private copy", root.filePath(u"originals/0B9D2C41-7E55-4F0A-8C3E-5A1D9E2F6B10.image"_s), Kind::file, false},
        {"another shape among the copies", root.filePath(u"originals/.tarnwick-0123.tmp"_s), Kind::file, false},
        {"a folder of that name among the copies", root.filePath(u"originals/.tarnwick-00000000000000bb.tmp"_s),
         Kind::folder, false},
        {"deeper down", root.filePath(u"originals/sub/.tarnwick-0123456789abcdef.tmp"_s), Kind::file, false},
    };
    for (const Case& test : cases) {
        if (test.kind == Kind::folder) {
            ASSERT_TRUE(QDir().mkpath(test.path));
        } else {
            writeFile(test.path, "half written");
        }
    }
    // Takes neither a clock nor spares: files written a moment ago go at once, whereas clean()
    // judges a temporary among the copies by its age.
    DataFolderHousekeeping::removeLeftoverTemporaries(root.path());
    for (const Case& test : cases) {
        EXPECT_EQ(exists(test.path), !test.removed) << test.name;
    }
}

TEST(DataFolderHousekeeping, listsTheTransferCopiesOfEarlierRunsThatNobodyWasGiven)
{
    QTemporaryDir root;
    const QString transfers = root.filePath(u"transfers"_s);
    struct Case {
        const char* name;
        QString folder;
        bool handedOut;
        bool listed;
    };
    // The batch folder is not handed out either, yet it must not be listed, so its name has to be
    // what rules it out.
    const std::vector<Case> cases {
        {"never handed out", transfers + u"/0B9D2C41-7E55-4F0A-8C3E-5A1D9E2F6B10"_s, false, true},
        {"dragged into another program", transfers + u"/1C8E3D52-8F66-4A1B-9D4F-6B2E0F3A7C21"_s, true, false},
        {"a folder not of an export", transfers + u"/batch-1C8E3D52"_s, false, false},
    };
    for (const Case& test : cases) {
        const QString copy = test.folder + u"/shot-处理后.png"_s;
        writeFile(copy, "png");
        if (test.handedOut) {
            // The mark is made through the file, while the listing below reports the folder that
            // holds it.
            DataFolderHousekeeping::markHandedOut(copy);
        }
    }
    QStringList listed;
    for (const DataFolderHousekeeping::EarlierTransfer& transfer :
         DataFolderHousekeeping::transfersNeverHandedOut(root.path())) {
        listed << transfer.folder;
    }
    for (const Case& test : cases) {
        EXPECT_EQ(listed.contains(test.folder), test.listed) << test.name;
    }
}

TEST(DataFolderHousekeeping, removesCopiesOfOneCaptureMadeTwiceKeepingOne)
{
    const auto copy = [](int n) { return u"originals/%1-7E55-4F0A-8C3E-5A1D9E2F6B10.image"_s.arg(n, 8, 10, QChar(u'0')); };
    struct Case {
        QString path;
        QByteArray contents;
        double age;
        bool survives;
    };
    // Only the order of ages within a group matters, as no clock is passed. Unused copies keep the
    // oldest: 5 hours wins over 4 and 1 in "capture B". A copy in use wins whatever its age:
    // number 6 at 1 hour stays and number 7 at 9 hours goes. "capture D" and "capture E" are both
    // 9 bytes long, so equal size alone must not count as equal.
    const std::vector<Case> cases {
        // Made twice, nothing uses either: the older stays.
        {copy(1), "capture A", 3 * hour, true},
        {copy(2), "capture A", 2 * hour, false},
        // Three times: still only the oldest.
        {copy(3), "capture B", 1 * hour, false},
        {copy(4), "capture B", 5 * hour, true},
        {copy(5), "capture B", 4 * hour, false},
        // An open image uses one: every other copy of it goes.
        {copy(6), "capture C", 1 * hour, true},
        {copy(7), "capture C", 9 * hour, false},
        // Same size, other contents: two captures, both stay.
        {copy(8), "capture D", 1 * hour, true},
        {copy(9), "capture E", 1 * hour, true},
        // A copy still being made is spared like one in use.
        {copy(10), "capture F", 1 * hour, true},
        {copy(11), "capture F", 2 * hour, false},
        // Names this program does not give are never touched.
        {u"originals/Screenshot_20261201_100000.png"_s, "capture A", 1 * hour, true},
        {u"originals/Screenshot_20261201_100001.png"_s, "capture A", 1 * hour, true},
    };
    DataFolder data;
    for (const Case& test : cases) {
        writeFile(data.path(test.path), test.contents);
        // Dating right after writing is enough here, since the table has no folders whose dates a
        // later write could renew.
        setAge(data.path(test.path), test.age);
    }
    // Number 6 is spared by bare name and number 10 by full path, so both kinds of spares are
    // covered.
    const QStringList removed = DataFolderHousekeeping::removeDuplicateCopies(
        data.root(), {.originalNames = {QFileInfo(copy(6)).fileName()}, .paths = {data.path(copy(10))}});

    for (const Case& test : cases) {
        EXPECT_EQ(exists(data.path(test.path)), test.survives) << test.path.toStdString();
        // The result holds bare file names and must agree with the disk both ways: each removed
        // copy is in it and no survivor is.
        EXPECT_EQ(removed.contains(QFileInfo(test.path).fileName()), !test.survives) << test.path.toStdString();
    }
}

TEST(DataFolderHousekeeping, removesTheCopiesOfCapturesNeverDeliveredThatNothingUses)
{
    const auto copy = [](int n) { return u"originals/%1-7E55-4F0A-8C3E-5A1D9E2F6B10.image"_s.arg(n, 8, 10, QChar(u'0')); };
    struct Case {
        QString path;
        // Whether the file is written before the call. The path is named to the housekeeping
        // either way.
        bool made;
        bool survives;
        bool gone;  // told as gone
    };
    const std::vector<Case> cases {
        {copy(1), true, false, true},
        // Gone already: told as gone all the same.
        {copy(2), false, false, true},
        // A restored image or an import under way uses it.
        {copy(3), true, true, false},
        {copy(4), true, true, false},
        // Not a private copy of this data folder.
        {u"originals/Screenshot_20261201_100000.png"_s, true, true, false},
        {u"transfers/00000005-7E55-4F0A-8C3E-5A1D9E2F6B10.image"_s, true, true, false},
    };
    DataFolder data;
    QStringList named;
    for (const Case& test : cases) {
        if (test.made) {
            writeFile(data.path(test.path), "copy");
        }
        named.append(data.path(test.path));
    }
    // Named by a path that is not clean: still the same file.
    named.append(data.root() + u"/originals/../originals/"_s + QFileInfo(copy(3)).fileName());
    // The answer repeats the paths as they were named. Age plays no part: number 1 was written
    // just now and still goes.
    const QStringList gone = DataFolderHousekeeping::removeUndeliveredCopies(
        data.root(), named, {.originalNames = {QFileInfo(copy(3)).fileName()}, .paths = {data.path(copy(4))}});

    for (const Case& test : cases) {
        EXPECT_EQ(exists(data.path(test.path)), test.survives) << test.path.toStdString();
        EXPECT_EQ(gone.contains(data.path(test.path)), test.gone) << test.path.toStdString();
    }
    // Numbers 1 and 2 only. The count catches what the loop cannot: number 3 reported as gone
    // under its second, uncleaned spelling, which no row of the table looks for.
    EXPECT_EQ(gone.size(), 2);
}

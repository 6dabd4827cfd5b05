/*
 * Checks which leftover ".png.part" files the cleaner deletes from a web bridge's partial folder,
 * and that it returns the paths it deleted. A file belongs to a connection when its name starts
 * with that connection's id and an underscore, and a recent liveness file in the connections
 * folder protects it. Owned files without such protection go after an hour, files without an owner
 * after a day. Each test builds a folder tree in a temporary home with modification times set
 * against a fixed present, runs the cleaner and looks at the result.
 */
#include "Capture/WebBridgePartialCleaner.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>

namespace {

const QString liveID = QStringLiteral("6F1C7E0A-3B7D-4C38-9A51-0D2E8B1F4A77");
const QString deadID = QStringLiteral("0B9D2C41-7E55-4F0A-8C3E-5A1D9E2F6B10");
const QString requestID = QStringLiteral("3d0c5f1a-9e27-4b8c-a1f6-7c2e4d9b0a35");

// A fixed "now" so that every age in the tests is exact.
const QDateTime now = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);

// Holds a data folder with both subfolders the cleaner reads, and gives files an exact age. The
// tests with several cases make a new one for each case, so no file carries over.
class Bridge {
public:
    Bridge()
        : root_(home_.path() + "/data")
    {
        QDir().mkpath(connections());
        QDir().mkpath(partial());
    }

    QString root() const { return root_; }
    QString connections() const { return root_ + "/web-bridge/connections"; }
    QString partial() const { return root_ + "/web-bridge/partial"; }

    // Creates the file with its modification time set `age` seconds before now.
    QString file(const QString& folder, const QString& name, double age) const
    {
        const QString path = folder + "/" + name;
        QFile file(path);
        // EXPECT, because a fatal ASSERT returns without a value and cannot be used in a function
        // that returns one.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();
        // Comes after the close, since writing the contents would set the modification time to the
        // real present.
        setAge(path, age);
        return path;
    }

    static void setAge(const QString& path, double age)
    {
        // For an age of 29.9 the time is 1799999970.1, split into 1799999970 s and about 100000000
        // ns. Rounding down keeps the nanoseconds from going negative. A negative age gives a time
        // after now.
        const double when = double(now.toSecsSinceEpoch()) - age;
        const double whole = std::floor(when);
        struct timespec times[2];
        times[0] = {time_t(whole), long((when - whole) * 1e9)};
        times[1] = times[0];
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
    }

    // The two limits are in seconds: an hour for owned files, a day for files without an owner.
    // The limit for liveness is not passed in.
    QStringList clean() const { return WebBridgePartialCleaner::clean(root_, now, 3600, 86400); }

private:
    // Must stay before root_: members are initialised in the order of declaration, and root_ is
    // built from the path of home_.
    TestHome home_;
    QString root_;
};

}  // namespace

TEST(WebBridgePartialCleaner, ownedFilenameJoinsConnectionAndRequest)
{
    // The id has 36 characters, so the underscore that marks an owned file stands right after the
    // 36th.
    EXPECT_EQ(WebBridgePartialCleaner::ownedFilename(liveID, requestID),
              liveID + "_" + requestID + ".png.part");
}

TEST(WebBridgePartialCleaner, keepsFilesOfLiveHostsWhateverTheirAge)
{
    Bridge bridge;
    bridge.file(bridge.connections(), liveID + ".json", 5);
    // Two days is past both limits, so the liveness file alone can be what saves it.
    const QString twoDaysOld =
        bridge.file(bridge.partial(), WebBridgePartialCleaner::ownedFilename(liveID, requestID), 2 * 86400);
    // A liveness time in the future counts as fresh.
    const QString futureID = QStringLiteral("A0000000-0000-4000-8000-000000000001");
    // A negative age puts the modification time two minutes after now.
    bridge.file(bridge.connections(), futureID + ".json", -120);
    const QString futureOwned =
        bridge.file(bridge.partial(), WebBridgePartialCleaner::ownedFilename(futureID, requestID), 7200);

    EXPECT_TRUE(bridge.clean().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(twoDaysOld));
    EXPECT_TRUE(QFileInfo::exists(futureOwned));
}

TEST(WebBridgePartialCleaner, ownedFilesOfStoppedHostsGoAfterAnHour)
{
    struct Case {
        const char* name;
        std::optional<double> livenessAge;  // none: no liveness file
        double partialAge;
        bool removed;
    };
    // Each limit is tried on both sides. Liveness protects at 29.9 s but no longer at 30 s, and a
    // partial file goes at exactly 3600 s but stays at 3599 s, whether its liveness file is stale
    // or missing.
    const Case cases[] = {
        {"liveness just stale, partial an hour old", 30, 3600, true},
        {"liveness 29.9 s old keeps it", 29.9, 3600, false},
        {"no liveness file, an hour old", std::nullopt, 3600, true},
        {"no liveness file, 3599 s old", std::nullopt, 3599, false},
        {"stale liveness, 3599 s old", 120, 3599, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bridge bridge;
        if (c.livenessAge) {
            bridge.file(bridge.connections(), deadID + ".json", *c.livenessAge);
        }
        const QString path =
            bridge.file(bridge.partial(), WebBridgePartialCleaner::ownedFilename(deadID, requestID), c.partialAge);
        const QStringList removed = bridge.clean();
        // The returned path must match the one built here as text, not just name the same file.
        EXPECT_EQ(removed, c.removed ? QStringList{path} : QStringList{});
        EXPECT_EQ(QFileInfo::exists(path), !c.removed);
    }
}

TEST(WebBridgePartialCleaner, filesWithoutOwnerGoAfterADay)
{
    struct Case {
        QString name;
        double age;
        bool removed;
    };
    // At 7200 s the name with the hyphen is past the hour but stays, which shows that the day
    // limit applies to it. The last name is 27 letters plus the 9 characters of ".png.part", 36 in
    // total, so there is no 37th character to test for an underscore.
    const Case cases[] = {
        {"capture.png.part", 86400, true},
        {"capture.png.part", 86399, false},
        // 36 characters but a hyphen, not an underscore, after them.
        {liveID + "-" + requestID + ".png.part", 86400, true},
        {liveID + "-" + requestID + ".png.part", 7200, false},
        // Exactly 36 characters: nothing can follow the owner.
        {QString(27, QLatin1Char('a')) + ".png.part", 86400, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        Bridge bridge;
        // A live host of the same prefix does not protect a file without the underscore.
        bridge.file(bridge.connections(), liveID + ".json", 1);
        const QString path = bridge.file(bridge.partial(), c.name, c.age);
        EXPECT_EQ(bridge.clean(), c.removed ? QStringList{path} : QStringList{});
    }
}

TEST(WebBridgePartialCleaner, onlyExactJsonLivenessFilesCount)
{
    // Each name is close to the right one and the file is one second old. If it counted, the
    // partial file would be protected; being an hour old, it is removed.
    for (const QString& name : {liveID + ".JSON", liveID, liveID + ".json.tmp"}) {
        SCOPED_TRACE(name.toStdString());
        Bridge bridge;
        bridge.file(bridge.connections(), name, 1);
        const QString path =
            bridge.file(bridge.partial(), WebBridgePartialCleaner::ownedFilename(liveID, requestID), 3600);
        EXPECT_EQ(bridge.clean(), QStringList{path});
    }
}

TEST(WebBridgePartialCleaner, leavesOtherFilesAndFoldersAlone)
{
    Bridge bridge;
    // Ten days is past both limits, so the names alone keep these files: the suffix must match in
    // case and stand at the very end.
    const QStringList kept = {
        bridge.file(bridge.partial(), "capture.png", 10 * 86400),
        bridge.file(bridge.partial(), "capture.PNG.PART", 10 * 86400),
        bridge.file(bridge.partial(), "capture.png.part.tmp", 10 * 86400),
    };
    // A folder with the suffix is not a partial file; removing it would take its contents.
    const QString folder = bridge.partial() + "/folder.png.part";
    ASSERT_TRUE(QDir().mkpath(folder));
    bridge.file(folder, "inside", 10 * 86400);
    // The age is set last because creating the file inside updates the folder's own modification
    // time.
    Bridge::setAge(folder, 10 * 86400);

    EXPECT_TRUE(bridge.clean().isEmpty());
    for (const QString& path : kept) {
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(folder + "/inside"));
}

TEST(WebBridgePartialCleaner, missingBridgeFolderYieldsNothing)
{
    // Uses the bare home, as Bridge would create the folders whose absence is tested.
    TestHome home;
    EXPECT_TRUE(WebBridgePartialCleaner::clean(home.path() + "/nowhere", now, 3600, 86400).isEmpty());
}

TEST(WebBridgePartialCleaner, returnsEveryRemovedFileAndKeepsTheRest)
{
    Bridge bridge;
    bridge.file(bridge.connections(), liveID + ".json", 2);
    // As old as the legacy file below, yet kept because its connection is live.
    const QString liveFile =
        bridge.file(bridge.partial(), WebBridgePartialCleaner::ownedFilename(liveID, requestID), 90000);
    // 4000 s is past the hour but far from a day, so it is removed as an owned file.
    const QString orphan =
        bridge.file(bridge.partial(), WebBridgePartialCleaner::ownedFilename(deadID, requestID), 4000);
    const QString legacy = bridge.file(bridge.partial(), "old.png.part", 90000);
    const QString young = bridge.file(bridge.partial(), "young.png.part", 10);

    QStringList removed = bridge.clean();
    // Both lists are sorted because the test does not depend on the order in which files are
    // removed.
    removed.sort();
    QStringList expected{orphan, legacy};
    expected.sort();
    EXPECT_EQ(removed, expected);
    // The disk is checked as well as the list, so a path reported but not deleted would show.
    EXPECT_TRUE(QFileInfo::exists(liveFile));
    EXPECT_TRUE(QFileInfo::exists(young));
    EXPECT_FALSE(QFileInfo::exists(orphan));
    EXPECT_FALSE(QFileInfo::exists(legacy));
}

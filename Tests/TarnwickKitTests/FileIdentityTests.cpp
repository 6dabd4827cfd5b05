/*
 * Checks file status and identity, folder listing and extended attributes against real files. Each
 * test that touches the disk works in its own QTemporaryDir, which is removed when the test ends.
 * What it sees partly depends on the file system there: a creation time may be absent, and the
 * attribute test needs user attributes to be supported.
 */
#include "Platform/ExtendedAttributes.h"
#include "Platform/FileError.h"
#include "Platform/FileIdentity.h"
#include "Platform/FolderListing.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

TEST(FileIdentity, identifierSurvivesRenameButNotReplacement)
{
    QTemporaryDir dir;
    const QString a = dir.path() + "/a.png";
    const QString b = dir.path() + "/b.png";
    writeFile(a, "one");
    const QString first = FileIdentity::status(a).resourceIdentifier();
    ASSERT_TRUE(QFile::rename(a, b));
    EXPECT_EQ(FileIdentity::status(b).resourceIdentifier(), first);

    // ext4 hands the freed inode straight to the next file; the identity must still differ.
    ASSERT_TRUE(QFile::remove(b));
    // The path and the contents match the removed file, so neither can be what tells the two
    // apart.
    writeFile(b, "one");
    EXPECT_NE(FileIdentity::status(b).resourceIdentifier(), first);
}

TEST(FileIdentity, statusReportsKindSizeAndTimes)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/f";
    writeFile(file, "12345");
    ASSERT_TRUE(QFile::link(file, dir.path() + "/link"));

    const FileStatus status = FileIdentity::status(file);
    EXPECT_TRUE(status.isRegularFile);
    EXPECT_EQ(status.size, 5u);
    EXPECT_GT(status.modified.seconds, 978307200);
    // Not every file system reports a creation time, so this check runs only when there is one.
    if (status.created) {
        // The identifier ends with the creation time, which separates two files that get the same
        // inode in turn. Nanoseconds are padded to nine digits, so 5 becomes 000000005.
        EXPECT_TRUE(status.resourceIdentifier().endsWith(QString::number(status.created->seconds) + "." +
                                                         QString::number(status.created->nanoseconds).rightJustified(9, '0')));
    }

    // By default a link is described as itself; passing true follows it to the target.
    const FileStatus link = FileIdentity::status(dir.path() + "/link");
    EXPECT_TRUE(link.isSymbolicLink);
    EXPECT_FALSE(link.isRegularFile);
    EXPECT_TRUE(FileIdentity::status(dir.path() + "/link", true).isRegularFile);
    EXPECT_TRUE(FileIdentity::status(dir.path()).isDirectory);
}

TEST(FileIdentity, missingFileThrowsNoSuchFileAndTryGivesNothing)
{
    QTemporaryDir dir;
    const QString missing = dir.path() + "/missing.png";
    EXPECT_FALSE(FileIdentity::tryStatus(missing));
    try {
        FileIdentity::status(missing);
        // Reached only if status returned without throwing, which would otherwise let the test
        // pass.
        ADD_FAILURE();
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), FileError::Code::fileNoSuchFile);
        EXPECT_EQ(error.path(), missing);
        EXPECT_TRUE(error.localizedDescription().contains("missing.png"));
    }
}

TEST(FileIdentity, timesCountFromTheReferenceDate)
{
    EXPECT_EQ((FileTime{978307200, 0}.secondsSinceReferenceDate()), 0.0);
    EXPECT_EQ((FileTime{978307200, 500000000}.secondsSinceReferenceDate()), 0.5);
    EXPECT_EQ((FileTime{0, 0}.secondsSinceReferenceDate()), -978307200.0);
    EXPECT_EQ((FileTime{1700000000, 250000000}.secondsSinceReferenceDate()), 721692800.25);
}

TEST(FolderListing, listsVisibleChildrenWithTheirStatus)
{
    QTemporaryDir dir;
    writeFile(dir.path() + "/a.png", "a");
    writeFile(dir.path() + "/.hidden.png", "h");
    QDir().mkpath(dir.path() + "/folder.png");
    // The target does not exist, so the entry can have a status only if the link itself is
    // examined.
    ASSERT_TRUE(QFile::link(dir.path() + "/nowhere", dir.path() + "/dangling.png"));

    auto files = FolderListing::list(dir.path());
    // Sorting by name lets the checks below use fixed positions without relying on the order of
    // the listing.
    std::sort(files.begin(), files.end(), [](const auto& l, const auto& r) { return l.name < r.name; });
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].name, "a.png");
    EXPECT_EQ(files[0].path, dir.path() + "/a.png");
    ASSERT_TRUE(files[0].status);
    EXPECT_TRUE(files[0].status->isRegularFile);
    EXPECT_EQ(files[0].status->resourceIdentifier(), FileIdentity::status(dir.path() + "/a.png").resourceIdentifier());
    EXPECT_EQ(files[1].name, "dangling.png");
    ASSERT_TRUE(files[1].status);
    EXPECT_TRUE(files[1].status->isSymbolicLink);
    EXPECT_EQ(files[2].name, "folder.png");
    ASSERT_TRUE(files[2].status);
    EXPECT_TRUE(files[2].status->isDirectory);
}

TEST(FolderListing, asksTheNameFirstAndListsOnlyWantedChildren)
{
    QTemporaryDir dir;
    writeFile(dir.path() + "/shot.png", "a");
    writeFile(dir.path() + "/notes.txt", "n");
    writeFile(dir.path() + "/.hidden.png", "h");
    QDir().mkpath(dir.path() + "/album.png");

    QStringList asked;
    // The filter sees only the name, so the folder album.png passes like a file; telling them
    // apart is left to the status.
    const auto files = FolderListing::list(dir.path(), [&](const QString& name) {
        asked.append(name);
        return name.endsWith(".png");
    });
    asked.sort();
    EXPECT_EQ(asked, QStringList({"album.png", "notes.txt", "shot.png"})) << "hidden names are never asked about";
    QStringList listed;
    for (const ListedFile& file : files) {
        listed.append(file.name);
        ASSERT_TRUE(file.status) << file.name.toStdString();
    }
    listed.sort();
    EXPECT_EQ(listed, QStringList({"album.png", "shot.png"}));
}

TEST(FolderListing, aFolderThatCannotBeListedThrows)
{
    QTemporaryDir dir;
    writeFile(dir.path() + "/plain", "x");
    // A missing folder and a plain file both throw, so neither can be mistaken for an empty
    // folder.
    EXPECT_THROW(FolderListing::list(dir.path() + "/missing"), FileError);
    EXPECT_THROW(FolderListing::list(dir.path() + "/plain"), FileError);
}

TEST(ExtendedAttributes, writeReadAndRemoveInTheUserNamespace)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/f.png";
    writeFile(file, "x");
    const QString name = "com.example:flag";
    // An attribute that is not set gives an empty result, not an error.
    EXPECT_FALSE(ExtendedAttributes::size(file, name));
    EXPECT_FALSE(ExtendedAttributes::read(file, name, 100));

    ExtendedAttributes::write(file, name, "hello");
    EXPECT_EQ(ExtendedAttributes::size(file, name), 5);
    EXPECT_EQ(ExtendedAttributes::read(file, name, 100), QByteArray("hello"));
    // The limit is inclusive: five bytes fit a limit of 5.
    EXPECT_EQ(ExtendedAttributes::read(file, name, 5), QByteArray("hello"));
    // A value longer than the caller accepts is not cut short.
    EXPECT_FALSE(ExtendedAttributes::read(file, name, 4));

    ExtendedAttributes::remove(file, name);
    // Removing an attribute that is already gone must not throw.
    ExtendedAttributes::remove(file, name);
    EXPECT_FALSE(ExtendedAttributes::size(file, name));
    EXPECT_THROW(ExtendedAttributes::write(dir.path() + "/missing", name, "x"), FileError);
}

/*
 * Checks what FileStore::write returns, throws and leaves on disk, using real files in a temporary
 * folder. The third argument picks the contract: nullopt demands that nothing exists at the URL,
 * while a FileVersion demands that the file there still matches it. A broken demand surfaces as an
 * ImageFailure, which failureOf reduces to its kind; trouble with the disk or the path surfaces as
 * a FileError. Several tests also list the folder afterwards, so that a leftover temporary fails
 * them just as wrong contents would.
 */
#include "Files/FileStore.h"
#include "Image/ImageFailure.h"
#include "Platform/FileError.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

namespace {

// Hidden and system entries are included so that a dot-named temporary or a dangling link shows
// up. Sorting by name lets the result be compared with a literal list.
QStringList everything(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

ImageFailure::Kind failureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const ImageFailure& failure) {
        return failure.kind();
    }
    // Reached when the action returned normally. No test here expects encode, so the caller's
    // comparison fails as well.
    ADD_FAILURE() << "no ImageFailure";
    return ImageFailure::Kind::encode;
}

class FileStoreTest : public ::testing::Test {
protected:
    // Declared first because path and url are initialised from it, in declaration order.
    QTemporaryDir dir;
    QString path = dir.path() + "/image.png";
    QUrl url = QUrl::fromLocalFile(path);
};

}  // namespace

TEST_F(FileStoreTest, aNewFileIsCreatedAndDescribed)
{
    const QByteArray bytes("new contents");
    const FileVersion version = FileStore::write(bytes, url, std::nullopt);
    EXPECT_EQ(readFile(path), bytes);
    EXPECT_EQ(version.size, uint64_t(bytes.size()));
    EXPECT_EQ(version.digest, QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(version, FileVersion::read(url));
    EXPECT_EQ(everything(dir.path()), QStringList{"image.png"});
}

TEST_F(FileStoreTest, withoutAnExpectedVersionAnExistingFileIsNeverReplaced)
{
    writeFile(path, "same");
    // The new bytes equal the old ones, so the refusal must rest on the file's existence and not
    // on a comparison of contents.
    EXPECT_EQ(failureOf([&] { FileStore::write("same", url, std::nullopt); }), ImageFailure::Kind::changed);
    // The link's target does not exist. A check that follows links would take this name for free,
    // yet the link itself must count as an existing entry.
    ASSERT_TRUE(QFile::link(dir.path() + "/nowhere", dir.path() + "/dangling.png"));
    EXPECT_EQ(failureOf([&] { FileStore::write("x", QUrl::fromLocalFile(dir.path() + "/dangling.png"), std::nullopt); }),
              ImageFailure::Kind::changed);
    EXPECT_EQ(readFile(path), "same");
    EXPECT_EQ(everything(dir.path()), (QStringList{"dangling.png", "image.png"}));
}

TEST_F(FileStoreTest, aFileThatAppearsWhileWritingIsNotReplaced)
{
    const auto kind = failureOf([&] {
        // The callback runs while the write is under way, so a check made only at the start would
        // miss this file and let "ours" replace "theirs".
        FileStore::write("ours", url, std::nullopt, [&] { writeFile(path, "theirs"); });
    });
    EXPECT_EQ(kind, ImageFailure::Kind::changed);
    EXPECT_EQ(readFile(path), "theirs");
    EXPECT_EQ(everything(dir.path()), QStringList{"image.png"});
}

TEST_F(FileStoreTest, aWriteUnderWayWhenTheProcessMustEndLeavesNeitherTheFileNorItsTemporary)
{
    QStringList during;
    EXPECT_THROW(FileStore::write("ours", url, std::nullopt,
                                  [&] {
                                      ASSERT_EQ(everything(dir.path()).size(), 1) << "no temporary while writing";
                                      // Removed at once: a process that ends now runs no clean-up of the write.
                                      FileStore::discardUnfinishedWrites();
                                      // Listed inside the callback, because the failing write
                                      // could remove its temporary later and hide a discard that
                                      // did nothing.
                                      during = everything(dir.path());
                                  }),
                 FileError);
    EXPECT_EQ(during, QStringList{});
    EXPECT_EQ(everything(dir.path()), QStringList{});

    FileStore::write("later", url, std::nullopt);
    EXPECT_EQ(readFile(path), "later");
}

TEST_F(FileStoreTest, theExpectedVersionMustStillHold)
{
    struct Case {
        const char* label;
        std::function<void()> change;
        ImageFailure::Kind expected;
    };
    const Case cases[] = {
        {"touched", [&] {
             const struct utimbuf later {time_t(1700000000), time_t(1700000000)};
             ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &later), 0);
         }, ImageFailure::Kind::changed},
        {"replaced by a copy", [&] {
             // The copy is created while the original still exists, so the two cannot share an
             // inode even though their bytes are equal.
             writeFile(dir.path() + "/copy", "original");
             ASSERT_TRUE(QFile::remove(path) && QFile::rename(dir.path() + "/copy", path));
         }, ImageFailure::Kind::changed},
        {"rewritten", [&] { writeFile(path, "ORIGINAL"); }, ImageFailure::Kind::changed},
        {"deleted", [&] { ASSERT_TRUE(QFile::remove(path)); }, ImageFailure::Kind::missing},
    };
    for (const Case& c : cases) {
        writeFile(path, "original");
        const FileVersion before = FileVersion::read(url);
        c.change();
        // Records what the outside change left, which a refused write must keep. For the deleted
        // file this is empty, so a write that recreated it would fail the comparison below.
        const QByteArray left = QFile::exists(path) ? readFile(path) : QByteArray();
        EXPECT_EQ(failureOf([&] { FileStore::write("edited", url, before); }), c.expected) << c.label;
        if (QFile::exists(path)) {
            EXPECT_EQ(readFile(path), left) << c.label;
        }
        EXPECT_FALSE(everything(dir.path()).join(",").contains(".tmp")) << c.label;
    }
}

TEST_F(FileStoreTest, eachWriteReturnsTheVersionTheNextOneExpects)
{
    writeFile(path, "v0");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    const FileVersion v0 = FileVersion::read(url);
    const FileVersion v1 = FileStore::write("v1", url, v0);
    // A new inode shows that a write puts another file in place instead of overwriting the bytes
    // of the old one.
    EXPECT_NE(v1.inode, v0.inode);
    const FileVersion v2 = FileStore::write("v2", url, v1);
    EXPECT_EQ(readFile(path), "v2");
    // v0 describes two bytes and the file again holds two, so the size cannot give the stale
    // version away.
    EXPECT_EQ(failureOf([&] { FileStore::write("v3", url, v0); }), ImageFailure::Kind::changed);
    EXPECT_EQ(FileVersion::read(url), v2);

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "a replaced file keeps its permissions";
}

TEST_F(FileStoreTest, aWriteThatFailsOnAFullDiskKeepsTheOldFileAndLeavesNoTemporary)
{
    // The old 1000 bytes lie below the limit of 4096 and the new 8000 above it, so the failure
    // strikes while new data is being written.
    const QByteArray before(1000, 'o');
    const FileVersion first = FileStore::write(before, url, std::nullopt);
    {
        const FileSizeLimit fullDisk(4096);
        EXPECT_THROW(FileStore::write(QByteArray(8000, 'n'), url, first), FileError);
        EXPECT_THROW(FileStore::write(QByteArray(8000, 'n'), QUrl::fromLocalFile(dir.path() + "/new.png"), std::nullopt),
                     FileError);
    }
    EXPECT_EQ(readFile(path), before);
    // The whole version is compared, so putting the old bytes back into a fresh file would not
    // pass.
    EXPECT_EQ(FileVersion::read(url), first);
    EXPECT_EQ(everything(dir.path()), QStringList{"image.png"});
}

TEST_F(FileStoreTest, aFolderThatIsMissingGivesAFileError)
{
    EXPECT_THROW(FileStore::write("x", QUrl::fromLocalFile(dir.path() + "/missing/image.png"), std::nullopt), FileError);
    EXPECT_THROW(FileStore::write("x", QUrl("https://example.com/a.png"), std::nullopt), FileError);
}

#include "Platform/FileError.h"
#include "Platform/PosixFile.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

mode_t permissions(const QString& path)
{
    struct stat status {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    return status.st_mode & 07777;
}

}  // namespace

TEST(PosixFile, writeReplacingReplacesWholeFileWithItsModeAndLeavesNoTemporary)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("journal.json"));
    PosixFile::writeReplacing(path, "first, longer contents", 0600);
    PosixFile::writeReplacing(path, "second", 0600);
    EXPECT_EQ(PosixFile::read(path), QByteArray("second"));
    EXPECT_EQ(permissions(path), mode_t(0600));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("journal.json")});
}

TEST(PosixFile, writeReplacingOnAFullDiskThrowsAndKeepsTheOldFileWhole)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("manifest.json"));
    PosixFile::writeReplacing(path, "old contents", 0644);
    {
        const FileSizeLimit fullDisk(4096);
        EXPECT_THROW(PosixFile::writeReplacing(path, QByteArray(8000, 'n'), 0644), FileError);
    }
    EXPECT_EQ(PosixFile::read(path), QByteArray("old contents"));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("manifest.json")});
}

TEST(PosixFile, writeReplacingIntoAMissingFolderThrowsAndCreatesNothing)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("missing/file"));
    EXPECT_THROW(PosixFile::writeReplacing(path, "x", 0644), FileError);
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("missing"))));
}

TEST(PosixFile, renameWithoutReplacingRefusesAnExistingName)
{
    QTemporaryDir folder;
    const QByteArray from = QFile::encodeName(folder.filePath(QStringLiteral("from")));
    const QByteArray to = QFile::encodeName(folder.filePath(QStringLiteral("to")));
    PosixFile::writeReplacing(QString::fromUtf8(from), "new", 0644);
    PosixFile::writeReplacing(QString::fromUtf8(to), "old", 0644);

    EXPECT_EQ(PosixFile::renameWithoutReplacing(from, to), EEXIST);
    EXPECT_EQ(PosixFile::read(QString::fromUtf8(to)), QByteArray("old"));

    ::unlink(to.constData());
    EXPECT_EQ(PosixFile::renameWithoutReplacing(from, to), 0);
    EXPECT_EQ(PosixFile::read(QString::fromUtf8(to)), QByteArray("new"));
    EXPECT_FALSE(QFileInfo::exists(QString::fromUtf8(from)));
}

TEST(PosixFile, makeFoldersCreatesParentsAndRefusesAFileInTheWay)
{
    QTemporaryDir folder;
    PosixFile::makeFolders(folder.filePath(QStringLiteral("a/b/c")), 0700);
    EXPECT_TRUE(QFileInfo(folder.filePath(QStringLiteral("a/b/c"))).isDir());
    EXPECT_EQ(permissions(folder.filePath(QStringLiteral("a/b"))), mode_t(0700));

    PosixFile::writeReplacing(folder.filePath(QStringLiteral("file")), "x", 0644);
    try {
        PosixFile::makeFolders(folder.filePath(QStringLiteral("file/sub")), 0700);
        FAIL() << "a file in the way must fail";
    } catch (const FileError& error) {
        EXPECT_EQ(error.posixError(), ENOTDIR);
        EXPECT_EQ(error.path(), folder.filePath(QStringLiteral("file")));
    }
    try {
        PosixFile::makeFolders(folder.filePath(QStringLiteral("file")), 0700);
        FAIL() << "a file where the folder should be must fail";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), FileError::Code::fileWriteFileExists);
        EXPECT_EQ(error.path(), folder.filePath(QStringLiteral("file")));
    }
}

TEST(PosixFile, tryReadReportsTheErrnoOfAMissingFile)
{
    QTemporaryDir folder;
    const auto [bytes, error] = PosixFile::tryRead(folder.filePath(QStringLiteral("none")));
    EXPECT_FALSE(bytes.has_value());
    EXPECT_EQ(error, ENOENT);
}

TEST(PosixFile, replacesAFileWhoseNameUsesTheWholeLimit)
{
    QTemporaryDir folder;
    // 85 three-byte characters: 255 bytes, the longest name the file system takes.
    const QString name = QString(85, QChar(0x5904));
    ASSERT_EQ(name.toUtf8().size(), 255);
    const QString path = folder.filePath(name);
    PosixFile::writeReplacing(path, "first", 0644);
    PosixFile::writeReplacing(path, "second", 0644);
    EXPECT_EQ(PosixFile::read(path), QByteArray("second"));
    EXPECT_EQ(QFileInfo(PosixFile::temporaryPathBeside(path)).fileName().toUtf8().size(), 30);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

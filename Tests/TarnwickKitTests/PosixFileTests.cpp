/*
 * Checks the file helpers against a real temporary folder: replacing writes, renames, folder
 * creation, reads and moving a file aside. Failures reach the caller in two ways. writeReplacing,
 * makeFolders and moveAside throw FileError, while renameWithoutReplacing, tryRead and
 * openRegularFile report an errno value, with 0 for success. Several tests list the folder
 * afterwards, hidden names included, because a temporary file left behind would show up there.
 */
#include "Platform/FileError.h"
#include "Platform/PosixFile.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t permissions(const QString& path)
{
    struct stat status {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    // The mask drops the file type bits. If stat fails, the failure is recorded and the zeroed
    // status yields 0.
    return status.st_mode & 07777;
}

}  // namespace

TEST(PosixFile, writeReplacingReplacesWholeFileWithItsModeAndLeavesNoTemporary)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("journal.json"));
    PosixFile::writeReplacing(path, "first, longer contents", 0600);
    // Shorter than the first text, so writing over the old bytes without truncating would leave a
    // tail.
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
        // Writes beyond 4096 bytes fail while this object lives, and 8000 are asked for. The block
        // ends before the checks, so they run without the limit.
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
    // The parent must not appear as a side effect; creating folders is left to makeFolders.
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("missing"))));
}

TEST(PosixFile, renameWithoutReplacingRefusesAnExistingName)
{
    QTemporaryDir folder;
    const QByteArray from = QFile::encodeName(folder.filePath(QStringLiteral("from")));
    const QByteArray to = QFile::encodeName(folder.filePath(QStringLiteral("to")));
    PosixFile::writeReplacing(QString::fromUtf8(from), "new", 0644);
    PosixFile::writeReplacing(QString::fromUtf8(to), "old", 0644);

    // The refusal comes back as a value, not as an exception, and the old target must survive the
    // attempt.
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
    // Parents made on the way get the requested mode too. 0700 has no group or other bits, so the
    // usual umasks leave it unchanged.
    EXPECT_EQ(permissions(folder.filePath(QStringLiteral("a/b"))), mode_t(0700));

    PosixFile::writeReplacing(folder.filePath(QStringLiteral("file")), "x", 0644);
    try {
        PosixFile::makeFolders(folder.filePath(QStringLiteral("file/sub")), 0700);
        FAIL() << "a file in the way must fail";
    } catch (const FileError& error) {
        EXPECT_EQ(error.posixError(), ENOTDIR);
        // The path names the component in the way, not the folder asked for.
        EXPECT_EQ(error.path(), folder.filePath(QStringLiteral("file")));
    }
    try {
        PosixFile::makeFolders(folder.filePath(QStringLiteral("file")), 0700);
        FAIL() << "a file where the folder should be must fail";
    } catch (const FileError& error) {
        // A file at the last component is a different failure from one further up, which gives
        // ENOTDIR.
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
    // The second write has to replace an existing file, so replacement is exercised at the name
    // limit and not just creation.
    PosixFile::writeReplacing(path, "second", 0644);
    EXPECT_EQ(PosixFile::read(path), QByteArray("second"));
    // The temporary name has its own length of 30 bytes. One made by adding a suffix to the
    // 255-byte name would be too long to create.
    EXPECT_EQ(QFileInfo(PosixFile::temporaryPathBeside(path)).fileName().toUtf8().size(), 30);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(PosixFile, opensOnlyRegularFilesAndNeverBlocksOnWhatAnotherProgramPlaced)
{
    QTemporaryDir folder;
    const QString regular = folder.filePath(QStringLiteral("shot.png"));
    writeFile(regular, "contents");
    const QString fifo = folder.filePath(QStringLiteral("web-capture-1.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    // Creates the link and returns its path, so the table below can make its links while it is
    // being built.
    const auto link = [&](const QString& name, const QString& target) {
        const QString path = folder.filePath(name);
        EXPECT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
        return path;
    };
    struct Case {
        const char* name;
        QString path;
        int error;  // 0: opened, and read whole
    };
    // Links are followed by default and judged by their target. The FIFO and the device give
    // EINVAL, while a folder has its own error, EISDIR.
    const std::vector<Case> cases {
        {"a regular file", regular, 0},
        {"a link to a regular file", link(QStringLiteral("linked.png"), regular), 0},
        // Opening a FIFO without a writer would block for good.
        {"a FIFO", fifo, EINVAL},
        {"a link to a FIFO", link(QStringLiteral("to-fifo.png"), fifo), EINVAL},
        // Reading it would never end.
        {"an endless device", QStringLiteral("/dev/zero"), EINVAL},
        {"a folder", folder.path(), EISDIR},
        {"nothing", folder.filePath(QStringLiteral("gone.png")), ENOENT},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The three ways in must agree on each case: a bare descriptor, a whole read and an
        // already constructed QFile.
        const auto [descriptor, error] = PosixFile::openRegularFile(test.path);
        EXPECT_EQ(descriptor.isOpen(), test.error == 0);
        EXPECT_EQ(error, test.error);
        const auto [bytes, readError] = PosixFile::tryRead(test.path);
        EXPECT_EQ(bytes, test.error == 0 ? std::optional(QByteArray("contents")) : std::nullopt);
        EXPECT_EQ(readError, test.error);
        QFile file;
        EXPECT_EQ(PosixFile::openRegularFile(file, test.path), test.error);
        // A QFile left closed is not read; it stands for empty contents.
        EXPECT_EQ(file.isOpen() ? file.readAll() : QByteArray(), test.error == 0 ? QByteArray("contents") : QByteArray());
    }
    // Without following links, a link is refused as such.
    EXPECT_EQ(PosixFile::openRegularFile(folder.filePath(QStringLiteral("linked.png")), false).second, ELOOP);
}

TEST(PosixFile, moveAsideKeepsEveryEarlierFileKeptTheSameWay)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("recovery.json"));
    QStringList aside;
    // Each round puts a new file at the same path. The first takes the plain suffix and later ones
    // count from 2, so none overwrites an earlier one.
    for (const QByteArray& contents : {QByteArray("first"), QByteArray("second"), QByteArray("third")}) {
        writeFile(path, contents);
        aside.append(QFileInfo(PosixFile::moveAside(path)).fileName());
        EXPECT_FALSE(QFileInfo::exists(path));
    }
    EXPECT_EQ(aside, (QStringList {QStringLiteral("recovery.json.corrupt"), QStringLiteral("recovery.json.corrupt-2"),
                                   QStringLiteral("recovery.json.corrupt-3")}));
    EXPECT_EQ(PosixFile::read(folder.filePath(QStringLiteral("recovery.json.corrupt"))), QByteArray("first"));
    EXPECT_EQ(PosixFile::read(folder.filePath(QStringLiteral("recovery.json.corrupt-3"))), QByteArray("third"));
    try {
        // After three moves the path is empty, so a fourth has nothing to rename and throws.
        PosixFile::moveAside(path);
        ADD_FAILURE() << "nothing was there to move";
    } catch (const FileError& failure) {
        EXPECT_EQ(failure.posixError(), ENOENT);
    }
}

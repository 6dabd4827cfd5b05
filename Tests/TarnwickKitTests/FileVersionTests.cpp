/*
 * Checks how a FileVersion is read from disk and how it survives JSON. A version combines size,
 * modification time, inode and a SHA-256 digest of the contents, and two versions are equal only
 * if the tested fields agree, so the same bytes under a new date or inode count as a change. The
 * digest is also tested while the file shrinks or grows under the reader, through a callback that
 * reports progress. The JSON tests demand exact values back, since a rounded date or inode would
 * make an unchanged file look changed.
 */
#include "Codec/JsonCodec.h"
#include "Codec/JsonDecodingError.h"
#include "Files/FileVersion.h"
#include "Platform/FileError.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace {

QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

}  // namespace

TEST(FileVersion, describesSizeDateInodeAndWholeContents)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/a.png";
    QByteArray bytes(3 * 1024 * 1024 + 17, '\0');
    // 251 is prime, so the pattern repeats after 251 bytes and does not line up with blocks whose
    // size is a power of two. A block that was skipped, repeated or swapped would therefore alter
    // the digest.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 31 % 251);
    writeFile(path, bytes);

    const FileVersion version = FileVersion::read(QUrl::fromLocalFile(path));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(version.size, uint64_t(bytes.size()));
    EXPECT_EQ(version.inode, uint64_t(st.st_ino));
    // The doubles are compared exactly. The whole seconds are subtracted as integers before the
    // fraction is added, and another order of operations could round the last bit differently.
    EXPECT_EQ(version.modified, double(st.st_mtim.tv_sec - 978307200) + 1.0e-9 * double(st.st_mtim.tv_nsec));
    EXPECT_EQ(version.digest, sha256(bytes));
    EXPECT_EQ(version.digest.size(), 64);
}

TEST(FileVersion, emptyFileHasSizeZeroAndTheDigestOfNoBytes)
{
    QTemporaryDir dir;
    writeFile(dir.path() + "/empty", {});
    const FileVersion version = FileVersion::read(QUrl::fromLocalFile(dir.path() + "/empty"));
    EXPECT_EQ(version.size, 0u);
    EXPECT_EQ(version.digest, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(FileVersion, touchingOrReplacingWithTheSameBytesIsAChange)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/a.png";
    writeFile(path, "same");
    const QUrl url = QUrl::fromLocalFile(path);
    const FileVersion original = FileVersion::read(url);
    EXPECT_EQ(FileVersion::read(url), original);

    const struct utimbuf later {time_t(1700000000), time_t(1700000000)};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &later), 0);
    const FileVersion touched = FileVersion::read(url);
    EXPECT_NE(touched, original);
    EXPECT_EQ(touched.digest, original.digest);

    // Another program saving by replacement: same bytes and date, new file number.
    writeFile(dir.path() + "/copy", "same");
    // With dates, sizes and bytes equal, the inode is the one field left to differ. The copy is
    // made before the original is removed, so its inode cannot be the same.
    ASSERT_EQ(::utime(QFile::encodeName(dir.path() + "/copy").constData(), &later), 0);
    ASSERT_TRUE(QFile::remove(path) && QFile::rename(dir.path() + "/copy", path));
    const FileVersion replaced = FileVersion::read(url);
    EXPECT_EQ(replaced.modified, touched.modified);
    EXPECT_NE(replaced.inode, touched.inode);
    EXPECT_NE(replaced, touched);
}

TEST(FileVersion, aFileThatChangesSizeWhileHashedGivesTheBytesReadWithoutCrashing)
{
    // Another program shortens or extends the file at some point of the read:
    // the digest covers what was there to read, and the process lives on.
    struct Case {
        const char* name;
        bool onceOpened;     // change right after opening, else after the first piece
        // Zero or more is the new length in bytes, and -2 means 1000 bytes past what had been
        // hashed when the change was made.
        qint64 truncateTo;   // -1 to append instead
    };
    const Case cases[] = {
        {"emptied once opened", true, 0},
        {"shortened once opened", true, 5000},
        {"emptied after a piece", false, 0},
        {"shortened just past the first piece", false, -2},
        {"extended after a piece", false, -1},
    };
    QByteArray original(3 * 1024 * 1024 + 17, '\0');
    for (qsizetype i = 0; i < original.size(); ++i)
        original[i] = char(i * 31 % 251);
    const QByteArray appended(100000, 'z');

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.path() + "/shrinking.png";
        writeFile(path, original);
        std::optional<uint64_t> changedAt;
        const QString digest = FileVersion::contentDigest(path, [&](uint64_t hashed) {
            // The argument is the number of bytes hashed so far, with 0 meaning opened but not yet
            // read. Once changedAt is set, later calls do nothing, so the file is changed once and
            // an append cannot keep feeding the reader.
            if (changedAt || (!c.onceOpened && hashed == 0))
                return;
            changedAt = hashed;
            if (c.truncateTo == -1) {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::Append));
                ASSERT_EQ(file.write(appended), appended.size());
                return;
            }
            // If 1,048,576 bytes had been hashed, for example, the -2 case would cut the file at
            // 1,049,576, leaving 1000 bytes still to read.
            const qint64 length = c.truncateTo == -2 ? qint64(hashed) + 1000 : c.truncateTo;
            ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), length), 0);
        });
        ASSERT_TRUE(changedAt) << "the file was never changed";
        if (!c.onceOpened) {
            ASSERT_GT(*changedAt, 0u);
        }
        // A change made after the last byte was hashed would prove nothing about reading a moving
        // file.
        ASSERT_LT(*changedAt, uint64_t(original.size())) << "the whole file was hashed in one piece";
        QByteArray expected;
        // Bytes already hashed cannot be taken back, so a cut leaves the larger of the two
        // lengths. Shortened once opened gives max(0, 5000) = 5000 bytes; emptied after a piece of
        // n bytes gives max(n, 0) = n.
        if (c.truncateTo == -1)
            expected = original + appended;
        else if (c.truncateTo == -2)
            expected = original.left(qsizetype(*changedAt) + 1000);
        else
            expected = original.left(std::max(qsizetype(*changedAt), qsizetype(c.truncateTo)));
        EXPECT_EQ(digest, sha256(expected));
    }
}

TEST(FileVersion, missingFileThrowsFileError)
{
    QTemporaryDir dir;
    EXPECT_THROW(FileVersion::read(QUrl::fromLocalFile(dir.path() + "/missing")), FileError);
}

TEST(FileVersion, aFifoOrAnEndlessDeviceIsRefusedAtOnce)
{
    QTemporaryDir dir;
    const QString fifo = dir.path() + "/linked.png";
    // Opening a FIFO for reading normally waits for a writer, and /dev/zero never ends, so the
    // kind of file has to be checked before its contents are read.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    for (const QString& path : {fifo, QStringLiteral("/dev/zero")}) {
        SCOPED_TRACE(path.toStdString());
        try {
            FileVersion::read(QUrl::fromLocalFile(path));
            ADD_FAILURE() << "read a version of something that is no file";
        } catch (const FileError& failure) {
            EXPECT_EQ(failure.posixError(), EINVAL);
        }
    }
}

TEST(FileVersion, jsonReadsBackBitForBit)
{
    for (double modified : {721692800.123456789, -1.0e-9, FileVersion::distantPast, 0.1 + 0.2}) {
        // The inode is 2^53 + 1, which a double cannot hold: it would come back as
        // 9007199254740992. Among the dates, 0.1 + 0.2 needs seventeen significant digits to read
        // back exactly.
        const FileVersion version{123456789012ull, modified, 9007199254740993ull, QString(64, 'a')};
        const QJsonObject object = version.toJson().toObject();
        EXPECT_EQ(object.keys(), (QStringList{"digest", "inode", "modified", "size"}));
        EXPECT_EQ(FileVersion::fromJson(object), version);
        // Through the text of a file too, as recovery.json holds it.
        const QJsonValue reread = JsonCodec::decodeArray(JsonCodec::parse(JsonCodec::serialize(QJsonArray{object}))).at(0);
        EXPECT_EQ(FileVersion::fromJson(reread), version);
    }
}

TEST(FileVersion, jsonKeepsFileNumbersThatUseAllSixtyFourBits)
{
    // Overlay file systems put the layer in the high bits of the file number.
    for (uint64_t inode : {uint64_t(1) << 63, (uint64_t(1) << 62) | 12345, std::numeric_limits<uint64_t>::max()}) {
        // 2^63 and the maximum lie beyond a signed 64-bit integer, while 2^62 + 12345 fits one but
        // not a double, so neither detour would keep the three values.
        const FileVersion version{5, 1.5, inode, QString(64, 'c')};
        const QByteArray text = JsonCodec::serialize(QJsonArray{version.toJson()});
        EXPECT_EQ(FileVersion::fromJson(JsonCodec::decodeArray(JsonCodec::parse(text)).at(0)), version) << text.toStdString();
    }
}

TEST(FileVersion, jsonWithoutAKeyOrWithAWrongTypeFails)
{
    const QJsonObject valid = FileVersion{5, 1.5, 7, QString(64, 'b')}.toJson().toObject();
    for (const QString& key : valid.keys()) {
        QJsonObject missing = valid;
        missing.remove(key);
        EXPECT_THROW(FileVersion::fromJson(missing), JsonDecodingError) << key.toStdString();
        QJsonObject wrong = valid;
        // The text "3" could be converted to a number, so this also shows that the reader does not
        // convert between types.
        wrong.insert(key, key == "digest" ? QJsonValue(3) : QJsonValue("3"));
        EXPECT_THROW(FileVersion::fromJson(wrong), JsonDecodingError) << key.toStdString();
    }
    QJsonObject negative = valid;
    negative.insert("size", -1);
    EXPECT_THROW(FileVersion::fromJson(negative), JsonDecodingError);
    for (const char* key : {"size", "inode"}) {
        QJsonObject fraction = valid;
        // The key modified is left out here because a fraction is a proper value for it.
        fraction.insert(key, 1.5);
        EXPECT_THROW(FileVersion::fromJson(fraction), JsonDecodingError) << key;
    }
    EXPECT_THROW(FileVersion::fromJson(QJsonValue(3)), JsonDecodingError);
}

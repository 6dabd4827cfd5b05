/*
 * Checks the size, time and inode that identify one state of a video file. The first test changes
 * a real file step by step and expects a different version after each change; the others send
 * versions through JSON and back, and feed in documents that must be refused.
 */
#include "Codec/JsonCodec.h"
#include "Platform/FileError.h"
#include "Video/VideoFileVersion.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>

#include <limits>

namespace {

void setModified(const QString& path, timespec when) {
    // utimensat takes the access time first and the modification time second; both get the same
    // value.
    const timespec times[2] = {when, when};
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

}  // namespace

TEST(VideoFileVersion, changesWithSizeTimeAndFileButNotOtherwise) {
    QTemporaryDir folder;
    const QString path = folder.filePath("a.mov");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("12345");
    }
    setModified(path, {1700000000, 123456789});
    const QUrl url = QUrl::fromLocalFile(path);
    const VideoFileVersion first = VideoFileVersion::read(url);
    EXPECT_EQ(first.size, 5u);
    // The time counts seconds from the start of 2001, which is 978307200 in Unix time, so the
    // result is about 721692800.123.
    EXPECT_DOUBLE_EQ(first.modified, 1700000000.123456789 - 978307200.0);
    EXPECT_EQ(VideoFileVersion::read(url), first);

    // Touched: same size, new time, even by a nanosecond-scale step.
    setModified(path, {1700000000, 123457789});
    // The step is 1000 ns. Doubles of this size lie about 119 ns apart, so the step survives,
    // whereas a single nanosecond would be lost.
    const VideoFileVersion touched = VideoFileVersion::read(url);
    EXPECT_EQ(touched.size, first.size);
    EXPECT_NE(touched, first);

    // Replaced by another file of the same size and time.
    {
        QFile file(folder.filePath("b.mov"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("12345");
    }
    setModified(folder.filePath("b.mov"), {1700000000, 123457789});
    // Both files exist until the rename, so they cannot share an inode. Size and time are equal,
    // which leaves the inode as the only difference.
    ASSERT_EQ(::rename(QFile::encodeName(folder.filePath("b.mov")).constData(), QFile::encodeName(path).constData()), 0);
    EXPECT_NE(VideoFileVersion::read(url), touched);

    try {
        VideoFileVersion::read(QUrl::fromLocalFile(folder.filePath("missing.mov")));
        ADD_FAILURE() << "no error";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), FileError::Code::fileNoSuchFile);
    }
}

TEST(VideoFileVersion, jsonKeepsEveryValueExactly) {
    // The edges of each field: inodes of 2^63 and above do not fit a signed 64-bit JSON integer,
    // and 0.1 + 0.2 needs 17 digits to come back unchanged.
    const VideoFileVersion versions[] = {
        {0, 0, 0},
        {123456789, 786349200.123456789, 424242},
        {std::numeric_limits<int64_t>::max(), -63114076800.0, std::numeric_limits<uint64_t>::max()},
        {1, 0.1 + 0.2, uint64_t(1) << 63},
    };
    for (const VideoFileVersion& version : versions) {
        const QByteArray text = QJsonDocument(version.toJson().toObject()).toJson(QJsonDocument::Compact);
        const VideoFileVersion back = VideoFileVersion::fromJson(QJsonDocument::fromJson(text).object());
        EXPECT_EQ(back, version) << text.toStdString();
    }
    const QJsonObject written = VideoFileVersion{5, 1.5, 7}.toJson().toObject();
    EXPECT_EQ(written, (QJsonObject{{"size", 5}, {"modified", 1.5}, {"inode", 7}}));
    // The size has to be held as an integer, because a double is exact only up to 2^53.
    EXPECT_EQ(written.value("size").toVariant().typeId(), QMetaType::LongLong);
}

TEST(VideoFileVersion, jsonWithoutAFieldOrOfTheWrongShapeFails) {
    const char* documents[] = {
        R"({"modified": 1.5, "inode": 7})",
        R"({"size": 5, "inode": 7})",
        R"({"size": 5, "modified": 1.5})",
        R"({"size": -5, "modified": 1.5, "inode": 7})",
        R"({"size": 5.5, "modified": 1.5, "inode": 7})",
        R"({"size": "5", "modified": 1.5, "inode": 7})",
        R"({"size": 5, "modified": "2024-01-01", "inode": 7})",
        R"({"size": 5, "modified": 1.5, "inode": null})",
        R"([5, 1.5, 7])",
    };
    for (const char* document : documents) {
        // Parsed outside EXPECT_THROW, so the expected error can only come from fromJson.
        const QJsonValue value = JsonCodec::parse(QByteArray(document));
        EXPECT_THROW(VideoFileVersion::fromJson(value), JsonDecodingError) << document;
    }
    // Field order does not matter, and an unknown field is ignored.
    EXPECT_EQ(VideoFileVersion::fromJson(JsonCodec::parse(R"({"inode": 7, "size": 5, "modified": 1.5, "x": 1})")),
        (VideoFileVersion{5, 1.5, 7}));
}

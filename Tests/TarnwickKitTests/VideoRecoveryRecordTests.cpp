/*
 * Checks how a video recovery record is written to JSON and read back, singly through toJson and
 * fromJson and as a file through encodeList and decodeList. Two builders supply the data: one sets
 * the optional fields, the other makes raw JSON with the required keys alone, from which a key can
 * be dropped or replaced. Valid records go out and back and are compared field by field, and the
 * written JSON itself is checked for its form. Broken records must throw JsonDecodingError, both
 * alone and beside a good record in a list.
 */
#include "Codec/JsonCodec.h"
#include "Video/VideoRecoveryRecord.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// The values are chosen to expose loss on the way through JSON: fractions with many digits, a
// screen frame with a negative origin, a name with spaces, and a bookmark holding a zero byte and
// a byte that is not valid UTF-8.
VideoRecoveryRecord fullRecord() {
    Expiration expiration(Origin::screenshot, 123.456789);
    expiration.pinned = true;
    // The bookmark needs its explicit length of 11 (2 bytes, 8 letters, 1 byte), because a zero
    // byte comes first and would otherwise end the string at once. Its literal is split after \x01
    // because the b of "bookmark" is a hex digit and would be read as part of the escape.
    return VideoRecoveryRecord{
        QUuid::fromString(QStringLiteral("6f1c2d3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f")),
        QStringLiteral("Screen Recording 2025-03-01 at 10.00.00.mov"),
        QUrl::fromLocalFile(QStringLiteral("/home/me/Movies/Screen Recording 2025-03-01 at 10.00.00.mov")),
        QByteArray("\x00\x01" "bookmark\xff", 11),
        VideoFileVersion{987654321, 762526800.123456789, 4242},
        12.345678901234567,
        expiration,
        QRectF(1200, 640, 216, 158),
        QRectF(0.5, -1080, 1920, 1080.25),
    };
}

// Text that does not parse, or whose top level is no object, comes out as an empty object rather
// than an error.
QJsonObject objectOf(const QByteArray& text) {
    return QJsonDocument::fromJson(text).object();
}

// The six keys every record carries.
QByteArray minimalRecord(const QString& drop = {}) {
    QJsonObject object{
        {"id", "6F1C2D3E-4A5B-4C6D-8E9F-0A1B2C3D4E5F"},
        {"name", "a.mov"},
        {"currentURL", "file:///tmp/a.mov"},
        {"version", QJsonObject{{"size", 1}, {"modified", 2.5}, {"inode", 3}}},
        {"duration", 4.25},
        {"expiration", QJsonObject{{"remaining", 300}, {"pinned", true}, {"origin", "screenshot"}}},
    };
    // With the default argument no key matches and nothing is removed, so the complete record is
    // returned.
    object.remove(drop);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Uses EXPECT throughout, so one differing field does not hide the others. The doubles are
// compared with ==, so a number written with too few digits fails here.
void expectSameRecord(const VideoRecoveryRecord& actual, const VideoRecoveryRecord& expected) {
    EXPECT_EQ(actual.id, expected.id);
    EXPECT_EQ(actual.name, expected.name);
    EXPECT_EQ(actual.currentURL, expected.currentURL);
    EXPECT_EQ(actual.bookmark, expected.bookmark);
    EXPECT_EQ(actual.version, expected.version);
    EXPECT_EQ(actual.duration, expected.duration);
    EXPECT_EQ(actual.expiration.remaining, expected.expiration.remaining);
    EXPECT_EQ(actual.expiration.pinned, expected.expiration.pinned);
    EXPECT_EQ(actual.expiration.origin(), expected.expiration.origin());
    EXPECT_EQ(actual.pinnedFrame, expected.pinnedFrame);
    EXPECT_EQ(actual.pinnedScreenFrame, expected.pinnedScreenFrame);
}

}  // namespace

TEST(VideoRecoveryRecord, aFullRecordReadsBackExactly) {
    const VideoRecoveryRecord record = fullRecord();
    const QByteArray file = VideoRecoveryRecord::encodeList({record, record});
    const std::vector<VideoRecoveryRecord> back = VideoRecoveryRecord::decodeList(file);
    // Must stop the test on failure, since the next lines index both elements.
    ASSERT_EQ(back.size(), 2u);
    expectSameRecord(back[0], record);
    expectSameRecord(back[1], record);
    // Written again, the bytes do not move.
    EXPECT_EQ(VideoRecoveryRecord::encodeList(back), file);

    const QJsonObject object = QJsonDocument::fromJson(file).array().at(0).toObject();
    // Six required keys plus bookmark, pinnedFrame and pinnedScreenFrame.
    EXPECT_EQ(object.keys().size(), 9);
    // The id was given in lower case; the written form is upper case.
    EXPECT_EQ(object.value("id").toString(), QStringLiteral("6F1C2D3E-4A5B-4C6D-8E9F-0A1B2C3D4E5F"));
    EXPECT_EQ(object.value("currentURL").toString(),
        QStringLiteral("file:///home/me/Movies/Screen%20Recording%202025-03-01%20at%2010.00.00.mov"));
    // Eleven bytes make four groups of four characters, the last padded with one "=". The "/"
    // shows the standard Base64 alphabet, not the URL-safe one.
    EXPECT_EQ(object.value("bookmark").toString(), QStringLiteral("AAFib29rbWFya/8="));
    // A frame is a pair of pairs: the origin first, then the size.
    EXPECT_EQ(QJsonDocument(object.value("pinnedFrame").toArray()).toJson(QJsonDocument::Compact),
        QByteArray("[[1200,640],[216,158]]"));
    EXPECT_EQ(object.value("version").toObject().value("inode").toInteger(), 4242);
}

TEST(VideoRecoveryRecord, theOptionalFieldsAreLeftOutWhenAbsent) {
    // The optional keys are missing from the first text and null in the second, which also carries
    // an unknown key and a lower-case id. Both must read as the same record.
    for (const QByteArray& text : {minimalRecord(),
             QByteArray(R"({"id":"6f1c2d3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f","name":"a.mov","currentURL":"file:///tmp/a.mov",)"
                        R"("bookmark":null,"pinnedFrame":null,"pinnedScreenFrame":null,"extra":[1],)"
                        R"("version":{"size":1,"modified":2.5,"inode":3},"duration":4.25,)"
                        R"("expiration":{"remaining":300,"pinned":true,"origin":"screenshot"}})")}) {
        const VideoRecoveryRecord record = VideoRecoveryRecord::fromJson(objectOf(text));
        EXPECT_FALSE(record.bookmark);
        EXPECT_FALSE(record.pinnedFrame);
        EXPECT_FALSE(record.pinnedScreenFrame);
        EXPECT_EQ(record.id, QUuid::fromString(QStringLiteral("6F1C2D3E-4A5B-4C6D-8E9F-0A1B2C3D4E5F")));
        // The extra parentheses keep the macro from splitting its arguments at the commas inside
        // the braces.
        EXPECT_EQ(record.version, (VideoFileVersion{1, 2.5, 3}));
        EXPECT_EQ(record.duration, 4.25);

        const QJsonObject written = record.toJson().toObject();
        // Compares objects, not text, so key order plays no part. For the second text this also
        // shows that null and unknown keys are dropped on writing, not copied through.
        EXPECT_EQ(written, objectOf(minimalRecord()));
    }
}

TEST(VideoRecoveryRecord, aRecordThatBreaksAnyRuleFailsAndWithItTheFile) {
    const QByteArray good = minimalRecord();
    // Inserting under an existing key replaces its value, so each case differs from the good
    // record in one place.
    const auto with = [&](const char* key, const QJsonValue& value) {
        QJsonObject object = objectOf(good);
        object.insert(QString::fromLatin1(key), value);
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    };
    const struct {
        const char* problem;
        QByteArray record;
    } cases[] = {
        {"no duration", minimalRecord("duration")},
        {"no version", minimalRecord("version")},
        {"no id", minimalRecord("id")},
        {"no name", minimalRecord("name")},
        {"no currentURL", minimalRecord("currentURL")},
        {"no expiration", minimalRecord("expiration")},
        {"a version without inode", with("version", QJsonObject{{"size", 1}, {"modified", 2.5}})},
        {"an expiration without pinned", with("expiration", QJsonObject{{"remaining", 3}, {"origin", "imported"}})},
        {"an unknown origin", with("expiration", QJsonObject{{"remaining", 3}, {"pinned", false}, {"origin", "x"}})},
        {"a duration as text", with("duration", "4.25")},
        {"a null duration", with("duration", QJsonValue::Null)},
        {"an id that is no UUID", with("id", "not-a-uuid")},
        {"an empty URL", with("currentURL", "")},
        {"a URL with a bare space", with("currentURL", "file:///tmp/a b.mov")},
        {"a URL without a scheme", with("currentURL", "just words")},
        {"Base64 that does not decode", with("bookmark", "@@@")},
        {"a frame of the wrong shape", with("pinnedFrame", QJsonArray{1, 2, 3, 4})},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.problem);
        EXPECT_THROW(VideoRecoveryRecord::fromJson(objectOf(item.record)), JsonDecodingError);
        // The good record comes first, so a decoder that returned what it had read up to the error
        // would be caught.
        const QByteArray file = "[" + good + "," + item.record + "]";
        EXPECT_THROW(VideoRecoveryRecord::decodeList(file), JsonDecodingError);
    }
    // The counterpart to the failures: the same list shape passes with two good records, even with
    // equal ids. An empty array is a valid file, while an object at the top level is not.
    EXPECT_EQ(VideoRecoveryRecord::decodeList("[" + good + "," + good + "]").size(), 2u);
    EXPECT_TRUE(VideoRecoveryRecord::decodeList("[]").empty());
    EXPECT_THROW(VideoRecoveryRecord::decodeList("{}"), JsonDecodingError);
}

TEST(VideoRecoveryRecord, fileUrlsAreWrittenEscapedAndReadBackTheSame) {
    // Covers spaces, non-ASCII letters, and "%", "#" and "?", which mean an escape, a fragment and
    // a query in a URL. Left bare, "#1?.mov" would no longer belong to the path.
    const QString paths[] = {
        QStringLiteral("/tmp/My Recordings/Screen Recording 2025-03-01.mov"),
        QStringLiteral("/tmp/录屏 2025年3月1日.mov"),
        QStringLiteral("/tmp/100% #1?.mov"),
    };
    for (const QString& path : paths) {
        VideoRecoveryRecord record = fullRecord();
        record.currentURL = QUrl::fromLocalFile(path);
        const QJsonObject object = record.toJson().toObject();
        const QString written = object.value("currentURL").toString();
        // A bare space here would make the record unreadable, as decoding rejects such a URL.
        EXPECT_FALSE(written.contains(' ')) << written.toStdString();
        EXPECT_TRUE(written.startsWith(QStringLiteral("file:///tmp/")));
        const VideoRecoveryRecord back = VideoRecoveryRecord::fromJson(object);
        EXPECT_EQ(back.currentURL, record.currentURL);
        EXPECT_EQ(back.currentURL.toLocalFile(), path);
    }
}

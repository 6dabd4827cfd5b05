/*
 * Checks that recovery records come back from encodeList and decodeList unchanged, that toJson
 * writes the expected keys and text forms, and that one malformed element makes decodeList throw.
 * Two builders supply the extremes: one fills every optional constructor argument, the other
 * leaves them all empty. The rejection test damages a valid JSON object in one place per case, so
 * a throw can be traced to that damage. A separate table drives Expiration::advance on its own,
 * without any encoding.
 */
#include "Codec/JsonCodec.h"
#include "Codec/JsonDecodingError.h"
#include "Files/Expiration.h"
#include "Files/RecoveryRecord.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Each call draws a new random id, so two minimal records can be compared by their keys but not by
// their whole JSON.
RecoveryRecord minimalRecord()
{
    return RecoveryRecord(QUuid::createUuid(), "截屏 1.png", std::nullopt, std::nullopt, std::nullopt,
                          EditState(ImageFormat::png, 1920), EditState(ImageFormat::png, 1920),
                          Expiration(Origin::screenshot, 300), "6A1F.image", std::nullopt, std::nullopt, std::nullopt);
}

RecoveryRecord fullRecord()
{
    // Format and size differ from those of the saved state below (jpeg 800 against png 1600), so a
    // mix-up of the two would show.
    EditState state(ImageFormat::jpeg, 800);
    state.rotation = 1;
    state.cropRect = QRectF(10.5, 20, 300, 200);
    Expiration expiration(Origin::imported, 123.456789);
    expiration.pinned = true;
    // The bookmark's length is passed explicitly because its first byte is zero: without the 11,
    // the literal would be read as an empty C string. requiresInitialSave is false rather than
    // unset, so the tests can tell a stored false from a missing value.
    return RecoveryRecord(QUuid("{6f9619ff-8b86-d011-b42d-00c04fc964ff}"), "Holiday 假期.png",
                          QUrl::fromLocalFile("/home/me/Pictures/a b%c 截屏.png"), QByteArray("\x00\xff bookmark", 11),
                          FileVersion{4096, 721692800.123456789, 1234567, QString(64, 'c')}, state,
                          EditState(ImageFormat::png, 1600), expiration, "6F9619FF.image", false,
                          QRectF(10, 20, 300, 200), QRectF(0, 0, 1728.5, 1117));
}

QJsonObject roundTrip(const RecoveryRecord& record)
{
    const QByteArray bytes = RecoveryRecord::encodeList({record});
    const auto back = RecoveryRecord::decodeList(bytes);
    // ASSERT_EQ cannot be used here: it returns without a value, which a function with a result
    // does not allow.
    EXPECT_EQ(back.size(), 1u);
    return back.at(0).toJson();
}

}  // namespace

TEST(RecoveryRecord, everyFieldReadsBackExactly)
{
    const RecoveryRecord record = fullRecord();
    // The minimal record follows the full one, so a value carried over from one element to the
    // next would appear in its empty fields.
    const auto back = RecoveryRecord::decodeList(RecoveryRecord::encodeList({record, minimalRecord()}));
    ASSERT_EQ(back.size(), 2u);
    const RecoveryRecord& r = back[0];
    EXPECT_EQ(r.id, record.id);
    EXPECT_EQ(r.name, record.name);
    EXPECT_EQ(r.currentURL, record.currentURL);
    EXPECT_EQ(r.currentURL->toLocalFile(), "/home/me/Pictures/a b%c 截屏.png");
    EXPECT_EQ(r.bookmark, record.bookmark);
    EXPECT_EQ(r.version, record.version);
    EXPECT_EQ(r.state, record.state);
    EXPECT_EQ(r.savedState, record.savedState);
    EXPECT_EQ(r.expiration.remaining, 123.456789);
    EXPECT_TRUE(r.expiration.pinned);
    EXPECT_EQ(r.expiration.origin(), Origin::imported);
    EXPECT_EQ(r.snapshotName, record.snapshotName);
    // Compared as an optional: an unset value is not equal to one holding false.
    EXPECT_EQ(r.requiresInitialSave, std::optional<bool>(false));
    EXPECT_EQ(r.pinnedFrame, record.pinnedFrame);
    EXPECT_EQ(r.pinnedScreenFrame, record.pinnedScreenFrame);
    const RecoveryRecord& m = back[1];
    // Each operand tests whether the optional holds something, so a requiresInitialSave holding
    // false would also fail here.
    EXPECT_FALSE(m.currentURL || m.bookmark || m.version || m.requiresInitialSave || m.pinnedFrame || m.pinnedScreenFrame);
    EXPECT_EQ(m.expiration.origin(), Origin::screenshot);
    EXPECT_FALSE(m.expiration.pinned);
}

TEST(RecoveryRecord, writesTheDocumentedForms)
{
    const QJsonObject object = fullRecord().toJson();
    // The id was built from lower case text in braces; the written form is upper case without
    // them.
    EXPECT_EQ(object.value("id").toString(), "6F9619FF-8B86-D011-B42D-00C04FC964FF");
    EXPECT_EQ(object.value("currentURL").toString(),
              "file:///home/me/Pictures/a%20b%25c%20%E6%88%AA%E5%B1%8F.png");
    EXPECT_EQ(object.value("bookmark").toString(), QByteArray("\x00\xff bookmark", 11).toBase64());
    // A frame is written as two pairs, origin then size: x 10, y 20, width 300, height 200 become
    // [[10, 20], [300, 200]].
    EXPECT_EQ(object.value("pinnedFrame").toArray(), (QJsonArray{QJsonArray{10, 20}, QJsonArray{300, 200}}));
    EXPECT_EQ(object.value("requiresInitialSave"), QJsonValue(false));
    const QJsonObject expiration = object.value("expiration").toObject();
    // QJsonObject returns its keys sorted, so the expected list is alphabetical whatever order
    // they were inserted in.
    EXPECT_EQ(expiration.keys(), (QStringList{"origin", "pinned", "remaining"}));
    EXPECT_EQ(expiration.value("origin").toString(), "imported");

    const QJsonObject minimal = minimalRecord().toJson();
    // Unset optionals leave their keys out altogether; a key written with null would still be
    // listed here. The round trip below shows that decoding does not add them either.
    EXPECT_EQ(minimal.keys(), (QStringList{"expiration", "id", "name", "savedState", "snapshotName", "state"}));
    EXPECT_EQ(roundTrip(minimalRecord()).keys(), minimal.keys());
}

TEST(RecoveryRecord, aBadElementFailsTheWholeList)
{
    const QJsonObject good = fullRecord().toJson();
    struct Case {
        const char* label;
        std::function<void(QJsonObject&)> spoil;
    };
    const Case cases[] = {
        {"no snapshotName", [](QJsonObject& o) { o.remove("snapshotName"); }},
        {"no id", [](QJsonObject& o) { o.remove("id"); }},
        {"no state", [](QJsonObject& o) { o.remove("state"); }},
        {"name is a number", [](QJsonObject& o) { o.insert("name", 3); }},
        {"bad id", [](QJsonObject& o) { o.insert("id", "not-a-uuid"); }},
        {"URL that is no URL", [](QJsonObject& o) { o.insert("currentURL", "http://exa mple.com/%zz"); }},
        {"empty URL", [](QJsonObject& o) { o.insert("currentURL", ""); }},
        {"bad Base64", [](QJsonObject& o) { o.insert("bookmark", "@@@"); }},
        {"unknown origin", [](QJsonObject& o) {
             // toObject returns a copy, so the changed object has to be inserted again; otherwise
             // the case would spoil nothing and the expected throw would not come.
             QJsonObject e = o.value("expiration").toObject();
             e.insert("origin", "scanner");
             o.insert("expiration", e);
         }},
        {"expiration without pinned", [](QJsonObject& o) {
             QJsonObject e = o.value("expiration").toObject();
             e.remove("pinned");
             o.insert("expiration", e);
         }},
        {"version without digest", [](QJsonObject& o) {
             QJsonObject v = o.value("version").toObject();
             v.remove("digest");
             o.insert("version", v);
         }},
        {"frame of three numbers", [](QJsonObject& o) { o.insert("pinnedFrame", QJsonArray{1, 2, 3}); }},
        {"requiresInitialSave as text", [](QJsonObject& o) { o.insert("requiresInitialSave", "true"); }},
    };
    for (const Case& c : cases) {
        // Spoils a copy, so that damage from one case does not reach the next.
        QJsonObject spoiled = good;
        c.spoil(spoiled);
        // The intact element comes first: decodeList has to throw even though a readable record
        // precedes the bad one, not return the part it could read.
        const QByteArray file = QJsonDocument(QJsonArray{good, spoiled}).toJson();
        EXPECT_THROW(RecoveryRecord::decodeList(file), JsonDecodingError) << c.label;
    }
    // An empty array is a valid list of no records, while an object at the top level or text that
    // breaks off throws the same error type as a bad element.
    EXPECT_TRUE(RecoveryRecord::decodeList("[]").empty());
    EXPECT_THROW(RecoveryRecord::decodeList("{}"), JsonDecodingError);
    EXPECT_THROW(RecoveryRecord::decodeList("[1,"), JsonDecodingError);
}

TEST(Expiration, advanceCountsDownUnlessPinnedOrPaused)
{
    struct Case {
        const char* label;
        double remaining;
        bool pinned;
        bool paused;
        double elapsed;
        double left;
        bool expired;
    };
    // An elapsed time beyond what is left stops at zero: 3 less 5 leaves 0, not -2, and reports
    // expiry. At zero the answer stays true on later calls, unless pinned or paused, so it does
    // not follow from the remaining time alone. Negative and NaN steps change nothing; a NaN that
    // got into remaining would fail the comparison, as it equals no number.
    const Case cases[] = {
        {"runs out", 3, false, false, 5, 0, true},
        {"stays out", 0, false, false, 1, 0, true},
        {"counts", 10, false, false, 2.5, 7.5, false},
        {"negative step", 10, false, false, -2, 10, false},
        {"undefined step", 10, false, false, std::nan(""), 10, false},
        {"pinned at zero", 0, true, false, 1, 0, false},
        {"paused at zero", 0, false, true, 1, 0, false},
        {"paused", 10, false, true, 5, 10, false},
    };
    for (const Case& c : cases) {
        Expiration expiration(Origin::screenshot, c.remaining);
        expiration.pinned = c.pinned;
        EXPECT_EQ(expiration.advance(c.elapsed, c.paused), c.expired) << c.label;
        // Exact comparison works because the values, such as 10 - 2.5 = 7.5, have exact binary
        // forms.
        EXPECT_EQ(expiration.remaining, c.left) << c.label;
    }
    Expiration fresh(Origin::imported, 300);
    EXPECT_FALSE(fresh.pinned);
    EXPECT_EQ(fresh.origin(), Origin::imported);
}

/*
 * Checks the round trip from a path to a bookmark and back against real files made under a
 * TestHome. The tests have make turn a path into Base64-wrapped JSON, then change the disk and
 * compare what resolve returns with an expected path and stale flag. Two of them open or
 * hand-write the JSON, so its field names and value types are checked as well. The security scope
 * calls tested last take a plain path instead of a bookmark.
 */
#include "Platform/Bookmark.h"

#include "Platform/FileIdentity.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

using namespace Qt::StringLiterals;

namespace Bookmark {

// GoogleTest finds this by argument-dependent lookup, so it has to live in the namespace of
// Resolution. A failed comparison then prints the path and the stale mark instead of raw bytes.
void PrintTo(const Resolution& resolution, std::ostream* out) {
    *out << resolution.path.toStdString() << (resolution.stale ? " (stale)" : "");
}

}  // namespace Bookmark

namespace {

// Puts new contents at `path` the way editors save: a new file renamed over the old one.
void replaceWithNewFile(const QString& path, const QByteArray& bytes) {
    // The new file is written while the old one still exists, so the two cannot share an inode.
    // Removing the old one first could let the file system hand out the same number again.
    writeFile(path + u".new"_s, bytes);
    // QFile::rename does not overwrite, so the old file has to go first. A failed ASSERT leaves
    // just this helper, not the calling test.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(path + u".new"_s, path));
}

// Data that does not parse gives an empty object, so a malformed bookmark shows up as failed field
// comparisons in the caller.
QJsonObject contents(const QByteArray& bookmark) {
    return QJsonDocument::fromJson(QByteArray::fromBase64(bookmark)).object();
}

}  // namespace

TEST(Bookmark, holdsTheCleanPathAndTheIdentityOfTheItem) {
    TestHome home;
    const QString path = home.path() + u"/Pictures/截屏 1.png"_s;
    writeFile(path, "pixels");
    // The detour through `..` and `.` names the same file; the stored path must still equal the
    // plain `path`. The name also takes non-ASCII letters and a space through the JSON.
    const auto bookmark = Bookmark::make(home.path() + u"/Pictures/../Pictures/./截屏 1.png"_s);
    ASSERT_TRUE(bookmark.has_value());
    const QJsonObject object = contents(*bookmark);
    const FileStatus status = FileIdentity::status(path);
    EXPECT_EQ(object.value(u"path"_s).toString(), path);
    // toInteger gives 0 for a value that is not a number, so numbers stored as text would not
    // match a nonzero device or inode.
    EXPECT_EQ(object.value(u"device"_s).toInteger(), qint64(status.device));
    EXPECT_EQ(object.value(u"inode"_s).toInteger(), qint64(status.inode));
    // A birth time is not available for every file. Where there is one it is stored as text, and
    // joins the other two as in "5:42:9" for device 5, inode 42 and birth "9".
    if (status.created) {
        EXPECT_EQ(u"%1:%2:%3"_s.arg(status.device).arg(status.inode).arg(object.value(u"birth"_s).toString()),
                  status.resourceIdentifier());
    } else {
        EXPECT_FALSE(object.contains(u"birth"_s));
    }
    // Compact JSON, nothing else.
    EXPECT_EQ(QByteArray::fromBase64(*bookmark), QJsonDocument(object).toJson(QJsonDocument::Compact));
}

TEST(Bookmark, cannotBeMadeOfWhatCannotBeExamined) {
    TestHome home;
    EXPECT_FALSE(Bookmark::make(home.path() + u"/missing.png"_s).has_value());
    EXPECT_FALSE(Bookmark::make(QString()).has_value());
    const QString dangling = home.path() + u"/dangling.png"_s;
    // The link exists but its target does not, and that is not enough for make.
    ASSERT_TRUE(QFile::link(home.path() + u"/gone.png"_s, dangling));
    EXPECT_FALSE(Bookmark::make(dangling).has_value());
}

TEST(Bookmark, resolvesAsTheItemChangedMeanwhile) {
    struct Case {
        const char* name;
        // Changes the world after the bookmark of `path` was made; returns
        // the expected resolution (nothing when resolving must fail).
        std::function<std::optional<Bookmark::Resolution>(const QString& folder, const QString& path)> change;
    };
    const std::vector<Case> cases {
        {"unchanged", [](const QString&, const QString& path) { return Bookmark::Resolution {path, false}; }},
        {"rewritten in place",
         [](const QString&, const QString& path) {
             QFile file(path);
             // Truncating keeps the inode, so the identity still matches and the result is not
             // stale. The file is closed when the lambda ends, before resolve runs.
             EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             file.write("other pixels");
             return Bookmark::Resolution {path, false};
         }},
        {"replaced by another file",
         [](const QString&, const QString& path) {
             // The path is occupied but the inode is new: the path is kept and reported stale.
             replaceWithNewFile(path, "other pixels");
             return Bookmark::Resolution {path, true};
         }},
        {"renamed in its folder",
         [](const QString& folder, const QString& path) {
             const QString renamed = folder + u"/renamed.png"_s;
             // Nothing is left at the old path, so the item has to be found by its identity among
             // the entries of its folder.
             EXPECT_TRUE(QFile::rename(path, renamed));
             return Bookmark::Resolution {renamed, true};
         }},
        {"renamed to a hidden name",
         [](const QString& folder, const QString& path) {
             // The search has to include dot files, which directory listings leave out by default.
             const QString renamed = folder + u"/.hidden.png"_s;
             EXPECT_TRUE(QFile::rename(path, renamed));
             return Bookmark::Resolution {renamed, true};
         }},
        {"renamed while another file took its name",
         [](const QString& folder, const QString& path) {
             // The original could still be found as renamed.png, but whatever now sits at the old
             // path wins over following the identity.
             EXPECT_TRUE(QFile::rename(path, folder + u"/renamed.png"_s));
             writeFile(path, "newcomer");
             return Bookmark::Resolution {path, true};
         }},
        {"a dangling link at its place",
         [](const QString& folder, const QString& path) {
             EXPECT_TRUE(QFile::remove(path));
             // Here the link itself counts as something at the path, although make would refuse
             // it.
             EXPECT_TRUE(QFile::link(folder + u"/nowhere.png"_s, path));
             return Bookmark::Resolution {path, true};
         }},
        {"moved to another folder",
         [](const QString& folder, const QString& path) -> std::optional<Bookmark::Resolution> {
             // The new folder lies inside the old one, so this also shows that the search does not
             // descend into subfolders.
             EXPECT_TRUE(QDir().mkpath(folder + u"/elsewhere"_s));
             EXPECT_TRUE(QFile::rename(path, folder + u"/elsewhere/shot.png"_s));
             return std::nullopt;
         }},
        {"deleted",
         [](const QString&, const QString& path) -> std::optional<Bookmark::Resolution> {
             EXPECT_TRUE(QFile::remove(path));
             return std::nullopt;
         }},
        {"its folder deleted",
         [](const QString& folder, const QString&) -> std::optional<Bookmark::Resolution> {
             EXPECT_TRUE(QDir(folder).removeRecursively());
             return std::nullopt;
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TestHome home;
        const QString folder = home.path() + u"/Desktop"_s;
        const QString path = folder + u"/shot.png"_s;
        writeFile(path, "pixels");
        // A second file gives the search a wrong candidate, which matters once the item is renamed
        // or deleted.
        writeFile(folder + u"/neighbour.png"_s, "neighbour");
        const auto bookmark = Bookmark::make(path);
        ASSERT_TRUE(bookmark.has_value());
        // This changes the disk as well as naming the expected result, so it has to run after make
        // and before resolve.
        const auto expected = test.change(folder, path);
        EXPECT_EQ(Bookmark::resolve(*bookmark), expected);
    }
}

TEST(Bookmark, findsARenamedFolder) {
    TestHome home;
    const QString folder = home.path() + u"/Screenshots"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto bookmark = Bookmark::make(folder);
    ASSERT_TRUE(bookmark.has_value());
    // The identity search works for folders too, here among the entries of the home folder.
    ASSERT_TRUE(QFile::rename(folder, home.path() + u"/Captures"_s));
    EXPECT_EQ(Bookmark::resolve(*bookmark), (Bookmark::Resolution {home.path() + u"/Captures"_s, true}));
}

TEST(Bookmark, dataThatIsNoBookmarkDoesNotResolve) {
    TestHome home;
    const QString path = home.path() + u"/shot.png"_s;
    writeFile(path, "pixels");
    const FileStatus status = FileIdentity::status(path);
    const auto encoded = [](const QByteArray& json) { return json.toBase64(); };
    // The real device and inode are used so that an entry built on them is refused for the defect
    // it names, not for a wrong identity. Device 5 and inode 42 give "device":5,"inode":42.
    const QByteArray identity = u"\"device\":%1,\"inode\":%2"_s.arg(status.device).arg(status.inode).toUtf8();
    const std::vector<std::pair<const char*, QByteArray>> cases {
        {"empty", QByteArray()},
        {"not Base64", "%%%not base64%%%"},
        {"not JSON", encoded("path=/x")},
        {"an array", encoded("[]")},
        {"no path", encoded("{" + identity + "}")},
        {"a relative path", encoded("{\"path\":\"shot.png\"," + identity + "}")},
        {"a path that is not clean", encoded("{\"path\":\"" + path.toUtf8() + "/../shot.png\"," + identity + "}")},
        {"no inode", encoded("{\"path\":\"" + path.toUtf8() + "\",\"device\":1}")},
        {"an inode as text", encoded("{\"path\":\"" + path.toUtf8() + "\",\"device\":1,\"inode\":\"7\"}")},
        {"a birth time as a number", encoded("{\"path\":\"" + path.toUtf8() + "\"," + identity + ",\"birth\":5}")},
    };
    for (const auto& [name, data] : cases) {
        EXPECT_FALSE(Bookmark::resolve(data).has_value()) << name;
    }
}

TEST(Bookmark, securityScopeStartsWhileThePathExists) {
    TestHome home;
    const QString path = home.path() + u"/shot.png"_s;
    writeFile(path, "pixels");
    EXPECT_TRUE(Bookmark::startAccessingSecurityScope(path));
    Bookmark::stopAccessingSecurityScope(path);
    // Access depends on the path existing at the time of the call, so the same path is refused
    // once its file is gone.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_FALSE(Bookmark::startAccessingSecurityScope(path));
    EXPECT_FALSE(Bookmark::startAccessingSecurityScope(QString()));
}

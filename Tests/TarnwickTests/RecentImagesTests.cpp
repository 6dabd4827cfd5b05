/*
 * Exercises the controller's list of recently shown images together with the JSON file that
 * mirrors it. Documents built by a helper are passed to rememberRecentImage or edit, and the
 * outcome is read both from controller.recentImages and from the file on disk. Loading is tested
 * by putting bytes in place before the first controller() call of an IsolatedApp, and a second run
 * by dropping the controller and asking for a new one. The later tests reopen entries whose image
 * is still open, whose file was renamed or deleted, or which never had a file.
 */
#include "AppTestSupport.h"

#include "DocumentFixtures.h"
#include "Localization/VorLocalization.h"
#include "Platform/Bookmark.h"
#include "Recent/RecentImage.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Tests add suffixes such as .corrupt to this path to find the copies kept aside, so it must stay
// the exact path the controller reads and writes.
QString recentFile(const IsolatedApp& app) {
    return app.root() + u"/recent-images.json"_s;
}

// A document without a file of its own, or linked to `path`.
std::shared_ptr<ImageDocument> image(const QString& name, const std::optional<QString>& path = std::nullopt) {
    // One static clock serves all documents made here and lives until the program ends, so a
    // document may be held by a test or a controller for as long as it likes.
    static const DocumentFixtures::HandClock clock;
    auto document = DocumentFixtures::document(clock);
    document->setName(name);
    // Without a path the document gets neither URL nor bookmark. Such an image can enter the list
    // in memory but is left out of the file.
    if (path) {
        document->setCurrentURL(QUrl::fromLocalFile(*path));
        document->setBookmark(Bookmark::make(*path));
    }
    return document;
}

// Missing, damaged or non-list contents give an empty array here rather than an error, so a check
// on the size also fails when the file cannot be parsed.
QJsonArray writtenEntries(const IsolatedApp& app) {
    return QJsonDocument::fromJson(readFile(recentFile(app))).array();
}

// Builds a list in the stored form with fresh identities and names counting up from "image 0.png".
// The output is compact and its keys are sorted, which the loading test relies on when it cuts and
// replaces exact bytes.
QByteArray entriesJson(int count, bool withURL = true) {
    QJsonArray array;
    for (int index = 0; index < count; ++index) {
        QJsonObject object {{u"id"_s, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
                            {u"documentID"_s, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
                            {u"name"_s, u"image %1.png"_s.arg(index)}};
        if (withURL) {
            object.insert(u"url"_s, u"file:///pictures/image%20"_s + QString::number(index) + u".png"_s);
        }
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

}  // namespace

// Eleven images go in, numbered 0 to 10, and the list holds ten, newest first. Image 10 therefore
// stands at the front, image 1 at the back, and image 0 has dropped out.
TEST(RecentImages, keepsTheTenNewestDistinctImages) {
    IsolatedApp app;
    AppController& controller = app.controller();
    std::vector<std::shared_ptr<ImageDocument>> documents;
    for (int index = 0; index < 11; ++index) {
        const QString path = app.home.path() + u"/image %1.png"_s.arg(index);
        writePNG(path);
        documents.push_back(image(u"image %1.png"_s.arg(index), path));
        controller.rememberRecentImage(documents.back());
    }
    ASSERT_EQ(controller.recentImages.size(), 10u);
    EXPECT_EQ(controller.recentImages.front().documentID, documents[10]->id());
    EXPECT_EQ(controller.recentImages.back().documentID, documents[1]->id());
    EXPECT_EQ(writtenEntries(app).size(), 10);

    // Remembering one again moves its entry to the front, refreshed, under its old identity.
    const QUuid entryID = controller.recentImages[4].id;
    // With the newest first, position i holds documents[10 - i], so position 4 belongs to
    // documents[6].
    const auto& again = documents[6];
    ASSERT_EQ(controller.recentImages[4].documentID, again->id());
    again->setName(u"renamed.png"_s);
    controller.rememberRecentImage(again);
    ASSERT_EQ(controller.recentImages.size(), 10u);
    EXPECT_EQ(controller.recentImages.front().id, entryID);
    EXPECT_EQ(controller.recentImages.front().name, u"renamed.png"_s);
    EXPECT_EQ(controller.recentImages.front().bookmark, again->bookmark());
    // The size would stay at ten even if a second entry for this image had pushed the oldest one
    // out. Counting its document identity shows that the entry was moved, not doubled.
    EXPECT_EQ(std::count_if(controller.recentImages.begin(), controller.recentImages.end(),
                            [&](const RecentImage& entry) { return entry.documentID == again->id(); }),
              1);
    EXPECT_EQ(writtenEntries(app).first().toObject().value(u"name"_s), u"renamed.png"_s);
    EXPECT_FALSE(controller.errorMessage.has_value());
}

// The two documents have different identities, so the entry must be matched by file. The entry
// keeps its own id and takes over the identity of the document remembered last.
TEST(RecentImages, twoImagesOfOneFileShareAnEntry) {
    IsolatedApp app;
    AppController& controller = app.controller();
    const QString path = app.home.path() + u"/shot.png"_s;
    writePNG(path);
    const auto first = image(u"shot.png"_s, path);
    const auto second = image(u"shot.png"_s, path);
    // The same file reached through extra components.
    second->setCurrentURL(QUrl::fromLocalFile(app.home.path() + u"/./x/../shot.png"_s));
    controller.rememberRecentImage(first);
    const QUuid entryID = controller.recentImages.front().id;
    controller.rememberRecentImage(second);
    ASSERT_EQ(controller.recentImages.size(), 1u);
    EXPECT_EQ(controller.recentImages.front().id, entryID);
    EXPECT_EQ(controller.recentImages.front().documentID, second->id());
    EXPECT_EQ(controller.recentImages.front().url, QUrl::fromLocalFile(path));
}

TEST(RecentImages, fileHoldsFullyEncodedURLsAndOnlyEntriesWithAFile) {
    IsolatedApp app;
    // The name holds characters that a URL must escape: left as they are, # would begin a fragment
    // and % an escape sequence, and the path read back would differ.
    const QString path = app.home.path() + u"/截屏 #1 100%.png"_s;
    writePNG(path);
    const auto linked = image(u"截屏 #1 100%.png"_s, path);
    const auto unsaved = image(u"web.png"_s);
    {
        // The block ends the life of this reference before dropController closes the first run;
        // the second run fetches its own.
        AppController& controller = app.controller();
        controller.rememberRecentImage(linked);
        controller.rememberRecentImage(unsaved);
        EXPECT_EQ(controller.recentImages.size(), 2u);
    }
    const QByteArray written = readFile(recentFile(app));
    const QJsonArray entries = QJsonDocument::fromJson(written).array();
    // Both images were in the list, but just the linked one is written, even though the unsaved
    // one was remembered last.
    ASSERT_EQ(entries.size(), 1);
    const QJsonObject entry = entries.first().toObject();
    // QJsonObject returns its keys sorted, hence the alphabetical order. Comparing the whole list
    // also makes an added key fail the test, not just a missing one.
    EXPECT_EQ(entry.keys(), (QStringList {u"bookmark"_s, u"documentID"_s, u"id"_s, u"name"_s, u"url"_s}));
    EXPECT_EQ(entry.value(u"url"_s).toString(), QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
    EXPECT_TRUE(entry.value(u"url"_s).toString().startsWith(u"file:///"_s));
    // The two Chinese characters become three UTF-8 bytes each, E6 88 AA and E5 B1 8F, followed by
    // %20 for the space, %23 for # and %25 for the percent sign.
    EXPECT_TRUE(entry.value(u"url"_s).toString().contains(u"%E6%88%AA%E5%B1%8F%20%231%20100%25.png"_s));
    EXPECT_EQ(entry.value(u"documentID"_s).toString(), linked->id().toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(QByteArray::fromBase64(entry.value(u"bookmark"_s).toString().toLatin1()), *linked->bookmark());
    EXPECT_FALSE(written.contains('\n'));

    // A new run reads the same entry back; the unsaved image is gone.
    app.dropController();
    AppController& next = app.controller();
    ASSERT_EQ(next.recentImages.size(), 1u);
    EXPECT_EQ(next.recentImages.front().url, QUrl::fromLocalFile(path));
    EXPECT_EQ(next.recentImages.front().documentID, linked->id());
    EXPECT_EQ(next.recentImages.front().bookmark, linked->bookmark());
}

// Each case puts its bytes in place before the controller exists, then checks how many entries
// were loaded, whether an error was reported and that the file is byte for byte the same. An entry
// without a URL is skipped quietly, while a malformed one discards the whole list.
TEST(RecentImages, loadingKeepsTheFirstTenEntriesWithAFile) {
    struct Case {
        const char* name;
        QByteArray contents;
        std::size_t loaded;
        bool failed;
    };
    QByteArray mixed = entriesJson(3, false);
    // Joins two lists as text: the first loses its closing bracket, the second its opening one,
    // with a comma between. The result is one valid array of five entries, the three without a URL
    // first.
    mixed.chop(1);
    mixed += ',' + entriesJson(2).mid(1);
    QByteArray withoutName = entriesJson(2);
    // Removing the comma as well keeps the JSON valid, because url sorts after name and still
    // follows. Just the second entry is damaged, yet the sound first one must not be loaded
    // either.
    withoutName.replace("\"name\":\"image 1.png\",", "");
    const std::vector<Case> cases {
        {"fifteen entries", entriesJson(15), 10, false},
        {"entries without a url are dropped", mixed, 2, false},
        {"an entry without a name fails the whole file", withoutName, 0, true},
        {"not JSON", "[{\"id\":", 0, true},
        {"a URL that is not one", R"([{"id":"8C1E5C66-2B0E-4D52-A4C1-3E9A4D5D1F20","documentID":"8C1E5C66-2B0E-4D52-A4C1-3E9A4D5D1F21","name":"a","url":"::"}])",
         0, true},
        {"an empty list", "[]", 0, false},
    };
    for (const Case& c : cases) {
        IsolatedApp app;
        writeFile(recentFile(app), c.contents);
        AppController& controller = app.controller();
        EXPECT_EQ(controller.recentImages.size(), c.loaded) << c.name;
        EXPECT_EQ(controller.errorMessage.has_value(), c.failed) << c.name;
        if (c.failed) {
            // The reason at the end of the message differs from case to case, so the comparison
            // covers the fixed wording in front of it.
            EXPECT_TRUE(controller.errorMessage->startsWith(
                VorLocalization::text(u"最近使用记录无法读取：%1$@"_s, {QString()})))
                << c.name;
        }
        // Reading never changes the file.
        EXPECT_EQ(readFile(recentFile(app)), c.contents) << c.name;
        // With fifteen stored entries, those at 0 to 9 are kept in file order and 10 to 14 are
        // left out, so the last one loaded is the stored entry at 9.
        if (c.loaded == 10) {
            const QJsonArray stored = QJsonDocument::fromJson(c.contents).array();
            EXPECT_EQ(controller.recentImages.front().name, stored.first().toObject().value(u"name"_s).toString());
            EXPECT_EQ(controller.recentImages.back().name, stored.at(9).toObject().value(u"name"_s).toString());
        }
    }
    // A first start has no file at all. That counts as an empty list, not as a failed read, and
    // loading must not create the file.
    IsolatedApp app;
    EXPECT_TRUE(app.controller().recentImages.empty());
    EXPECT_FALSE(app.controller().errorMessage.has_value());
    EXPECT_FALSE(QFile::exists(recentFile(app)));
}

// Writing over a file that could not be read would destroy the sole copy of the old list, so it is
// first kept under another name. The names count up, so an earlier copy is not overwritten either.
TEST(RecentImages, anUnreadableFileIsKeptAsideBeforeTheNextWrite) {
    IsolatedApp app;
    const QByteArray damaged = "[{\"id\": \"cut short";
    // This is valid JSON but an object where a list belongs, which counts as damaged just like the
    // text cut short above.
    const QByteArray damagedAgain = "{\"not\": \"a list\"}";
    const QString path = app.home.path() + u"/shot.png"_s;
    writePNG(path);
    writeFile(recentFile(app), damaged);
    app.controller().rememberRecentImage(image(u"shot.png"_s, path));
    EXPECT_EQ(readFile(recentFile(app) + u".corrupt"_s), damaged);
    EXPECT_EQ(writtenEntries(app).size(), 1);

    // A later run that again finds a damaged file keeps that one too, beside the first.
    writeFile(recentFile(app), damagedAgain);
    app.dropController();
    app.controller().rememberRecentImage(image(u"shot.png"_s, path));
    EXPECT_EQ(readFile(recentFile(app) + u".corrupt"_s), damaged);
    EXPECT_EQ(readFile(recentFile(app) + u".corrupt-2"_s), damagedAgain);
    EXPECT_EQ(writtenEntries(app).size(), 1);

    // Once kept aside, later writes replace the file as usual.
    app.controller().rememberRecentImage(image(u"other.png"_s, path + u"2"_s));
    EXPECT_EQ(writtenEntries(app).size(), 2);
    // The three files are the list itself and the copies .corrupt and .corrupt-2; the last write
    // made no further copy.
    EXPECT_EQ(QDir(app.root()).entryList({u"recent-images.json*"_s}, QDir::Files).size(), 3);
}

TEST(RecentImages, aFailedWriteKeepsTheListAndSaysSo) {
    IsolatedApp app;
    // The controller is fetched before the folder is made, so it loads with nothing in the way and
    // the error below comes from the write.
    AppController& controller = app.controller();
    // A folder in the file's place cannot be replaced by a file.
    ASSERT_TRUE(QDir().mkpath(recentFile(app) + u"/inside"_s));
    controller.rememberRecentImage(image(u"shot.png"_s, app.home.path() + u"/shot.png"_s));
    EXPECT_EQ(controller.recentImages.size(), 1u);
    ASSERT_TRUE(controller.errorMessage.has_value());
    EXPECT_TRUE(controller.errorMessage->startsWith(VorLocalization::text(u"最近使用记录无法保存：%1$@"_s, {QString()})));
    EXPECT_TRUE(QFileInfo(recentFile(app) + u"/inside"_s).isDir());
}

// Nothing here calls rememberRecentImage; edit must do it. The list goes from a to b, a and then
// to a, b, because showing the first image again moves its entry instead of adding a third.
TEST(RecentImages, showingAnImageInTheEditorRemembersIt) {
    IsolatedApp app;
    AppController& controller = app.controller();
    const auto first = image(u"a.png"_s, app.home.path() + u"/a.png"_s);
    const auto second = image(u"b.png"_s, app.home.path() + u"/b.png"_s);
    controller.documents = {first, second};
    controller.edit(first);
    controller.edit(second);
    controller.edit(first);
    ASSERT_EQ(controller.recentImages.size(), 2u);
    EXPECT_EQ(controller.recentImages[0].documentID, first->id());
    EXPECT_EQ(controller.recentImages[1].documentID, second->id());
    EXPECT_EQ(writtenEntries(app).size(), 2);
}

TEST(RecentImages, reopeningFindsTheOpenImageOrTheFileWhereverItWent) {
    IsolatedApp app;
    AppController& controller = app.controller();
    ASSERT_TRUE(controller.applicationDidFinishLaunching({u"Tarnwick"_s}));
    const QString folder = app.home.path() + u"/pictures/"_s;
    const QString open = folder + u"open.png"_s;
    const QString moved = folder + u"moved.png"_s;
    const QString deleted = folder + u"deleted.png"_s;
    for (const QString& path : {open, moved, deleted}) {
        writePNG(path);
    }
    controller.openURLs({QUrl::fromLocalFile(open), QUrl::fromLocalFile(moved), QUrl::fromLocalFile(deleted)},
                        Origin::imported, false, false, false);
    // Importing goes on after openURLs returns. The documents can be counted once the counter of
    // running imports is back to zero.
    ASSERT_TRUE(waitUntil([&] { return controller.importing == 0; }));
    ASSERT_EQ(controller.documents.size(), 3u);
    for (const auto& document : controller.documents) {
        controller.rememberRecentImage(document);
    }
    // Remembering in document order leaves the last one in front: deleted, moved, open. These are
    // copies because openRecentImage reorders the list, and a reference would then stand for
    // another entry.
    const RecentImage deletedEntry = controller.recentImages[0];
    const RecentImage movedEntry = controller.recentImages[1];
    const RecentImage openEntry = controller.recentImages[2];
    // Only the first stays open; the other two files change meanwhile.
    controller.documents.resize(1);
    ASSERT_TRUE(QFile::rename(moved, folder + u"renamed.png"_s));
    ASSERT_TRUE(QFile::remove(deleted));

    // An open image is shown, nothing imported.
    EXPECT_EQ(controller.recentDocument(openEntry), controller.documents[0]);
    // The entry was last in the list and comes to the front under its old id, so showing an open
    // image counts as using it again.
    controller.openRecentImage(openEntry);
    EXPECT_EQ(controller.selected, controller.documents[0]);
    EXPECT_EQ(controller.importing, 0);
    EXPECT_EQ(controller.recentImages.front().id, openEntry.id);

    // A deleted file: an alert naming the entry, which stays.
    EXPECT_EQ(controller.recentDocument(deletedEntry), nullptr);
    controller.openRecentImage(deletedEntry);
    EXPECT_EQ(controller.importing, 0);
    ASSERT_EQ(app.dialogs.alerts.size(), 1u);
    EXPECT_EQ(app.dialogs.alerts[0].informativeText,
              VorLocalization::text(
                  u"无法打开“%1$@”。文件可能已移动、删除或没有读取权限，请通过“打开图片…”重新选择。"_s,
                  {u"deleted.png"_s}));
    EXPECT_EQ(controller.recentImages.size(), 3u);

    // A moved file is found through its bookmark and replaces its entry at the front.
    controller.openRecentImage(movedEntry);
    ASSERT_TRUE(waitUntil([&] { return controller.importing == 0; }));
    ASSERT_EQ(controller.documents.size(), 2u);
    const auto reopened = controller.documents[1];
    EXPECT_EQ(reopened->currentURL(), QUrl::fromLocalFile(folder + u"renamed.png"_s));
    EXPECT_EQ(controller.selected, reopened);
    ASSERT_EQ(controller.recentImages.size(), 3u);
    EXPECT_EQ(controller.recentImages.front().documentID, reopened->id());
    EXPECT_EQ(controller.recentImages.front().url, QUrl::fromLocalFile(folder + u"renamed.png"_s));
    EXPECT_NE(controller.recentImages.front().id, movedEntry.id);
    EXPECT_EQ(std::count_if(controller.recentImages.begin(), controller.recentImages.end(),
                            [&](const RecentImage& entry) { return entry.id == movedEntry.id; }),
              0);
    EXPECT_EQ(app.dialogs.alerts.size(), 1u);
}

// With no URL, no bookmark and no open document of that identity, there is nothing to show or
// import. Unlike a deleted file, this case raises no alert.
TEST(RecentImages, entryWithoutAFileAndWithoutItsImageDoesNothing) {
    IsolatedApp app;
    AppController& controller = app.controller();
    const RecentImage entry {QUuid::createUuid(), QUuid::createUuid(), u"web.png"_s, std::nullopt, std::nullopt};
    controller.openRecentImage(entry);
    EXPECT_EQ(controller.importing, 0);
    EXPECT_TRUE(app.dialogs.alerts.empty());
    EXPECT_EQ(controller.selected, nullptr);
}

/*
 * Drives an AppController against a throwaway data folder to check what outlives a run: unsaved
 * and pinned images, recordings, settings, captures still being imported, and rendered transfer
 * copies. The tests either build documents by hand and call persist(), or write a recovery list
 * first and then launch. They compare the documents, the error line and the bytes left on disk.
 * DataFolder owns the folder and one controller at a time, so a second launch reads what the first
 * one wrote. Restoring has two waits, first for the records and then for the checks of the users'
 * files, and launch() waits for both unless told not to. Hooks on the controller hold or fail
 * single steps to reproduce outages.
 */
#include "AppTestSupport.h"
#include "DocumentFixtures.h"
#include "ManualClock.h"

#include "App/AppSettings.h"
#include "App/StartupStep.h"
#include "Capture/ScreenshotInbox.h"
#include "Codec/JsonCodec.h"
#include "Document/ImageDocument.h"
#include "Document/VideoDocument.h"
#include "Files/RecoveryRecord.h"
#include "Image/ImageFailure.h"
#include "Localization/VorLocalization.h"
#include "Platform/Bookmark.h"
#include "Platform/FileError.h"
#include "Video/VideoRecoveryRecord.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <memory>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using DocumentFixtures::editWithWidth;
using DocumentFixtures::HandClock;

namespace {

// A data folder that outlives the controllers started on it one after the other.
class DataFolder {
public:
    QString root() const { return app.root(); }
    QString recoveryPath() const { return root() + u"/recovery.json"_s; }
    QString videoRecoveryPath() const { return root() + u"/video-recovery.json"_s; }

    // A new controller on the folder, not launched.
    AppController& controller() {
        AppController::Ports ports;
        // A plain pointer into `app`, so `app` has to outlive each controller built here.
        ports.dialogs = &app.dialogs;
        // The new controller is built completely before the assignment destroys the one it
        // replaces, so the two overlap for a moment on the same folder. A test that needs the old
        // run to be over first calls closeController(). References returned by earlier calls
        // dangle from here on.
        controller_ = std::make_unique<AppController>(std::move(ports));
        if (prepare) {
            prepare(*controller_);
        }
        return *controller_;
    }
    // Runs on each new controller before it is launched.
    std::function<void(AppController&)> prepare;
    // Ends a run by destroying the controller, without calling applicationWillTerminate() here.
    // The folder belongs to `app` and stays for the next controller.
    void closeController() { controller_.reset(); }

    // Launches a new controller and waits until every record of the last
    // run was restored or kept; `message` is the error line as the recovery
    // steps left it: before the receiving steps of start-up, or the one the
    // images restored after start-up left. The restored images' files are
    // checked off the main thread; unless told otherwise, the launch returns
    // once every check has come back.
    AppController& launch(std::optional<QString>* message = nullptr, bool awaitLinkChecks = true) {
        AppController& launched = controller();
        std::optional<QString> beforeReceiving;
        // The hook refers to this function's locals, so it is taken off again as soon as the
        // launch call has returned. It picks up the error line at one step only, before later
        // steps of the start can set another.
        launched.onStartupStep = [&launched, &beforeReceiving](StartupStep step) {
            if (step == StartupStep::openLeftoverCaptures) {
                beforeReceiving = launched.errorMessage;
            }
        };
        // The argument list holds just the program's name, so no file is asked to be opened.
        EXPECT_TRUE(launched.applicationDidFinishLaunching({u"Tarnwick"_s}));
        launched.onStartupStep = {};
        // Remembered so that a message set while the images are restored, after start-up has
        // returned, can be told from one that was there already.
        const std::optional<QString> launchedWith = launched.errorMessage;
        EXPECT_TRUE(waitUntil([&] { return !launched.restoring(); }));
        // If the error line changed during the wait, the restored images set it and the new text
        // is reported. If it still equals the text at the end of start-up, the one captured before
        // the receiving steps is reported instead, which may be none.
        if (message) {
            *message = launched.errorMessage != launchedWith ? launched.errorMessage : beforeReceiving;
        }
        // A test that holds the checks back through beforeLinkCheck has to pass false, because
        // this wait could not succeed while they are blocked.
        if (awaitLinkChecks) {
            EXPECT_TRUE(waitUntil([&] { return !launched.restoredLinksPending(); }));
        }
        return launched;
    }

    // A private copy in originals, as an opening makes it; returns its file name.
    QString writeCopy(const QUuid& id) const {
        // The name is the id in upper case without braces, followed by ".image". record() builds
        // the same name when it leaves the file out, so such a record looks normal and merely
        // lacks its copy.
        const QString name = id.toString(QUuid::WithoutBraces).toUpper() + u".image"_s;
        // Private copies are 40 by 30 pixels, while the users' files in these tests are mostly
        // written with another size. A width of 40 therefore shows that the pixels came from the
        // copy.
        writePNG(root() + u"/originals/"_s + name, 40, 30);
        return name;
    }

    // An open image on a private copy, listed as an opening lists it; linked
    // to `file` (with its version and bookmark) when one is given.
    std::shared_ptr<ImageDocument> addImage(AppController& controller, const QString& name,
                                            bool requiresInitialSave = false,
                                            const std::optional<QString>& file = std::nullopt,
                                            Origin origin = Origin::screenshot, ContinuousClockFunction clock = {}) {
        // The document goes straight into the controller's list instead of through openURLs().
        // Nothing is called here that writes the recovery list, so tests decide themselves when
        // persist() runs.
        const QUuid id = QUuid::createUuid();
        const QString copy = writeCopy(id);
        ImageAsset asset = ImageAsset::load(QUrl::fromLocalFile(root() + u"/originals/"_s + copy));
        std::optional<QUrl> url;
        std::optional<FileVersion> version;
        // The file has to exist by now, since its version and bookmark are read from it as it
        // stands. The asset still comes from the private copy, so the document shows the copy's
        // pixels and not those of `file`.
        if (file) {
            url = QUrl::fromLocalFile(*file);
            version = FileVersion::read(*url);
        }
        auto document = std::make_shared<ImageDocument>(id, std::move(asset), name, url, version, origin,
                                                        requiresInitialSave, std::move(clock));
        if (file) {
            document->setBookmark(Bookmark::make(*file));
        }
        controller.documents.push_back(document);
        return document;
    }

    // A record of an image that needs its first save, with a private copy unless told otherwise.
    RecoveryRecord record(const QString& name, bool withCopy = true) const {
        const QUuid id = QUuid::createUuid();
        const QString copy =
            withCopy ? writeCopy(id) : id.toString(QUuid::WithoutBraces).toUpper() + u".image"_s;
        // The width equals the copy's own 40 pixels, and the same value serves as current and as
        // saved state. An image restored from the record thus has no unsaved edit, and what makes
        // it worth a record is the flag for its first save.
        const EditState state(ImageFormat::png, 40);
        // The `true` after the copy's name is requiresInitialSave, and the two empty values behind
        // it are the pinned frames. The countdown starts with 300 seconds left.
        return RecoveryRecord(id, name, std::nullopt, std::nullopt, std::nullopt, state, state,
                              Expiration(Origin::imported, 300), copy, true, std::nullopt, std::nullopt);
    }

    // Goes through the program's own encoder, so the list has the form persist() would give it.
    // Tests of damaged lists write raw bytes with writeFile() instead.
    void writeRecords(const std::vector<RecoveryRecord>& records) const {
        writeFile(recoveryPath(), RecoveryRecord::encodeList(records));
    }
    std::vector<RecoveryRecord> writtenRecords() const {
        return RecoveryRecord::decodeList(readFile(recoveryPath()));
    }

    IsolatedApp app;

private:
    // Declared after `app` and therefore destroyed before it, which keeps the dialogs and the
    // folder alive for as long as the controller may use them.
    std::unique_ptr<AppController> controller_;
};

// True when `message` is the text of `key` with any values in its places.
bool fillsText(const std::optional<QString>& message, const QString& key) {
    if (!message) {
        return false;
    }
    // The places are filled with a control character that the texts do not contain, and splitting
    // at it leaves the literal pieces. A text with two places gives three pieces, joined by two
    // wildcards; one without places gives a single piece, which must then match exactly. The text
    // passes through the localization first, so the comparison holds in whichever language is
    // active.
    const QString filled = VorLocalization::text(key, {u"\u0001"_s, u"\u0001"_s});
    QStringList pieces;
    for (const QString& piece : filled.split(u'\u0001')) {
        // Brackets and full stops in the texts would otherwise act as pattern syntax.
        pieces.append(QRegularExpression::escape(piece));
    }
    // The anchors make the whole message match, not a part of it, and the option lets a filled-in
    // value contain line breaks.
    return QRegularExpression(u"\\A"_s + pieces.join(u"(.*)"_s) + u"\\z"_s,
                              QRegularExpression::DotMatchesEverythingOption)
        .match(*message)
        .hasMatch();
}

// The text is also the key it is looked up by, so it has to agree with the program's string
// character for character. The first place takes the reason, the second the name under which the
// file was kept.
const QString keptAsideText = u"恢复文件无法读取（%1$@），原文件已保留为 %2$@。"_s;
const QString pausedText = u"恢复文件无法读取且无法移开，本次未保存的图片没有恢复记录，请先手动保存。"_s;

// Gives the complete message with its values, for tests that know the exact reason and compare the
// text as a whole. fillsText() is for those that cannot know the values.
QString keptText(const QString& name, const QString& reason) {
    return VorLocalization::text(u"无法恢复 %1$@：%2$@。恢复记录已保留。"_s, {name, reason});
}

QString droppedText(const QString& name) {
    return VorLocalization::text(u"无法恢复 %1$@：图片副本已不存在，恢复记录已移除。"_s, {name});
}

// Neither a file nor a real bookmark is made; the path, the bookmark bytes and the version are
// invented values that have to survive being read and written back. The fractions used, such as
// .25 and .5, are exact in binary, so they can be compared for equality after the trip through
// JSON. Only a pinned recording has its two frames.
VideoRecoveryRecord recording(const QString& name, bool pinned) {
    Expiration expiration(Origin::screenshot, 120.5);
    expiration.pinned = pinned;
    return VideoRecoveryRecord {QUuid::createUuid(),
                                name,
                                QUrl::fromLocalFile(u"/home/user/Desktop/"_s + name),
                                QByteArray("bookmark of ") + name.toUtf8(),
                                VideoFileVersion {1234, 700000000.25, 77},
                                12.5,
                                expiration,
                                pinned ? std::optional(QRectF(10, 20, 300, 200)) : std::nullopt,
                                pinned ? std::optional(QRectF(0, 0, 1440, 900)) : std::nullopt};
}

}  // namespace

// Four open images cover the reasons for a record: none at all, a missing first save, an unsaved
// edit and a pin. A fifth record, left from the last run, belongs to no open image.
TEST(Recovery, persistWritesTheImagesThatNeedARecordThenTheUnrestoredOnes) {
    DataFolder folder;
    AppController& controller = folder.controller();
    const auto saved = folder.addImage(controller, u"saved.png"_s);
    const auto firstSave = folder.addImage(controller, u"web.png"_s, true);
    const auto edited = folder.addImage(controller, u"edited.png"_s);
    edited->change(editWithWidth(edited->asset(), 20));
    const auto pinned = folder.addImage(controller, u"pinned.png"_s);
    pinned->togglePin(QRectF(10, 20, 200, 150), QRectF(0, 0, 1440, 900));
    // Made without a copy on disk, so persist() has to pass the record on without needing its
    // file.
    const RecoveryRecord pending = folder.record(u"pending.png"_s, false);
    controller.lastRun().unrestoredRecords.push_back(pending);

    ASSERT_TRUE(controller.persist());
    const auto records = folder.writtenRecords();
    // Open images come first in the order of the documents, the unrestored records after them. The
    // saved image is absent.
    EXPECT_EQ(idsOf(records), (std::vector {firstSave->id(), edited->id(), pinned->id(), pending.id}));
    for (std::size_t index = 0; index < 3; ++index) {
        // The document at index 0 is the saved one and has no record, so record 0 belongs to
        // document 1, record 1 to document 2 and record 2 to document 3.
        const auto& document = *controller.documents[index + 1];
        const RecoveryRecord& record = records[index];
        SCOPED_TRACE(document.name().toStdString());
        EXPECT_EQ(record.name, document.name());
        EXPECT_EQ(record.snapshotName, QFileInfo(document.asset().url.toLocalFile()).fileName());
        EXPECT_TRUE(QFileInfo::exists(folder.root() + u"/originals/"_s + record.snapshotName));
        EXPECT_EQ(record.state, document.state());
        EXPECT_EQ(record.savedState, document.savedState());
        EXPECT_EQ(record.expiration.pinned, document.expiration().pinned);
        // Written even when false.
        EXPECT_EQ(record.requiresInitialSave, std::optional(document.requiresInitialSave()));
    }
    EXPECT_EQ(records[2].pinnedFrame, QRectF(10, 20, 200, 150));
    EXPECT_EQ(records[2].pinnedScreenFrame, QRectF(0, 0, 1440, 900));
    EXPECT_EQ(records[3].snapshotName, pending.snapshotName);
    // Optional fields are left out, never null.
    const QJsonArray raw = QJsonDocument::fromJson(readFile(folder.recoveryPath())).array();
    EXPECT_FALSE(raw[0].toObject().contains(u"currentURL"_s));
    EXPECT_FALSE(raw[0].toObject().contains(u"pinnedFrame"_s));
    // Searches the raw bytes, so a null inside a nested object would be found as well as one at
    // the top level.
    EXPECT_FALSE(readFile(folder.recoveryPath()).contains("null"));
    // One persist() writes both lists, even when there are no recordings.
    EXPECT_EQ(readFile(folder.videoRecoveryPath()), "[]");

    // Records leave as soon as their images stop qualifying.
    pinned->togglePin(std::nullopt, std::nullopt);
    // Makes the saved state equal to the current one, which is what having no unsaved edit means
    // here.
    edited->setSavedState(edited->state());
    firstSave->setRequiresInitialSave(false);
    ASSERT_TRUE(controller.persist());
    // The pending record stays, because no open image stands for it and nothing in this run has
    // settled what becomes of it.
    EXPECT_EQ(idsOf(folder.writtenRecords()), (std::vector {pending.id}));
    EXPECT_FALSE(saved->needsSaving());
}

TEST(Recovery, withNothingToKeepTheFilesHoldEmptyLists) {
    for (const std::optional<QByteArray>& start : {std::optional<QByteArray>(), std::optional<QByteArray>("[]")}) {
        SCOPED_TRACE(start ? "empty list" : "no file");
        DataFolder folder;
        if (start) {
            writeFile(folder.recoveryPath(), *start);
        }
        std::optional<QString> message;
        AppController& controller = folder.launch(&message);
        EXPECT_FALSE(message.has_value());
        // A missing file counts as an empty list, not as a damaged one. A file of zero bytes is
        // treated differently, as the test of unreadable files shows.
        EXPECT_TRUE(controller.recoveryReadable);
        EXPECT_TRUE(controller.documents.empty());
        EXPECT_EQ(QFileInfo::exists(folder.recoveryPath()), start.has_value());  // restoring writes nothing
        ASSERT_TRUE(controller.persist());
        EXPECT_EQ(readFile(folder.recoveryPath()), "[]");
        EXPECT_EQ(readFile(folder.videoRecoveryPath()), "[]");
    }
}

TEST(Recovery, aNewRunBringsBackEachImageAsItWas) {
    DataFolder folder;
    const QString file = folder.app.home.path() + u"/Pictures/shot.png"_s;
    // At 64 by 48 the user's file differs in size from the 40 by 30 private copy, so the width
    // checked after the restart tells which of the two was loaded.
    writePNG(file, 64, 48);
    HandClock clock;
    QUuid linkedID, editedID, webID;
    // A placeholder, overwritten with the linked image's state before the first run ends. The
    // state has to be copied out because the document goes away with its controller.
    EditState linkedState(ImageFormat::png, 1);
    {
        AppController& controller = folder.controller();
        const auto linked = folder.addImage(controller, u"shot.png"_s, false, file);
        linked->change(editWithWidth(linked->asset(), 25));
        linked->togglePin(QRectF(5.5, 6, 320, 240.25), QRectF(0, 0, 1920, 1080));
        const auto edited = folder.addImage(controller, u"edited.png"_s, false, std::nullopt, Origin::screenshot,
                                            clock.function());
        edited->change(editWithWidth(edited->asset(), 12));
        // A screenshot starts with 300 seconds, so 176.5 seconds leave 123.5. The clock's step
        // reaches the countdown only when advanceExpiration() settles it on the next line.
        clock.advance(176.5);
        edited->advanceExpiration();
        ASSERT_EQ(edited->expiration().remaining, 123.5);
        const auto web = folder.addImage(controller, u"web-capture.png"_s, true, std::nullopt, Origin::imported);
        linkedID = linked->id();
        editedID = edited->id();
        webID = web->id();
        linkedState = linked->state();
        ASSERT_TRUE(controller.persist());
        // The list was already written by persist() above, so the next run depends on that write
        // and not on anything done while closing.
        folder.closeController();
    }
    // The bytes are kept to show at the end that a launch which restores each record leaves the
    // file untouched.
    const QByteArray written = readFile(folder.recoveryPath());
    const FileVersion version = FileVersion::read(QUrl::fromLocalFile(file));

    std::optional<QString> message;
    AppController& controller = folder.launch(&message);
    EXPECT_FALSE(message.has_value());
    ASSERT_EQ(idsOf(controller.documents), (std::vector {linkedID, editedID, webID}));
    const ImageDocument& linked = *controller.documents[0];
    EXPECT_EQ(linked.name(), u"shot.png"_s);
    EXPECT_EQ(linked.state(), linkedState);
    // The restored image still knows its unedited state as the saved one, so the edit remains
    // unsaved work and the image keeps qualifying for a record.
    EXPECT_EQ(linked.savedState(), linked.asset().initialState());
    // The steps that led to the edit are not carried over; a restored image begins with an empty
    // undo history.
    EXPECT_TRUE(linked.undoStates().empty());
    EXPECT_TRUE(linked.expiration().pinned);
    EXPECT_EQ(linked.expiration().origin(), Origin::screenshot);
    EXPECT_EQ(linked.pinnedFrame(), QRectF(5.5, 6, 320, 240.25));
    EXPECT_EQ(linked.pinnedScreenFrame(), QRectF(0, 0, 1920, 1080));
    EXPECT_FALSE(linked.requiresInitialSave());
    EXPECT_EQ(linked.currentURL(), QUrl::fromLocalFile(file));
    EXPECT_EQ(linked.fileVersion(), version);
    EXPECT_EQ(linked.bookmark(), Bookmark::make(file));
    // The file is held through the bookmark as well, which needs a bookmark that still leads to
    // the unchanged file.
    EXPECT_EQ(linked.scopedURL(), QUrl::fromLocalFile(file));
    EXPECT_EQ(linked.asset().width, 40);  // the private copy, not the user's file

    const ImageDocument& edited = *controller.documents[1];
    // Only the instant since the document was made has been charged.
    EXPECT_NEAR(edited.expiration().remaining, 123.5, 0.5);
    EXPECT_FALSE(edited.expiration().pinned);
    EXPECT_EQ(edited.state(), editWithWidth(edited.asset(), 12));
    EXPECT_FALSE(edited.currentURL().has_value());

    const ImageDocument& web = *controller.documents[2];
    EXPECT_EQ(web.expiration().origin(), Origin::imported);
    EXPECT_TRUE(web.requiresInitialSave());
    EXPECT_EQ(web.state(), web.savedState());
    EXPECT_FALSE(web.currentURL().has_value());
    EXPECT_FALSE(web.bookmark().has_value());

    // Each card takes the next arrival, in file order.
    EXPECT_EQ(controller.overlayOrder, (QList {linkedID, editedID, webID}));
    EXPECT_EQ(controller.overlayArrival.value(linkedID), 1u);
    EXPECT_EQ(controller.overlayArrival.value(webID), 3u);
    // The counter equals the last number handed out, not the one after it: three cards took the
    // arrivals 1 to 3, and it stands at 3.
    EXPECT_EQ(controller.nextOverlayArrival, 3u);
    EXPECT_TRUE(controller.lastRun().unrestoredRecords.empty());
    EXPECT_EQ(readFile(folder.recoveryPath()), written);
}

// In each case the image itself comes back, since its private copy is intact; at stake is just the
// link to the user's file. A link is expected if the file can be reached and still has the
// recorded version, and none otherwise.
TEST(Recovery, theLinkToTheUsersFileIsKeptOnlyWhileThatFileIsUnchanged) {
    struct Case {
        const char* name;
        // Adjusts the record made of `file` and changes the world; returns where the image should link.
        std::function<std::optional<QString>(RecoveryRecord& record, const QString& file)> change;
        bool scoped;  // held through the bookmark
    };
    const std::vector<Case> cases {
        {"unchanged", [](RecoveryRecord&, const QString& file) { return std::optional(file); }, true},
        {"unchanged, no bookmark",
         [](RecoveryRecord& record, const QString& file) {
             // The stored address and the version are enough to keep the link; without a bookmark
             // there is merely no scoped address.
             record.bookmark.reset();
             return std::optional(file);
         },
         false},
        {"rewritten by another program",
         [](RecoveryRecord&, const QString& file) -> std::optional<QString> {
             QFile out(file);
             EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Append));
             // The bytes reach the file when `out` is destroyed at the end of the lambda, before
             // the launch reads the file's version.
             out.write("more");
             return std::nullopt;
         },
         false},
        {"replaced by another file",
         [](RecoveryRecord&, const QString& file) -> std::optional<QString> {
             EXPECT_TRUE(QFile::remove(file));
             // Path and pixels are the same as before, so the recorded version alone has to tell
             // the new file from the old one.
             writePNG(file, 64, 48);
             return std::nullopt;
         },
         false},
        {"a link without a version",
         [](RecoveryRecord& record, const QString&) -> std::optional<QString> {
             // With no version to compare, nothing can show that the file is unchanged, so the
             // link is given up even though the file is intact.
             record.version.reset();
             return std::nullopt;
         },
         false},
        {"renamed in its folder (the bookmark turns stale)",
         [](RecoveryRecord&, const QString& file) -> std::optional<QString> {
             // The image is not linked to the file under its new name. The bookmark is still kept,
             // as the last check of the loop confirms.
             EXPECT_TRUE(QFile::rename(file, QFileInfo(file).path() + u"/renamed.png"_s));
             return std::nullopt;
         },
         false},
        {"deleted",
         [](RecoveryRecord&, const QString& file) -> std::optional<QString> {
             EXPECT_TRUE(QFile::remove(file));
             return std::nullopt;
         },
         false},
        {"a link that is no file",
         [](RecoveryRecord& record, const QString&) -> std::optional<QString> {
             record.currentURL = QUrl(u"https://example.com/shot.png"_s);
             record.bookmark.reset();
             return std::nullopt;
         },
         false},
        // Neither may hold up the start: one would block the open, the other never end.
        {"replaced by a FIFO",
         [](RecoveryRecord&, const QString& file) -> std::optional<QString> {
             EXPECT_TRUE(QFile::remove(file));
             EXPECT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0644), 0);
             return std::nullopt;
         },
         false},
        {"linked to an endless device",
         [](RecoveryRecord& record, const QString&) -> std::optional<QString> {
             record.currentURL = QUrl::fromLocalFile(u"/dev/zero"_s);
             record.bookmark.reset();
             return std::nullopt;
         },
         false},
        {"the bookmark's unchanged file wins over the stored link",
         [](RecoveryRecord& record, const QString& file) {
             // Nothing exists at this address, so a restore that looked at the stored link alone
             // would lose the file. The bookmark still leads to it and the version still matches.
             record.currentURL = QUrl::fromLocalFile(QFileInfo(file).path() + u"/old place/shot.png"_s);
             return std::optional(file);
         },
         true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        DataFolder folder;
        const QString file = folder.app.home.path() + u"/Pictures/shot.png"_s;
        writePNG(file, 64, 48);
        RecoveryRecord record = folder.record(u"shot.png"_s);
        record.currentURL = QUrl::fromLocalFile(file);
        record.version = FileVersion::read(*record.currentURL);
        record.bookmark = Bookmark::make(file);
        record.requiresInitialSave = false;
        // The change runs after the version and the bookmark have been read, so a file altered
        // here no longer fits its record.
        const auto expected = test.change(record, file);
        // Taken after the change, so that the expectation follows the record as it is written to
        // the list.
        const auto expectedVersion = record.version;
        folder.writeRecords({record});

        AppController& controller = folder.launch();
        ASSERT_EQ(controller.documents.size(), 1u);
        const ImageDocument& document = *controller.documents[0];
        if (expected) {
            EXPECT_EQ(document.currentURL(), QUrl::fromLocalFile(*expected));
            EXPECT_EQ(document.fileVersion(), expectedVersion);
        } else {
            EXPECT_FALSE(document.currentURL().has_value());
            EXPECT_FALSE(document.fileVersion().has_value());
        }
        // `expected` is read only when the case is marked as scoped, and both cases so marked
        // return a file.
        EXPECT_EQ(document.scopedURL(), test.scoped ? std::optional(QUrl::fromLocalFile(*expected)) : std::nullopt);
        // The bookmark itself is kept as it was, stale or not.
        EXPECT_EQ(document.bookmark(), record.bookmark);
    }
}

// While a check is running the document has no link yet. If persist() wrote the document as it
// stands, the link would vanish from the list, and a run ending at that moment would lose it for
// good.
TEST(Recovery, aLinkStillBeingCheckedIsWrittenBackAsItWas) {
    DataFolder folder;
    const QString file = folder.app.home.path() + u"/Pictures/shot.png"_s;
    writePNG(file, 64, 48);
    RecoveryRecord record = folder.record(u"shot.png"_s);
    record.currentURL = QUrl::fromLocalFile(file);
    record.version = FileVersion::read(*record.currentURL);
    folder.writeRecords({record});

    // The check is held until the record has been written meanwhile.
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    // The deleter of a shared_ptr runs even for a null pointer, so this acts as a guard that
    // releases the check once, either at the reset below or when a failed assertion leaves the
    // test early. It is declared after `folder` and is therefore destroyed first, so the
    // controller is not taken down with a check still blocked.
    std::shared_ptr<void> releaseAtEnd(nullptr, [&release](void*) { release.set_value(); });
    // launch() builds the controller itself, so the hook has to be installed through `prepare`.
    // The lambdas hold copies of the shared future and do not depend on this function's locals.
    folder.prepare = [released](AppController& controller) {
        controller.beforeLinkCheck = [released] { released.wait(); };
    };
    // The second argument skips the wait for the checks, which are blocked until the guard lets
    // them go.
    AppController& controller = folder.launch(nullptr, false);
    ASSERT_EQ(controller.documents.size(), 1u);
    ASSERT_TRUE(controller.restoredLinksPending());
    EXPECT_FALSE(controller.documents[0]->currentURL().has_value());
    ASSERT_TRUE(controller.persist());
    ASSERT_EQ(folder.writtenRecords().size(), 1u);
    // The written link comes from the last run's record, as the document had none a moment before.
    EXPECT_EQ(folder.writtenRecords()[0].currentURL, record.currentURL);
    EXPECT_EQ(folder.writtenRecords()[0].version, record.version);

    releaseAtEnd.reset();
    ASSERT_TRUE(waitUntil([&] { return !controller.restoredLinksPending(); }));
    EXPECT_EQ(controller.documents[0]->currentURL(), record.currentURL);
    EXPECT_EQ(controller.documents[0]->fileVersion(), record.version);
}

// A list that cannot be decoded is moved to a ".corrupt" name, reported, and replaced by a new
// list at the next write. Damage must neither destroy the old data nor stop this run from
// protecting its own unsaved work.
TEST(Recovery, anUnreadableRecoveryFileIsMovedAsideAndAFreshListIsWritten) {
    const RecoveryRecord sample(QUuid::createUuid(), u"a.png"_s, std::nullopt, std::nullopt, std::nullopt,
                                EditState(ImageFormat::png, 40), EditState(ImageFormat::png, 40),
                                Expiration(Origin::imported, 300), u"A.image"_s, true, std::nullopt, std::nullopt);
    const auto without = [&](const QString& key) {
        QJsonObject object = sample.toJson();
        object.remove(key);
        // The damaged record is followed by a complete one. Since no document is restored below,
        // one unusable record makes the whole list unreadable instead of being skipped alone.
        return QJsonDocument(QJsonArray {object, sample.toJson()}).toJson(QJsonDocument::Compact);
    };
    const std::vector<std::pair<const char*, std::optional<QByteArray>>> cases {
        {"not JSON", QByteArray("[{\"id\": ")},
        {"zero bytes", QByteArray()},
        {"an object instead of a list", QByteArray("{}")},
        {"a record without its copy's name", without(u"snapshotName"_s)},
        {"a record without its edit", without(u"state"_s)},
        {"a record without its countdown", without(u"expiration"_s)},
        {"a folder in its place", std::nullopt},
    };
    // Contents of no value stand for a folder at the file's path, which cannot be read as a list
    // but can still be renamed.
    for (const auto& [name, contents] : cases) {
        SCOPED_TRACE(name);
        DataFolder folder;
        if (contents) {
            writeFile(folder.recoveryPath(), *contents);
        } else {
            ASSERT_TRUE(QDir().mkpath(folder.recoveryPath()));
        }
        const QString asidePath = folder.recoveryPath() + u".corrupt"_s;
        const QString oldCopy = folder.root() + u"/originals/OLD.image"_s;
        writePNG(oldCopy);
        // Three days old and named by no record this run can read, so neither a recent date nor a
        // record explains why it is still there after the launch.
        age(oldCopy, 3 * 86400);

        std::optional<QString> message;
        AppController& controller = folder.launch(&message);
        // Kept aside byte for byte, under a name the message gives.
        if (contents) {
            EXPECT_EQ(readFile(asidePath), *contents);
        } else {
            EXPECT_TRUE(QFileInfo(asidePath).isDir());
        }
        // The damaged file was moved and not copied, and the launch itself writes no new list in
        // its place.
        EXPECT_FALSE(QFileInfo::exists(folder.recoveryPath()));
        EXPECT_TRUE(fillsText(message, keptAsideText)) << message.value_or(QString()).toStdString();
        EXPECT_TRUE(message && message->contains(u"recovery.json.corrupt"_s));
        // It outlives the receiving steps of start-up, until the user dismisses it.
        EXPECT_EQ(controller.errorMessage, message);
        EXPECT_TRUE(controller.recoveryReadable);
        EXPECT_TRUE(controller.documents.empty());
        // The damaged list may still name it.
        EXPECT_TRUE(QFileInfo::exists(oldCopy));

        // A fresh list takes the unsaved work of this run from the first write on.
        const auto edited = folder.addImage(controller, u"edited.png"_s);
        edited->change(editWithWidth(edited->asset(), 10));
        EXPECT_TRUE(controller.persist());
        EXPECT_EQ(idsOf(folder.writtenRecords()), (std::vector {edited->id()}));
        // The later write must leave the file kept aside as it was. For the folder case both sides
        // are empty byte arrays.
        EXPECT_EQ(contents ? readFile(asidePath) : QByteArray(), contents.value_or(QByteArray()));
    }
}

TEST(Recovery, recordsWithUnknownOrMissingOptionalFieldsAreRestored) {
    struct Case {
        const char* name;
        std::function<void(QJsonObject&)> edit;
    };
    const std::vector<Case> cases {
        {"unknown keys", [](QJsonObject& object) {
             object.insert(u"colour"_s, u"blue"_s);
             QJsonObject expiration = object.value(u"expiration"_s).toObject();
             // The unknown key is added inside the countdown too, so nested objects have to be as
             // tolerant as the record itself.
             expiration.insert(u"snoozed"_s, true);
             object.insert(u"expiration"_s, expiration);
         }},
        {"only the required keys", [](QJsonObject& object) {
             for (const char* key : {"currentURL", "bookmark", "version", "requiresInitialSave", "pinnedFrame",
                                     "pinnedScreenFrame"}) {
                 object.remove(QLatin1String(key));
             }
         }},
        {"optional keys written as null", [](QJsonObject& object) {
             for (const char* key : {"currentURL", "bookmark", "version", "requiresInitialSave", "pinnedFrame",
                                     "pinnedScreenFrame"}) {
                 // A null has to be read like an absent key, although the program's own writer
                 // leaves such keys out.
                 object.insert(QLatin1String(key), QJsonValue::Null);
             }
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        DataFolder folder;
        const QString file = folder.app.home.path() + u"/shot.png"_s;
        writePNG(file);
        RecoveryRecord record = folder.record(u"shot.png"_s);
        record.currentURL = QUrl::fromLocalFile(file);
        record.version = FileVersion::read(*record.currentURL);
        record.bookmark = Bookmark::make(file);
        // Differs from the saved state, a PNG 40 pixels wide, so the image has an unsaved edit in
        // each case, whether or not the optional fields are there.
        record.state = EditState(ImageFormat::jpeg, 30);
        record.expiration.pinned = true;
        record.pinnedFrame = QRectF(1, 2, 3, 4);
        record.pinnedScreenFrame = QRectF(0, 0, 10, 10);
        QJsonObject object = record.toJson();
        test.edit(object);
        writeFile(folder.recoveryPath(), QJsonDocument(QJsonArray {object}).toJson());

        std::optional<QString> message;
        AppController& controller = folder.launch(&message);
        EXPECT_FALSE(message.has_value());
        ASSERT_EQ(controller.documents.size(), 1u);
        const ImageDocument& document = *controller.documents[0];
        EXPECT_EQ(document.id(), record.id);
        EXPECT_EQ(document.state(), record.state);
        EXPECT_TRUE(document.expiration().pinned);
        // One key stands for the whole group, because each case treats the six optional keys
        // alike. With unknown keys they are all still there and this is true; in the other two
        // cases it is false.
        const bool keptOptionals = object.contains(u"currentURL"_s) && !object.value(u"currentURL"_s).isNull();
        EXPECT_EQ(document.currentURL().has_value(), keptOptionals);
        EXPECT_EQ(document.bookmark().has_value(), keptOptionals);
        EXPECT_EQ(document.pinnedFrame().has_value(), keptOptionals);
        // An absent flag means the image has a file of its own.
        EXPECT_EQ(document.requiresInitialSave(), keptOptionals);
        ASSERT_TRUE(controller.persist());
        ASSERT_EQ(folder.writtenRecords().size(), 1u);
        // The flag is written explicitly from now on, so a record that came without it goes back
        // with false.
        EXPECT_EQ(folder.writtenRecords()[0].requiresInitialSave, std::optional(keptOptionals));
    }
}

TEST(Recovery, aCopyThatCannotBeLoadedKeepsItsRecordForTheNextRun) {
    DataFolder folder;
    RecoveryRecord first = folder.record(u"first.png"_s);
    const RecoveryRecord good = folder.record(u"good.png"_s);
    RecoveryRecord last = folder.record(u"last.png"_s);
    // Replaces the good copy that record() made with text. The file exists, so this is a failure
    // to load and not a missing copy, and the record has to be kept.
    writeFile(folder.root() + u"/originals/"_s + first.snapshotName, "not an image");
    const QString lastCopy = folder.root() + u"/originals/"_s + last.snapshotName;
    // Just the eight bytes of the PNG signature: the file starts like an image and then has no
    // data.
    writeFile(lastCopy, QByteArray("\x89PNG\r\n\x1a\n", 8));
    QString lastReason;
    try {
        // Loads the broken copy directly to learn the reason, so the expected message follows the
        // loader's own wording. If nothing were thrown, the empty reason would stop the test
        // below.
        ImageAsset::load(QUrl::fromLocalFile(lastCopy));
    } catch (const ImageFailure& failure) {
        lastReason = failure.errorDescription();
    }
    ASSERT_FALSE(lastReason.isEmpty());
    folder.writeRecords({first, good, last});

    // Every run tries them again, and keeps them when they still fail.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        const QByteArray written = readFile(folder.recoveryPath());
        std::optional<QString> message;
        AppController& controller = folder.launch(&message);
        // The last failure's message stays visible.
        EXPECT_EQ(message, keptText(u"last.png"_s, lastReason));
        EXPECT_EQ(idsOf(controller.documents), (std::vector {good.id}));
        EXPECT_EQ(idsOf(controller.lastRun().unrestoredRecords), (std::vector {first.id, last.id}));
        EXPECT_EQ(readFile(folder.recoveryPath()), written);  // restoring writes nothing
        ASSERT_TRUE(controller.persist());
        // Open images go before the unrestored ones, so the list changes from first, good, last to
        // good, first, last. The second run therefore reads another order, yet "last.png" is still
        // the last to fail and its message is still the one shown.
        EXPECT_EQ(idsOf(folder.writtenRecords()), (std::vector {good.id, first.id, last.id}));
        folder.closeController();
    }
}

TEST(Recovery, aCopyNameThatLeavesOriginalsIsNeverRead) {
    // These cover the folder itself and its parent, paths that climb out or go down, an empty
    // name, an absolute path and a symbolic link. ABSOLUTE stands for a path known only once the
    // test's folder exists.
    const std::vector<QString> names {u"/"_s, u"."_s, u".."_s, u"../x.image"_s, u"sub/x.image"_s, QString(),
                                      u"ABSOLUTE"_s, u"LINK.image"_s};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        DataFolder folder;
        // Every place those names could reach holds a good image.
        writePNG(folder.root() + u"/x.image"_s);
        writePNG(folder.root() + u"/originals/sub/x.image"_s);
        const QString outside = folder.app.home.path() + u"/outside.png"_s;
        writePNG(outside);
        // The link has an ordinary name and lies directly in originals, so it passes the check of
        // the name. It has to be refused when the file is opened, because it leads to an image
        // outside.
        ASSERT_TRUE(QFile::link(outside, folder.root() + u"/originals/LINK.image"_s));
        RecoveryRecord record = folder.record(u"shot.png"_s, false);
        record.snapshotName = name == u"ABSOLUTE"_s ? outside : name;
        folder.writeRecords({record});

        std::optional<QString> message;
        AppController& controller = folder.launch(&message);
        EXPECT_TRUE(controller.documents.empty());
        ASSERT_EQ(idsOf(controller.lastRun().unrestoredRecords), (std::vector {record.id}));
        // The two stages give different reasons: the link fails as an invalid image, the other
        // names as invalid copy names.
        const QString reason = name == u"LINK.image"_s ? ImageFailure::invalid().errorDescription()
                                                        : VorLocalization::text(u"恢复记录中的副本名称无效"_s);
        EXPECT_EQ(message, keptText(u"shot.png"_s, reason));
        ASSERT_TRUE(controller.persist());
        // The odd name is written back as it was read, neither corrected nor dropped.
        EXPECT_EQ(folder.writtenRecords()[0].snapshotName, record.snapshotName);
    }
}

// A missing copy is treated differently from one that exists but fails to load. Here the record is
// dropped with a message, there it is kept and tried again.
TEST(Recovery, aRecordWhoseCopyIsGoneIsReportedOnceAndDropped) {
    DataFolder folder;
    const RecoveryRecord gone = folder.record(u"gone.png"_s, false);
    const RecoveryRecord good = folder.record(u"good.png"_s);
    const RecoveryRecord alsoGone = folder.record(u"also gone.png"_s, false);
    folder.writeRecords({gone, good, alsoGone});

    std::optional<QString> message;
    AppController& first = folder.launch(&message);
    // Two copies are missing, and the error line keeps the message of the one that came last in
    // the list.
    EXPECT_EQ(message, droppedText(u"also gone.png"_s));
    EXPECT_EQ(idsOf(first.documents), (std::vector {good.id}));
    EXPECT_TRUE(first.lastRun().unrestoredRecords.empty());
    // Dropped from the file at once, so no later start repeats it.
    EXPECT_EQ(idsOf(folder.writtenRecords()), (std::vector {good.id}));
    folder.closeController();

    AppController& second = folder.launch(&message);
    EXPECT_FALSE(message.has_value());
    EXPECT_EQ(idsOf(second.documents), (std::vector {good.id}));
}

TEST(Recovery, aRecordOfAnImageAlreadyOpenIsSkipped) {
    DataFolder folder;
    const RecoveryRecord original = folder.record(u"shot.png"_s);
    RecoveryRecord twin = folder.record(u"twin.png"_s);
    // Same id, but another name and a copy of its own, so the checks below can tell which of the
    // two was opened. The first in the list wins.
    twin.id = original.id;
    folder.writeRecords({original, twin});

    std::optional<QString> message;
    AppController& controller = folder.launch(&message);
    EXPECT_FALSE(message.has_value());
    ASSERT_EQ(controller.documents.size(), 1u);
    EXPECT_EQ(controller.documents[0]->name(), u"shot.png"_s);
    EXPECT_EQ(QFileInfo(controller.documents[0]->asset().url.toLocalFile()).fileName(), original.snapshotName);
    EXPECT_TRUE(controller.lastRun().unrestoredRecords.empty());
    EXPECT_EQ(controller.overlayOrder.size(), 1);
    // The test never calls persist(), so skipping the twin made the launch write the list again
    // without it.
    const auto records = folder.writtenRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].snapshotName, original.snapshotName);
}

TEST(Recovery, persistReportsEachListItCouldNotWrite) {
    struct Case {
        const char* name;
        bool blockImages;
        bool blockRecordings;
        bool imagesReadable;
        std::vector<QString> lines;  // texts of the expected lines, in order
    };
    const QString imageFailure = u"草稿恢复数据无法保存：%1$@。请保存图片后再退出。"_s;
    const QString recordingFailure = u"录屏恢复记录无法写入：%1$@"_s;
    const std::vector<Case> cases {
        {"images", true, false, true, {imageFailure}},
        {"recordings", false, true, true, {recordingFailure}},
        {"both", true, true, true, {imageFailure, recordingFailure}},
        {"recordings while images are paused", false, true, false, {recordingFailure, pausedText}},
        {"nothing", false, false, true, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        DataFolder folder;
        AppController& controller = folder.controller();
        const auto edited = folder.addImage(controller, u"edited.png"_s);
        edited->change(editWithWidth(edited->asset(), 10));
        // With false, persist() leaves the image list alone and reports the pause, which counts as
        // a failure even though no write was attempted.
        controller.recoveryReadable = test.imagesReadable;
        // A folder where a file should go cannot be replaced by one.
        if (test.blockImages) {
            ASSERT_TRUE(QDir().mkpath(folder.recoveryPath()));
        }
        if (test.blockRecordings) {
            ASSERT_TRUE(QDir().mkpath(folder.videoRecoveryPath()));
        }
        controller.errorMessage = u"earlier"_s;
        // The result is true exactly when no line is expected, so a failure of either list makes
        // the whole call return false.
        EXPECT_EQ(controller.persist(), test.lines.empty());
        if (test.lines.empty()) {
            EXPECT_EQ(controller.errorMessage, u"earlier"_s);  // success clears nothing
            continue;
        }
        const QStringList lines = controller.errorMessage.value_or(QString()).split(u'\n');
        // The lines replace the earlier message and are not added to it, as an extra line would
        // break this count.
        ASSERT_EQ(lines.size(), qsizetype(test.lines.size())) << controller.errorMessage->toStdString();
        for (std::size_t index = 0; index < test.lines.size(); ++index) {
            EXPECT_TRUE(fillsText(lines[qsizetype(index)], test.lines[index])) << lines[qsizetype(index)].toStdString();
        }
        // A blocked path is still the folder it was: the failed write has not removed it to make
        // room.
        EXPECT_TRUE(QFileInfo(folder.recoveryPath()).isDir() == test.blockImages);
        // Hidden files are listed too, so a temporary file left behind by a failed write would
        // show up under either kind of name.
        EXPECT_TRUE(QDir(folder.root()).entryList(QDir::Hidden | QDir::Files).filter(u".tmp"_s).isEmpty());
    }
}

TEST(Recovery, pinnedRecordingsOfTheLastRunComeBackAsCardsAndAreWrittenBack) {
    DataFolder folder;
    const auto first = recording(u"first.mov"_s, true);
    const auto loose = recording(u"loose.mov"_s, false);
    const auto last = recording(u"last.mov"_s, true);
    // The unpinned recording lies between the two pinned ones, so leaving it out must not disturb
    // the order of the others.
    writeFile(folder.videoRecoveryPath(), VideoRecoveryRecord::encodeList({first, loose, last}));

    std::optional<QString> message;
    AppController& controller = folder.launch(&message);
    EXPECT_FALSE(message.has_value());
    EXPECT_TRUE(controller.videoRecoveryReadable);
    ASSERT_EQ(controller.videos.size(), 2u);
    ASSERT_TRUE(controller.persist());
    // The second write starts from what the first one left in memory and must give the same list,
    // so writing does not alter the cards.
    ASSERT_TRUE(controller.persist());
    // A pinned card holds its full countdown; everything else is written back as it was read.
    auto held = [](VideoRecoveryRecord record) {
        // The records were made with 120.5 seconds left and come back with 300, the one field
        // expected to differ.
        record.expiration.remaining = 300;
        return record.toJson();
    };
    EXPECT_EQ(QJsonDocument::fromJson(readFile(folder.videoRecoveryPath())).array(),
              (QJsonArray {held(first), held(last)}));
}

TEST(Recovery, anUnreadableRecordingListIsKeptWhileImagesAreStillWritten) {
    // Valid JSON that holds an entry without the fields of a recording, so the failure lies in
    // decoding the record and not in parsing the text.
    const QByteArray damaged = R"([{"id": "not a recording"}])";
    DataFolder folder;
    writeFile(folder.videoRecoveryPath(), damaged);
    std::optional<QString> message;
    AppController& controller = folder.launch(&message);
    EXPECT_FALSE(controller.videoRecoveryReadable);
    EXPECT_TRUE(controller.recoveryReadable);
    EXPECT_TRUE(fillsText(message, u"录屏恢复记录无法读取，原文件已保留：%1$@"_s));
    const auto web = folder.addImage(controller, u"web.png"_s, true);
    ASSERT_TRUE(controller.persist());
    // This list stays under its own name, unlike the image list, which is moved aside. persist()
    // has to leave it alone while it counts as unreadable, and still succeeds for the images.
    EXPECT_EQ(readFile(folder.videoRecoveryPath()), damaged);
    EXPECT_EQ(idsOf(folder.writtenRecords()), (std::vector {web->id()}));
}

TEST(Recovery, theCountdownSwitchWithItsOwnValueChangesNothing) {
    DataFolder folder;
    AppController& controller = folder.controller();
    ASSERT_FALSE(controller.countdownDisabled);
    folder.addImage(controller, u"web.png"_s, true);
    // The switch is already off. An image that needs a record is open, so a needless persist()
    // would show as a new recovery file below.
    controller.setCountdownDisabled(false);
    EXPECT_FALSE(QFileInfo::exists(controller.defaults().filePath()));
    EXPECT_FALSE(QFileInfo::exists(folder.recoveryPath()));
    EXPECT_FALSE(controller.documents[0]->countdownDisabled());
}

TEST(Recovery, theCountdownSwitchSettlesEachCardThenStoresAndPersists) {
    DataFolder folder;
    // Both documents read the same clock, so one step of it is due for each of them.
    HandClock clock;
    AppController& controller = folder.controller();
    const auto first = folder.addImage(controller, u"a.png"_s, false, std::nullopt, Origin::screenshot, clock.function());
    const auto second =
        folder.addImage(controller, u"b.png"_s, false, std::nullopt, Origin::screenshot, clock.function());
    for (const auto& document : {first, second}) {
        document->change(editWithWidth(document->asset(), 20));  // unsaved, so both have records
    }
    // These seconds are not settled by any call yet. The switch has to charge them before it stops
    // the countdown, which takes 300 down to 295.
    clock.advance(5);

    controller.setCountdownDisabled(true);
    EXPECT_TRUE(controller.countdownDisabled);
    EXPECT_EQ(controller.defaults().boolValue(QLatin1String(AppSettings::countdownDisabledKey)), true);
    for (const auto& document : {first, second}) {
        EXPECT_TRUE(document->countdownDisabled());
        EXPECT_EQ(document->expiration().remaining, 295);  // the 5 s before the switch counted
    }
    // The records are there without a call to persist() in the test, so the switch wrote them
    // itself, after the countdowns were settled.
    const auto records = folder.writtenRecords();
    ASSERT_EQ(records.size(), 2u);
    for (const RecoveryRecord& record : records) {
        EXPECT_EQ(record.expiration.remaining, 295);
    }

    clock.advance(10);
    controller.setCountdownDisabled(false);
    EXPECT_EQ(controller.defaults().boolValue(QLatin1String(AppSettings::countdownDisabledKey)), false);
    for (const auto& document : {first, second}) {
        EXPECT_FALSE(document->countdownDisabled());
        EXPECT_EQ(document->expiration().remaining, 295);  // the switched-off time is not charged
    }
    clock.advance(3);
    // Counting resumes from the moment the switch was turned off again: 295 less the 3 seconds
    // since then is 292, with the 10 paused seconds left out.
    first->advanceExpiration();
    EXPECT_EQ(first->expiration().remaining, 292);

    controller.setCountdownDisabled(true);
    folder.closeController();
    // This controller is never launched, so the setting is already read when the controller is
    // made.
    EXPECT_TRUE(folder.controller().countdownDisabled);  // the next run starts with it
}

TEST(Recovery, aSettingThatCannotBeStoredSaysSoAndNamesTheFile) {
    struct Case {
        const char* name;
        std::function<void(AppController&)> change;
    };
    const std::vector<Case> cases {
        {"the countdown switch", [](AppController& controller) { controller.setCountdownDisabled(true); }},
        {"the appearance", [](AppController& controller) { controller.setAppearance(AppAppearance::dark); }},
        {"hiding the cards", [](AppController& controller) { controller.setCardsHidden(true); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        DataFolder folder;
        AppController& controller = folder.launch();
        // A folder where the preference file should be cannot be replaced by one.
        ASSERT_TRUE(QDir().mkpath(controller.defaults().filePath()));
        // Clears what the launch may have left, so the text compared below can only come from the
        // change.
        controller.errorMessage.reset();
        test.change(controller);
        EXPECT_EQ(controller.errorMessage,
                  VorLocalization::text(u"设置无法保存到 %1$@，下次启动时仍是原来的设置。"_s,
                                        {controller.defaults().filePath()}));
        // Stored when the file can be written again, without a word.
        ASSERT_TRUE(QDir().rmdir(controller.defaults().filePath()));
        controller.errorMessage.reset();
        EXPECT_TRUE(controller.storeSetting(u"probe"_s, true));
        EXPECT_FALSE(controller.errorMessage.has_value());
    }
}

TEST(Recovery, theScreenshotsOfABurstThatARunNeverDeliveredComeAtTheNextStart) {
    DataFolder folder;
    const QString incoming = folder.root() + u"/incoming"_s;
    // The pattern has room for one digit after the zero, which suits the numbers 1 to 6 used here:
    // number 3 ends in "10.00.03.png".
    const auto name = [](int number) { return u"Screenshot 2026-12-12 at 10.00.0%1.png"_s.arg(number); };
    // The run ends while the third of six is being imported: the imports
    // after the first two wait, then fail, as a killed process never finishes them.
    std::promise<void> end;
    const std::shared_future<void> ended = end.get_future().share();
    AppController& first = folder.launch();
    ASSERT_TRUE(waitUntil([&] { return first.inbox().directory().has_value(); }));
    // Imports run side by side: the first two by name get through.
    first.afterPrivateCopy = [ended, first = name(1), second = name(2)](const QUrl& source) {
        if (source.fileName() != first && source.fileName() != second) {
            ended.wait();
            throw FileError::writing(EIO, u"killed"_s);
        }
    };
    for (int number = 1; number <= 6; ++number) {
        writePNG(folder.app.home.path() + u'/' + name(number), 40, 30);
        // Written elsewhere and then renamed into the watched folder, so the watcher meets each
        // file complete and not while it is being written.
        ASSERT_TRUE(QFile::rename(folder.app.home.path() + u'/' + name(number), incoming + u'/' + name(number)));
    }
    ASSERT_TRUE(waitUntil([&] {
        if (first.documents.size() != 2) {
            return false;
        }
        const auto held = ledgerFiles(folder.root(), incoming);
        const auto delivered = std::count_if(held.begin(), held.end(), [](const auto& file) { return file.dealtWith; });
        // Two captures are marked as dealt with on disk and the other four are in flight, which
        // accounts for all six. Ending the run earlier could leave a file that was never picked
        // up, or a delivery not yet recorded.
        return delivered == 2 && first.inbox().inFlight().size() + delivered == 6;
    }));
    // The blocked imports have to be let go before the controller is destroyed. They fail instead
    // of finishing, so their captures stay undelivered.
    end.set_value();
    folder.closeController();

    AppController& next = folder.launch();
    ASSERT_TRUE(waitUntil([&] { return next.documents.size() == 4; }, 30000));
    QStringList names;
    for (const auto& document : next.documents) {
        names.append(document->name());
    }
    // Imports run side by side and may finish in any order, so the names are sorted before they
    // are compared.
    names.sort();
    EXPECT_EQ(names, (QStringList {name(3), name(4), name(5), name(6)}));
    // Every file of the folder is dealt with: none comes a second time.
    ASSERT_TRUE(waitUntil([&] { return next.inbox().known().size() == 6 && next.inbox().inFlight().isEmpty(); }));
    // Checked again once the inbox is idle: the two captures delivered by the first run have not
    // come back.
    EXPECT_EQ(next.documents.size(), 4u);
}

TEST(Recovery, aDataFolderDeletedWhileRunningIsNamedAsTheCause) {
    DataFolder folder;
    AppController& controller = folder.launch();
    const auto edited = folder.addImage(controller, u"edited.png"_s);
    edited->change(editWithWidth(edited->asset(), 10));
    ASSERT_TRUE(QDir(folder.root()).removeRecursively());
    const QString gone = VorLocalization::text(
        u"数据文件夹 %1$@ 已不存在，恢复记录和新的图片副本都无法保存。请退出并重新打开 Vorlane。"_s, {folder.root()});

    EXPECT_FALSE(controller.persist());
    // A single message names the missing folder, in place of the separate lines for each list that
    // persist() gives when it cannot write them.
    EXPECT_EQ(controller.errorMessage, gone);
    // An image opened now cannot get its private copy, for the same reason.
    const QString file = folder.app.home.path() + u"/Pictures/late.png"_s;
    writePNG(file);
    controller.errorMessage.reset();
    controller.openURLs({QUrl::fromLocalFile(file)}, Origin::imported, false, false, false);
    // The opening works in the background, so its message can be read only after the count of
    // running imports is back at zero.
    ASSERT_TRUE(waitUntil([&] { return controller.importing == 0; }));
    EXPECT_EQ(controller.errorMessage, gone);
    EXPECT_FALSE(QFileInfo::exists(folder.root())) << "nothing makes the folder again behind the user's back";
}

// A data folder that cannot be written for longer than the watcher's 120 s:
// the capture it gave up comes once the folder can be written again, and one
// given up in an outage that lasts to the end of the run comes at the next
// start, although that run could write neither its recovery list nor its mark.
TEST(Recovery, capturesGivenUpWhileTheDataFolderCannotBeWrittenComeOnceItCanAndAtTheNextStart) {
    // The watcher's clock starts well before the files' own times, so that
    // minutes of it can pass without running ahead of them.
    ManualClock clock(JsonCodec::currentSecondsSinceReferenceDate() - 600);
    // Declared after `clock`, so its controllers, which hold the clock's address through their
    // ports, are destroyed first.
    IsolatedApp app;
    app.configurePorts = [&clock](AppController::Ports& ports) { ports.receivingClock = &clock; };
    // Atomic because the import hook reads it away from the main thread, which is the one that
    // changes it.
    std::atomic<bool> readOnly {false};
    const auto launch = [&]() -> AppController& {
        AppController& controller = app.controller();
        // The folder itself stays writable on disk; the outage is played by two hooks. This one
        // answers the question whether the folder can be written, and the other makes each private
        // copy fail. Both have to be in place before the launch, which may start importing at
        // once.
        controller.receiving().dataFolderWritable = [&readOnly] { return !readOnly.load(); };
        controller.afterPrivateCopy = [&readOnly, &app](const QUrl&) {
            if (readOnly) {
                throw FileError::writing(EROFS, app.root() + u"/originals/copy.image"_s);
            }
        };
        EXPECT_TRUE(controller.applicationDidFinishLaunching({u"Tarnwick"_s}));
        return controller;
    };
    const auto settle = [&](AppController& controller) {
        return waitUntil([&] { return controller.importing == 0 && controller.inbox().inFlight().isEmpty(); });
    };
    // Moves the watcher's clock a second at a time, letting each import end.
    const auto pass = [&](AppController& controller, int seconds) {
        // Single steps instead of one jump let each attempt start and end at its own time. The
        // first run passes 125, 2 and 125 seconds this way, 252 in all plus some tenths, well
        // within the 600 the clock was set back.
        for (int second = 0; second < seconds; ++second) {
            clock.advance(1, [] { QCoreApplication::processEvents(); });
            if (!settle(controller)) {
                return false;
            }
        }
        return true;
    };
    const QString incoming = app.root() + u"/incoming"_s;
    const auto drop = [&](const QString& name) {
        writePNG(app.home.path() + u'/' + name, 40, 30);
        return QFile::rename(app.home.path() + u'/' + name, incoming + u'/' + name);
    };
    const QString first = u"Screenshot 2026-12-12 at 10.00.01.png"_s;
    const QString second = u"Screenshot 2026-12-12 at 10.00.02.png"_s;

    AppController& controller = launch();
    ASSERT_TRUE(controller.inbox().directory());
    readOnly = true;
    ASSERT_TRUE(drop(first));
    // Small steps move the watcher on until it has picked the file up, so that the seconds counted
    // next begin with the import under way.
    ASSERT_TRUE(waitUntil([&] {
        clock.advance(0.1, [] { QCoreApplication::processEvents(); });
        return controller.inbox().inFlight().size() == 1;
    }));
    // Five seconds more than the 120 after which the watcher gives a capture up.
    ASSERT_TRUE(pass(controller, 125));
    ASSERT_TRUE(controller.inbox().hasDeferred());
    EXPECT_TRUE(controller.documents.empty());
    // The capture is put on the list of skipped ones under its name and is also deferred, so
    // giving it up does not forget it.
    ASSERT_EQ(controller.receiving().skippedCaptures.size(), 1u);
    EXPECT_EQ(controller.receiving().skippedCaptures[0].name, first);

    // Still read-only: the clock's steps leave it waiting.
    for (int tick = 0; tick < 10; ++tick) {
        controller.tick();
    }
    ASSERT_TRUE(pass(controller, 2));
    EXPECT_TRUE(controller.documents.empty());
    EXPECT_TRUE(controller.inbox().hasDeferred());

    // Writable again: within a few steps of the clock it gets its card.
    readOnly = false;
    // The retry needs both clocks: tick() for the controller's own step, and the manual clock for
    // the watcher that imports the file again.
    ASSERT_TRUE(waitUntil([&] {
        controller.tick();
        clock.advance(0.1, [] { QCoreApplication::processEvents(); });
        return controller.documents.size() == 1;
    }));
    EXPECT_EQ(controller.documents[0]->name(), first);
    EXPECT_FALSE(controller.inbox().hasDeferred());
    EXPECT_TRUE(controller.receiving().skippedCaptures.empty()) << "it came after all";
    ASSERT_TRUE(settle(controller));

    // A second outage lasts to the end of the run.
    readOnly = true;
    ASSERT_TRUE(drop(second));
    ASSERT_TRUE(waitUntil([&] {
        clock.advance(0.1, [] { QCoreApplication::processEvents(); });
        return controller.inbox().inFlight().size() == 1;
    }));
    ASSERT_TRUE(pass(controller, 125));
    ASSERT_TRUE(controller.inbox().hasDeferred());
    // The run ends with the folder still reported as read-only, so shutting down cannot rely on
    // storing the deferred capture there.
    controller.applicationWillTerminate();
    app.dropController();

    // The next start, with the folder writable, gives it its card, and the
    // first capture no second one.
    readOnly = false;
    // The new run's clock starts at the present time instead of where the first run's steps had
    // left it.
    clock.setNow(JsonCodec::currentSecondsSinceReferenceDate());
    AppController& next = launch();
    ASSERT_TRUE(waitUntil([&] {
        clock.advance(0.1, [] { QCoreApplication::processEvents(); });
        return next.documents.size() == 1;
    }));
    EXPECT_EQ(next.documents[0]->name(), second);
    // Half a minute more without another card: the first capture was delivered in the last run and
    // must not come again.
    ASSERT_TRUE(pass(next, 31));
    EXPECT_EQ(next.documents.size(), 1u);
}

// The first launch renders a transfer copy for each image. Later launches have to find that copy
// and keep its address, and render again only when the private copy or the edit has changed.
TEST(Recovery, restartsTakeOverTheTransferCopiesOfUnchangedImagesAndRenderChangedOnesAgain) {
    DataFolder folder;
    RecoveryRecord kept = folder.record(u"kept.png"_s);
    // A screenshot's size: it comes back with no more than a card's preview.
    writePNG(folder.root() + u"/originals/"_s + kept.snapshotName, 1200, 600);
    const RecoveryRecord redrawn = folder.record(u"redrawn.png"_s);
    RecoveryRecord edited = folder.record(u"edited.png"_s);
    folder.writeRecords({kept, redrawn, edited});
    const auto published = [](AppController& controller) {
        EXPECT_TRUE(waitUntil([&] {
            return controller.documents.size() == 3 &&
                   std::all_of(controller.documents.begin(), controller.documents.end(),
                               [&](const auto& document) { return document->ready(); });
        }));
        // Returned by value, so the addresses can still be compared after the controller they came
        // from is gone.
        return controller.transferURLs;
    };
    const auto filesInTransfers = [&] {
        QStringList files;
        // Hidden files are included, so the ".made-from" marks next to the copies count as well,
        // not just the images.
        QDirIterator entries(folder.root() + u"/transfers"_s, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            files << entries.next();
        }
        files.sort();
        return files;
    };

    const auto first = published(folder.launch());
    ASSERT_EQ(first.size(), 3);
    const QStringList files = filesInTransfers();
    for (int run = 1; run <= 4; ++run) {
        folder.closeController();
        AppController& again = folder.launch();
        EXPECT_EQ(published(again), first) << run;
        // The same files under the same names after each restart: nothing was rendered a second
        // time and nothing piled up.
        EXPECT_EQ(filesInTransfers(), files) << run;
        const auto restored = again.documents.front();
        EXPECT_EQ(restored->id(), kept.id);
        // Its card shows the copy taken over; its own pixels are not even
        // decoded until an editor asks for them.
        EXPECT_EQ(restored->image().size(), QSize(40, 20)) << run;
        EXPECT_TRUE(restored->orientedPreview().isNull()) << run;
        EXPECT_EQ(QImage(first.value(kept.id).toLocalFile()).size(), QSize(40, 20)) << run;
    }

    // Between two runs one private copy is written anew and another image's edit changes,
    // while the copy taken over ages past the week that exchange folders keep anything.
    folder.closeController();
    const QString keptCopy = first.value(kept.id).toLocalFile();
    // The copy, its mark and their folder are all made eight days old, so none of them looks
    // recent enough to protect the others.
    for (const QString& path : {keptCopy, QFileInfo(keptCopy).path() + u"/.made-from"_s, QFileInfo(keptCopy).path()}) {
        age(path, 8 * 86400);
    }
    // Only the file on disk changes while the record stays the same, so the new picture has to be
    // noticed from the private copy itself.
    writePNG(folder.root() + u"/originals/"_s + redrawn.snapshotName, 50, 20);
    // The opposite case: the private copy is untouched and the edit in the record has another
    // width.
    edited.state = EditState(ImageFormat::png, 20);
    folder.writeRecords({kept, redrawn, edited});
    const auto last = published(folder.launch());
    EXPECT_EQ(last.value(kept.id), first.value(kept.id));
    EXPECT_TRUE(QFileInfo::exists(keptCopy)) << "the copy a card holds went with the week-old files";
    EXPECT_NE(last.value(redrawn.id), first.value(redrawn.id));
    EXPECT_NE(last.value(edited.id), first.value(edited.id));
    // Both sizes follow from the width in the edit. The new copy of 50 by 20 scaled to 40 wide is
    // 16 high, and the 40 by 30 one scaled to 20 wide is 15 high.
    EXPECT_EQ(QImage(last.value(redrawn.id).toLocalFile()).size(), QSize(40, 16));
    EXPECT_EQ(QImage(last.value(edited.id).toLocalFile()).size(), QSize(20, 15));
    // The copies they replaced were never handed out and are gone.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(first.value(redrawn.id).toLocalFile()).path()));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(first.value(edited.id).toLocalFile()).path()));
    // Two images were rendered anew and two old copies removed with their folders, so the number
    // of files is unchanged.
    EXPECT_EQ(filesInTransfers().size(), files.size());
}

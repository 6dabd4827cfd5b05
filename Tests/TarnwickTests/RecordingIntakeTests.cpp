#include "AppTestSupport.h"
#include "DocumentFixtures.h"

// The kit's tests make their tiny movies with FFmpeg; the same maker serves here.
#include "../TarnwickKitTests/TestRecordings.cpp"

#include "Document/VideoDocument.h"
#include "Localization/VorLocalization.h"
#include "Platform/Bookmark.h"
#include "Ports/CardsPort.h"
#include "Video/SystemRecordingProbe.h"
#include "Video/VideoDescriptor.h"
#include "Video/VideoFailure.h"
#include "Video/VideoInbox.h"
#include "Video/VideoRecoveryRecord.h"
#include "Platform/BackgroundPool.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using DocumentFixtures::HandClock;

namespace {

const QString recordingName = u"Screen Recording 2024-05-01 at 10.00.00.mov"_s;

// Rethrows the stored exception to find its type, so the pointer must not be null. An exception of
// another type gives no value, which makes a comparison with an expected kind fail instead of
// ending the test with a stray throw.
std::optional<VideoFailure::Kind> videoFailureOf(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const VideoFailure& video) {
        return video.kind();
    } catch (...) {
        return std::nullopt;
    }
}

// Expected messages are looked up by the same keys the controller uses, so a comparison does not
// depend on the language in force.
QString text(const QString& key, const QList<TextArgument>& arguments = {}) {
    return VorLocalization::text(key, arguments);
}

// Remembers each layout pass and each receipt asked for while cards are hidden.
struct CardsLog {
    int updates = 0;
    std::vector<std::pair<QUrl, bool>> hiddenNotices;
};

// The controller owns the port, so the port writes to a log that the fixture holds and the tests
// can read directly.
class LoggingCards final : public CardsPort {
public:
    explicit LoggingCards(CardsLog& log) : log_(log) {}
    bool hidden() const override { return false; }
    void setHidden(bool) override {}
    void update(bool) override { ++log_.updates; }
    // The controller passes on a notice even while hidden() answers false, as the first test
    // expects. The flag tells a recording from an image.
    void notifyHiddenCapture(const QUrl& url, bool recording) override { log_.hiddenNotices.emplace_back(url, recording); }

private:
    CardsLog& log_;
};

// A controller in an isolated home, not launched, with a recordings folder
// and cards that count down on a clock the test moves.
struct RecordingFixture {
    RecordingFixture() {
        QDir().mkpath(app.root());
        QDir().mkpath(folder());
        // The port factory is set before the first call to controller(), further down in this
        // constructor, so that the controller is made with the logging cards.
        app.configurePorts = [this](AppController::Ports& ports) {
            ports.makeCards = [this](AppController&) { return std::make_unique<LoggingCards>(cards); };
        };
        // Cards get their time from the fixture's clock. No test here moves it, so the remaining
        // seconds can be compared exactly.
        controller().documentClock = clock.function();
    }

    AppController& controller() { return app.controller(); }
    QString folder() const { return app.home.path() + u"/Videos"_s; }
    QString path(const QString& name = recordingName) const { return folder() + u'/' + name; }

    // A file that stands for a probed recording; only a probe would see it is none.
    QString writeStandIn(const QString& name = recordingName, const QByteArray& bytes = "moov") {
        writeFile(path(name), bytes);
        return path(name);
    }

    // What the recordings watcher hands over for the file as it is now.
    static VideoDescriptor describe(const QString& file) {
        // The version is read from the file at this moment, while duration, size and preview are
        // made up. Rewriting the file after this call leaves the descriptor with the old version.
        const QUrl url = QUrl::fromLocalFile(file);
        QImage preview(32, 18, QImage::Format_RGB32);
        preview.fill(Qt::blue);
        return VideoDescriptor{url, 12.5, QSizeF(64, 48), preview, VideoFileVersion::read(url)};
    }

    // Receives the recording; the answer must come before receiveVideo returns.
    std::exception_ptr receive(const VideoDescriptor& descriptor) {
        // The optional tells two outcomes apart: empty means that no answer came, while a null
        // exception pointer inside it means success.
        std::optional<std::exception_ptr> answer;
        // The callback writes to a local variable, so it may run only while receiveVideo is
        // running. A second answer is reported as a failure too.
        controller().receiveVideo(descriptor, [&answer](std::exception_ptr failure) {
            EXPECT_FALSE(answer) << "answered twice";
            answer = failure;
        });
        EXPECT_TRUE(answer) << "not answered before returning";
        // A missing answer is turned into an exception, so a caller that expects success does not
        // mistake it for a null pointer.
        return answer.value_or(std::make_exception_ptr(std::runtime_error("no answer")));
    }

    // Returns the last card in the list. That is the one just received, unless the recording was
    // already shown and no card was added.
    std::shared_ptr<VideoDocument> receiveFile(const QString& file) {
        EXPECT_FALSE(receive(describe(file)));
        return controller().videos.empty() ? nullptr : controller().videos.back();
    }

    IsolatedApp app;
    HandClock clock;
    CardsLog cards;
};

// The saved form of a pinned card for the file as it is now.
VideoRecoveryRecord pinnedRecordOf(const QString& file, bool pinned = true) {
    const QUrl url = QUrl::fromLocalFile(file);
    Expiration expiration(Origin::screenshot, 120);
    expiration.pinned = pinned;
    // The version is taken now, so a test that rewrites the file afterwards gets a record that no
    // longer matches it. The frame spans x 900 to 1220 and y 40 to 240, inside the 1440 by 900
    // screen.
    return VideoRecoveryRecord{QUuid::createUuid(),     QFileInfo(file).fileName(),  url,
                               Bookmark::make(file),    VideoFileVersion::read(url), 0.5,
                               expiration,              QRectF(900, 40, 320, 200),   QRectF(0, 0, 1440, 900)};
}

// All frames share one colour, so a still taken at any moment shows it. A different frame count is
// used to give a rewritten movie another version.
TestRecording movie(QColor colour, int frames = 3) {
    TestRecording recording;
    recording.colours.assign(std::size_t(frames), colour);
    return recording;
}

QList<QUuid> idsOf(const std::vector<std::shared_ptr<VideoDocument>>& videos) {
    QList<QUuid> ids;
    for (const auto& video : videos) {
        ids.append(video->id());
    }
    return ids;
}

// Opens file URLs in place of the desktop while it lives.
class FileOpener final : public QObject {
    Q_OBJECT

public:
    // The desktop services call the handler by its method name, and the name is not checked here.
    // Passing one that does not exist makes opening fail, which is how a test plays a desktop
    // without a player.
    explicit FileOpener(const char* method = "openFile") { QDesktopServices::setUrlHandler(u"file"_s, this, method); }
    // The handler registration keeps a pointer to this object and must be withdrawn before the
    // object goes.
    ~FileOpener() override { QDesktopServices::unsetUrlHandler(u"file"_s); }

    // The method has to be invokable through the meta-object, since the desktop services find it
    // by name.
    Q_INVOKABLE void openFile(const QUrl& url) { opened.append(url); }

    QList<QUrl> opened;
};

}  // namespace

// Follows one recording through everything receiveVideo touches: the card's own fields, its place
// after an earlier image, the layout pass, the notice and the status text. The file itself must
// come out unchanged.
TEST(RecordingIntake, aNewRecordingBecomesACardOnTheFileInPlace) {
    RecordingFixture fixture;
    AppController& controller = fixture.controller();
    const QString file = fixture.writeStandIn();
    const VideoFileVersion before = VideoFileVersion::read(QUrl::fromLocalFile(file));
    // An image arrived first.
    const QUuid image = QUuid::createUuid();
    // The image takes arrival number 1 by hand, just as a received one would, so the recording is
    // expected to get 2 from the same counter.
    controller.nextOverlayArrival += 1;
    controller.insertOverlay(image, controller.nextOverlayArrival);
    controller.countdownDisabled = true;
    // An issue left from earlier is planted here to show that a successful delivery clears it.
    controller.receiving().videoReceivingIssue = u"paused"_s;
    // The status text names the folder being watched, so the inbox has to be started for "Videos"
    // to appear in it.
    controller.videoInbox().start(QUrl::fromLocalFile(fixture.folder() + u"/"_s));

    const auto video = fixture.receiveFile(file);
    ASSERT_TRUE(video);
    ASSERT_EQ(controller.videos.size(), 1u);
    EXPECT_EQ(video->name(), recordingName);
    EXPECT_EQ(video->currentURL(), QUrl::fromLocalFile(file));
    EXPECT_EQ(video->fileVersion(), before);
    EXPECT_EQ(video->duration(), 12.5);
    EXPECT_FALSE(video->preview().isNull());
    // The card takes over the controller's setting at the time it is made, which is why the
    // setting was changed before the delivery.
    EXPECT_TRUE(video->countdownDisabled());
    EXPECT_FALSE(video->expiration().pinned);
    EXPECT_EQ(video->expiration().remaining, 300);
    EXPECT_EQ(video->scopedURL(), QUrl::fromLocalFile(file));
    ASSERT_TRUE(video->bookmark());
    EXPECT_EQ(Bookmark::resolve(*video->bookmark()), (Bookmark::Resolution{file, false}));

    EXPECT_EQ(controller.overlayOrder, (QList<QUuid>{image, video->id()}));
    EXPECT_EQ(controller.overlayArrival.value(video->id()), 2u);
    EXPECT_EQ(fixture.cards.updates, 1);
    ASSERT_EQ(fixture.cards.hiddenNotices.size(), 1u);
    EXPECT_EQ(fixture.cards.hiddenNotices[0], std::pair(QUrl::fromLocalFile(file), true));
    EXPECT_FALSE(controller.receiving().videoReceivingIssue);
    EXPECT_EQ(controller.receiving().videoInboxStatus, text(u"录屏接收中：%1$@"_s, {u"Videos"_s}));
    // The file is the user's: read, never copied or touched.
    EXPECT_EQ(QDir(fixture.folder()).entryList(QDir::Files), QStringList{recordingName});
    EXPECT_EQ(VideoFileVersion::read(QUrl::fromLocalFile(file)), before);
    controller.videoInbox().stop();
}

// The probe may hand over a still far larger than the card shows, and keeping it would hold that
// memory for the life of the card. The stored preview is scaled down to the thumbnail's side.
TEST(RecordingIntake, aCardKeepsItsStillOnlyAtTheThumbnailsPixels) {
    RecordingFixture fixture;
    VideoDescriptor descriptor = RecordingFixture::describe(fixture.writeStandIn());
    // The probe's still, as large as it reads it.
    descriptor.preview = QImage(1024, 576, QImage::Format_RGB32);
    descriptor.preview.fill(Qt::darkCyan);
    EXPECT_FALSE(fixture.receive(descriptor));
    ASSERT_EQ(fixture.controller().videos.size(), 1u);
    const QImage kept = fixture.controller().videos.back()->preview();
    const int side = fixture.controller().overlays().thumbnailPixels();
    EXPECT_EQ(kept.width(), side);
    // The height follows the width in proportion. With a side of 512, for example, 576 * 512 /
    // 1024 gives 288.
    EXPECT_EQ(kept.height(), int(std::lround(576.0 * side / 1024)));
    EXPECT_EQ(kept.pixelColor(kept.width() / 2, kept.height() / 2), QColor(Qt::darkCyan));
}

// Both path and version decide whether a recording is already shown. Dot segments do not make a
// new path, since Videos/./../Videos/ cleans to Videos/, but another name or other contents each
// bring a second card.
TEST(RecordingIntake, aRecordingIsAlreadyShownOnlyWhenItsPathAndVersionBothMatch) {
    const struct {
        const char* delivery;
        // Returns the file to deliver the second time.
        std::function<QString(RecordingFixture&, const QString& first)> second;
        std::size_t cards;
    } cases[] = {
        {"the same file again", [](RecordingFixture&, const QString& first) { return first; }, 1},
        {"the same file by a path with dot segments",
         [](RecordingFixture& f, const QString&) { return f.folder() + u"/./../Videos/"_s + recordingName; }, 1},
        {"another name of the same file, same version",
         [](RecordingFixture& f, const QString& first) {
             const QString other = f.path(u"Screen Recording 2024-05-01 at 10.05.00.mov"_s);
             // A hard link gives the same file a second name without copying it, so the path
             // differs while the contents are shared.
             EXPECT_EQ(::link(QFile::encodeName(first).constData(), QFile::encodeName(other).constData()), 0);
             return other;
         },
         2},
        {"a new recording written over the same name",
         [](RecordingFixture& f, const QString&) { return f.writeStandIn(recordingName, "moov moov"); }, 2},
    };
    for (const auto& c : cases) {
        RecordingFixture fixture;
        const QString first = fixture.writeStandIn();
        ASSERT_TRUE(fixture.receiveFile(first)) << c.delivery;
        const QString second = c.second(fixture, first);
        // A repeated delivery is answered as a success even when no card is added, so the sender
        // has no reason to try it again.
        EXPECT_FALSE(fixture.receive(RecordingFixture::describe(second))) << c.delivery;
        EXPECT_EQ(fixture.controller().videos.size(), c.cards) << c.delivery;
        EXPECT_EQ(fixture.controller().overlayOrder.size(), qsizetype(c.cards)) << c.delivery;
    }
}

// The refusal has to come before anything is changed. A half-made card or a used-up arrival number
// would show after the retry, which starts from scratch with the same file.
TEST(RecordingIntake, answersLeaseNotReadyAndChangesNothingUntilTheGuardIsReady) {
    RecordingFixture fixture;
    AppController& controller = fixture.controller();
    const QString file = fixture.writeStandIn();
    // Setting this variable makes receiving depend on the lease, which is not satisfied here;
    // removing it further down lifts the condition.
    fixture.app.home.setEnvironment("TARNWICK_ENABLE_THUMBNAIL_LEASE", u"1"_s);
    ASSERT_FALSE(controller.receiving().imageReceivingLeaseSatisfied());
    const QString status = controller.receiving().videoInboxStatus;

    EXPECT_EQ(videoFailureOf(fixture.receive(RecordingFixture::describe(file))), VideoFailure::Kind::leaseNotReady);
    EXPECT_TRUE(controller.videos.empty());
    EXPECT_TRUE(controller.overlayOrder.isEmpty());
    EXPECT_EQ(controller.nextOverlayArrival, 0u);
    EXPECT_EQ(fixture.cards.updates, 0);
    EXPECT_TRUE(fixture.cards.hiddenNotices.empty());
    EXPECT_EQ(controller.receiving().videoInboxStatus, status);
    EXPECT_FALSE(QFileInfo::exists(fixture.app.root() + u"/video-recovery.json"_s));

    // The watcher's retry once receiving is allowed brings the card.
    fixture.app.home.setEnvironment("TARNWICK_ENABLE_THUMBNAIL_LEASE", std::nullopt);
    ASSERT_TRUE(fixture.receiveFile(file));
    // The refused delivery used up no number, so the first card to appear gets 1.
    EXPECT_EQ(controller.nextOverlayArrival, 1u);
}

// Each case changes the file behind a card and then refreshes the card. A rename within the folder
// is followed, and a file whose version still matches counts as available even without read
// permission. In the other cases the card keeps its old name and URL and gains a message.
TEST(RecordingIntake, followsItsFileWithinItsFolderAndSaysWhyWhenItCannot) {
    const QString renamed = u"Screen Recording 2024-05-01 at 10.00.00 (trimmed).mov"_s;
    const struct {
        const char* change;
        std::function<void(RecordingFixture&, const QString& file)> apply;
        std::optional<QString> problem;
        QString name;
    } cases[] = {
        {"nothing", [](RecordingFixture&, const QString&) {}, std::nullopt, recordingName},
        {"renamed in its folder",
         [&](RecordingFixture& f, const QString& file) { ASSERT_TRUE(QFile::rename(file, f.path(renamed))); },
         std::nullopt, renamed},
        {"read permission taken from the unchanged file",
         [](RecordingFixture&, const QString& file) { ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0), 0); },
         std::nullopt, recordingName},
        {"deleted", [](RecordingFixture&, const QString& file) { ASSERT_TRUE(QFile::remove(file)); },
         text(u"录屏文件已移动或删除"_s), recordingName},
        // A bookmark here searches only the folder the file was in.
        {"moved to another folder",
         [](RecordingFixture& f, const QString& file) {
             ASSERT_TRUE(QDir().mkpath(f.app.home.path() + u"/Elsewhere"_s));
             // The name stays the same and just the folder differs, so nothing but the limit of
             // the search makes this file missing.
             ASSERT_TRUE(QFile::rename(file, f.app.home.path() + u"/Elsewhere/"_s + recordingName));
         },
         text(u"录屏文件已移动或删除"_s), recordingName},
        {"rewritten in place",
         [](RecordingFixture&, const QString& file) {
             // Appending keeps the file and its name but lengthens it from 4 bytes to 8, so the
             // version no longer matches.
             QFile handle(file);
             ASSERT_TRUE(handle.open(QIODevice::WriteOnly | QIODevice::Append));
             handle.write("more");
         },
         text(u"录屏文件已被修改或替换"_s), recordingName},
        {"replaced by another file of its name",
         [](RecordingFixture& f, const QString& file) {
             // The old file is removed first, so the name now belongs to a different file and not
             // to the old one with new contents.
             ASSERT_TRUE(QFile::remove(file));
             f.writeStandIn(recordingName, "another recording");
         },
         text(u"录屏文件已被修改或替换"_s), recordingName},
    };
    for (const auto& c : cases) {
        RecordingFixture fixture;
        const auto video = fixture.receiveFile(fixture.writeStandIn());
        ASSERT_TRUE(video);
        // The version is noted before the change. A refresh must not adopt the version of an
        // altered file, or the next refresh would take that file for the recording.
        const VideoFileVersion version = video->fileVersion();
        c.apply(fixture, video->currentURL().toLocalFile());
        fixture.controller().refreshVideoReference(*video);
        EXPECT_EQ(video->availabilityError(), c.problem) << c.change;
        EXPECT_EQ(video->name(), c.name) << c.change;
        // On a problem the name is still recordingName, so this also checks that a card whose file
        // is lost goes on pointing where the file was last seen.
        EXPECT_EQ(video->currentURL(), QUrl::fromLocalFile(fixture.path(c.name))) << c.change;
        EXPECT_EQ(video->fileVersion(), version) << c.change;
        if (!c.problem) {
            // A renamed file's bookmark is renewed, so it points straight at the new name.
            EXPECT_EQ(Bookmark::resolve(*video->bookmark()), (Bookmark::Resolution{fixture.path(c.name), false}))
                << c.change;
        }
    }
}

// Without a bookmark the version at the last known path decides between gone and changed. With a
// bookmark that cannot be resolved, a file still at that path is reported as lost authorization,
// whatever its contents, and a missing one as moved or deleted.
TEST(RecordingIntake, withoutAUsableBookmarkTheFileIsJudgedWhereTheCardLastSawIt) {
    const struct {
        const char* situation;
        std::optional<QByteArray> bookmark;
        std::function<void(const QString& file)> apply;
        QString problem;
    } cases[] = {
        {"no bookmark, file gone", std::nullopt, [](const QString& file) { QFile::remove(file); },
         text(u"录屏文件已移动或删除"_s)},
        {"no bookmark, file rewritten", std::nullopt, [](const QString& file) { writeFile(file, "rewritten"); },
         text(u"录屏文件已被修改或替换"_s)},
        {"a bookmark that resolves nowhere, file rewritten", QByteArray("not a bookmark"),
         [](const QString& file) { writeFile(file, "rewritten"); }, text(u"录屏文件授权已失效"_s)},
        {"a bookmark that resolves nowhere, file gone", QByteArray("not a bookmark"),
         [](const QString& file) { QFile::remove(file); }, text(u"录屏文件已移动或删除"_s)},
    };
    for (const auto& c : cases) {
        RecordingFixture fixture;
        const auto video = fixture.receiveFile(fixture.writeStandIn());
        ASSERT_TRUE(video);
        // Replaces the good bookmark made on receiving. This has to happen before the refresh,
        // which would otherwise find the file by it.
        video->setBookmark(c.bookmark);
        c.apply(fixture.path());
        fixture.controller().refreshVideoReference(*video);
        EXPECT_EQ(video->availabilityError(), c.problem) << c.situation;
    }
}

TEST(RecordingIntake, aChangedFileThatCannotBeReadIsReportedAsUnreadable) {
    // The superuser can read a file whatever its mode, so the message expected here would not
    // appear.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind the superuser";
    }
    RecordingFixture fixture;
    const auto video = fixture.receiveFile(fixture.writeStandIn());
    ASSERT_TRUE(video);
    // The contents are changed first because the file cannot be opened for writing once its mode
    // is 0. The change matters too: an unchanged file without read permission is still accepted,
    // as the table above shows.
    writeFile(fixture.path(), "rewritten");
    ASSERT_EQ(::chmod(QFile::encodeName(fixture.path()).constData(), 0), 0);
    fixture.controller().refreshVideoReference(*video);
    EXPECT_EQ(video->availabilityError(), text(u"没有权限读取录屏文件"_s));
}

TEST(RecordingIntake, theCardClearsItsMessageByItselfWhenTheFileComesBack) {
    RecordingFixture fixture;
    const QString file = fixture.writeStandIn();
    const auto video = fixture.receiveFile(file);
    ASSERT_TRUE(video);
    // This place lies outside the recordings folder, where a bookmark does not search, so the card
    // has to report the file as missing.
    const QString away = fixture.app.home.path() + u"/away.mov"_s;
    ASSERT_TRUE(QFile::rename(file, away));
    fixture.controller().refreshVideoReference(*video);
    EXPECT_EQ(video->availabilityError(), text(u"录屏文件已移动或删除"_s));
    ASSERT_TRUE(QFile::rename(away, file));
    // The file was moved and not rewritten, so its version still matches and the same refresh that
    // set the message takes it away.
    fixture.controller().refreshVideoReference(*video);
    EXPECT_FALSE(video->availabilityError());
}

// A drag is checked twice: the card is asked for the URL when it starts, and the static check
// compares the file with the version noted then when it is handed over. The second check catches a
// change made in between.
TEST(RecordingIntake, aDragOutHandsOverTheFileOnlyWhileItIsTheRecording) {
    RecordingFixture fixture;
    const QString file = fixture.writeStandIn();
    const auto video = fixture.receiveFile(file);
    ASSERT_TRUE(video);
    EXPECT_EQ(fixture.controller().videoURLForDrag(*video), QUrl::fromLocalFile(file));

    const VideoFileVersion expected = video->fileVersion();
    writeFile(file, "rewritten after the drag began");
    try {
        // This check needs no card, just the URL and the expected version. The line after it is
        // reached if nothing was thrown, and fails the test.
        AppController::validateVideoDragURL(QUrl::fromLocalFile(file), expected);
        ADD_FAILURE() << "a changed file was handed over";
    } catch (const VideoFailure& failure) {
        EXPECT_EQ(failure.kind(), VideoFailure::Kind::changed);
    }
    // The card now knows the file changed: it is not offered at all.
    try {
        fixture.controller().videoURLForDrag(*video);
        ADD_FAILURE() << "a changed recording was offered";
    } catch (const VideoFailure& failure) {
        // The file is still there with other contents, yet asking the card gives the kind missing,
        // not changed. Code that handles this exception cannot tell the two apart by its kind.
        EXPECT_EQ(failure.kind(), VideoFailure::Kind::missing);
    }
    QFile::remove(file);
    try {
        AppController::validateVideoDragURL(QUrl::fromLocalFile(file), expected);
        ADD_FAILURE() << "a missing file was handed over";
    } catch (const VideoFailure& failure) {
        EXPECT_EQ(failure.kind(), VideoFailure::Kind::missing);
    }
}

// Closing removes the card from the list, the overlay order, the arrival numbers and the recovery
// records. The file on disk belongs to the user and keeps its version.
TEST(RecordingIntake, closingACardLeavesTheFileAndForgetsTheCardEverywhere) {
    RecordingFixture fixture;
    AppController& controller = fixture.controller();
    const QString file = fixture.writeStandIn();
    const VideoFileVersion version = VideoFileVersion::read(QUrl::fromLocalFile(file));
    const auto video = fixture.receiveFile(file);
    ASSERT_TRUE(video);
    // Pinning gives the card a recovery record, so the test can see that closing it removes that
    // as well.
    video->togglePin(QRectF(900, 40, 320, 200), QRectF(0, 0, 1440, 900));
    ASSERT_EQ(controller.videoRecoveryRecords().size(), 1u);
    EXPECT_EQ(controller.videoRecoveryRecords()[0].id, video->id());
    const int updates = fixture.cards.updates;

    // While the card is being dragged out, closing it does nothing.
    video->setDragging(true);
    // During a drag the call returns with nothing changed, not even a layout pass, and it is not
    // made up for later: the card goes away after a second call.
    controller.remove(video);
    EXPECT_EQ(controller.videos.size(), 1u);
    EXPECT_TRUE(controller.overlayOrder.contains(video->id()));
    EXPECT_EQ(controller.videoRecoveryRecords().size(), 1u);
    EXPECT_EQ(fixture.cards.updates, updates);
    video->setDragging(false);

    controller.remove(video);
    EXPECT_TRUE(controller.videos.empty());
    EXPECT_FALSE(controller.overlayOrder.contains(video->id()));
    EXPECT_FALSE(controller.overlayArrival.contains(video->id()));
    // Closing asks for exactly one layout pass, counted from the number noted before the refused
    // attempt.
    EXPECT_EQ(fixture.cards.updates, updates + 1);
    EXPECT_TRUE(controller.videoRecoveryRecords().empty());
    EXPECT_EQ(VideoFileVersion::read(QUrl::fromLocalFile(file)), version);
}

// Two cards are received and one is pinned. Records are built from the pinned cards alone, so the
// list is empty until togglePin is called, and the record must carry all the card needs to return.
TEST(RecordingIntake, onlyPinnedRecordingsAreKeptForTheNextStart) {
    RecordingFixture fixture;
    const auto loose = fixture.receiveFile(fixture.writeStandIn());
    const auto pinned = fixture.receiveFile(fixture.writeStandIn(u"Screen Recording 2024-05-01 at 11.00.00.mov"_s));
    ASSERT_TRUE(loose && pinned);
    EXPECT_TRUE(fixture.controller().videoRecoveryRecords().empty());
    // The half pixel in the frame shows that its position reaches the record without being
    // rounded.
    pinned->togglePin(QRectF(900.5, 40, 320, 200), QRectF(0, 0, 1440, 900));
    const auto records = fixture.controller().videoRecoveryRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id, pinned->id());
    EXPECT_EQ(records[0].name, pinned->name());
    EXPECT_EQ(records[0].currentURL, pinned->currentURL());
    EXPECT_EQ(records[0].bookmark, pinned->bookmark());
    EXPECT_EQ(records[0].version, pinned->fileVersion());
    EXPECT_EQ(records[0].duration, 12.5);
    EXPECT_TRUE(records[0].expiration.pinned);
    EXPECT_EQ(records[0].pinnedFrame, QRectF(900.5, 40, 320, 200));
    EXPECT_EQ(records[0].pinnedScreenFrame, QRectF(0, 0, 1440, 900));
}

TEST(RecordingIntake, playsTheFileWithTheDesktopsPlayerOrSaysWhyNot) {
    RecordingFixture fixture;
    const QString file = fixture.writeStandIn();
    const auto video = fixture.receiveFile(file);
    ASSERT_TRUE(video);
    // This reference sees alerts pile up over the three parts below, so the expected counts run 0,
    // 1, 2.
    auto& alerts = fixture.app.dialogs.alerts;
    {
        // Each opener lives in a block of its own because the file scheme has one handler at a
        // time, and the destructor withdraws it before the next part sets another.
        FileOpener opener;
        fixture.controller().open(video);
        EXPECT_EQ(opener.opened, QList<QUrl>{QUrl::fromLocalFile(file)});
        EXPECT_TRUE(alerts.empty());
    }
    {
        // The desktop has no way to open it.
        FileOpener broken("noSuchMethod");
        // The card and its file are fine here; just the call to the desktop fails. The alert
        // therefore names the recording instead of reporting a problem with the file.
        fixture.controller().open(video);
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].informativeText,
                  text(u"无法用系统播放器打开“%1$@”。文件仍保留，可尝试在访达中显示后手动打开。"_s, {recordingName}));
    }
    {
        FileOpener opener;
        writeFile(file, "rewritten");
        // The file is checked before the desktop is asked, so a changed recording is not played.
        // The problem goes both to an alert and to the controller's error message.
        fixture.controller().open(video);
        EXPECT_TRUE(opener.opened.isEmpty());
        ASSERT_EQ(alerts.size(), 2u);
        EXPECT_EQ(alerts[1].informativeText, text(u"录屏文件已被修改或替换"_s));
        EXPECT_EQ(fixture.controller().errorMessage, text(u"录屏文件已被修改或替换"_s));
    }
}

// Showing a file first refreshes the card, so a renamed recording is revealed under its new name.
// If the file is no longer the recording, nothing is revealed and the problem is reported twice,
// in an alert and in errorMessage.
TEST(RecordingIntake, showsTheFileInTheFileManagerWhereItIsNowOrSaysWhyNot) {
    const QString renamed = u"Screen Recording 2024-05-01 at 10.00.00 (kept).mov"_s;
    const struct {
        const char* change;
        std::function<void(RecordingFixture&, const QString& file)> apply;
        std::optional<QString> revealed;  // the name shown, else the problem below
        QString problem;
    } cases[] = {
        {"nothing", [](RecordingFixture&, const QString&) {}, recordingName, {}},
        {"renamed in its folder",
         [&](RecordingFixture& f, const QString& file) { ASSERT_TRUE(QFile::rename(file, f.path(renamed))); },
         renamed, {}},
        {"rewritten in place", [](RecordingFixture&, const QString& file) { writeFile(file, "rewritten"); },
         std::nullopt, text(u"录屏文件已被修改或替换"_s)},
        {"deleted", [](RecordingFixture&, const QString& file) { ASSERT_TRUE(QFile::remove(file)); }, std::nullopt,
         text(u"录屏文件已移动或删除"_s)},
    };
    for (const auto& c : cases) {
        RecordingFixture fixture;
        AppController& controller = fixture.controller();
        QStringList revealed;
        // Replaces the call to the file manager with a list, so the test starts no other program
        // and can compare the exact path.
        controller.revealFile = [&](const QString& path) { revealed.append(path); };
        const auto video = fixture.receiveFile(fixture.writeStandIn());
        ASSERT_TRUE(video) << c.change;
        c.apply(fixture, fixture.path());

        controller.reveal(video);
        const auto& alerts = fixture.app.dialogs.alerts;
        if (c.revealed) {
            EXPECT_EQ(revealed, QStringList{fixture.path(*c.revealed)}) << c.change;
            EXPECT_TRUE(alerts.empty()) << c.change;
            EXPECT_EQ(video->name(), *c.revealed) << c.change;
        } else {
            EXPECT_TRUE(revealed.isEmpty()) << c.change;
            ASSERT_EQ(alerts.size(), 1u) << c.change;
            EXPECT_EQ(alerts[0].informativeText, c.problem) << c.change;
            EXPECT_EQ(controller.errorMessage, c.problem) << c.change;
        }
    }
}

// Four records go in and two cards come out: the unpinned one and the one with a repeated id are
// skipped. Of the two cards, the one whose file no longer matches its version stays with a message
// and is not probed.
TEST(RecordingRecovery, bringsBackOnlyPinnedCardsAndProbesThoseWhoseFileIsUsable) {
    RecordingFixture fixture;
    AppController& controller = fixture.controller();
    const QString kept = fixture.path();
    writeRecording(kept, movie(Qt::red));
    const QString loose = fixture.path(u"Screen Recording 2024-05-01 at 11.00.00.mov"_s);
    writeRecording(loose, movie(Qt::green));
    const QString rewritten = fixture.path(u"Screen Recording 2024-05-01 at 12.00.00.mov"_s);
    writeRecording(rewritten, movie(Qt::blue));

    const VideoRecoveryRecord first = pinnedRecordOf(kept);
    const VideoRecoveryRecord unpinned = pinnedRecordOf(loose, false);
    const VideoRecoveryRecord changed = pinnedRecordOf(rewritten);
    VideoRecoveryRecord again = pinnedRecordOf(loose);
    // This record is pinned and its file is usable, so the repeated id is the one reason for it to
    // be left out. The first record with an id wins.
    again.id = first.id;
    // Rewritten while the application was not running.
    writeRecording(rewritten, movie(Qt::blue, 9));

    // The probe runs on a background thread, so the count is atomic, and it is shared so that the
    // probe's copy keeps it alive.
    auto probed = std::make_shared<std::atomic<int>>(0);
    controller.restoreProbe = [probed](const QUrl& url) {
        ++*probed;
        return SystemRecordingProbe::inspect(url);
    };
    controller.countdownDisabled = true;
    controller.restoreVideoCards({first, unpinned, changed, again});

    // The cards come back in the order of the records, and their arrival numbers count up from 1
    // in that order.
    ASSERT_EQ(idsOf(controller.videos), (QList<QUuid>{first.id, changed.id}));
    EXPECT_EQ(controller.overlayOrder, (QList<QUuid>{first.id, changed.id}));
    EXPECT_EQ(controller.overlayArrival.value(first.id), 1u);
    EXPECT_EQ(controller.overlayArrival.value(changed.id), 2u);
    const auto& restored = controller.videos[0];
    const auto& unusable = controller.videos[1];
    EXPECT_TRUE(restored->countdownDisabled());
    EXPECT_TRUE(unusable->countdownDisabled());
    EXPECT_EQ(restored->pinnedFrame(), first.pinnedFrame);
    EXPECT_EQ(unusable->availabilityError(), text(u"录屏文件已被修改或替换"_s));

    // The card exists at once, while its still arrives later from the background probe.
    ASSERT_TRUE(waitUntil([&] { return !restored->preview().isNull(); }));
    EXPECT_TRUE(isNear(centreColour(restored->preview()), Qt::red));
    EXPECT_FALSE(restored->availabilityError());
    EXPECT_EQ(restored->fileVersion(), first.version);
    EXPECT_GE(fixture.cards.updates, 1);
    // The unusable card was never probed and never gets a still.
    EXPECT_EQ(probed->load(), 1);
    EXPECT_TRUE(unusable->preview().isNull());
    // The unusable card is still pinned and goes into the records again, so it is not lost at the
    // next start if its file is missing or changed today.
    EXPECT_EQ(controller.videoRecoveryRecords().size(), 2u);
}

// The file matches when the card is restored and is swapped just before the probe reads it. The
// probe then succeeds, but on another recording, so its result has to be compared with the card's
// own version before it is used.
TEST(RecordingRecovery, aFileRewrittenBetweenTheCheckAndTheProbeIsNotTakenForTheRecording) {
    RecordingFixture fixture;
    AppController& controller = fixture.controller();
    const QString file = fixture.path();
    writeRecording(file, movie(Qt::red));
    const VideoRecoveryRecord record = pinnedRecordOf(file);
    controller.restoreProbe = [file](const QUrl& url) {
        // Another recording lands under the name after the card checked it.
        writeRecording(file, movie(Qt::green, 8));
        return SystemRecordingProbe::inspect(url);
    };
    controller.restoreVideoCards({record});
    ASSERT_EQ(controller.videos.size(), 1u);
    const auto video = controller.videos[0];
    // Waits for either outcome, so a wrongly accepted still ends the wait and fails the checks
    // below instead of running into the time limit.
    ASSERT_TRUE(waitUntil([&] { return video->availabilityError() || !video->preview().isNull(); }));
    EXPECT_EQ(video->availabilityError(),
              text(u"录屏文件无法读取：%1$@"_s, {VideoFailure::changed().errorDescription()}));
    EXPECT_TRUE(video->preview().isNull());
    EXPECT_EQ(video->fileVersion(), record.version);
    controller.refreshVideoReference(*video);
    // The refresh sees the mismatch by itself and replaces the probe's message with the plain one
    // about a changed file.
    EXPECT_EQ(video->availabilityError(), text(u"录屏文件已被修改或替换"_s));
}

// The file matches its record but holds no movie, so it passes the version check and fails in the
// probe. A refresh alone would find nothing wrong and clear the message, so the card has to
// remember that its probe failed.
TEST(RecordingRecovery, aFailedProbeStaysOnTheCardThroughEveryRefresh) {
    RecordingFixture fixture;
    AppController& controller = fixture.controller();
    const QString file = fixture.writeStandIn(recordingName, "no movie in here");
    QString reason;
    // Runs the same probe directly to learn the reason it gives, so the expected message need not
    // repeat its wording. The reason stays empty if nothing is thrown, and the test then stops.
    try {
        SystemRecordingProbe::inspect(QUrl::fromLocalFile(file));
    } catch (const VideoFailure& failure) {
        reason = failure.errorDescription();
    }
    ASSERT_FALSE(reason.isEmpty());
    const QString expected = text(u"录屏文件无法读取：%1$@"_s, {reason});

    controller.restoreVideoCards({pinnedRecordOf(file)});
    ASSERT_EQ(controller.videos.size(), 1u);
    const auto video = controller.videos[0];
    ASSERT_TRUE(waitUntil([&] { return video->availabilityError().has_value(); }));
    EXPECT_EQ(video->availabilityError(), expected);
    for (int second = 0; second < 3; ++second) {
        controller.refreshVideoReference(*video);
        EXPECT_EQ(video->availabilityError(), expected);
    }
    // Playing it says the same.
    FileOpener opener;
    controller.open(video);
    EXPECT_TRUE(opener.opened.isEmpty());
    ASSERT_EQ(fixture.app.dialogs.alerts.size(), 1u);
    EXPECT_EQ(fixture.app.dialogs.alerts[0].informativeText, expected);
}

// The probe is held at a gate until its card has been closed. Its late result must not reach the
// document, ask for a layout pass or bring the card back.
TEST(RecordingRecovery, aCardClosedBeforeItsProbeEndsTakesNothingFromIt) {
    RecordingFixture fixture;
    AppController& controller = fixture.controller();
    const QString file = fixture.path();
    writeRecording(file, movie(Qt::red));
    auto release = std::make_shared<std::promise<void>>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The future is shared because the probe is stored as a copyable function, and a plain future
    // can only be moved.
    controller.restoreProbe = [gate = release->get_future().share(), done](const QUrl& url) {
        gate.wait();
        VideoDescriptor descriptor = SystemRecordingProbe::inspect(url);
        done->store(true);
        return descriptor;
    };
    controller.restoreVideoCards({pinnedRecordOf(file)});
    ASSERT_EQ(controller.videos.size(), 1u);
    const auto video = controller.videos[0];
    controller.remove(video);
    // Noted after the removal, whose own layout pass is thus not counted against the probe.
    const int updates = fixture.cards.updates;

    release->set_value();
    // The flag is set inside the probe, before its result has been posted, so it does not yet show
    // that the result could have arrived.
    ASSERT_TRUE(waitUntil([&] { return done->load(); }));
    // The probe's job posts its result before it ends: let it arrive.
    ASSERT_TRUE(backgroundPool().waitForDone(30000));
    // Runs what the finished job posted to this thread. Without this step the checks below would
    // pass simply because the result had not been delivered yet.
    ASSERT_TRUE(deliverPosted());
    EXPECT_TRUE(video->preview().isNull());
    EXPECT_FALSE(video->availabilityError());
    EXPECT_EQ(fixture.cards.updates, updates);
    EXPECT_TRUE(controller.videos.empty());
}

// A record read from disk may hold numbers no card could have. They are brought back into range on
// restoring, and the card then saves the corrected values.
TEST(RecordingRecovery, damagedNumbersInARecordAreHeldToWhatACardCanBe) {
    RecordingFixture fixture;
    AppController& controller = fixture.controller();
    VideoRecoveryRecord record = pinnedRecordOf(fixture.writeStandIn());
    // The record needs the version of an existing file, so the file is removed after the record is
    // made. With the file gone, the restored card does not start a probe that could replace the
    // duration.
    QFile::remove(fixture.path());  // no probe
    // The value is finite but close to the largest double, so it passes a test for infinity and
    // would still overflow when turned into whole seconds.
    record.duration = 1e308;
    record.expiration.remaining = 1e308;
    controller.restoreVideoCards({record});
    ASSERT_EQ(controller.videos.size(), 1u);
    EXPECT_EQ(controller.videos[0]->duration(), VideoDocument::longestDuration);
    // The upper limit shows as 100000 hours, which is 360000000 seconds.
    EXPECT_EQ(controller.videos[0]->durationText(), u"100000:00:00"_s);
    // The remaining time falls back to 300, the same value a newly received recording starts with.
    EXPECT_EQ(controller.videos[0]->expiration().remaining, 300);
    const auto records = controller.videoRecoveryRecords();
    ASSERT_EQ(records.size(), 1u);
    // Encoding and decoding the saved list gives the limit back exactly, so the held value is
    // stable over further restarts.
    EXPECT_EQ(VideoRecoveryRecord::decodeList(VideoRecoveryRecord::encodeList(records))[0].duration,
              VideoDocument::longestDuration);
}

#include "RecordingIntakeTests.moc"

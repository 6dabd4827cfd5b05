/*
 * Checks the recording card at two levels: the plain face computed from a VideoDocument, and the
 * card widget itself driven by mouse events. The face tests touch no file, because the document is
 * built from a hand-made descriptor and a clock moved by hand. The drag tests use a fixture that
 * writes a small file, gives the controller a document for it and lets the coordinator build the
 * panel. They replace the thumbnail's execDrag, so the start of a drag is observed without running
 * a real drag loop.
 */
#include "AppTestSupport.h"
#include "DocumentFixtures.h"
#include "MouseInput.h"

#include "App/AppController.h"
#include "Cards/CardPanel.h"
#include "Cards/OverlayCoordinator.h"
#include "Cards/VideoCardFace.h"
#include "Cards/VideoCardView.h"
#include "Document/VideoDocument.h"
#include "DragOut/FileDragView.h"
#include "Localization/VorLocalization.h"
#include "Video/VideoDescriptor.h"
#include "Widgets/IconButton.h"

#include <QDir>
#include <QDrag>
#include <QFile>
#include <QMimeData>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using DocumentFixtures::HandClock;

// A recording whose file need not exist.
VideoDescriptor descriptor(const QUrl& url, double duration, QImage preview,
                           VideoFileVersion version = VideoFileVersion {4096, 736'000'000.25, 77}) {
    // The default version is made up. A test that expects a drag to go through passes the version
    // read from its real file instead, as VideoCardFixture does.
    return VideoDescriptor {url, duration, QSizeF(1920, 1080), preview, version};
}

QImage greenPreview() {
    QImage preview(16, 9, QImage::Format_RGB32);
    preview.fill(Qt::green);
    return preview;
}

}  // namespace

TEST(VideoCardFace, showsTheDurationAndTheCountdownOfTheRecording) {
    HandClock clock;
    const QUrl url = QUrl::fromLocalFile(u"/nowhere/Screen Recording.mov"_s);
    // 65 s is one minute and five seconds, hence 01:05. The clock is never moved in this test, so
    // the countdown still shows its full 300 s as 05:00.
    VideoDocument video(QUuid::createUuid(), descriptor(url, 65, greenPreview()), clock.function());
    VideoCardFace face = VideoCardFace::of(video);
    EXPECT_EQ(face.durationText, u"01:05"_s);
    EXPECT_EQ(face.accessibleName, VorLocalization::text(u"录屏，%1$@，时长 %2$@"_s, {video.name(), u"01:05"_s}));
    EXPECT_EQ(face.status, VorLocalization::text(u"%1$@ 后收起"_s, {u"05:00"_s}));
    EXPECT_EQ(face.url, url);
    EXPECT_FALSE(face.label);

    video.togglePin(QRectF(0, 0, 216, 158), QRectF(0, 0, 1440, 900));
    // A face is a snapshot, so it has to be computed again after each change to the document.
    face = VideoCardFace::of(video);
    EXPECT_EQ(face.status, VorLocalization::text(u"已固定"_s));
    EXPECT_EQ(face.pin.toolTip, VorLocalization::text(u"取消固定"_s));
    EXPECT_EQ(face.pin.accessibleName, VorLocalization::text(u"取消固定录屏泡泡"_s));

    video.setDragging(true);
    EXPECT_FALSE(VideoCardFace::of(video).closeEnabled);
}

TEST(VideoCardFace, anUnavailableFileOffersNothingAndAMissingPreviewShowsTheLabel) {
    HandClock clock;
    VideoDocument video(QUuid::createUuid(), descriptor(QUrl::fromLocalFile(u"/nowhere/a.mov"_s), 3, QImage()),
                        clock.function());
    // The problem is set by hand, because nothing here looks for the file. With a problem set the
    // face carries no URL, which leaves nothing to open or drag.
    video.setFileProblem(u"录屏文件已不存在"_s);
    const VideoCardFace face = VideoCardFace::of(video);
    EXPECT_FALSE(face.url);
    EXPECT_EQ(face.availabilityError, u"录屏文件已不存在"_s);
    EXPECT_EQ(face.label, VorLocalization::text(u"录屏文件不可用"_s));
}

namespace {

// One recording card in its window.
struct VideoCardFixture {
    VideoCardFixture() {
        // The hook is installed before controller() is first called in this fixture, and it gives
        // the cards a fixed 1440 x 900 screen in place of a real one.
        app.configurePorts = [](AppController::Ports& ports) {
            ports.makeCards = [](AppController& controller) {
                return std::make_unique<OverlayCoordinator>(controller,
                                                            [] { return std::optional(QRectF(0, 0, 1440, 900)); });
            };
        };
        QDir().mkpath(app.root());
        path = app.home.path() + u"/Screen Recording.mov"_s;
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("not really a movie");
        file.close();
        // The version is read only after the file is closed, so it describes all 18 bytes written.
        // A version taken earlier could differ from the file and make the drag be refused.
        video = std::make_shared<VideoDocument>(QUuid::createUuid(),
                                                descriptor(QUrl::fromLocalFile(path), 65, greenPreview(),
                                                           VideoFileVersion::read(QUrl::fromLocalFile(path))),
                                                clock.function());
        // The document goes into the controller's list first, since insertOverlay is given nothing
        // but its id. The update then has to come before the panel is looked up by that id.
        app.controller().videos.push_back(video);
        app.controller().insertOverlay(video->id(), 1);
        overlays().update();
        card = overlays().panels().value(video->id())->findChild<VideoCardView*>();
    }

    // The cast holds only because makeCards above returns an OverlayCoordinator.
    OverlayCoordinator& overlays() { return static_cast<OverlayCoordinator&>(app.controller().overlays()); }

    // Presses on the preview and moves far enough to start a drag.
    void drag() {
        // The pointer moves 30 pixels sideways with the button down, well past Qt's default start
        // distance of 10.
        MouseInput::press(card->thumbnail(), QPoint(50, 50));
        MouseInput::move(card->thumbnail(), QPoint(80, 50));
        MouseInput::release(card->thumbnail(), QPoint(80, 50));
    }

    IsolatedApp app;
    HandClock clock;
    QString path;
    std::shared_ptr<VideoDocument> video;
    VideoCardView* card = nullptr;
};

}  // namespace

TEST(VideoCard, dragsTheRecordingFileItselfAndHoldsCloseMeanwhile) {
    VideoCardFixture fixture;
    ASSERT_NE(fixture.card, nullptr);
    EXPECT_EQ(fixture.card->pinButton()->geometry(), QRect(179, 124, 28, 28));
    QList<QUrl> offered;
    // Starts as true, so the check below also fails if execDrag is never called.
    bool closeEnabledDuringDrag = true;
    // Runs inside fixture.drag(), which is the one moment when the close button can be seen held.
    // The button is checked again once the drag has returned.
    fixture.card->thumbnail()->execDrag = [&](QDrag& drag) {
        offered = drag.mimeData()->urls();
        closeEnabledDuringDrag = fixture.card->closeButton()->isEnabled();
        return Qt::CopyAction;
    };
    fixture.drag();
    EXPECT_EQ(offered, QList<QUrl> {QUrl::fromLocalFile(fixture.path)});
    EXPECT_FALSE(closeEnabledDuringDrag);
    EXPECT_TRUE(fixture.card->closeButton()->isEnabled());
    EXPECT_TRUE(fixture.app.dialogs.alerts.empty());
}

TEST(VideoCard, aRecordingChangedOnDiskIsNotDraggedAndTheUserIsTold) {
    VideoCardFixture fixture;
    bool dragged = false;
    fixture.card->thumbnail()->execDrag = [&](QDrag&) {
        dragged = true;
        return Qt::CopyAction;
    };
    // Grows the file from 18 to 27 bytes after its version was recorded, so the file on disk is no
    // longer the one the document describes.
    QFile file(fixture.path);
    file.open(QIODevice::Append);
    file.write(" and more");
    file.close();
    fixture.drag();
    EXPECT_FALSE(dragged);
    ASSERT_EQ(fixture.app.dialogs.alerts.size(), 1u);
    // Compares just the fixed wording in front of the reason, so the reason may vary. The whole
    // text is printed on failure.
    EXPECT_TRUE(fixture.app.dialogs.alerts[0].informativeText.startsWith(
        VorLocalization::text(u"无法拖出录屏：%1$@"_s, {QString()})))
        << fixture.app.dialogs.alerts[0].informativeText.toStdString();
}

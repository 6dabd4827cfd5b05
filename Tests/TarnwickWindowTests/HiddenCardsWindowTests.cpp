// Hidden cards and recordings, seen from outside on a virtual X server: a
// capture that arrives while every card is hidden leaves only a receipt that
// goes away by itself, showing the cards again brings its card, the banner's
// explanation stays over the window, and a recording gets a card of its own,
// leaving no FFmpeg library behind.

#include "AppUnderTest.h"
#include "TestSupport.h"

#include "../TarnwickKitTests/TestRecordings.cpp"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

class HiddenCardWindows : public AppUnderTest {
protected:
    // Cards hidden in an earlier run, as the preference file keeps it.
    void rememberCardsHidden() {
        const QString folder = home.filePath(u"config/Tarnwick/preferences"_s);
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(folder + u"/local.tarnwick.qa.json"_s);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"overlaysHidden": true})");
    }

    // The main window, the only one titled "Vorlane" at start without a tray.
    std::optional<WindowId> mainWindow() {
        std::vector<WindowId> windows;
        waitUntil(
            [&] {
                windows = applicationWindows(u"Vorlane"_s);
                return windows.size() == 1;
            },
            20000);
        return windows.size() == 1 ? std::optional(windows.front()) : std::nullopt;
    }

    // Windows titled "Vorlane" other than the main window: the receipt.
    std::vector<WindowId> receipts(WindowId main) const {
        std::vector<WindowId> windows = applicationWindows(u"Vorlane"_s);
        std::erase(windows, main);
        return windows;
    }

    std::optional<QRect> cardFrame(const QString& name, int milliseconds) {
        std::vector<WindowId> windows;
        waitUntil(
            [&] {
                windows = applicationWindows(exactPattern(name));
                return !windows.empty();
            },
            milliseconds);
        return windows.empty() ? std::nullopt : display.geometry(windows.front());
    }

    static QImage screenshot() {
        QImage image(320, 200, QImage::Format_RGB32);
        image.fill(QColor(200, 80, 40));
        return image;
    }
};

}  // namespace

TEST_F(HiddenCardWindows, aCaptureWhileHiddenLeavesAReceiptForAboutSixSecondsAndShowingBringsItsCard) {
    ASSERT_NO_FATAL_FAILURE(rememberCardsHidden());
    ASSERT_NO_FATAL_FAILURE(startApplication());
    const std::optional<WindowId> main = mainWindow();
    ASSERT_TRUE(main) << "no main window showed at start";

    const QString name = u"hidden-01.png"_s;
    ASSERT_NO_FATAL_FAILURE(capture(name, screenshot()));
    std::vector<WindowId> shown;
    ASSERT_TRUE(waitUntil(
        [&] {
            shown = receipts(*main);
            return !shown.empty();
        },
        20000))
        << "no receipt showed for a capture while the cards are hidden";
    QElapsedTimer sinceShown;
    sinceShown.start();
    ASSERT_EQ(shown.size(), 1u);
    // At the screen's top right, clear of the cards' corner.
    const std::optional<QRect> receipt = display.geometry(shown.front());
    ASSERT_TRUE(receipt);
    EXPECT_GT(receipt->center().x(), 720);
    EXPECT_LT(receipt->top(), 100);
    EXPECT_FALSE(cardFrame(name, 1500)) << "a card showed although the cards are hidden";

    ASSERT_TRUE(waitUntil([&] { return receipts(*main).empty(); }, 12000)) << "the receipt stayed";
    EXPECT_GT(sinceShown.elapsed(), 4000) << "the receipt went well before its six seconds";
    EXPECT_FALSE(cardFrame(name, 0));

    // Ctrl+H in the main window shows the cards again.
    ASSERT_TRUE(display.giveFocus(*main));
    ASSERT_EQ(display.xdotool({u"key"_s, u"--clearmodifiers"_s, u"ctrl+h"_s}).exitCode, 0);
    EXPECT_EQ(cardFrame(name, 15000), firstSlot);
}

// The banner's explanation, hovered near the window's right edge, shows
// whole over the window instead of running past it.
TEST_F(HiddenCardWindows, theBannersExplanationStaysOverTheWindowNearItsRightEdge) {
    ASSERT_NO_FATAL_FAILURE(rememberCardsHidden());
    ASSERT_NO_FATAL_FAILURE(startApplication());
    const std::optional<WindowId> main = mainWindow();
    ASSERT_TRUE(main);
    const std::optional<QRect> frame = display.geometry(*main);
    ASSERT_TRUE(frame);
    const std::optional<Control> showCards = steadyControl(u"Show Cards"_s, *frame);
    ASSERT_TRUE(showCards);
    // Tooltips show over the active window only.
    ASSERT_TRUE(display.giveFocus(*main));

    const std::vector<WindowId> before = applicationWindows(u".*"_s);
    const QPoint onBanner(showCards->frame.left() - 30, showCards->frame.center().y());
    ASSERT_TRUE(display.movePointer(onBanner - QPoint(6, 0)));
    ASSERT_TRUE(display.movePointer(onBanner));
    std::vector<WindowId> tips;
    ASSERT_TRUE(waitUntil(
        [&] {
            tips = applicationWindows(u".*"_s);
            std::erase_if(tips, [&](WindowId window) { return std::ranges::find(before, window) != before.end(); });
            return !tips.empty();
        },
        10000))
        << "no tooltip showed over the banner";
    const std::optional<QRect> tip = display.geometry(tips.front());
    ASSERT_TRUE(tip);
    EXPECT_GE(tip->left(), frame->left()) << "the tooltip starts left of the window";
    EXPECT_LE(tip->right(), frame->right()) << "the tooltip runs past the window's right edge";
}

TEST_F(HiddenCardWindows, aRecordingPlacedInTheRecordingsFolderGetsACard) {
    const QString recordings = home.filePath(u"recordings"_s);
    ASSERT_TRUE(QDir().mkpath(recordings));
    QProcessEnvironment extra;
    extra.insert(u"TARNWICK_VIDEO_WATCH_DIR"_s, recordings);
    ASSERT_NO_FATAL_FAILURE(startApplication({}, extra));
    ASSERT_TRUE(mainWindow());

    // Written aside and moved in whole, as a recorder finishes its file.
    TestRecording movie;
    movie.size = QSize(320, 200);
    movie.colours.assign(20, QColor(Qt::green));
    const QString name = u"Screen Recording 2026-12-12 at 10.00.00.mov"_s;
    ASSERT_TRUE(QDir().mkpath(home.filePath(u"staging"_s)));
    ASSERT_NO_FATAL_FAILURE(writeRecording(home.filePath(u"staging/"_s + name), movie));
    ASSERT_TRUE(QFile::rename(home.filePath(u"staging/"_s + name), recordings + u'/' + name));

    EXPECT_EQ(cardFrame(name, 20000), firstSlot) << "the recording got no card at the first slot";

    // FFmpeg ran in the media helper alone, which has ended: none of its
    // libraries stays in the application.
    const qint64 pid = application.processId();
    EXPECT_TRUE(waitUntil([&] { return childProcesses(pid, "TarnwickMedia").isEmpty(); }));
    EXPECT_EQ(mappedFiles(pid, u"libav"_s) + mappedFiles(pid, u"libswscale"_s), QStringList());
}

// As a user runs it: the desktop recorders' own names, moved into the
// folder GNOME Shell and KDE save to.
TEST_F(HiddenCardWindows, recordingsTheDesktopRecordersSaveInTheirFolderGetCards) {
    const QString screencasts = home.filePath(u"Videos/Screencasts"_s);
    ASSERT_TRUE(QDir().mkpath(screencasts));
    ASSERT_TRUE(QDir().mkpath(home.filePath(u"Pictures/Screenshots"_s)));
    ASSERT_NO_FATAL_FAILURE(startApplicationAsAUser(screencasts));
    ASSERT_TRUE(mainWindow());

    const struct {
        const char* name;
        TestRecording::Container container;
    } forms[] = {
        {"Screencast from 2026-12-12 10-00-00.webm", TestRecording::Container::webm},
        {"Screencast_20261212_100001.webm", TestRecording::Container::webm},
        {"Screencast_20261212_100002.mp4", TestRecording::Container::mp4},
        {"Screencast_20261212_100003.mkv", TestRecording::Container::matroska},
    };
    ASSERT_TRUE(QDir().mkpath(home.filePath(u"staging"_s)));
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        const QString name = QString::fromUtf8(form.name);
        TestRecording movie;
        movie.size = QSize(320, 200);
        movie.colours.assign(20, QColor(Qt::green));
        movie.container = form.container;
        ASSERT_NO_FATAL_FAILURE(writeRecording(home.filePath(u"staging/"_s + name), movie));
        ASSERT_TRUE(QFile::rename(home.filePath(u"staging/"_s + name), screencasts + u'/' + name));
        EXPECT_TRUE(cardFrame(name, 30000)) << "the recording got no card";
    }
}

// A user who never recorded the screen: no videos folder at the start. The
// desktop makes it with the first recording, which gets a card.
TEST_F(HiddenCardWindows, theFirstRecordingInARecordingsFolderMadeAfterTheStartGetsACard) {
    const QString screenshots = home.filePath(u"Pictures/Screenshots"_s);
    ASSERT_TRUE(QDir().mkpath(screenshots));
    ASSERT_FALSE(QFileInfo::exists(home.filePath(u"Videos"_s)));
    ASSERT_NO_FATAL_FAILURE(startApplicationAsAUser(screenshots));
    ASSERT_TRUE(mainWindow());

    const QString name = u"Screencast from 2026-12-12 10-00-00.webm"_s;
    TestRecording movie;
    movie.size = QSize(320, 200);
    movie.colours.assign(20, QColor(Qt::green));
    movie.container = TestRecording::Container::webm;
    ASSERT_TRUE(QDir().mkpath(home.filePath(u"staging"_s)));
    ASSERT_NO_FATAL_FAILURE(writeRecording(home.filePath(u"staging/"_s + name), movie));
    const QString screencasts = home.filePath(u"Videos/Screencasts"_s);
    ASSERT_TRUE(QDir().mkpath(screencasts));
    ASSERT_TRUE(QFile::rename(home.filePath(u"staging/"_s + name), screencasts + u'/' + name));
    EXPECT_TRUE(cardFrame(name, 30000)) << "the first recording got no card";
}

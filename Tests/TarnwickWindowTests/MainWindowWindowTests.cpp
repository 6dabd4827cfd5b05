// The main window of the real application on a virtual X server without a
// tray: it shows its home view at start, takes the size of each mode, and
// its menu bar's keys reach the controller.

#include "AppUnderTest.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

class MainWindowWindows : public AppUnderTest {
protected:
    // The main window, titled "Vorlane" in every language; none when it does not show in time.
    std::optional<WindowId> mainWindow(int milliseconds = 20000) {
        std::vector<WindowId> windows;
        waitUntil(
            [&] {
                windows = applicationWindows(u"Vorlane"_s);
                return !windows.empty();
            },
            milliseconds);
        if (windows.size() != 1) {
            return std::nullopt;
        }
        return windows.front();
    }

    // The window a dialog belongs to; none for a window of its own.
    std::optional<WindowId> transientFor(WindowId window) const {
        const QRegularExpression owner(u"window id # (0x[0-9a-fA-F]+)"_s);
        const QRegularExpressionMatch match = owner.match(windowProperty(window, u"WM_TRANSIENT_FOR"_s));
        if (!match.hasMatch()) {
            return std::nullopt;
        }
        return match.captured(1).toULongLong(nullptr, 16);
    }

    // The window's rectangle once it has settled on `expected` (or what it is after a while).
    std::optional<QRect> settledFrame(WindowId window, const QRect& expected) {
        waitUntil([&] { return display.geometry(window) == expected; }, 10000);
        return display.geometry(window);
    }

    // Closes the main window as its close button would; the program goes on.
    void closeMainWindow(WindowId window) {
        QProcess closer;
        startTiedToThisProcess(closer, QStringLiteral(WINDOW_CLOSER_PROGRAM), {QString::number(window)},
                               windowEnvironment());
        ASSERT_TRUE(closer.waitForFinished(10000));
        ASSERT_EQ(closer.exitCode(), 0);
        ASSERT_TRUE(waitUntil([&] { return applicationWindows(u"Vorlane"_s).empty(); }, 15000))
            << "the main window stayed after it was asked to close";
    }

    // A screenshot in one colour.
    static QImage plainScreenshot() {
        QImage image(320, 200, QImage::Format_RGB32);
        image.fill(QColor(40, 110, 200));
        return image;
    }
};

}  // namespace

TEST_F(MainWindowWindows, withoutATrayTheHomeWindowShowsAtStartAtItsSize) {
    ASSERT_NO_FATAL_FAILURE(startApplication());
    const std::optional<WindowId> window = mainWindow();
    ASSERT_TRUE(window) << "no window of class Tarnwick titled Vorlane showed at start";
    // 600 × 380 of content below the menu bar and the tool bar, 30 in from
    // the left, half the spare height above the bottom edge.
    const std::optional<QRect> frame = display.geometry(*window);
    ASSERT_TRUE(frame);
    const int bars = frame->height() - 380;
    EXPECT_GT(bars, 20) << "the bars are counted in the content";
    EXPECT_LT(bars, 120);
    EXPECT_EQ(*frame, QRect(30, 900 - (900 - frame->height()) / 2 - frame->height(), 600, 380 + bars));
    if (hasXprop()) {
        EXPECT_EQ(minimumSize(*window), QSize(560, 340 + bars));
    }
}

TEST_F(MainWindowWindows, editingAnImageGrowsTheWindowToTheEditorsSizeInsideTheScreen) {
    ASSERT_NO_FATAL_FAILURE(startApplication());
    const std::optional<WindowId> window = mainWindow();
    ASSERT_TRUE(window);
    const std::optional<QRect> homeFrame = display.geometry(*window);
    ASSERT_TRUE(homeFrame);

    ASSERT_NO_FATAL_FAILURE(capture(u"shot-01.png"_s, plainScreenshot()));
    std::vector<WindowId> cards;
    ASSERT_TRUE(waitUntil(
        [&] {
            cards = applicationWindows(exactPattern(u"shot-01.png"_s));
            return cards.size() == 1 && display.geometry(cards.front()) == firstSlot;
        },
        30000))
        << "the capture's card did not appear at the first slot";
    ASSERT_TRUE(display.click(firstSlot.topLeft() + editButtonCentre));

    // From home's top-left corner, moved up just enough for 710 of content
    // and the bars to fit above the bottom edge.
    const int height = 710 + homeFrame->height() - 380;
    EXPECT_EQ(settledFrame(*window, QRect(30, 900 - height, 1020, height)), QRect(30, 900 - height, 1020, height));
    if (hasXprop()) {
        EXPECT_EQ(minimumSize(*window), QSize(800, 500 + homeFrame->height() - 380));
    }
}

TEST_F(MainWindowWindows, ctrlOOpensTheOpenPanelOverTheWindow) {
    ASSERT_NO_FATAL_FAILURE(startApplication());
    const std::optional<WindowId> window = mainWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(display.giveFocus(*window));

    const auto others = [&] {
        std::vector<WindowId> windows = applicationWindows(u".+"_s);
        std::erase(windows, *window);
        return windows;
    };
    ASSERT_TRUE(others().empty());
    ASSERT_EQ(display.xdotool({u"key"_s, u"--clearmodifiers"_s, u"ctrl+o"_s}).exitCode, 0);
    std::vector<WindowId> panels;
    ASSERT_TRUE(waitUntil(
        [&] {
            panels = others();
            return panels.size() == 1;
        },
        15000))
        << "no open panel showed after Ctrl+O";
    if (hasXprop()) {
        EXPECT_EQ(transientFor(panels.front()), *window) << "the panel is not attached to the main window";
    }

    // Escape cancels it, and the application is ready to quit again.
    ASSERT_TRUE(display.giveFocus(panels.front()));
    ASSERT_EQ(display.xdotool({u"key"_s, u"Escape"_s}).exitCode, 0);
    EXPECT_TRUE(waitUntil([&] { return others().empty(); }, 10000)) << "the open panel stayed after Escape";
}

TEST_F(MainWindowWindows, withoutATrayASecondLaunchShowsTheClosedHomeWindowAgain) {
    ASSERT_NO_FATAL_FAILURE(startApplication());
    const std::optional<WindowId> window = mainWindow();
    ASSERT_TRUE(window);

    ASSERT_NO_FATAL_FAILURE(closeMainWindow(*window));
    ASSERT_EQ(application.state(), QProcess::Running) << "closing the window ended the program";

    // The same data folder, no files: a user asking for the program again.
    QProcess second;
    QProcessEnvironment environment = windowEnvironment();
    environment.insert(u"TARNWICK_DATA_DIR"_s, dataFolder());
    second.setProcessChannelMode(QProcess::MergedChannels);
    startTiedToThisProcess(second, vorlaneDirectory() + u"/bin/Tarnwick"_s, {}, environment);
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAll().toStdString();

    const std::optional<WindowId> again = mainWindow();
    ASSERT_TRUE(again) << "the second launch did not bring the home window back";
    EXPECT_EQ(display.geometry(*again)->width(), 600);
}

// No notification service answers and there is no tray: a capture that
// cannot be received brings the closed window back, its error row saying why.
TEST_F(MainWindowWindows, withNeitherNotificationsNorATrayARefusedCaptureShowsTheWindowWithItsReason) {
    ASSERT_NO_FATAL_FAILURE(startApplication());
    const std::optional<WindowId> window = mainWindow();
    ASSERT_TRUE(window);
    ASSERT_NO_FATAL_FAILURE(closeMainWindow(*window));

    // Over the size any image may have; sparse, so it costs no disk.
    const QString staged = home.filePath(u"staging/huge.png"_s);
    ASSERT_TRUE(QDir().mkpath(home.filePath(u"staging"_s)));
    QFile huge(staged);
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(qint64(212) * 1024 * 1024));
    huge.close();
    ASSERT_TRUE(QFile::rename(staged, dataFolder() + u"/incoming/huge.png"_s));

    const std::optional<WindowId> again = mainWindow();
    if (!again) {
        QFile log(home.filePath(u"application.log"_s));
        log.open(QIODevice::ReadOnly);
        FAIL() << "the refused capture was told nowhere\n" << log.readAll().right(3000).toStdString();
    }
    const std::optional<QRect> frame = display.geometry(*again);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(steadyControl(u"Dismiss"_s, *frame)) << "the error row does not show";
    EXPECT_EQ(application.state(), QProcess::Running);
}

// The real application on a virtual X server, watched and driven from outside
// as a user would: screenshots arrive, their cards appear as windows in the
// screen corner, and the pointer clicks and drags them (XTest through xdotool).

#include "AppUnderTest.h"
#include "TestSupport.h"

#include "Files/RecoveryRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <ostream>

using namespace Qt::StringLiterals;

namespace {

// Where card slot `index` lies on a screen of `screen` with nothing reserved at
// its edges: 18 from the right and bottom edges, one card (216 × 158) plus 12
// apart, filling the rightmost column upward first.
QRect slotFrame(QSize screen, int index) {
    const int rows = (screen.height() - 24) / 170;
    const int column = index / rows;
    const int row = index % rows;
    return {screen.width() - 18 - 216 - 228 * column, screen.height() - 18 - 158 - 170 * row, 216, 158};
}

int slotCapacity(QSize screen) {
    return std::min(14, (screen.width() - 24) / 228 * ((screen.height() - 24) / 170));
}

// Places inside a card, from its top left corner.
const QPoint thumbnailCentre(6 + 204 / 2, 6 + 112 / 2);
const QPoint pinButtonCentre(193, 138);
// The close button's top right corner sits 5 in from the thumbnail's, which is inset 6.
const QPoint closeButtonCentre(6 + 204 - 5 - 12, 6 + 5 + 12);

// A screenshot-like image whose pixels tell one capture from another.
QImage screenshot(int seed) {
    QImage image(320, 200, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, qRgb((x + seed * 37) % 256, (y * 3 + seed) % 256, (x ^ y) % 256));
        }
    }
    return image;
}

QString captureName(int number) {
    return u"shot-%1.png"_s.arg(number, 2, 10, QChar(u'0'));
}

class CardWindows : public AppUnderTest {
protected:
    void TearDown() override {
        AppUnderTest::TearDown();
        if (dropTarget.state() != QProcess::NotRunning) {
            dropTarget.kill();
            dropTarget.waitForFinished(10000);
        }
        if (HasFailure()) {
            std::cout << "--- drop target output ---\n" << dropTargetOutput.toStdString()
                      << readAll(home.filePath(u"drop-target.log"_s)).right(4000).toStdString() << std::endl;
        }
    }

    // Another program's window, accepting dropped files. Without a window manager
    // the window mapped last lies on top: the application's main window, which
    // shows at start and takes drops itself, must not come up over the target.
    WindowId startDropTarget(QRect frame) {
        EXPECT_TRUE(waitUntil([&] { return !applicationWindows(u"Vorlane"_s).empty(); }, 30000))
            << "the main window did not show at start";
        dropTarget.setStandardErrorFile(home.filePath(u"drop-target.log"_s));
        QObject::connect(&dropTarget, &QProcess::readyReadStandardOutput,
                         [this] { dropTargetOutput += dropTarget.readAllStandardOutput(); });
        startTiedToThisProcess(dropTarget, QStringLiteral(DROP_TARGET_PROGRAM),
                               {QString::number(frame.x()), QString::number(frame.y()),
                                QString::number(frame.width()), QString::number(frame.height())},
                               windowEnvironment());
        std::vector<WindowId> windows;
        const bool shown = dropTarget.waitForStarted(10000) && waitUntil(
            [&] {
                windows = display.windows(u"Drop target"_s);
                return windows.size() == 1;
            },
            20000);
        EXPECT_TRUE(shown) << "the drop target showed no window";
        return shown ? windows.front() : 0;
    }

    // The visible card window titled `name`; none when it does not appear in time.
    std::optional<WindowId> cardWindow(const QString& name, int milliseconds = 30000) {
        std::vector<WindowId> windows;
        waitUntil(
            [&] {
                windows = display.windows(exactPattern(name), u"Tarnwick"_s);
                return !windows.empty();
            },
            milliseconds);
        if (windows.size() != 1) {
            return std::nullopt;
        }
        return windows.front();
    }

    std::vector<WindowId> visibleCards() const {
        return display.windows(exactPattern(u"shot-"_s) + u"[0-9]+"_s + exactPattern(u".png"_s), u"Tarnwick"_s);
    }

    // Cards move when others arrive; gives the move a moment, then the frame as it is.
    std::optional<QRect> settledFrame(WindowId window, const QRect& expected) {
        waitUntil([&] { return display.geometry(window) == expected; }, 10000);
        return display.geometry(window);
    }

    std::optional<RecoveryRecord> recoveryRecord(const QString& name) const {
        try {
            for (const RecoveryRecord& record :
                 RecoveryRecord::decodeList(readAll(dataFolder() + u"/recovery.json"_s))) {
                if (record.name == name) {
                    return record;
                }
            }
        } catch (...) {
            // Not written yet, or being replaced.
        }
        return std::nullopt;
    }

    QProcess dropTarget;
    QByteArray dropTargetOutput;
};

TEST_F(CardWindows, cardAppearsAtTheFirstSlotWithoutTakingFocus) {
    ASSERT_NO_FATAL_FAILURE(startApplication());
    const WindowId target = startDropTarget({100, 100, 400, 300});
    ASSERT_NE(target, 0u);
    ASSERT_TRUE(display.giveFocus(target));
    ASSERT_EQ(display.focus(), target);

    ASSERT_NO_FATAL_FAILURE(capture(u"shot-01.png"_s, screenshot(1)));
    const std::optional<WindowId> card = cardWindow(u"shot-01.png"_s);
    ASSERT_TRUE(card) << "no window of class Tarnwick titled shot-01.png appeared";
    const QRect slot = slotFrame(screenSize, 0);
    EXPECT_EQ(slot, QRect(1206, 724, 216, 158));
    // The window may be mapped before the window manager has placed it.
    EXPECT_TRUE(waitUntil([&] { return display.geometry(*card) == slot; }, 20000))
        << "the card stayed at " << display.geometry(*card).value_or(QRect()).x() << ","
        << display.geometry(*card).value_or(QRect()).y();
    EXPECT_EQ(display.focus(), target) << "the card took the focus when it appeared";

    // A click on the thumbnail does nothing, least of all take the focus from the program in use.
    ASSERT_TRUE(display.click(slot.topLeft() + thumbnailCentre));
    EXPECT_FALSE(waitUntil([&] { return display.focus() != target; }, 1500))
        << "the focus went to window " << display.focus().value_or(0) << " after a click on the card";
    EXPECT_EQ(display.geometry(*card), slot);
}

TEST_F(CardWindows, cardButtonsShowTheirTooltipsOnHoverWhileAnotherProgramHasTheFocus) {
    ASSERT_NO_FATAL_FAILURE(startApplication());
    const WindowId target = startDropTarget({100, 100, 400, 300});
    ASSERT_NE(target, 0u);
    ASSERT_TRUE(display.giveFocus(target));
    ASSERT_NO_FATAL_FAILURE(capture(u"shot-01.png"_s, screenshot(1)));
    const std::optional<WindowId> card = cardWindow(u"shot-01.png"_s);
    ASSERT_TRUE(card);
    const QRect slot = slotFrame(screenSize, 0);

    // Any window of the application other than the card and the main window.
    std::vector<WindowId> known = applicationWindows(u".*"_s);
    const auto newWindows = [&] {
        std::vector<WindowId> windows = display.windows(u".*"_s, u"Tarnwick"_s);
        std::erase_if(windows, [&](WindowId window) { return std::ranges::find(known, window) != known.end(); });
        return windows;
    };
    const struct {
        const char* name;
        QPoint centre;
    } buttons[] = {
        {"close", closeButtonCentre},
        {"edit", editButtonCentre},
        {"pin", pinButtonCentre},
    };
    for (const auto& button : buttons) {
        SCOPED_TRACE(button.name);
        const QPoint point = slot.topLeft() + button.centre;
        // Approach from inside the card, as a hand would. The card's buttons
        // may only appear once the card knows it is hovered, under a pointer
        // that has stopped: the hand settles by a pixel if nothing shows.
        ASSERT_TRUE(display.movePointer(slot.topLeft() + thumbnailCentre));
        std::vector<WindowId> tips;
        for (int settle = 0; settle < 4 && tips.empty(); ++settle) {
            ASSERT_TRUE(display.movePointer(point + QPoint(settle % 2, 0)));
            waitUntil(
                [&] {
                    tips = newWindows();
                    return !tips.empty();
                },
                4000);
        }
        EXPECT_FALSE(tips.empty()) << "no tooltip showed over the card's " << button.name << " button";
        if (!tips.empty()) {
            const std::optional<QRect> tip = display.geometry(tips.front());
            ASSERT_TRUE(tip);
            // Qt puts a tooltip just below the pointer, moved left to stay on
            // the screen, and above it where the screen ends, as it does by
            // the lowest buttons of a card in the bottom slot.
            EXPECT_LT(std::min(std::abs(tip->top() - point.y()), std::abs(tip->bottom() - point.y())), 60)
                << "tooltip at " << tip->x() << "," << tip->y() << ", " << tip->height() << " high";
            EXPECT_LE(tip->right(), screenSize.width());
        }
        // Away from the card, over no window, the tooltip goes.
        ASSERT_TRUE(display.movePointer({1000, 150}));
        EXPECT_TRUE(waitUntil([&] { return newWindows().empty(); }, 15000)) << "the tooltip stayed";
        known = applicationWindows(u".*"_s);
    }
}

TEST_F(CardWindows, laterCapturesTakeTheNextSlotsUpToTheCapacity) {
    ASSERT_NO_FATAL_FAILURE(startApplication());
    ASSERT_NO_FATAL_FAILURE(capture(captureName(1), screenshot(1)));
    const std::optional<WindowId> first = cardWindow(captureName(1));
    ASSERT_TRUE(first) << "no card for the first capture";
    EXPECT_EQ(settledFrame(*first, slotFrame(screenSize, 0)), slotFrame(screenSize, 0));

    // The newest card takes the corner and pushes the earlier one on.
    ASSERT_NO_FATAL_FAILURE(capture(captureName(2), screenshot(2)));
    const std::optional<WindowId> second = cardWindow(captureName(2));
    ASSERT_TRUE(second) << "no card for the second capture";
    EXPECT_EQ(settledFrame(*second, slotFrame(screenSize, 0)), slotFrame(screenSize, 0));
    EXPECT_EQ(settledFrame(*first, slotFrame(screenSize, 1)), slotFrame(screenSize, 1));
    EXPECT_EQ(slotFrame(screenSize, 1), QRect(1206, 554, 216, 158));

    // One more than fit: the oldest is left without a window.
    const int capacity = slotCapacity(screenSize);
    ASSERT_EQ(capacity, 14);
    for (int number = 3; number <= capacity + 1; ++number) {
        ASSERT_NO_FATAL_FAILURE(capture(captureName(number), screenshot(number)));
        ASSERT_TRUE(cardWindow(captureName(number))) << "no card for capture " << number;
    }
    std::vector<WindowId> cards;
    EXPECT_TRUE(waitUntil(
        [&] {
            cards = visibleCards();
            return cards.size() == size_t(capacity);
        },
        10000))
        << cards.size() << " card windows are shown";
    EXPECT_TRUE(display.windows(exactPattern(captureName(1))).empty()) << "the oldest capture still has a window";
    for (int number = 2; number <= capacity + 1; ++number) {
        const std::optional<WindowId> card = cardWindow(captureName(number), 0);
        ASSERT_TRUE(card) << "capture " << number << " has no card";
        const QRect slot = slotFrame(screenSize, capacity + 1 - number);
        EXPECT_EQ(settledFrame(*card, slot), slot) << "capture " << number;
    }
}

TEST_F(CardWindows, dragFromCardDeliversTheTransferFile) {
    ASSERT_NO_FATAL_FAILURE(startApplication());
    const QRect targetFrame(100, 100, 400, 300);
    const WindowId target = startDropTarget(targetFrame);
    ASSERT_NE(target, 0u);
    const QImage image = screenshot(7);
    ASSERT_NO_FATAL_FAILURE(capture(u"shot-07.png"_s, image));
    const std::optional<WindowId> card = cardWindow(u"shot-07.png"_s);
    ASSERT_TRUE(card) << "no card for the capture";
    // A drag waits for the transfer copy; it is made beside the card.
    const QString transfers = dataFolder() + u"/transfers"_s;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const QString& folder : QDir(transfers).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                if (!QDir(transfers + u'/' + folder).entryList(QDir::Files).isEmpty()) {
                    return true;
                }
            }
            return false;
        },
        30000))
        << "no transfer copy was made";
    const std::optional<QRect> frame = display.geometry(*card);
    ASSERT_TRUE(frame);

    ASSERT_EQ(display.xdotool({u"windowraise"_s, QString::number(target)}).exitCode, 0);
    ASSERT_TRUE(display.drag(frame->topLeft() + thumbnailCentre, targetFrame.center(),
                             {.started = [&] { return applicationStartedDrags(); },
                              .accepted = [&] { return dropTargetTookTheDrag(dropTargetOutput); }}))
        << display.dragFailure().toStdString();
    QStringList dropped;
    EXPECT_TRUE(waitUntil(
        [&] {
            dropped.clear();
            for (const QByteArray& line : dropTargetOutput.split('\n')) {
                if (line.startsWith("file:")) {
                    dropped << QString::fromUtf8(line);
                }
            }
            return !dropped.isEmpty();
        },
        15000))
        << "nothing was dropped on the target";
    ASSERT_EQ(dropped.size(), 1) << dropped.join(u' ').toStdString();
    const QStringList report = QString::fromUtf8(dropTargetOutput).split(u'\n');
    EXPECT_TRUE(report.contains(u"possible-actions: copy"_s)) << "the drag must offer copying only";
    EXPECT_TRUE(report.contains(u"accepted-action: copy"_s));

    const QUrl url(dropped.front());
    ASSERT_TRUE(url.isLocalFile()) << dropped.front().toStdString();
    const QFileInfo file(url.toLocalFile());
    ASSERT_TRUE(file.exists()) << file.filePath().toStdString();
    EXPECT_TRUE(file.canonicalFilePath().startsWith(QFileInfo(transfers).canonicalFilePath() + u'/'))
        << file.filePath().toStdString();
    const QImage delivered(file.filePath());
    ASSERT_FALSE(delivered.isNull());
    EXPECT_EQ(delivered.convertToFormat(QImage::Format_RGB32), image);
}

TEST_F(CardWindows, pinningWritesTheCardFrameIntoRecovery) {
    ASSERT_NO_FATAL_FAILURE(startApplication());
    ASSERT_NO_FATAL_FAILURE(capture(captureName(1), screenshot(1)));
    ASSERT_TRUE(cardWindow(captureName(1)));
    ASSERT_NO_FATAL_FAILURE(capture(captureName(2), screenshot(2)));
    ASSERT_TRUE(cardWindow(captureName(2)));
    // The earlier card, away from the corner, so that its own frame is what is written.
    const std::optional<WindowId> card = cardWindow(captureName(1));
    ASSERT_TRUE(card);
    const QRect frame = slotFrame(screenSize, 1);
    ASSERT_EQ(settledFrame(*card, frame), frame);

    ASSERT_TRUE(display.click(frame.topLeft() + pinButtonCentre));
    std::optional<RecoveryRecord> pinned;
    EXPECT_TRUE(waitUntil(
        [&] {
            pinned = recoveryRecord(captureName(1));
            return pinned && pinned->pinnedFrame;
        },
        15000))
        << "recovery.json holds no pinned frame for the card:\n"
        << readAll(dataFolder() + u"/recovery.json"_s).toStdString();
    ASSERT_TRUE(pinned && pinned->pinnedFrame);
    EXPECT_EQ(*pinned->pinnedFrame, QRectF(frame));
    EXPECT_EQ(display.geometry(*card), frame) << "the pinned card moved";
    // The other image needs no entry, and when it has one, no pinned frame.
    const std::optional<RecoveryRecord> other = recoveryRecord(captureName(2));
    EXPECT_FALSE(other && other->pinnedFrame) << "the card that was not pinned has a pinned frame";
}

}  // namespace

TEST_F(CardWindows, withACompositorCardCornersAreDrawnTranslucent) {
    if (QStandardPaths::findExecutable(u"xwininfo"_s).isEmpty()) {
        GTEST_SKIP() << "xwininfo is not installed (scripts/setup.sh installs x11-utils)";
    }
    const auto depthOf = [&](WindowId window) {
        QProcess xwininfo;
        startTiedToThisProcess(xwininfo, u"xwininfo"_s, {u"-id"_s, QString::number(window)}, windowEnvironment());
        xwininfo.waitForFinished(10000);
        const QRegularExpressionMatch match =
            QRegularExpression(u"Depth: (\\d+)"_s).match(QString::fromUtf8(xwininfo.readAllStandardOutput()));
        return match.hasMatch() ? match.captured(1).toInt() : 0;
    };

    QProcess compositor;
    startTiedToThisProcess(compositor, QStringLiteral(COMPOSITOR_STAND_IN_PROGRAM), {}, windowEnvironment());
    ASSERT_TRUE(compositor.waitForStarted(10000));
    ASSERT_TRUE(compositor.waitForReadyRead(30000))
        << "the compositor stand-in " << (compositor.state() == QProcess::NotRunning ? "ended" : "is silent")
        << ", status " << compositor.exitCode() << ": " << compositor.readAllStandardError().toStdString();
    ASSERT_TRUE(compositor.readAllStandardOutput().startsWith("ready"));

    ASSERT_NO_FATAL_FAILURE(startApplication());
    ASSERT_NO_FATAL_FAILURE(capture(u"shot-01.png"_s, screenshot(1)));
    const std::optional<WindowId> card = cardWindow(u"shot-01.png"_s);
    ASSERT_TRUE(card);
    // A window with an alpha channel, whose corners the compositor blends with the desktop.
    EXPECT_EQ(depthOf(*card), 32);
    EXPECT_EQ(display.geometry(*card), slotFrame(screenSize, 0));
    compositor.kill();
    compositor.waitForFinished(10000);
}

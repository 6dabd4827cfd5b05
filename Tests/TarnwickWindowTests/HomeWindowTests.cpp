// The home window of the real application on a virtual X server without a
// tray: it moves only while it has the focus, and an image dragged onto it
// from another program opens in the editor.

#include "AppUnderTest.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <iostream>
#include <optional>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Where the other program's window sits, clear of the home window.
const QRect sourceFrame(900, 100, 200, 150);

class HomeWindows : public AppUnderTest {
protected:
    void TearDown() override {
        AppUnderTest::TearDown();
        if (dragSource.state() != QProcess::NotRunning) {
            dragSource.kill();
            dragSource.waitForFinished(10000);
        }
        if (HasFailure()) {
            std::cout << "--- drag source output ---\n" << dragSourceOutput.toStdString() << std::endl;
        }
    }

    // The home window at its size; none when it does not show in time.
    std::optional<WindowId> homeWindow() {
        std::optional<WindowId> found;
        waitUntil(
            [&] {
                const std::vector<WindowId> windows = applicationWindows(u"Vorlane"_s);
                const std::optional<QRect> geometry =
                    windows.size() == 1 ? display.geometry(windows.front()) : std::nullopt;
                // 600 × 380 of content below the menu bar and the tool bar.
                if (geometry && geometry->width() == 600 && geometry->height() > 380) {
                    found = windows.front();
                }
                return found.has_value();
            },
            20000);
        return found;
    }

    // Another program's window that drags `file` when the pointer pulls on it.
    bool startDragSource(const QString& file) {
        QObject::connect(&dragSource, &QProcess::readyReadStandardOutput,
                         [this] { dragSourceOutput += dragSource.readAllStandardOutput(); });
        startTiedToThisProcess(dragSource, QStringLiteral(DRAG_SOURCE_PROGRAM),
                               {QString::number(sourceFrame.x()), QString::number(sourceFrame.y()),
                                QString::number(sourceFrame.width()), QString::number(sourceFrame.height()), file},
                               windowEnvironment());
        return dragSource.waitForStarted(10000) &&
               waitUntil([&] { return display.windows(u"Drag source"_s).size() == 1; }, 20000);
    }

    // Seconds of processor time the application has used so far; none when it cannot be read.
    std::optional<double> processorSeconds() const {
        QFile stat(u"/proc/%1/stat"_s.arg(application.processId()));
        if (!stat.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        // The fields after the parenthesised name: state is the 3rd field, utime the 14th, stime the 15th.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13) {
            return std::nullopt;
        }
        return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK));
    }

    QProcess dragSource;
    QByteArray dragSourceOutput;
};

}  // namespace

TEST_F(HomeWindows, anImageDraggedOntoHomeOpensInTheEditor) {
    ASSERT_NO_FATAL_FAILURE(startApplication());
    const std::optional<WindowId> window = homeWindow();
    ASSERT_TRUE(window) << "the home window did not show at 600 × 380";
    const QRect frame = *display.geometry(*window);

    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(QColor(232, 100, 60));
    const QString file = home.filePath(u"Dropped.png"_s);
    ASSERT_TRUE(image.save(file, "PNG"));
    ASSERT_TRUE(startDragSource(file)) << "the drag source showed no window";

    ASSERT_TRUE(display.drag(sourceFrame.center(), frame.center(),
                             {.started = [&] { return dragSourceOutput.contains("dragging"); },
                              .accepted = [&] { return dragSourceOutput.contains("target takes: copy"); }}))
        << display.dragFailure().toStdString();
    EXPECT_TRUE(waitUntil([&] { return dragSourceOutput.contains("taken: copy"); }, 10000))
        << "the home window did not take the drop as a copy";

    // The image opens: its card shows and the window grows to the editor's size.
    EXPECT_TRUE(waitUntil([&] { return applicationWindows(exactPattern(u"Dropped.png"_s)).size() == 1; }, 30000))
        << "no card of the dropped image";
    EXPECT_TRUE(waitUntil(
        [&] {
            const std::optional<QRect> geometry = display.geometry(*window);
            // 1020 × 710 of content, the bars above it.
            return geometry && geometry->width() == 1020 && geometry->height() - 710 == frame.height() - 380;
        },
        15000))
        << "the window did not switch to the editor";
}

TEST_F(HomeWindows, homeMovesWhileFocusedAndStandsStillWhileAnotherWindowHasTheFocus) {
    ASSERT_NO_FATAL_FAILURE(startApplication());
    const std::optional<WindowId> window = homeWindow();
    ASSERT_TRUE(window) << "the home window did not show at 600 × 380";
    const QRect frame = *display.geometry(*window);
    // The pills, the bubble and the glass, below the toolbar and above the footer.
    const QRect stage(frame.left(), frame.top() + 40, frame.width(), 250);
    ASSERT_FALSE(display.grab(stage).isNull()) << "the screen cannot be read";

    // There is no window manager: focusing the window is the user's click on it.
    ASSERT_TRUE(display.giveFocus(*window));
    const auto moves = [&] {
        const QImage first = display.grab(stage);
        return waitUntil([&] { return display.grab(stage) != first; }, 20000);
    };
    EXPECT_TRUE(moves()) << "nothing moved on the focused home window";

    QImage file(32, 32, QImage::Format_RGB32);
    file.fill(Qt::gray);
    ASSERT_TRUE(file.save(home.filePath(u"Other.png"_s), "PNG"));
    ASSERT_TRUE(startDragSource(home.filePath(u"Other.png"_s))) << "the other program showed no window";
    ASSERT_TRUE(display.giveFocus(display.windows(u"Drag source"_s).front()));

    // Once the last frame is drawn, the picture holds: a span of two
    // seconds in which every grab is the same and the application hardly
    // uses the processor. A loaded machine draws the last frames of the
    // motion late and far apart, so two grabs alike do not say the motion
    // ended: the span is looked for until the deadline.
    struct Span {
        int grabs = 0;
        int changed = 0;
        double seconds = 0;
        double processor = 0;
    } span;
    ASSERT_TRUE(processorSeconds()) << "the application's processor time cannot be read";
    const bool held = waitUntil(
        [&] {
            const QImage still = display.grab(stage);
            const std::optional<double> startedAt = processorSeconds();
            QElapsedTimer clock;
            clock.start();
            span = {};
            waitUntil(
                [&] {
                    span.changed += display.grab(stage) != still ? 1 : 0;
                    ++span.grabs;
                    return clock.elapsed() >= 2000;
                },
                10000);
            span.seconds = clock.elapsed() / 1000.0;
            const std::optional<double> endedAt = processorSeconds();
            span.processor = startedAt && endedAt ? *endedAt - *startedAt : span.seconds;
            return span.changed == 0 && span.processor < 0.05 * span.seconds;
        },
        30000);
    EXPECT_TRUE(held) << "the home window kept moving after another window took the focus: in the last span, "
                      << span.changed << " of " << span.grabs << " grabs over " << span.seconds
                      << " s differed, and the application used " << span.processor << " s of processor time";

    // The focus back: the motion resumes.
    ASSERT_TRUE(display.giveFocus(*window));
    EXPECT_TRUE(moves()) << "the home window did not move again once focused";
}

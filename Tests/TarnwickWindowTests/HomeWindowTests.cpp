// The home window of the real application on a virtual X server without a
// tray: an image dragged onto it from another program opens in the editor.

#include "AppUnderTest.h"
#include "TestSupport.h"

#include <QDir>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <iostream>
#include <optional>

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
                if (geometry && geometry->size() == QSize(600, 380)) {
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

    ASSERT_TRUE(display.drag(sourceFrame.center(), frame.center()));
    EXPECT_TRUE(waitUntil([&] { return dragSourceOutput.contains("taken: copy"); }, 10000))
        << "the home window did not take the drop as a copy";

    // The image opens: its card shows and the window grows to the editor's size.
    EXPECT_TRUE(waitUntil([&] { return applicationWindows(exactPattern(u"Dropped.png"_s)).size() == 1; }, 30000))
        << "no card of the dropped image";
    EXPECT_TRUE(waitUntil(
        [&] {
            const std::optional<QRect> geometry = display.geometry(*window);
            return geometry && geometry->size() == QSize(1020, 710);
        },
        15000))
        << "the window did not switch to the editor";
}

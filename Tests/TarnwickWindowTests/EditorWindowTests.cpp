// The editor of the real application on a virtual X server, in simplified
// Chinese: a capture opened from its card shows its pixels in the canvas, a
// rectangle dragged with the rectangle tool reaches the next transfer copy,
// and Ctrl+Z takes it out again.

#include "EditorWindowFixture.h"

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

TEST_F(EditorWindows, aRectangleDrawnOnTheCanvasReachesTheTransferCopyAndCtrlZTakesItOut) {
    ASSERT_NO_FATAL_FAILURE(openInEditor(u"shot-01.png"_s, twoColourScreenshot()));

    // The canvas shows the capture's pixels, whole, at their own size.
    QImage shown;
    QRect left;
    QRect right;
    const bool pixelsShown = waitUntil(
        [&] {
            shown = grabEditor();
            left = boxOf(shown, leftColour, shown.rect());
            right = boxOf(shown, rightColour, shown.rect());
            return left.size() == QSize(160, 200) && right.size() == QSize(160, 200);
        },
        30000);
    if (!shown.isNull()) {
        shown.save(home.filePath(u"editor.png"_s));
    }
    ASSERT_TRUE(pixelsShown) << "the canvas does not show the capture: left " << left.width() << " × "
                             << left.height() << ", right " << right.width() << " × " << right.height();
    EXPECT_EQ(right.left(), left.right() + 1);
    const QPoint imageOrigin = editorFrame.topLeft() + left.topLeft();

    // The select tool is the first selected button of the tool row; the
    // rectangle tool is the second of the annotation group.
    const QRect band(0, 0, shown.width(), std::max(0, left.top() - 40));
    const QRect selectTool = boxOf(shown, accentColour, band);
    ASSERT_TRUE(selectTool.isValid()) << "no selected tool in the tool row";
    const QPoint rectangleTool = editorFrame.topLeft() + QPoint(selectTool.left() + 202, selectTool.center().y());
    ASSERT_TRUE(display.click(rectangleTool));
    ASSERT_TRUE(waitUntil(
        [&] {
            const QImage now = grabEditor();
            const QRect selected = boxOf(now, accentColour, band);
            return selected.isValid() && std::abs(selected.left() - (selectTool.left() + 188)) <= 1;
        },
        15000))
        << "the rectangle tool was not selected";

    // Dragged from (40, 40) to (200, 150) of the image.
    const std::optional<QString> before = newestTransfer() ? std::optional(newestTransfer()->first) : std::nullopt;
    const QRect outline(QPoint(40, 40), QPoint(200, 150));
    ASSERT_TRUE(display.drag(imageOrigin + outline.topLeft(), imageOrigin + outline.bottomRight()));
    QString marked;
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto transfer = newestTransfer();
            if (!transfer || transfer->first == before || !outlined(transfer->second, outline)) {
                return false;
            }
            marked = transfer->first;
            return true;
        },
        30000))
        << "no transfer copy with the rectangle on the dragged outline";

    // Ctrl+Z in the window: the next copy is without it.
    const std::vector<WindowId> windows = applicationWindows(u"Vorlane"_s);
    ASSERT_EQ(windows.size(), 1u);
    ASSERT_TRUE(display.giveFocus(windows.front()));
    ASSERT_EQ(display.xdotool({u"key"_s, u"--clearmodifiers"_s, u"ctrl+z"_s}).exitCode, 0);
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto transfer = newestTransfer();
            return transfer && transfer->first != marked && !outlined(transfer->second, outline)
                && transfer->second.pixelColor(outline.center()) == leftColour;
        },
        30000))
        << "Ctrl+Z did not bring back a transfer copy without the rectangle";
}

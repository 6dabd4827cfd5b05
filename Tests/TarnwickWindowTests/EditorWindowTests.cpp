// The editor of the real application on a virtual X server, in simplified
// Chinese: a capture opened from its card shows its pixels in the canvas, a
// rectangle dragged with the rectangle tool reaches the next transfer copy,
// and Ctrl+Z takes it out again.

#include "AppUnderTest.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QPoint editButtonCentre(162, 138);
const QRect firstSlot(1440 - 18 - 216, 900 - 18 - 158, 216, 158);
const QRect editorFrame(30, 900 - 710, 1020, 710);

// Two flat colours side by side, so the canvas's copy of them is easy to find.
const QColor leftColour(16, 160, 96);
const QColor rightColour(200, 48, 168);
// A new mark's first colour in a light appearance.
const QColor markColour(0xFF, 0x3B, 0x30);
// The selected tool's fill in a light appearance.
const QColor accentColour(0x34, 0x78, 0xD4);

QImage twoColourScreenshot() {
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(leftColour);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = image.width() / 2; x < image.width(); ++x) {
            image.setPixelColor(x, y, rightColour);
        }
    }
    return image;
}

bool near(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// The bounding box of the pixels of exactly `colour` inside `area`.
QRect boxOf(const QImage& image, const QColor& colour, const QRect& area) {
    QRect box;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (image.pixelColor(x, y).rgb() == colour.rgb()) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

class EditorWindows : public AppUnderTest {
protected:
    // What the screen shows of the editor's window; null when it cannot be seen.
    QImage grabEditor() {
        const QString path = home.filePath(u"grab.png"_s);
        QFile::remove(path);
        QProcess grab;
        startTiedToThisProcess(grab, QStringLiteral(SCREEN_GRAB_PROGRAM),
                               {path, QString::number(editorFrame.x()), QString::number(editorFrame.y()),
                                QString::number(editorFrame.width()), QString::number(editorFrame.height())},
                               windowEnvironment());
        if (!grab.waitForFinished(20000) || grab.exitCode() != 0) {
            return {};
        }
        return QImage(path).convertToFormat(QImage::Format_RGB32);
    }

    // The newest transfer copy of the image and its pixels.
    std::optional<std::pair<QString, QImage>> newestTransfer() const {
        QString newest;
        QDateTime newestTime;
        QDirIterator files(dataFolder() + u"/transfers"_s, {u"*-处理后.png"_s}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QFileInfo file(files.next());
            if (newest.isEmpty() || file.lastModified() >= newestTime) {
                newest = file.filePath();
                newestTime = file.lastModified();
            }
        }
        if (newest.isEmpty()) {
            return std::nullopt;
        }
        const QImage image(newest);
        if (image.isNull()) {
            return std::nullopt;
        }
        return std::pair(newest, image.convertToFormat(QImage::Format_RGB32));
    }

    // Whether the mark's colour lies on all four sides of `outline` in `image`.
    static bool outlined(const QImage& image, const QRect& outline) {
        const auto markedNear = [&](QPoint point) {
            for (int dy = -3; dy <= 3; ++dy) {
                for (int dx = -3; dx <= 3; ++dx) {
                    const QPoint at = point + QPoint(dx, dy);
                    if (image.rect().contains(at) && near(image.pixelColor(at), markColour, 12)) {
                        return true;
                    }
                }
            }
            return false;
        };
        const QPoint centre = outline.center();
        return markedNear({outline.left(), centre.y()}) && markedNear({outline.right(), centre.y()})
            && markedNear({centre.x(), outline.top()}) && markedNear({centre.x(), outline.bottom()});
    }
};

}  // namespace

TEST_F(EditorWindows, aRectangleDrawnOnTheCanvasReachesTheTransferCopyAndCtrlZTakesItOut) {
    QProcessEnvironment chinese;
    chinese.insert(u"VORLANE_LANGUAGE"_s, u"zh-Hans"_s);
    ASSERT_NO_FATAL_FAILURE(startApplication({}, chinese));
    ASSERT_NO_FATAL_FAILURE(capture(u"shot-01.png"_s, twoColourScreenshot()));
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto cards = applicationWindows(exactPattern(u"shot-01.png"_s));
            return cards.size() == 1 && display.geometry(cards.front()) == firstSlot;
        },
        30000))
        << "the capture's card did not appear";
    ASSERT_TRUE(display.click(firstSlot.topLeft() + editButtonCentre));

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

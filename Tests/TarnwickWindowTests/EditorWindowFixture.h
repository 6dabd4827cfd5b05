#pragma once

// The editor of the real application on a virtual X server: where its parts
// sit in the window, what the screen shows of it and the transfer copies it
// leaves in the data folder.

#include "AppUnderTest.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>

#include <cstdlib>
#include <optional>
#include <utility>

// Two flat colours side by side, so the canvas's copy of them is easy to find.
inline const QColor leftColour(16, 160, 96);
inline const QColor rightColour(200, 48, 168);
// A new mark's first colour in a light appearance.
inline const QColor markColour(0xFF, 0x3B, 0x30);
// The selected tool's fill in a light appearance: a prominent button's.
inline const QColor accentColour(0x2E, 0x6F, 0xCB);

inline QImage twoColourScreenshot(QSize size = {320, 200}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(leftColour);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = image.width() / 2; x < image.width(); ++x) {
            image.setPixelColor(x, y, rightColour);
        }
    }
    return image;
}

inline bool near(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// The bounding box of the pixels of exactly `colour` inside `area`.
inline QRect boxOf(const QImage& image, const QColor& colour, const QRect& area) {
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
public:
    static inline const QRect editorFrame {30, 900 - 710, 1020, 710};

protected:
    // Starts the application in simplified Chinese, lets `name` arrive as a
    // screenshot and opens it in the editor from its card.
    void openInEditor(const QString& name, const QImage& image) {
        ASSERT_NO_FATAL_FAILURE(startInChinese());
        ASSERT_NO_FATAL_FAILURE(captureToFirstCard(name, image));
        ASSERT_NO_FATAL_FAILURE(editFirstCard());
    }

    // `extra` is added to the application's environment; `arguments` are its command line.
    void startInChinese(const QProcessEnvironment& extra = {}, const QStringList& arguments = {}) {
        QProcessEnvironment environment = extra;
        environment.insert(QStringLiteral("VORLANE_LANGUAGE"), QStringLiteral("zh-Hans"));
        ASSERT_NO_FATAL_FAILURE(startApplication(arguments, environment));
    }

    // Lets `name` arrive as a screenshot and waits for its card in the first slot.
    void captureToFirstCard(const QString& name, const QImage& image) {
        ASSERT_NO_FATAL_FAILURE(capture(name, image));
        ASSERT_NO_FATAL_FAILURE(waitForFirstCard(name));
    }

    // Waits for the card of the image `name` in the first slot.
    void waitForFirstCard(const QString& name, int milliseconds = 30000) {
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto cards = applicationWindows(exactPattern(name));
                return cards.size() == 1 && display.geometry(cards.front()) == firstSlot;
            },
            milliseconds))
            << "the capture's card did not appear";
    }

    void editFirstCard() {
        ASSERT_TRUE(display.click(firstSlot.topLeft() + editButtonCentre));
        // The card makes its transfer copy by itself, so a copy is no sign of the
        // editor: a click before its window is there would go to whatever lies below.
        ASSERT_TRUE(waitUntil(
            [&] {
                // The frame is the part below the window's bars.
                for (const WindowId window : applicationWindows(QStringLiteral(".*"))) {
                    const std::optional<QRect> geometry = display.geometry(window);
                    if (geometry && geometry->width() == editorFrame.width() && geometry->contains(editorFrame)) {
                        return true;
                    }
                }
                return false;
            },
            30000))
            << "the editor's window did not show at its place";
    }

    // In the editor's window: a rectangle dragged with the rectangle tool
    // across the middle of the canvas, and 保存 pressed at once after it.
    void drawRectangleAndSave() {
        const auto windows = applicationWindows(QStringLiteral("Vorlane"));
        ASSERT_EQ(windows.size(), 1u);
        const std::optional<QRect> window = display.geometry(windows.front());
        ASSERT_TRUE(window);
        const std::optional<Control> save = steadyControl(QStringLiteral("保存"), *window);
        ASSERT_TRUE(save);
        ASSERT_TRUE(clickControl(QStringLiteral("矩形"), *window));
        const std::optional<Control> canvas = steadyControl(QStringLiteral("图片标注画布"), *window);
        ASSERT_TRUE(canvas);
        const QPoint middle = canvas->frame.center();
        ASSERT_TRUE(display.drag(middle - QPoint(120, 80), middle + QPoint(120, 80)));
        ASSERT_TRUE(display.click(save->frame.center()));
    }

    // What the screen shows of the editor's window; null when it cannot be seen.
    QImage grabEditor() {
        const QString path = home.filePath(QStringLiteral("grab.png"));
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
        QDirIterator files(dataFolder() + QStringLiteral("/transfers"), {QStringLiteral("*-处理后.png")}, QDir::Files,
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

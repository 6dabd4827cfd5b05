// Exporting from the editor of the real application on a virtual X server, in
// simplified Chinese: a width typed key by key reaches the next transfer copy
// as one edit that one undo takes back, copy leaves a PNG that another
// program can read, and the export surface drags the transfer copy into
// another program.

#include "EditorWindowFixture.h"

#include <QBuffer>
#include <QImageReader>

#include <gtest/gtest.h>

#include <iostream>

using namespace Qt::StringLiterals;

namespace {

// Where the export controls sit in the editor's window at 1020 × 710: the
// width field in the form's row, and the drag surface at the start of the
// bottom row.
const QPoint widthField = EditorWindows::editorFrame.topLeft() + QPoint(205, 640);
const QPoint dragSurface = EditorWindows::editorFrame.topLeft() + QPoint(60, 682);

class ExportWindows : public EditorWindows {
protected:
    void TearDown() override {
        EditorWindows::TearDown();
        if (dropTarget.state() != QProcess::NotRunning) {
            dropTarget.kill();
            dropTarget.waitForFinished(10000);
        }
        if (HasFailure()) {
            std::cout << "--- drop target output ---\n" << dropTargetOutput.toStdString() << std::endl;
        }
    }

    // The newest transfer copy once it is `width` pixels wide.
    std::optional<std::pair<QString, QImage>> transferOfWidth(int width) {
        std::optional<std::pair<QString, QImage>> found;
        waitUntil(
            [&] {
                found = newestTransfer();
                return found && found->second.width() == width;
            },
            30000);
        return found && found->second.width() == width ? found : std::nullopt;
    }

    // The PNG another program reads from the clipboard; null when there is none.
    QImage clipboardPNG() {
        const QString path = home.filePath(u"clipboard.png"_s);
        QFile::remove(path);
        QProcess probe;
        startTiedToThisProcess(probe, QStringLiteral(CLIPBOARD_PROBE_PROGRAM), {path}, windowEnvironment());
        if (!probe.waitForFinished(20000) || probe.exitCode() != 0) {
            return {};
        }
        QImageReader reader(path, "png");
        return reader.read();
    }

    QProcess dropTarget;
    QByteArray dropTargetOutput;
};

}  // namespace

TEST_F(ExportWindows, aTypedWidthReachesTheTransferCopyAndCopyLeavesAPngOnTheClipboard) {
    ASSERT_NO_FATAL_FAILURE(openInEditor(u"shot-02.png"_s, twoColourScreenshot({1200, 700})));
    ASSERT_TRUE(transferOfWidth(1200)) << "no first transfer copy at the image's width";

    ASSERT_TRUE(display.click(widthField));
    ASSERT_EQ(display.xdotool({u"key"_s, u"--clearmodifiers"_s, u"ctrl+a"_s}).exitCode, 0);
    ASSERT_EQ(display.xdotool({u"type"_s, u"800"_s}).exitCode, 0);
    const auto narrowed = transferOfWidth(800);
    ASSERT_TRUE(narrowed) << "no transfer copy 800 pixels wide after typing 800";
    EXPECT_NEAR(narrowed->second.height(), 467, 1) << "the height keeps the proportions";

    // The button comes on only once the program has taken in the new copy.
    const auto windows = applicationWindows(u"Vorlane"_s);
    ASSERT_EQ(windows.size(), 1u);
    const auto window = display.geometry(windows.front());
    ASSERT_TRUE(window);
    ASSERT_TRUE(clickControl(u"复制到剪贴板"_s, *window));
    QImage copied;
    EXPECT_TRUE(waitUntil(
        [&] {
            copied = clipboardPNG();
            return !copied.isNull();
        },
        30000))
        << "no PNG on the clipboard after copying";
    EXPECT_EQ(copied.size(), narrowed->second.size());

    // The three keys were one edit: one undo gives back the width before them.
    ASSERT_TRUE(clickControl(u"撤销"_s, *window));
    EXPECT_TRUE(transferOfWidth(1200)) << "one undo did not give back the width before typing";
}

TEST_F(ExportWindows, theToolbarsRedoBringsBackAWidthThatCtrlZInTheFieldTookBack) {
    ASSERT_NO_FATAL_FAILURE(openInEditor(u"shot-04.png"_s, twoColourScreenshot({1200, 700})));
    ASSERT_TRUE(transferOfWidth(1200)) << "no first transfer copy at the image's width";
    ASSERT_TRUE(display.click(widthField));
    ASSERT_EQ(display.xdotool({u"key"_s, u"--clearmodifiers"_s, u"ctrl+a"_s}).exitCode, 0);
    ASSERT_EQ(display.xdotool({u"type"_s, u"800"_s}).exitCode, 0);
    ASSERT_TRUE(transferOfWidth(800)) << "no transfer copy 800 pixels wide after typing 800";

    // The focus is still in the field.
    ASSERT_EQ(display.xdotool({u"key"_s, u"--clearmodifiers"_s, u"ctrl+z"_s}).exitCode, 0);
    ASSERT_TRUE(transferOfWidth(1200)) << "Ctrl+Z in the field did not bring the width back";

    const auto windows = applicationWindows(u"Vorlane"_s);
    ASSERT_EQ(windows.size(), 1u);
    const auto window = display.geometry(windows.front());
    ASSERT_TRUE(window);
    ASSERT_TRUE(clickControl(u"重做"_s, *window)) << "the toolbar's Redo never came on";
    EXPECT_TRUE(transferOfWidth(800)) << "the toolbar's Redo did not bring 800 back";
}

TEST_F(ExportWindows, theExportSurfaceDragsTheTransferCopyIntoAnotherProgram) {
    ASSERT_NO_FATAL_FAILURE(openInEditor(u"shot-03.png"_s, twoColourScreenshot()));
    const auto transfer = transferOfWidth(320);
    ASSERT_TRUE(transfer) << "no transfer copy";

    const QRect target(1100, 100, 300, 300);
    dropTarget.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&dropTarget, &QProcess::readyReadStandardOutput,
                     [this] { dropTargetOutput += dropTarget.readAllStandardOutput(); });
    startTiedToThisProcess(dropTarget, QStringLiteral(DROP_TARGET_PROGRAM),
                           {QString::number(target.x()), QString::number(target.y()),
                            QString::number(target.width()), QString::number(target.height())},
                           windowEnvironment());
    ASSERT_TRUE(dropTarget.waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&] { return display.windows(u"Drop target"_s).size() == 1; }, 20000))
        << "the drop target showed no window";

    ASSERT_TRUE(display.drag(dragSurface, target.center(),
                             {.started = [&] { return applicationStartedDrags(); },
                              .accepted = [&] { return dropTargetTookTheDrag(dropTargetOutput); }}))
        << display.dragFailure().toStdString();
    const QByteArray delivered = QUrl::fromLocalFile(transfer->first).toEncoded();
    ASSERT_TRUE(waitUntil([&] { return dropTargetOutput.contains(delivered); }, 30000))
        << "the drop target did not receive " << delivered.toStdString();
    EXPECT_TRUE(transfer->first.endsWith(u"/shot-03-处理后.png"_s));
    // The file the other program got holds the export of now.
    EXPECT_EQ(QImage(transfer->first).convertToFormat(QImage::Format_RGB32), transfer->second);
}

// Processing a batch in the real application on a virtual X server, in
// simplified Chinese: two images of the same name, opened from two folders,
// come out as two files in one batch folder, which save into a folder and
// drag into another program; a signal during a save of copies ends the
// program with each copy whole or absent.

#include "EditorWindowFixture.h"

#include <QDirIterator>
#include <QMap>
#include <QRandomGenerator>
#include <QUrl>

#include <algorithm>
#include <csignal>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class BatchWindows : public EditorWindows {
protected:
    // The files under the data folder's batch folders, by name.
    std::vector<QFileInfo> batchOutputs() const {
        std::vector<QFileInfo> found;
        QDirIterator files(dataFolder() + u"/transfers"_s, {u"*.png"_s}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QFileInfo file(files.next());
            if (file.dir().dirName().startsWith(u"batch-"_s)) {
                found.push_back(file);
            }
        }
        std::sort(found.begin(), found.end(),
                  [](const QFileInfo& a, const QFileInfo& b) { return a.fileName() < b.fileName(); });
        return found;
    }

    // Starts the application in simplified Chinese on `files`, brings up the
    // batch panel with Ctrl+B and widens the window to 1100 × 700, where the
    // list and the form stand beside the editor; `frame` is then the window's.
    void openBatchPanel(const QStringList& files, QRect& frame) {
        QProcessEnvironment chinese;
        chinese.insert(u"VORLANE_LANGUAGE"_s, u"zh-Hans"_s);
        ASSERT_NO_FATAL_FAILURE(startApplication(files, chinese));
        std::vector<WindowId> mains;
        ASSERT_TRUE(waitUntil([&] { mains = applicationWindows(u"Vorlane"_s); return mains.size() == 1; }, 30000));
        const WindowId window = mains.front();
        ASSERT_TRUE(waitUntil([&] { return applicationWindows(u".+\\.png"_s).size() == size_t(files.size()); }, 30000))
            << "the files showed no cards";
        ASSERT_TRUE(display.giveFocus(window));
        const auto homeFrame = display.geometry(window);
        ASSERT_EQ(display.xdotool({u"key"_s, u"--clearmodifiers"_s, u"ctrl+b"_s}).exitCode, 0);
        // The panel is there once the trace shows it in the window as the window is now.
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto shown = display.geometry(window);
                return shown && shown != homeFrame && control(u"批量工作区"_s, *shown);
            },
            30000))
            << "Ctrl+B did not bring up the batch panel";
        // Asked again while the program may still be sizing the window for the panel itself.
        const auto widened = [&] { return display.geometry(window)->size() == QSize(1100, 700); };
        for (int attempt = 0; attempt < 3 && !widened(); ++attempt) {
            ASSERT_EQ(display.xdotool({u"windowsize"_s, QString::number(window), u"1100"_s, u"700"_s}).exitCode, 0);
            waitUntil(widened, 10000);
        }
        ASSERT_TRUE(widened()) << "the window did not take 1100 × 700";
        frame = *display.geometry(window);
    }

    // Clicks the process button until the job has begun: a click the
    // program never got (seen on a loaded machine) is given again, while a
    // second job is never started.
    void startProcessing(const QString& button, const QRect& frame) {
        const auto begun = [&] {
            return control(u"取消处理"_s, frame)
                || !QDir(dataFolder() + u"/transfers"_s).entryList({u"batch-*"_s}, QDir::Dirs).isEmpty();
        };
        for (int attempt = 0; attempt < 3 && !begun(); ++attempt) {
            ASSERT_TRUE(clickControl(button, frame));
            waitUntil(begun, 15000);
        }
        ASSERT_TRUE(begun()) << "clicking \"" << button.toStdString() << "\" started no job";
    }

    // Clicks "另存到文件夹…" and enters `folder` in the folder panel.
    void saveCopiesInto(const QString& folder, const QRect& frame) {
        const auto before = applicationWindows(u".+"_s);
        ASSERT_TRUE(clickControl(u"另存到文件夹…"_s, frame));
        std::vector<WindowId> panels;
        ASSERT_TRUE(waitUntil(
            [&] {
                panels = applicationWindows(u".+"_s);
                std::erase_if(panels, [&](WindowId w) { return std::ranges::find(before, w) != before.end(); });
                return panels.size() == 1;
            },
            15000))
            << "no folder panel showed";
        ASSERT_TRUE(display.giveFocus(panels.front()));
        ASSERT_EQ(display.xdotool({u"key"_s, u"--clearmodifiers"_s, u"ctrl+a"_s}).exitCode, 0);
        ASSERT_EQ(display.xdotool({u"type"_s, folder}).exitCode, 0);
        ASSERT_EQ(display.xdotool({u"key"_s, u"Return"_s}).exitCode, 0);
    }
};

}  // namespace

TEST_F(BatchWindows, twoImagesOfOneNameComeOutAsTwoFilesInOneBatchFolder) {
    QStringList files;
    for (const auto& [folder, size] : {std::pair(u"one"_s, QSize(2400, 300)), std::pair(u"two"_s, QSize(2000, 400))}) {
        ASSERT_TRUE(QDir().mkpath(home.filePath(folder)));
        files << home.filePath(folder + u"/a.png"_s);
        ASSERT_TRUE(twoColourScreenshot(size).save(files.back(), "PNG"));
    }
    QRect frame;
    ASSERT_NO_FATAL_FAILURE(openBatchPanel(files, frame));

    // Each control is clicked where the application's trace says it lies,
    // once it lies inside the widened window.
    ASSERT_NO_FATAL_FAILURE(startProcessing(u"处理 2 张"_s, frame));
    std::vector<QFileInfo> outputs;
    ASSERT_TRUE(waitUntil(
        [&] {
            outputs = batchOutputs();
            return outputs.size() == 2;
        },
        60000))
        << "processing did not leave two files";
    EXPECT_EQ(outputs[0].fileName(), u"a-批量-2.png"_s);
    EXPECT_EQ(outputs[1].fileName(), u"a-批量.png"_s);
    EXPECT_EQ(outputs[0].dir(), outputs[1].dir()) << "the two files lie in different folders";
    EXPECT_TRUE(outputs[0].dir().dirName().startsWith(u"batch-"_s)) << outputs[0].filePath().toStdString();
    for (const QFileInfo& output : outputs) {
        // Written whole before it is shown: wait until it reads as an image.
        QImage image;
        EXPECT_TRUE(waitUntil([&] { image = QImage(output.filePath()); return !image.isNull(); }, 20000))
            << output.filePath().toStdString();
        // Both are wider than the form's 1600 and come down to it.
        EXPECT_EQ(image.width(), 1600) << output.fileName().toStdString();
    }

    // Saving the copies into the watched folder brings no new cards; the
    // save button comes on once the panel has shown the results.
    const QString watched = dataFolder() + u"/incoming"_s;
    ASSERT_NO_FATAL_FAILURE(saveCopiesInto(watched, frame));
    ASSERT_TRUE(waitUntil(
        [&] {
            return QFileInfo::exists(watched + u"/a-批量.png"_s) && QFileInfo::exists(watched + u"/a-批量-2.png"_s);
        },
        30000))
        << "the copies did not reach the chosen folder";
    // A capture after them shows the watcher has seen the copies too.
    ASSERT_NO_FATAL_FAILURE(capture(u"b.png"_s, twoColourScreenshot()));
    ASSERT_TRUE(waitUntil([&] { return applicationWindows(exactPattern(u"b.png"_s)).size() == 1; }, 30000))
        << "a capture after the copies showed no card";
    EXPECT_EQ(applicationWindows(exactPattern(u"a.png"_s)).size(), 2u);
    EXPECT_TRUE(applicationWindows(exactPattern(u"a-批量.png"_s)).empty());
    EXPECT_TRUE(applicationWindows(exactPattern(u"a-批量-2.png"_s)).empty());

    // The drag surface hands both files to another program, which never
    // says it is done with them: the program still ends cleanly, its drag
    // not left behind.
    QProcess dropTarget;
    QByteArray dropped;
    dropTarget.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&dropTarget, &QProcess::readyReadStandardOutput,
                     [&] { dropped += dropTarget.readAllStandardOutput(); });
    const QRect target(1150, 100, 250, 250);
    startTiedToThisProcess(dropTarget, QStringLiteral(DROP_TARGET_PROGRAM),
                           {QString::number(target.x()), QString::number(target.y()),
                            QString::number(target.width()), QString::number(target.height()), u"unfinished"_s},
                           windowEnvironment());
    ASSERT_TRUE(dropTarget.waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&] { return display.windows(u"Drop target"_s).size() == 1; }, 20000))
        << "the drop target showed no window";
    const std::optional<Control> surface = steadyControl(u"拖出 2 张"_s, frame);
    ASSERT_TRUE(surface) << "the drag surface is not offered in the window";
    ASSERT_TRUE(display.drag(surface->frame.center(), target.center(),
                             {.started = {}, .accepted = [&] { return dropTargetTookTheDrag(dropped); }}))
        << display.dragFailure().toStdString();
    const bool both = waitUntil(
        [&] {
            return dropped.contains(QUrl::fromLocalFile(outputs[0].filePath()).toEncoded())
                && dropped.contains(QUrl::fromLocalFile(outputs[1].filePath()).toEncoded());
        },
        30000);
    dropTarget.kill();
    dropTarget.waitForFinished(10000);
    EXPECT_TRUE(both) << "the drop target got: " << dropped.toStdString();
}

TEST_F(BatchWindows, aSignalDuringASaveOfCopiesEndsTheProgramWithEachCopyWholeOrAbsent) {
    QStringList files;
    for (const QString& name : {u"a"_s, u"b"_s, u"c"_s, u"d"_s}) {
        files << home.filePath(name + u".png"_s);
        ASSERT_TRUE(twoColourScreenshot().save(files.back(), "PNG"));
    }
    QRect frame;
    ASSERT_NO_FATAL_FAILURE(openBatchPanel(files, frame));

    ASSERT_NO_FATAL_FAILURE(startProcessing(u"处理 4 张"_s, frame));
    std::vector<QFileInfo> outputs;
    ASSERT_TRUE(waitUntil(
        [&] {
            outputs = batchOutputs();
            return outputs.size() == 4
                && std::ranges::all_of(outputs, [](const QFileInfo& file) { return !QImage(file.filePath()).isNull(); });
        },
        60000))
        << "processing did not leave four images";

    // The copies become large, so that writing them takes a while: the save
    // copies bytes and never looks into them.
    QMap<QString, QByteArray> copies;
    QRandomGenerator random(7);
    for (const QFileInfo& output : outputs) {
        QByteArray bytes(16 << 20, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        const QString staged = home.filePath(u"staged"_s);
        writeFile(staged, bytes);
        ASSERT_TRUE(QFile::remove(output.filePath()));
        ASSERT_TRUE(QFile::rename(staged, output.filePath()));
        copies.insert(output.fileName(), bytes);
    }

    const QString chosen = home.filePath(u"chosen"_s);
    ASSERT_TRUE(QDir().mkpath(chosen));
    ASSERT_NO_FATAL_FAILURE(saveCopiesInto(chosen, frame));

    // The first copy in place: the save is under way.
    const auto saved = [&] { return QDir(chosen).entryList(QDir::Files | QDir::Hidden | QDir::System); };
    ASSERT_TRUE(waitUntil(
        [&] {
            return std::ranges::any_of(saved(), [](const QString& name) { return !name.startsWith(u'.'); });
        },
        60000))
        << "no copy reached the chosen folder";
    ASSERT_EQ(::kill(static_cast<pid_t>(application.processId()), SIGTERM), 0);
    ASSERT_TRUE(application.waitForFinished(60000)) << "the program hangs while it ends during a save";
    EXPECT_EQ(application.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(application.exitCode(), 0);

    // Each copy is either there whole or not there at all, and nothing else is.
    const QStringList left = saved();
    EXPECT_FALSE(left.isEmpty());
    for (const QString& name : left) {
        ASSERT_TRUE(copies.contains(name)) << "a stray file in the chosen folder: " << name.toStdString();
        EXPECT_TRUE(readFile(chosen + u'/' + name) == copies.value(name)) << name.toStdString() << " is not whole";
    }
}

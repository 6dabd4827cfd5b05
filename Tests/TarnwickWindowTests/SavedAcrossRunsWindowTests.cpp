// A screenshot edited in the editor of the real application and saved over its
// own file in the watched folder, then the program ended by a signal and
// started again on the same data folder: the saved file is the program's own
// write, so the next start takes it for no new capture.

#include "EditorWindowFixture.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <gtest/gtest.h>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

enum class Ending { quit, kill };

// The private copies in the data folder's originals, by name.
QSet<QString> privateCopies(const QString& dataFolder) {
    const QStringList names = QDir(dataFolder + u"/originals"_s).entryList({u"*.image"_s}, QDir::Files);
    return QSet<QString>(names.begin(), names.end());
}

// The recovery list holds no image: nothing is left unsaved.
bool nothingToRecover(const QString& dataFolder) {
    const QJsonDocument list = QJsonDocument::fromJson(readFile(dataFolder + u"/recovery.json"_s));
    return list.isArray() && list.array().isEmpty();
}

}  // namespace

class SavedScreenshotAcrossRuns : public EditorWindows, public ::testing::WithParamInterface<Ending> {};

TEST_P(SavedScreenshotAcrossRuns, comesAsNoNewCardAtTheNextStart) {
    // Listings go by name: were the saved file taken for new, it would come
    // before the later capture, never after it.
    const QString savedName = u"Screenshot 2026-12-14 at 10.00.00.png"_s;
    const QString laterName = u"Screenshot 2026-12-14 at 10.05.00.png"_s;
    const QString saved = dataFolder() + u"/incoming/"_s + savedName;

    ASSERT_NO_FATAL_FAILURE(openInEditor(savedName, twoColourScreenshot()));
    const QByteArray captured = readAll(saved);
    ASSERT_FALSE(captured.isEmpty());
    ASSERT_NO_FATAL_FAILURE(drawRectangleAndSave());

    // Written over the capture, with the rectangle; the end of the save is
    // recorded once no unsaved image is left for the next start to restore.
    ASSERT_TRUE(waitUntil(
        [&] {
            const QByteArray now = readAll(saved);
            return !now.isEmpty() && now != captured && !QImage::fromData(now).isNull();
        },
        60000))
        << "the screenshot was not saved over its file";
    const QRect mark =
        boxOf(QImage(saved).convertToFormat(QImage::Format_RGB32), markColour, QRect(0, 0, 320, 200));
    EXPECT_GE(mark.width(), 100) << "no rectangle in the saved file";
    EXPECT_GE(mark.height(), 60) << "no rectangle in the saved file";
    ASSERT_TRUE(waitUntil([&] { return nothingToRecover(dataFolder()); }, 30000))
        << "the saved image is still listed for recovery: "
        << readAll(dataFolder() + u"/recovery.json"_s).left(2000).toStdString();

    const auto pid = static_cast<pid_t>(application.processId());
    if (GetParam() == Ending::quit) {
        ASSERT_EQ(::kill(pid, SIGTERM), 0);
        ASSERT_TRUE(application.waitForFinished(30000)) << "the program did not end on SIGTERM";
        EXPECT_EQ(application.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(application.exitCode(), 0);
    } else {
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        ASSERT_TRUE(application.waitForFinished(30000));
        EXPECT_EQ(application.exitStatus(), QProcess::CrashExit);
    }
    const QSet<QString> copiesBefore = privateCopies(dataFolder());
    ASSERT_FALSE(copiesBefore.isEmpty());
    // The next run writes a log of its own; the first one's is kept beside it.
    QFile::remove(home.filePath(u"first-run.log"_s));
    ASSERT_TRUE(QFile::rename(home.filePath(u"application.log"_s), home.filePath(u"first-run.log"_s)));

    ASSERT_NO_FATAL_FAILURE(startInChinese());
    // A capture made once the folder is watched again: its card comes only
    // after the start's own listing has been dealt with.
    ASSERT_NO_FATAL_FAILURE(capture(laterName, twoColourScreenshot({240, 150})));
    bool savedCameBack = false;
    const bool laterCame = waitUntil(
        [&] {
            savedCameBack = savedCameBack || !applicationWindows(exactPattern(savedName)).empty();
            return applicationWindows(exactPattern(laterName)).size() == 1;
        },
        60000);
    savedCameBack = savedCameBack || !applicationWindows(exactPattern(savedName)).empty();
    ASSERT_TRUE(laterCame) << "the capture made after the restart did not come as a card";
    EXPECT_FALSE(savedCameBack) << "the saved screenshot came back as a new card";
    // One new private copy, the later capture's.
    const QSet<QString> newCopies = privateCopies(dataFolder()) - copiesBefore;
    EXPECT_EQ(newCopies.size(), 1) << "private copies made after the restart: "
                                   << QStringList(newCopies.begin(), newCopies.end()).join(u", "_s).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Endings, SavedScreenshotAcrossRuns, ::testing::Values(Ending::quit, Ending::kill),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                             return std::string(info.param == Ending::quit ? "quitBySigterm" : "killedBySigkill");
                         });

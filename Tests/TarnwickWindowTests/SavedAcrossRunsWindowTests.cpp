// A screenshot edited in the editor of the real application and saved over its
// own file in the watched folder, then the program ended by a signal and
// started again on the same data folder: the saved file is the program's own
// write, so the next start takes it for no new capture. An image still listed
// for recovery comes back as itself, from the private copy it had.

#include "EditorWindowFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <gtest/gtest.h>

#include <csignal>

#include <sched.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// SIGTERM once the save is over; SIGKILL once it is over; SIGKILL the moment
// the saved file is in place, before the program has taken in that its write
// is done.
enum class Ending { quit, kill, killAsTheFileLands };

std::string endingName(const ::testing::TestParamInfo<Ending>& info) {
    switch (info.param) {
    case Ending::quit:
        return "quitBySigterm";
    case Ending::kill:
        return "killedBySigkill";
    case Ending::killAsTheFileLands:
        return "killedAsTheSavedFileLands";
    }
    return {};
}

// The private copies in the data folder's originals, by name.
QSet<QString> privateCopies(const QString& dataFolder) {
    const QStringList names = QDir(dataFolder + u"/originals"_s).entryList({u"*.image"_s}, QDir::Files);
    return QSet<QString>(names.begin(), names.end());
}

// The images listed for recovery; -1 when the list cannot be read.
qsizetype recoveryRecords(const QString& dataFolder) {
    const QJsonDocument list = QJsonDocument::fromJson(readFile(dataFolder + u"/recovery.json"_s));
    return list.isArray() ? list.array().size() : -1;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec
        && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Spins until the file at `path` is another than `before`: a kill must follow
// it closer than any wait of the event loop would.
bool waitForReplacement(const QString& path, const struct stat& before, int milliseconds) {
    const QByteArray name = path.toLocal8Bit();
    QElapsedTimer spent;
    spent.start();
    while (spent.elapsed() < milliseconds) {
        struct stat now {};
        if (::stat(name.constData(), &now) == 0 && !sameFile(now, before)) {
            return true;
        }
        sched_yield();
    }
    return false;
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
    struct stat capturedFile {};
    ASSERT_EQ(::stat(saved.toLocal8Bit().constData(), &capturedFile), 0);
    const auto pid = static_cast<pid_t>(application.processId());
    ASSERT_NO_FATAL_FAILURE(drawRectangleAndSave());

    if (GetParam() == Ending::killAsTheFileLands) {
        ASSERT_TRUE(waitForReplacement(saved, capturedFile, 60000)) << "the screenshot was not saved over its file";
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        ASSERT_TRUE(application.waitForFinished(30000));
        EXPECT_EQ(application.exitStatus(), QProcess::CrashExit);
    } else {
        // The end of the save is recorded once no unsaved image is left for
        // the next start to restore.
        ASSERT_TRUE(waitUntil([&] { return readAll(saved) != captured && recoveryRecords(dataFolder()) == 0; },
                              60000))
            << "the screenshot was not saved over its file, or is still listed for recovery: "
            << readAll(dataFolder() + u"/recovery.json"_s).left(2000).toStdString();
    }
    if (GetParam() == Ending::quit) {
        ASSERT_EQ(::kill(pid, SIGTERM), 0);
        ASSERT_TRUE(application.waitForFinished(30000)) << "the program did not end on SIGTERM";
        EXPECT_EQ(application.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(application.exitCode(), 0);
    } else if (GetParam() == Ending::kill) {
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        ASSERT_TRUE(application.waitForFinished(30000));
        EXPECT_EQ(application.exitStatus(), QProcess::CrashExit);
    }
    // Written whole over the capture, with the rectangle.
    const QImage written = QImage(saved).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(written.isNull()) << "the saved file does not decode";
    const QRect mark = boxOf(written, markColour, written.rect());
    EXPECT_GE(mark.width(), 100) << "no rectangle in the saved file";
    EXPECT_GE(mark.height(), 60) << "no rectangle in the saved file";
    const qsizetype restorable = recoveryRecords(dataFolder());
    ASSERT_GE(restorable, 0) << "the recovery list cannot be read";
    const QSet<QString> copiesBefore = privateCopies(dataFolder());
    ASSERT_FALSE(copiesBefore.isEmpty());
    // The next run writes a log of its own; the first one's is kept beside it.
    QFile::remove(home.filePath(u"first-run.log"_s));
    ASSERT_TRUE(QFile::rename(home.filePath(u"application.log"_s), home.filePath(u"first-run.log"_s)));

    ASSERT_NO_FATAL_FAILURE(startInChinese());
    // A capture made once the folder is watched again: its card comes only
    // after the start's own listing has been dealt with.
    ASSERT_NO_FATAL_FAILURE(capture(laterName, twoColourScreenshot({240, 150})));
    std::size_t savedCards = 0;
    const bool laterCame = waitUntil(
        [&] {
            savedCards = std::max(savedCards, applicationWindows(exactPattern(savedName)).size());
            return applicationWindows(exactPattern(laterName)).size() == 1;
        },
        60000);
    savedCards = std::max(savedCards, applicationWindows(exactPattern(savedName)).size());
    ASSERT_TRUE(laterCame) << "the capture made after the restart did not come as a card";
    // Only a restored image shows under the saved file's name.
    EXPECT_EQ(savedCards, std::size_t(restorable)) << "cards of the saved screenshot; images restored: " << restorable;
    // One new private copy, the later capture's: a restored image has its own already.
    const QSet<QString> newCopies = privateCopies(dataFolder()) - copiesBefore;
    EXPECT_EQ(newCopies.size(), 1) << "private copies made after the restart: "
                                   << QStringList(newCopies.begin(), newCopies.end()).join(u", "_s).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Endings, SavedScreenshotAcrossRuns, ::testing::Values(Ending::quit, Ending::kill), endingName);
// A suite of its own, told apart from the kills once the save is over: the
// file is in place and the program has not yet taken it in as its own write.
INSTANTIATE_TEST_SUITE_P(KillAsTheFileLands, SavedScreenshotAcrossRuns, ::testing::Values(Ending::killAsTheFileLands),
                         endingName);
